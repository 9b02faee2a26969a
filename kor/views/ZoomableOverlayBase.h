#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace kor
{

// The transparent component over the analysis views. It owns the time axis of the open file:
// total length, visible range, horizontal zoom amount and vertical zoom factor, the two
// scrollbars, following the play position, the play cursor and dropped files. The views below
// take no mouse input; the host reads the range and zoom whenever onViewChanged fires.
// All times are seconds, all pixel values component coordinates of the overlay.
class ZoomableOverlayBase : public RefreshingComponent,
                            public juce::ScrollBar::Listener,
                            public juce::FileDragAndDropTarget
{
public:
    // The ids the looks define (kor/gui/ColourIds.h).
    enum ColourIds
    {
        rulerTextColourId = ZoomableOverlayColourIds::rulerTextColourId,       // text on bands of rulerBandAltColourId
        rulerTextAltColourId = ZoomableOverlayColourIds::rulerTextAltColourId, // text on bands of rulerBandColourId
        rulerBandColourId = ZoomableOverlayColourIds::rulerBandColourId,
        rulerBandAltColourId = ZoomableOverlayColourIds::rulerBandAltColourId,
        cursorColourId = ZoomableOverlayColourIds::cursorColourId,
        cursorShadowColourId = ZoomableOverlayColourIds::cursorShadowColourId,
        gridColourId = ZoomableOverlayColourIds::gridColourId
    };

    static constexpr double minimumVerticalZoom = 1.0;
    static constexpr double maximumVerticalZoom = 5.0;

    // A range that differs from the whole file by no more than this (seconds) counts as not zoomed.
    static constexpr double zoomTolerance = 0.0001;

    ZoomableOverlayBase();
    ~ZoomableOverlayBase() override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& event, float scaleFactor) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void reset() override;
    void refresh (bool force) override;

    void scrollBarMoved (juce::ScrollBar* scrollBar, double newRangeStart) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    virtual void paintScale (juce::Graphics& g) = 0;
    virtual void setTotalLength (double seconds);
    virtual void setHorizontalZoom (double amount) = 0;
    virtual void zoomHorizontally (float step);
    virtual void zoomVertically (double step);
    virtual void setCursorMargins (int top, int bottom);

    // Shows [start, end], clamped into [0, total length] keeping the requested width where it fits.
    void setVisibleRange (double start, double end);

    // The zoom reset of a double click and of the command "zoom_reset": the whole file, no
    // vertical magnification.
    void resetZoom();

    //==============================================================================
    juce::Range<double> getVisibleRange() const noexcept { return m_visibleRange; }
    double getTotalLength() const noexcept { return m_totalLength; }
    double getHorizontalZoom() const noexcept { return m_horizontalZoom; }
    double getVerticalZoom() const noexcept { return m_verticalZoom; }
    double getRulerInterval() const noexcept { return m_rulerInterval; }

    // The shown part of the vertical axis, 0 to 1 (the spectrogram's rows).
    juce::Range<double> getVerticalRange() const noexcept { return m_verticalScrollBar.getCurrentRange(); }

    juce::Rectangle<int> getContentArea() const noexcept { return m_contentArea; }

    // Where the pointer last moved over the content area: x from the left edge, y from the top
    // edge, each 0 to 1; both -1 while there is no file.
    juce::Point<float> getRelativeMousePosition() const noexcept { return m_relativeMouse; }
    juce::Rectangle<int> getRulerArea() const noexcept { return m_rulerArea; }
    juce::Rectangle<int> getCursorArea() const noexcept { return m_cursorArea; }
    int getCursorTopMargin() const noexcept { return m_cursorTopMargin; }
    int getCursorBottomMargin() const noexcept { return m_cursorBottomMargin; }

    const juce::ScrollBar& getHorizontalScrollBar() const noexcept { return m_horizontalScrollBar; }
    const juce::ScrollBar& getVerticalScrollBar() const noexcept { return m_verticalScrollBar; }

    // Set by the host (the analyzer panel) after construction.
    const juce::Font& getFont() const noexcept { return m_font; }
    void setFont (const juce::Font& font) { m_font = font; }

    // The patterns of files accepted by a drop: "*.*" or extensions with their dot (".wav").
    void setDropPatterns (const juce::StringArray& patterns) { m_dropPatterns = patterns; }

    //==============================================================================
    // Set once by the host.
    std::function<void (double)> onSeek;                          // move the play position (seconds)
    std::function<void (bool)> onFollowChanged;                   // change the setting "follow"
    std::function<void()> onViewChanged;                          // range, zoom or vertical scroll changed
    std::function<void (const juce::StringArray&)> onFilesDropped;
    std::function<void()> onLayoutChanged;                         // the host must lay the overlay out again

    // Written directly by the host: its settings listeners, the open-file road and its refresh.
    bool m_showRuler = true;
    bool m_showGrid = true;
    bool m_showTimestamp = true;
    bool m_follow = true;
    bool m_pageScrolling = false;
    bool m_zoomAtCursor = true;
    bool m_showCues = true;
    bool m_showLoops = true;
    bool m_useGradients = true;
    double m_totalLength = 0.0; // seconds, never negative
    bool m_pageOnly = true;     // the open file forces page scrolling
    double m_playPosition = 0.0; // seconds, written before each refresh

    // Written by the engine's transport callback, which runs on the audio thread at the end of a
    // stream; read on the next refresh.
    std::atomic<bool> m_playing { false };

protected:
    // Whether the view below runs along time, so that the play cursor belongs on it; a view of
    // frequencies or of levels has no place for it.
    virtual bool showsPlayCursor() const { return true; }

    // Takes a pointer position (overlay pixels) as the relative position over the content area.
    void updateRelativeMousePosition (juce::Point<int> position) noexcept;

    // The I-beam play cursor in the cursor strip.
    void paintCursor (juce::Graphics& g);

    // The time at a pixel column of the content area, and the column of a time.
    double timeAtX (double x) const noexcept;
    float xAtTime (double seconds) const noexcept;

    bool isZoomed() const noexcept;
    bool isFollowingContinuously() const noexcept;
    void stopFollowing();

    // The zoom reset's last step: the range becomes the whole file whatever the zoom amount was.
    void showWholeFile();

    // The visible width (seconds) that a zoom amount gives, before the view's minimum.
    double widthForZoom (double amount) const noexcept { return (1.0 - amount) * m_totalLength; }

    // Every member below is touched on the message thread only.
    bool m_useFrameRate = true;  // finest ruler interval: one frame of the file's frame rate
    double m_rulerInterval = 0.0; // seconds between ruler ticks at the last ruler paint
    double m_horizontalZoom = 0.0; // 0 whole file .. 1
    double m_verticalZoom = minimumVerticalZoom;
    int m_scrollBarWidth = 8; // of the look's metrics

    juce::Rectangle<int> m_previousCursorArea;
    juce::Rectangle<int> m_contentArea;
    juce::Rectangle<int> m_rulerArea;
    juce::Rectangle<int> m_cursorArea;

    juce::ScrollBar m_horizontalScrollBar { false };
    juce::ScrollBar m_verticalScrollBar { true };
    juce::Font m_font;

    juce::Range<double> m_visibleRange;
    juce::Range<double> m_dragStartRange;
    bool m_layoutDirty = false; // the horizontal scrollbar came or went since the host last laid out
    juce::Rectangle<int> m_horizontalScrollBarArea;
    juce::Rectangle<int> m_verticalScrollBarArea;

    int m_cursorTopMargin = 0;
    int m_cursorBottomMargin = 0;
    float m_cursorWidth = 2.0f;
    int m_minimumCursorWidth = 8;
    int m_cursorInset = 5; // at both ends of the cursor
    juce::Range<double> m_lastScrollBarRange;
    juce::StringArray m_dropPatterns { "*.*" };
    juce::Point<float> m_relativeMouse { -1.0f, -1.0f };

public:
    // Read by the host when onViewChanged fires, and cleared there after it laid out again.
    bool isLayoutDirty() const noexcept { return m_layoutDirty; }
    void clearLayoutDirty() noexcept { m_layoutDirty = false; }

private:
    JUCE_DECLARE_NON_COPYABLE (ZoomableOverlayBase)
};

} // namespace kor
