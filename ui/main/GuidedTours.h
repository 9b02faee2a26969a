#pragma once

#include "kor/gui/GuidedTour.h"

#include <functional>
#include <memory>

namespace qrv
{

class MainComponent;

// The overlay that runs the welcome tour or the tutorial over the main component; it exists only
// while a tour runs. While the tours step they switch the analyzer view, show the settings panel
// that belongs to the hint and open and close the mixer and the metadata panel.
class GuidedTours : public juce::Component
{
public:
    explicit GuidedTours (MainComponent& mainComponent);
    ~GuidedTours() override;

    // Builds and starts the welcome tour: the views of the toolbar and where the tutorial starts.
    void startWelcomeTour();

    // Builds and starts the tutorial: every toolbar item in the command table's order, the
    // settings of the analyzer views, the metadata panel's buttons and the status strip.
    void startTutorialTour();

    // The hint callback of both tours.
    void onHintChanged (bool shown, const kor::GuidedTour::Hint& hint, int index);

    // Hides the settings panels of the analyzer views that the hints showed.
    void hideAnalyzerSettings();

    // What the tours change of the main screen: the mixer's width and face, the metadata part's
    // height and presentation. Kept by the main component from the start of a tour and put back
    // when it ends.
    struct Layout
    {
        int mixerWidth = 0;     // pixels right of the view panel, the bar included
        bool showRouting = false;
        int metadataHeight = 0; // pixels below the analyzer part, the bar included
        int metadataType = 0;   // MainComponent::MetadataType
    };

    kor::GuidedTour* getTour() const noexcept { return m_tutorialTour != nullptr ? m_tutorialTour.get() : m_welcomeTour.get(); }

    void resized() override;

    // Called when either tour ends.
    std::function<void()> m_onEnd;

private:
    std::unique_ptr<kor::GuidedTour> createTour();

    MainComponent* m_mainComponent;
    std::unique_ptr<kor::GuidedTour> m_tutorialTour;
    std::unique_ptr<kor::GuidedTour> m_welcomeTour;

    JUCE_DECLARE_NON_COPYABLE (GuidedTours)
};

} // namespace qrv
