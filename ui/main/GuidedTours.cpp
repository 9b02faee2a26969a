/*
 * Queues the hints of two tours over the main component and changes the screen as the tour steps
 * through them. Both start methods work alike: createTour makes the tour and wires its callbacks,
 * the hints are added in the order they are to appear, and start comes last. Hint changes come
 * back through onHintChanged, which picks its reaction by the name of the hint's component. The
 * settings panels are searched for at each use and not kept, so a panel that does not exist is
 * skipped.
 */
#include "ui/main/GuidedTours.h"

#include "app/CommandTable.h"
#include "app/ProductIdentity.h"
#include "ui/main/MainComponent.h"
#include "ui/panels/LoudnessSettings.h"
#include "ui/panels/SpectrogramSettings.h"
#include "ui/panels/SpectrumSettings.h"

namespace qrv
{

namespace
{
// The first component of type T below root, depth first; null when there is none.
template <typename T>
T* findChildOfType (juce::Component& root)
{
    // The root itself is not tested. A child is tested before its own subtree, and that subtree is
    // searched before the next sibling.
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child))
            return found;

        if (auto* found = findChildOfType<T> (*child))
            return found;
    }

    return nullptr;
}

// Analyzer modes, numbered like the setting "analyzer_mode".
enum Mode
{
    // These numbers go straight into the analyzer's setMode and are compared with its getMode, so
    // they must not be renumbered on their own.
    waveform = 0,
    spectrogram = 1,
    mixed = 2,
    spectrum = 3,
    loudness = 4,
    distribution = 5
};
} // namespace

GuidedTours::GuidedTours (MainComponent& mainComponent) : m_mainComponent (&mainComponent)
{
    setName ("guided_tours");
}

GuidedTours::~GuidedTours()
{
    // The tours hold callbacks that capture this object and read m_onEnd, so they are destroyed
    // first, while everything they reach still exists.
    m_welcomeTour.reset();
    m_tutorialTour.reset();
    m_onEnd = nullptr;
}

void GuidedTours::resized()
{
    // Either pointer is null until its tour has been started.
    for (auto* tour : { m_tutorialTour.get(), m_welcomeTour.get() })
        if (tour != nullptr)
            tour->setBounds (getLocalBounds());
}

std::unique_ptr<kor::GuidedTour> GuidedTours::createTour()
{
    auto tour = std::make_unique<kor::GuidedTour>();
    tour->setBounds (getLocalBounds());
    // Capturing this is sound because the tour is owned by this object. m_onEnd is read when the
    // tour ends, not here, so it may be assigned after the tour has started.
    tour->m_onHint = [this] (bool shown, const kor::GuidedTour::Hint& hint, int index) { onHintChanged (shown, hint, index); };
    tour->m_onEnd = [this]
    {
        if (m_onEnd)
            m_onEnd();
    };
    // Adding a child component does not transfer ownership: the caller has to keep the returned
    // pointer, or the tour is gone at once.
    addAndMakeVisible (*tour);
    return tour;
}

void GuidedTours::startWelcomeTour()
{
    // On a repeated start the new tour is built first; the assignment then destroys the previous
    // one.
    m_welcomeTour = createTour();
    auto& tour = *m_welcomeTour;
    auto* toolbar = &m_mainComponent->getToolbarPanel().getToolbar();
    const juce::String product = getProductInfo().name;

    tour.addHint (tour.createHintText ("Welcome to " + product + "!", "Welcome"), nullptr, false, false);

    const auto addToolbarHint = [&] (const char* key, const juce::String& text, bool notify)
    {
        // A key with no row in the command table drops its hint and the tour goes on without it.
        // The single notify value fills both flags, the ones the tutorial sets separately as show
        // and leave.
        if (const auto* row = findCommandEntry (key))
            tour.addCommandHint (text, *row, toolbar, {}, notify, notify);
    };

    addToolbarHint ("open_file", {}, false);

    for (const auto* key : { "view_waveform", "view_spectrogram", "view_mixed", "view_spectrum", "view_loudness", "view_distribution" })
        addToolbarHint (key, {}, true);

    addToolbarHint ("start_tutorial", "If you have any more questions you can start a tutorial over here.", true);
    tour.start();
}

