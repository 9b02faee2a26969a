#include "ui/main/MainComponent.h"

#include "app/QuorvelApplication.h"
#include "app/XEventPump.h"
#include "kor/gui/Showing.h"
#include "ui/main/LevelFeed.h"

#include <cstdlib>

namespace qrv
{

namespace
{
int countActiveOutputs (MainAudioProcessor& engine)
{
    auto* device = engine.getDeviceManager().getCurrentAudioDevice();
    return device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 0;
}
}

bool MainComponent::windowShows()
{
    if (! kor::isShownInWindow (*this))
        return false;

    if (--m_ticksToMinimisedCheck <= 0)
    {
        m_ticksToMinimisedCheck = minimisedCheckTicks;
        auto* peer = getPeer();
        m_windowMinimised = peer != nullptr && peer->isMinimised();
    }

    return ! m_windowMinimised;
}

void MainComponent::followVBlank()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto period = static_cast<int> (now - m_lastVBlankMs);
    m_lastVBlankMs = now;

    // The tick came earlier in this round.
    if (now - m_lastTickMs <= sameRoundMs)
        m_tickNeedsAligning = false;

    // Restarted from the display's timer callback, the tick gets the same countdown as the
    // display's timer; with the same period both then fall due in the same round. The tick runs
    // here at once, so that none is lost when it was due in this round too. A display of another
    // rate leaves the tick as it runs.
    if (m_tickNeedsAligning && isTimerRunning() && std::abs (period - getTimerInterval()) <= 2)
    {
        startTimer (getTimerInterval());
        timerCallback();
    }
}

void MainComponent::timerCallback()
{
    // Whether the display's callback came in this round before the tick (when it comes later in the
    // round it sees the tick). It notes its time before it paints.
    m_lastTickMs = juce::Time::getMillisecondCounter();
    m_tickNeedsAligning = m_lastTickMs - m_lastVBlankMs > sameRoundMs;

    if (windowShows())
        refresh (false);

    // Asking whether the window shows, and the refresh, wait for the display's replies: events
    // read meanwhile must not stay in Xlib's queue. And the tick runs between messages however
    // long the message loop takes to get back to the display's socket: what has reached it is
    // handled here too.
    XEventPump::dispatchQueued();
}

void MainComponent::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();

    if (QuorvelApplication::hasApp())
    {
        auto& engine = QuorvelApplication::getAudioProcessor();

        if (engine.getTransport().isPlaying())
        {
            auto& routing = m_mainPanel.getMixerPanel().getRoutingMatrix();
            LevelFeed::feedInputs (engine.m_inputLevels, engine.m_inputLevelsTaken, m_mainPanel.getMixerPanel().getMeters(),
                                   routing.getInputHeader());
            LevelFeed::feedOutputs (engine.m_outputLevels, engine.m_outputLevelsTaken, countActiveOutputs (engine),
                                    routing.getOutputHeader());
        }
    }

    // The current-time field shows the play position while the file plays and after a seek or a
    // stop; the field keeps a time the user is typing.
    if (QuorvelApplication::isFileLoaded())
        m_statusPanel.setPosition (QuorvelApplication::getAudioProcessor().getTransport().getCurrentPosition());

    m_toolbarPanel.refresh (force);

    if (m_screen == Screen::main)
        m_mainPanel.refresh (force);

    showOpeningNotice();
    m_statusPanel.refresh (force);

    if (QuorvelApplication::hasApp() && m_overloadLatch.takeOverload (QuorvelApplication::getAudioProcessor().m_mindTheBufferWarning))
        m_statusPanel.flashStatus ("Muted output to prevent overload!", false);
}

void MainComponent::reset()
{
    clearOpenFile (true);
}

void MainComponent::clearOpenFile (bool showMainScreen)
{
    m_mainPanel.reset();

    auto& spectrum = getAnalyzerPanel().getSpectrum();
    spectrum.clear();
    spectrum.markDirty (spectrum.getLocalBounds().toFloat());

    auto& meters = m_mainPanel.getMixerPanel().getMeters();
    meters.clearPeakHold();

    m_statusPanel.reset();

    if (showMainScreen)
        showFilePanel (Screen::main);

    m_scrollingLocked = true;
    m_noFileLoaded = true;
    m_currentFile = juce::File();
    m_currentSnapshot.reset();
    clearDirty();
}

} // namespace qrv
