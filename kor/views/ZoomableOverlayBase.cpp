#include "kor/views/ZoomableOverlayBase.h"

namespace kor
{

void ZoomableOverlayBase::mouseDoubleClick (const juce::MouseEvent&)
{
    resetZoom();
}

void ZoomableOverlayBase::resetZoom()
{
    m_zoomReset = true;
    m_verticalZoomStep = 0;
    m_horizontalZoom = 0.0;

    if (onZoomChanged)
        onZoomChanged();
}

} // namespace kor
