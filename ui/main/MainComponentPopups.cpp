#include "ui/main/MainComponent.h"

#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"

namespace qrv
{

namespace
{
void refreshCommandStates()
{
    if (QuorvelApplication::hasApp())
        QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager().commandStatusChanged();
}

// Result codes of the popups' buttons.
constexpr int okResult = 1;
constexpr int reInitialiseResult = 2;

// Marks the device-failure popup, so that a device that comes up can take it down.
const juce::String deviceFailurePopupId ("device_failure_popup");

// How a device that stopped because its server does not answer is told of, before the reason.
const juce::String deviceStoppedBecause ("Audio device stopped: ");

// The status line's form of a failure whose reason names its device ("the JACK server did not
// answer within 5 s [system (JACK)]"): the device first, in brackets, where a narrow window does
// not cut it off, then the reason: "Audio device stopped [system]: the JACK server did not answer
// within 5 s!".
juce::String statusWithReason (const juce::String& what, const juce::String& namedReason)
{
    const auto reason = namedReason.upToLastOccurrenceOf (" [", false, false);
    const auto device = namedReason.fromLastOccurrenceOf (" [", false, false).upToLastOccurrenceOf ("]", false, false);
    return what + " [" + device.upToLastOccurrenceOf (" (", false, false) + "]: " + reason + "!";
}

// How a device pick refused because the device is known not to answer is told of.
const juce::String devicePickRefused ("Audio device not picked");

// The status texts that tell of a device that failed, or of what failed for want of a device: a
// device that works makes them untrue.
bool isDeviceFailureText (const juce::String& text)
{
    for (const auto* start : { "Problem starting audio device", "Audio device stopped", "Audio device failed [",
                               "Audio device not opened [", "Audio engine not started" })
        if (text.startsWith (start))
            return true;

    return false;
}

// A device that exists but no longer calls the engine stopped by itself: every planned stop
// (a device change, the shut-down) has restarted or closed it before this change message runs.
bool isDeviceLost (MainAudioProcessor& engine)
{
    return engine.getDeviceManager().getCurrentAudioDevice() != nullptr && ! engine.isDeviceRunning();
}

// The program's warning popup, which a click on it must not close: the question waits for an answer.
kor::PopupWindow::Properties deviceFailureProperties()
{
    kor::PopupWindow::Properties p;
    p.closeOnClick = false;
    return p;
}
}

void MainComponent::showPopup (const juce::String& title, const juce::String& message, bool backToMain,
                               const kor::PopupWindow::Properties& popupProperties)
{
    // The newest message replaces a shown one: a warning that came later must not wait, unseen,
    // behind an older one (each was logged by whoever raised it).
    auto& popup = m_popupSlot.fill (std::make_unique<kor::PopupWindow> (title, message, popupProperties));
    auto* shown = &popup;
    popup.setOnClose ([this, backToMain, shown]
    {
        // A close posted just before a newer popup replaced this one leaves the newer one alone.
        if (! m_popupSlot.holds (shown))
            return;

        if (backToMain)
            showFilePanel (Screen::main);

        m_popupSlot.empty();

        // The keys go back to the file screen the popup was shown over.
        if (auto* panel = dynamic_cast<FilePanel*> (getScreenPanel (m_screen)); panel != nullptr && panel->isShowing())
            panel->getFileBrowser().takeKeyboardFocus();
    });

    if (popupProperties.type == kor::PopupWindow::warning)
        popup.addButton ("OK", "popup_ok", okResult, juce::Colours::transparentBlack);

    m_popupSlot.show();
}

void MainComponent::reportOpenFailure (const juce::String& statusText)
{
    m_statusPanel.flashStatus (statusText, false);
    m_openFailures.alerts.addIfNotAlreadyThere (statusText);
}

void MainComponent::showOpenFailure (const juce::String& statusText, const juce::String& title, const juce::String& popupText)
{
    reportOpenFailure (statusText);
    showPopup (title, popupText, false, kor::PopupWindow::Properties());

    if (auto* popup = m_popupSlot.get())
    {
        m_openFailures.popupId = "open_failure_popup_" + juce::String (++m_openFailurePopups);
        popup->setComponentID (m_openFailures.popupId);
    }
}

void MainComponent::clearOpenFailures (const OpenFailures& failures)
{
    if (auto* popup = m_popupSlot.get(); popup != nullptr && failures.popupId.isNotEmpty()
                                         && popup->getComponentID() == failures.popupId)
        m_popupSlot.empty();

    for (const auto& text : failures.alerts)
        if (! m_openFailures.alerts.contains (text))
            m_statusPanel.endAlert (text);
}

juce::String MainComponent::describeFileAwaitingDevice (const juce::File& file)
{
    return file.getFileName() + " opens once a device starts";
}

void MainComponent::showFileAwaitingDevice()
{
    if (auto* popup = m_popupSlot.get(); popup != nullptr && popup->getComponentID() == deviceFailurePopupId)
        showReInitPopup (m_deviceFailureShown);
}

void MainComponent::showReInitPopup (const juce::String& failure)
{
    juce::String message = failure + "!\n" + "Select another device, close any program currently using it,\nor try to re-initialize.";

    // A file asked for meanwhile is not lost: it opens with the device.
    if (m_fileAwaitingDevice != juce::File())
        message << "\n" << describeFileAwaitingDevice (m_fileAwaitingDevice) << ".";

    m_deviceFailureShown = failure;

    // This popup replaces a shown one.
    auto& popup = m_popupSlot.fill (std::make_unique<kor::PopupWindow> ("Warning!", message, deviceFailureProperties()));
    popup.setComponentID (deviceFailurePopupId);
    auto* shown = &popup;
    popup.setOnClose ([this, shown]
    {
        if (m_popupSlot.holds (shown))
            m_popupSlot.empty();
    });

    popup.onResult = [this, shown] (int result) { reInitialise (result, shown); };
    popup.addButton ("OK", "popup_ok", okResult, juce::Colours::transparentBlack);
    popup.addButton ("Re-Initialize", "popup_re_init", reInitialiseResult, juce::Colours::transparentBlack);
    m_popupSlot.show();
}

void MainComponent::reInitialise (int result)
{
    reInitialise (result, m_popupSlot.get());
}

void MainComponent::reInitialise (int result, const kor::PopupWindow* answered)
{
    if (result == reInitialiseResult && QuorvelApplication::hasApp())
    {
        auto& engine = QuorvelApplication::getAudioProcessor();
        engine.changeState (MainAudioProcessor::UNINITIALISED);
        engine.closeGivenUpDevice();
        auto& devices = engine.getDeviceManager();

        // The devices may have changed since they were last looked at (a sound server that has
        // come back, or started since): what opens is taken from what is there now.
        for (auto* type : devices.getAvailableDeviceTypes())
            type->scanForDevices();

        // The device the user chose first (the one that stopped, or that the start could not
        // open), as a start would; the default devices only when it cannot open now. Either way
        // the choice stays for the next start: only the Audio page changes it.
        const auto chosen = devices.createStateXml();
        engine.startAudioEngine (engine.openDevice (chosen.get()));
    }

    // A popup raised meanwhile (a new device failure) stays.
    if (m_popupSlot.holds (answered))
        m_popupSlot.empty();
}

void MainComponent::handleDeviceChange()
{
    if (! QuorvelApplication::hasApp())
        return;

    auto& engine = QuorvelApplication::getAudioProcessor();
    const auto error = engine.takeDeviceError();

    if (engine.getState() != MainAudioProcessor::UNINITIALISED && (error.isNotEmpty() || isDeviceLost (engine)))
    {
        // The device went away under the engine (its server ended) or failed: nothing plays any
        // more, and the interface must not go on as if it did. A server known not to answer is
        // named as the reason, as the start names it.
        auto* device = engine.getDeviceManager().getCurrentAudioDevice();
        const auto serverProblem = error.isEmpty() ? engine.describeServerProblem() : juce::String();
        const auto failure = error.isNotEmpty()           ? "Audio device failed [" + error + "]"
                             : serverProblem.isNotEmpty() ? deviceStoppedBecause + serverProblem
                                                          : "Audio device stopped [" + (device != nullptr ? device->getName() : juce::String()) + "]";
        kor::logFault (failure);
        m_statusPanel.flashStatus (serverProblem.isNotEmpty() ? statusWithReason ("Audio device stopped", serverProblem) : failure + "!", false);
        engine.deviceStopped();
        resetMeters (false);
        showReInitPopup (failure);
        return;
    }

    // A change of the device that left none (a type that lists no device, a device chosen that
    // would not open) while the engine was started: nothing can play any more, as when a device
    // stops, and the file must not go on as if it played. A change still under way (the pause of
    // a type switch) is looked at when it ends.
    const bool lostByChange = engine.getState() != MainAudioProcessor::UNINITIALISED
                              && engine.getDeviceManager().getCurrentAudioDevice() == nullptr && ! engine.isDeviceChangeUnderWay();

    if (lostByChange)
    {
        engine.deviceStopped();
        resetMeters (false);
    }

    const bool failureShown = m_popupSlot.get() != nullptr && m_popupSlot.get()->getComponentID() == deviceFailurePopupId;

    // A device that opened while the engine is not started (the start found no device, or a
    // broken one, and the user has since chosen one that works): the engine starts on it, as it
    // would have at start-up.
    if (engine.getState() == MainAudioProcessor::UNINITIALISED && engine.hasOpenDevice())
    {
        auto* device = engine.getDeviceManager().getCurrentAudioDevice();
        kor::logDebug ("Audio device opened [" + device->getName() + "]: starting the audio engine...");
        engine.startAudioEngine ({});
    }

    if (engine.getState() == MainAudioProcessor::UNINITIALISED)
    {
        // A failure on the screen already says it and offers what a new one would (the device
        // manager sends more than one message about one failure).
        if (failureShown)
            return;

        // A reason the user can act on (a sound server that did not answer) is named: the start's,
        // or, for a device chosen since, its server's when that is known not to answer.
        auto reason = engine.getStartFailure();

        if (reason.isEmpty())
        {
            reason = engine.describeServerProblem();

            // The start said nothing of it (this device was chosen since): the status line says it.
            if (reason.isNotEmpty())
                m_statusPanel.flashStatus (statusWithReason ("Audio device not opened", reason), false);
        }
        kor::logFault (reason.isNotEmpty() ? "Cannot open device for playback: " + reason : juce::String ("Cannot open device for playback"));

        // The popup the change raised itself (the device's open error) already says it.
        if (lostByChange && ! m_popupSlot.isEmpty())
            return;

        // The reason on a line of its own, as a sentence.
        showReInitPopup (reason.isNotEmpty() ? "Cannot open device for playback!\n" + reason.substring (0, 1).toUpperCase() + reason.substring (1)
                                             : juce::String ("Cannot open device for playback"));
        return;
    }

    // The device works: a failure shown for it is over. A device can come up a moment after its
    // first start found no outputs (a sound server that shows its connections late).
    if (engine.isDeviceRunning())
    {
        if (failureShown)
        {
            kor::logDebug ("Audio device started: the device failure is over.");
            m_popupSlot.empty();
        }

        m_statusPanel.endAlert (isDeviceFailureText);

        // The chosen device plays again (chosen anew, or back after a re-initialisation): the
        // device named as playing in its place no longer does.
        if (engine.isOnChosenDevice())
            m_statusPanel.endAlert ([] (const juce::String& text) { return text.startsWith (MainAudioProcessor::fallbackAlertStart); });
    }

    m_mainPanel.getMixerPanel().getMeters().enable();
    openFileAwaitingDevice();
}

void MainComponent::devicesLookedAt()
{
    if (! QuorvelApplication::hasApp())
        return;

    auto& engine = QuorvelApplication::getAudioProcessor();

    // A device given up because it stopped calling, whose server a later look found not
    // answering, or not running: that is why it stopped. A popup still on the screen says it too.
    if (engine.getState() == MainAudioProcessor::UNINITIALISED && engine.isDeviceGivenUp()
        && m_deviceFailureShown.startsWith ("Audio device stopped ["))
    {
        if (const auto serverProblem = engine.describeServerProblem(); serverProblem.isNotEmpty())
        {
            const auto failure = deviceStoppedBecause + serverProblem;
            kor::logFault (failure);
            m_statusPanel.flashStatus (statusWithReason ("Audio device stopped", serverProblem), false);

            if (auto* popup = m_popupSlot.get(); popup != nullptr && popup->getComponentID() == deviceFailurePopupId)
                showReInitPopup (failure);
            else
                m_deviceFailureShown = failure;
        }
    }

    // The chosen device is there again (nothing switches by itself: the user picks it), unless it
    // still does not answer.
    if (! engine.isOnChosenDevice() && isChoiceListed (engine.getDeviceManager())
        && describeChoiceNotAnswering (engine.getDeviceManager()).isEmpty())
        m_statusPanel.endAlert ([] (const juce::String& text) { return text.startsWith (MainAudioProcessor::fallbackAlertStart); });
}

void MainComponent::deviceAnswersAgain (const juce::String& typeName, const juce::String& deviceName)
{
    if (! QuorvelApplication::hasApp())
        return;

    // Not listed, it is not available either: that stays said until a look lists it. (The type's
    // default device, unnamed, is whatever the type lists.)
    if (auto* type = findDeviceType (QuorvelApplication::getAudioProcessor().getDeviceManager(), typeName);
        type == nullptr || (deviceName.isNotEmpty() && ! type->getDeviceNames (false).contains (deviceName)))
        return;

    // As the failure names it: with its type, or, in the status line's form, without.
    const auto named = describeDevice (deviceName, typeName);
    const auto namesDevice = [&] (const juce::String& text)
    {
        return text.contains ("[" + named.upToLastOccurrenceOf (" (", false, false) + "]") || text.contains ("[" + named + "]");
    };

    m_statusPanel.endAlert ([&] (const juce::String& text)
    {
        return (text.startsWith (MainAudioProcessor::fallbackAlertStart) || text.startsWith (devicePickRefused))
               && text.contains (" did not answer within ") && namesDevice (text);
    });
}

void MainComponent::refuseDevicePick (const juce::String& namedReason, const juce::String& playing)
{
    kor::logFault (devicePickRefused + ": " + namedReason);
    m_statusPanel.flashStatus (statusWithReason (devicePickRefused, namedReason), false);

    // The reason as a sentence on a line of its own, with what goes on playing.
    showPopup ("Warning!",
               devicePickRefused + "!\n" + namedReason.substring (0, 1).toUpperCase() + namedReason.substring (1)
                   + (playing.isNotEmpty() ? "; " + playing + " plays on." : juce::String (".")),
               false, kor::PopupWindow::Properties());
}

void MainComponent::serverAnswersAgain()
{
    if (! QuorvelApplication::hasApp())
        return;

    auto& engine = QuorvelApplication::getAudioProcessor();

    // Only a failure still said is said anew (a device that plays again has ended it).
    if (engine.getState() != MainAudioProcessor::UNINITIALISED)
        return;

    const auto gone = engine.describeServerGone();

    if (gone.isEmpty())
        return;

    // As the failure was said: of a device that stopped, or of one that did not open.
    const bool stopped = m_deviceFailureShown.startsWith ("Audio device stopped");
    const auto failure = stopped ? deviceStoppedBecause + gone : "Cannot open device for playback!\n" + gone.substring (0, 1).toUpperCase() + gone.substring (1);
    kor::logFault (stopped ? failure : "Cannot open device for playback: " + gone);
    m_statusPanel.flashStatus (statusWithReason (stopped ? "Audio device stopped" : "Audio device not opened", gone), false);

    if (auto* popup = m_popupSlot.get(); popup != nullptr && popup->getComponentID() == deviceFailurePopupId)
        showReInitPopup (failure);
    else
        m_deviceFailureShown = failure;
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (QuorvelApplication::hasApp() && source == &QuorvelApplication::getAudioProcessor().getDeviceManager())
    {
        handleDeviceChange();
    }
    else if (source == &getMetadataPanel())
    {
        requestFileOpen (true);
    }
    else if (source == &m_versionChecker)
    {
        // A newer version that the user has not dismissed is offered on the about screen.
        if (updateVersionInfo())
            showFilePanel (Screen::about);
    }
    else
    {
        kor::logFault ("Unknown component called back");
    }

    refreshCommandStates();
}

void MainComponent::refreshAppState()
{
    refreshCommandStates();

    // The tour itself decides from "show_welcome" whether it runs; never over a popup.
    if (m_popupSlot.isEmpty() && isWelcomeTourAtStartEnabled())
        startTour (true);

    m_aboutPanel.getAboutComponent().update();
    m_mainMenu.rebuild (nullptr);
}

} // namespace qrv
