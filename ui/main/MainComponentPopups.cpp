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

kor::PopupWindow::Properties deviceFailureProperties()
{
    kor::PopupWindow::Properties p;
    p.type = kor::PopupWindow::warning;
    p.width = 500.0f;
    p.height = 200.0f;
    p.titleHeight = 50.0f;
    p.buttonHeight = 40.0f;
    p.buttonWidth = 150.0f;
    p.fontHeight = 17.0f;
    p.cornerSize = 5.0f;
    p.borderThickness = 1;
    p.closeButtonSize = 25;
    p.closeOnClick = false;
    return p;
}
}

void MainComponent::showPopup (const juce::String& title, const juce::String& message, bool backToMain,
                               const kor::PopupWindow::Properties& popupProperties)
{
    // One popup at a time: a message that comes while one is shown is dropped.
    if (! m_popupSlot.isEmpty())
        return;

    auto& popup = m_popupSlot.fill (std::make_unique<kor::PopupWindow> (title, message, popupProperties));
    popup.setOnClose ([this, backToMain]
    {
        if (backToMain)
            showFilePanel (Screen::main);

        m_popupSlot.empty();
    });

    if (popupProperties.type == kor::PopupWindow::warning)
        popup.addButton ("OK", "popup_ok", okResult, juce::Colours::transparentBlack);

    m_popupSlot.show();
}

void MainComponent::showReInitPopup()
{
    const juce::String message = juce::String ("Cannot open device for playback!") + "\n"
                                 + "Select another device, close any program currently using it,\nor try to re-initialize.";

    // This popup replaces a shown one.
    auto& popup = m_popupSlot.fill (std::make_unique<kor::PopupWindow> ("Warning!", message, deviceFailureProperties()));
    popup.setOnClose ([this] { m_popupSlot.empty(); });

    auto* shown = &popup;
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
        auto& devices = engine.getDeviceManager();
        const auto error = devices.initialiseWithDefaultDevices (engine.getNumInputChannels(), engine.getNumOutputChannels());
        engine.startAudioEngine (error);
    }

    // A popup raised meanwhile (a new device failure) stays.
    if (m_popupSlot.holds (answered))
        m_popupSlot.empty();
}

void MainComponent::handleDeviceChange()
{
    if (! QuorvelApplication::hasApp())
        return;

    if (QuorvelApplication::getAudioProcessor().getState() == MainAudioProcessor::UNINITIALISED)
    {
        kor::logFault ("Cannot open device for playback");
        showReInitPopup();
        return;
    }

    m_mainPanel.getMixerPanel().getMeters().enable();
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
