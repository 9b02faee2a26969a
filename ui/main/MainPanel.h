#pragma once

#include "kor/core/RefreshingComponent.h"
#include "ui/main/ViewPanel.h"
#include "ui/mixer/MixerPanel.h"

#include <functional>

namespace qrv
{

// The main screen: the view panel on the left and the mixer on the right, split by a draggable
// bar; before a file is loaded only the watermark logo shows.
class MainPanel : public kor::RefreshingComponent,
                  public juce::FileDragAndDropTarget
{
public:
    static constexpr int resizerSize = 4;

    // The view keeps at least this many pixels when the mixer opens or the bar is dragged:
    // room for the metadata panel's names with their values beside them, which a narrower panel
    // would wrap a few letters to a line. It still fits the smallest main window.
    static constexpr int minimumViewWidth = 330;
    static constexpr double animationMs = 250.0;

    MainPanel();
    ~MainPanel() override;

    // Called with the files dropped on the panel; set by the main component.
    std::function<void (const juce::StringArray&)> onFilesDropped;

    ViewPanel& getViewPanel() noexcept { return m_viewPanel; }
    MixerPanel& getMixerPanel() noexcept { return m_mixerPanel; }

    // Item 0 the view panel, item 1 the bar, item 2 the mixer panel.
    juce::StretchableLayoutManager& getLayout() noexcept { return m_layout; }

    // The watermark is the resource cache's drawable, never owned here; null leaves it out.
    void setWatermark (juce::Drawable* watermark);
    juce::Drawable* getWatermark() const noexcept { return m_watermark; }

    // The next step of the mixer cycle: thin meter strip, meters, whole routing matrix.
    void toggleMixer();

    // Moves the bar so that the mixer gets its full width (open) or its strip of two pixels per
    // meter channel plus four; the routing flag stays as it is.
    void animateMixer (bool open);

    // Opens the mixer to its full width unless it is collapsed to its strip.
    void fitMixerToMeters();

    // Moves the bar to a position (the view's width in pixels) in the same timed animation.
    void animateBarTo (int position) { startAnimation (position); }

    bool isAnimating() const noexcept { return m_animationStart != 0.0; }
    // Bar positions in pixels where the running or last animation began and ends.
    int getAnimationStart() const noexcept { return m_animationFrom; }
    int getAnimationTarget() const noexcept { return m_animationTo; }

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The watermark alone before a file is loaded, the views, the bar and the mixer after; then
    // the layout.
    void showForEngineState();

    void resized() override;
    void reset() override;
    void refresh (bool force) override;

private:
    // The mixer's full width: its routing width while routing, else its threshold width.
    int getMixerFullWidth();
    void startAnimation (int target);

    ViewPanel m_viewPanel;
    MixerPanel m_mixerPanel;
    juce::Drawable* m_watermark = nullptr;
    juce::StretchableLayoutManager m_layout;
    juce::StretchableLayoutResizerBar m_resizerBar { &m_layout, 1, true };
    double m_animationStart = 0.0; // millisecond counter; 0 while at rest
    int m_animationFrom = 0;       // bar position in pixels
    int m_animationTo = 0;

    JUCE_DECLARE_NON_COPYABLE (MainPanel)
};

} // namespace qrv
