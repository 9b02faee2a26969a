#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kor
{

// The zoom state of an analysis view: how much of the file's length is hidden (0 shows the
// whole file) and the vertical magnification (1 to 5).
class ZoomableOverlayBase : public juce::Component
{
public:
    static constexpr double minimumVerticalZoom = 1.0;
    static constexpr double maximumVerticalZoom = 5.0;

    ZoomableOverlayBase() = default;
    ~ZoomableOverlayBase() override = default;

    // A double click resets the zoom: the whole file, no vertical magnification.
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void resetZoom();

    double getHorizontalZoom() const noexcept { return m_horizontalZoom; }
    double getVerticalZoom() const noexcept { return m_verticalZoom; }
    bool isZoomReset() const noexcept { return m_zoomReset; }

    std::function<void()> onZoomChanged;
    std::function<void()> onVerticalZoomChanged;

protected:
    double m_horizontalZoom = 0.0;
    double m_verticalZoom = minimumVerticalZoom;
    int m_verticalZoomStep = 0;
    bool m_zoomReset = false;

private:
    JUCE_DECLARE_NON_COPYABLE (ZoomableOverlayBase)
};

} // namespace kor