void GuidedTours::startTutorialTour()
{
    m_tutorialTour = createTour();
    auto& tour = *m_tutorialTour;
    auto* main = m_mainComponent;
    auto* toolbar = &main->getToolbarPanel().getToolbar();
    const juce::String product = getProductInfo().name;

    tour.addHint (tour.createHintText ("Welcome to the " + product
                                           + " tutorial!\n\nIn this tour we will highlight and explain most of the controls and features.\n"
                                             "Use:\nLeft mouse click to advance.\nMiddle click to reverse.\nRight click to exit.\n"
                                             "The mouse wheel to scroll through the tutorial.",
                                       "Welcome"),
                  nullptr, false, false);

    // A hint with its own text for a control of a settings panel; a control outside the window
    // (its panel not shown) gets no text.
    const auto addControlHint = [&tour] (juce::Component& control, const juce::String& text, bool show, bool leave)
    {
        tour.addHint (tour.createHintText (control.getParentComponent() != nullptr ? text : juce::String(), {}), &control, show, leave);
    };

    const auto addRowHint = [&tour] (const char* key, juce::Component* parent, bool show, bool leave)
    {
        if (const auto* row = findCommandEntry (key))
            tour.addCommandHint ({}, *row, parent, {}, show, leave);
    };

    // Keys of the toolbar rows whose hints are added with the show flag set; onHintChanged has a
    // branch for each of these names.
    const juce::StringArray showing { "view_waveform", "view_spectrogram", "view_mixed", "view_spectrum",
                                      "view_loudness", "view_distribution", "mixer", "view_metadata" };

    // The table's order is the tutorial's order. The hints for a view's settings are added inside
    // the loop, so they directly follow the toolbar item they belong to.
    for (const auto& entry : commandTable)
    {
        if (! entry.hasFlag (kor::CommandEntry::onToolbar))
            continue;

        const auto key = entry.getKey();
        // The mixer needs its leave flag because onHintChanged passes shown on to animateMixer,
        // and only a call with false can undo the opening.
        const bool leave = key == "mixer" || key == "view_distribution";
        tour.addCommandHint ({}, entry, toolbar, {}, showing.contains (key), leave);

        // Only controls of the row's own item get the hints that follow it.
        if (kor::findComponentForEntry (toolbar, entry) == nullptr)
            continue;

        if (key == "view_spectrogram")
        {
            if (auto* settings = findChildOfType<SpectrogramSettings> (*main))
            {
                addControlHint (settings->m_scaleBox, "Set the spectrogram's scale.", false, false);
                addControlHint (settings->m_windowingBox, "The windowing method to use for all FFT processes.", false, false);
                addControlHint (settings->m_qualityBox, "Set the quality of the spectrograms (will influence rendering time).", false, false);
                addControlHint (settings->m_colourBox, "Set the colours to use by the spectrogram.", false, false);
                addControlHint (settings->m_gainSlider, "Gain applied to the spectrogram (make soft sections brighter)...", true, false);
                addControlHint (settings->m_recalculateButton, "Re-calculate the spectrogram with the current settings...", true, true);
            }
        }
        else if (key == "view_spectrum")
        {
            if (auto* settings = findChildOfType<SpectrumSettings> (*main))
            {
                addControlHint (settings->m_decayBox, "Fast or slow spectrum decay.", true, false);
                addControlHint (settings->m_freezeButton, "Freeze (pause) or resume the spectrum analysis.", true, true);
            }
        }
        else if (key == "view_loudness")
        {
            if (auto* settings = findChildOfType<LoudnessSettings> (*main))
            {
                addControlHint (settings->m_integratedToggle, "Show integrated loudness.", false, false);
                addControlHint (settings->m_zonesToggle, "Show the loudness zones (and LRA).", false, false);
                addControlHint (settings->m_recalculateButton, "Recalculate the loudness data.", false, false);
                addRowHint ("loudness_graphs", settings, true, false);
            }
        }
        else if (key == "view_metadata")
        {
            addRowHint ("metadata_type", main, true, false);
            addRowHint ("collapse", main, true, true);
        }
    }

    for (const auto* key : { "status_bar", "show_timestamp", "cursor_time", "show_timecode", "duration_time" })
        addRowHint (key, main, false, false);

    tour.start();
}

