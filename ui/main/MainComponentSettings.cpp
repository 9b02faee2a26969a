/*
 * Carries the stored settings into the components, the main window and the audio processor. A full
 * sync walks the command table, a single change arrives as a property callback, and both end in
 * applySetting, which reads the value from the application state and picks a branch by key. Two
 * keys also write to the state, to keep each other consistent.
 */
#include "ui/main/MainComponent.h"

#include "app/CommandTable.h"
#include "app/MainWindow.h"
#include "app/QuorvelApplication.h"

namespace qrv
{

namespace
{
// Toolbar thickness in pixels.
constexpr int minimumToolbarThickness = 20;
constexpr int maximumToolbarThickness = 90;

// The framework's windowing methods 0..7; anything outside gives the last one.
constexpr int lastWindowingMethod = 7;
}

void MainComponent::syncSettings()
{
    kor::logDebug ("Synchronising GUI with the loaded settings...");

    for (const auto& row : commandTable)
        if (row.hasFlag (kor::CommandEntry::isSetting))
            applySetting (juce::Identifier (row.key));
}

// The tree that changed is not looked at: the value is read from the application state by key.
void MainComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    applySetting (property);
}

void MainComponent::applySetting (const juce::Identifier& key)
{
    if (! QuorvelApplication::hasApp())
        return;

    auto& state = QuorvelApplication::getApplicationState();

    // Removing a property sends the same callback as changing it; what was applied last then stays
    // in force.
    if (! state.hasProperty (key))
        return;

    const auto& value = state[key];
    const auto name = key.toString();

    if (name == "meter_decay")
    {
        m_mainPanel.getMixerPanel().getMeters().setDecay (static_cast<bool> (value) ? 500.0f : 4000.0f);
    }
    else if (name == "solo_mute_state")
    {
        const auto text = value.toString();
        // Any text other than "S" or "M" hides both buttons. The layout depends on which of them
        // show, so it is redone last.
        m_statusPanel.getClearSoloButton().setVisible (text == "S");
        m_statusPanel.getClearMutesButton().setVisible (text == "M");
        m_statusPanel.resized();
    }
    else if (name == "toolbar_vertical")
    {
        m_toolbarPanel.getToolbar().setVertical (static_cast<bool> (value));
        resized();
    }
    else if (name == "toolbar_size")
    {
        // Only the applied thickness is limited: a stored 120 gives 90 here and stays 120 in the
        // state.
        m_toolbarThickness = juce::jlimit (minimumToolbarThickness, maximumToolbarThickness, static_cast<int> (value));
        resized();
    }
    else if (name == "show_timecode")
    {
        m_statusPanel.setShowTimecode (static_cast<bool> (value));
    }
    else if (name == "show_timestamp")
    {
        m_statusPanel.setShowTimestamp (static_cast<bool> (value));
    }
    else if (name == "show_toolbar")
    {
        m_toolbarPanel.setVisible (static_cast<bool> (value));
        resized();
    }
    else if (name == "loop")
    {
        QuorvelApplication::getAudioProcessor().setLooping (static_cast<bool> (value));
    }
    else if (name == "on_top")
    {
        if (auto* window = QuorvelApplication::getApp().getMainWindow())
            window->setAlwaysOnTop (static_cast<bool> (value));
    }
    else if (name == "multi-mono")
    {
        // With multi-mono at 2, lenient becomes true and its own branch writes 2 again. Writing an
        // unchanged value sends no callback, so the exchange ends there.
        state.setProperty ("lenient", static_cast<int> (value) >= 2, nullptr);
    }
    else if (name == "lenient")
    {
        // Switching lenient on takes multi-mono from 0 or 1 to 2; switching it off takes 2 back to
        // 1 but leaves 0 at 0.
        if (static_cast<bool> (value))
            state.setProperty ("multi-mono", 2, nullptr);
        else if (static_cast<int> (state["multi-mono"]) != 0)
            state.setProperty ("multi-mono", 1, nullptr);
    }
    else if (name == "analyzer_mode")
    {
        // A value read in another view means nothing in this one.
        m_statusPanel.clearValueAtMouse();
    }
    else if (name == "use_gradients")
    {
        const bool gradients = static_cast<bool> (value);
        m_mainPanel.getMixerPanel().getMeters().useGradients (gradients);
        auto& overlay = getAnalyzerPanel().getOverlay();
        overlay.m_useGradients = gradients;
        overlay.refresh (true);
    }
    else if (name == "windowing")
    {
        const int requested = static_cast<int> (value);
        // 3 stays 3, while 12 and -1 give 7. 7 itself fails the test too, but the fallback is the
        // same number.
        const int windowing = juce::isPositiveAndBelow (requested, lastWindowingMethod) ? requested : lastWindowingMethod;
        auto& spectrogram = getAnalyzerPanel().getSpectrogram();

        // A change while a calculation runs is not taken over.
        if (windowing != spectrogram.getWindowType() && ! spectrogram.isThreadRunning())
            spectrogram.setWindowType (windowing);
    }
    else if (name == "recalculate_spectrogram")
    {
        // The value is not read: a change to either true or false asks for a new calculation.
        getAnalyzerPanel().getSpectrogram().calculateSpectrogram();
    }
    else if (name == "spectrogram_quality")
    {
        getAnalyzerPanel().getSpectrogram().setQuality (static_cast<int> (value));
    }
    else if (name == "spectrogram_colour_mode")
    {
        auto& spectrogram = getAnalyzerPanel().getSpectrogram();
        const int mode = static_cast<int> (value);

        if (mode != spectrogram.getColourMode())
            spectrogram.setColourMode (mode);
    }

    QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager().commandStatusChanged();
}

} // namespace qrv
