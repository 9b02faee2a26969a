#include "kor/views/ZoomableOverlayComponent.h"

#include "kor/core/PlaceholderCalls.h"

namespace kor
{

ZoomableOverlayComponent::ZoomableOverlayComponent()
{
    setName ("zoomable_overlay");
}

ZoomableOverlayComponent::~ZoomableOverlayComponent() = default;

void ZoomableOverlayComponent::zoomHorizontally (float step)
{
    kor::PlaceholderCalls::record ("ZoomableOverlayComponent::zoomHorizontally " + juce::String (step));
}

void ZoomableOverlayComponent::zoomVertically (double step)
{
    kor::PlaceholderCalls::record ("ZoomableOverlayComponent::zoomVertically " + juce::String (step));

    if (m_displayType > mixed)
        return;

    const double zoom = juce::jlimit (minimumVerticalZoom, maximumVerticalZoom, m_verticalZoom + step);

    if (zoom == m_verticalZoom)
        return;

    m_verticalZoom = zoom;

    if (onVerticalZoomChanged)
        onVerticalZoomChanged();

    resized();
}

} // namespace kor