void GuidedTours::hideAnalyzerSettings()
{
    // The three searches return different pointer types; the casts give the list one common type.
    for (auto* panel : { static_cast<juce::Component*> (findChildOfType<SpectrogramSettings> (*m_mainComponent)),
                         static_cast<juce::Component*> (findChildOfType<LoudnessSettings> (*m_mainComponent)),
                         static_cast<juce::Component*> (findChildOfType<SpectrumSettings> (*m_mainComponent)) })
        if (panel != nullptr)
            panel->setVisible (false);
}

void GuidedTours::onHintChanged (bool shown, const kor::GuidedTour::Hint& hint, int)
{
    // Null for a plain text hint such as the welcome, which is added without a component, and for
    // a component that has since been deleted. The screen then stays as it is.
    auto* component = hint.component.get();

    if (component == nullptr)
        return;

    auto* main = m_mainComponent;
    auto& analyzer = main->getAnalyzerPanel();
    // The name is the only link between a hint and its reaction, so renaming a control silently
    // switches its branch off.
    const auto name = component->getName();

    auto* spectrogramSettings = findChildOfType<SpectrogramSettings> (*main);
    auto* loudnessSettings = findChildOfType<LoudnessSettings> (*main);
    auto* spectrumSettings = findChildOfType<SpectrumSettings> (*main);

    const auto setVisible = [] (juce::Component* panel, bool visible)
    {
        if (panel != nullptr)
            panel->setVisible (visible);
    };

    const auto hideSettings = [&]
    {
        setVisible (spectrogramSettings, false);
        setVisible (loudnessSettings, false);
        setVisible (spectrumSettings, false);
    };

    // Reads the mode the analyzer has now, so a mode change has to come first. With shown true and
    // mode 2 (mixed) only the spectrogram settings appear; modes 0 and 5 show none. With shown
    // false all three are hidden.
    const auto settingsByMode = [&]
    {
        const int mode = analyzer.getMode();
        setVisible (spectrogramSettings, shown && (mode == spectrogram || mode == mixed));
        setVisible (loudnessSettings, shown && mode == loudness);
        setVisible (spectrumSettings, shown && mode == spectrum);
    };

    // Leaving a hint keeps the analyzer's mode and only hides the panels.
    const auto modeThenSettings = [&] (int mode)
    {
        if (shown)
            analyzer.setMode (mode);

        settingsByMode();
    };

    if (name == "view_mixed")
    {
        if (shown)
            analyzer.setMode (mixed);

        // Going by the mode would bring up the spectrogram settings here, so this view hides all
        // panels explicitly.
        hideSettings();
    }
    else if (name == "view_spectrogram" || name == "recalculate_spectrogram")
    {
        modeThenSettings (spectrogram);
    }
    else if (name == "view_spectrum" || name == "freeze")
    {
        modeThenSettings (spectrum);
    }
    else if (name == "view_loudness" || name == "loudness_graphs")
    {
        modeThenSettings (loudness);
    }
    else if (name == "view_waveform")
    {
        if (shown)
            analyzer.setMode (waveform);

        hideSettings();
    }
    else if (name == "view_distribution")
    {
        if (shown)
            analyzer.setMode (distribution);

        hideSettings();

        if (shown)
            main->getViewPanel().animateDivider (true);
    }
    else if (name == "spectrogram_gain" || name == "spectrum_decay")
    {
        // These controls sit inside a panel, so the mode stays as it is and the panel is shown
        // again for it. Leaving does nothing, which keeps the panel up for the next control.
        if (shown)
            settingsByMode();
    }
    else if (name == "metadata_type")
    {
        // A triggered click is delivered later through the message loop, so showMetadata below
        // runs before the button reacts. This branch ignores shown: a call on leaving would click
        // a second time.
        if (auto* button = dynamic_cast<juce::Button*> (component))
            button->triggerClick();

        main->showMetadata();
    }
    else if (name == "view_metadata")
    {
        main->showMetadata();
    }
    else if (name == "collapse")
    {
        if (shown)
            main->showMetadata();
    }
    else if (name == "mixer")
    {
        // The divider moves only on arrival, while the mixer is animated both on arrival and on
        // leaving.
        if (shown)
            main->getViewPanel().animateDivider (true);

        main->getMainPanel().animateMixer (shown);
    }

    // Reached for names without a branch too, but not for hints without a component.
    main->resized();
}

} // namespace qrv
