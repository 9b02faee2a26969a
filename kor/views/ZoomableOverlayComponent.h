#pragma once

#include "kor/views/ZoomableOverlayBase.h"

namespace kor
{

// Hosts the analysis views of one display type and zooms them: 0 waveform, 1 spectrogram,
// 2 waveform with spectrogram, 3 spectrum, 4 loudness, 5 loudness distribution.
class ZoomableOverlayComponent : public ZoomableOverlayBase
{
public:
    enum DisplayType
    {
        waveform = 0,
        spectrogram = 1,
        mixed = 2,
        spectrum = 3,
        loudness = 4,
        distribution = 5
    };

    ZoomableOverlayComponent();
    ~ZoomableOverlayComponent() override;

    int getDisplayType() const noexcept { return m_displayType; }
    void setDisplayType (int displayType) { m_displayType = displayType; }

    // Positive steps zoom in, by the step times the part of the file shown. Ignored for the
    // spectrum and the distribution, which have no time axis.
    void zoomHorizontally (float step);

    // Waveform and spectrogram types only; the magnification stays within 1 to 5.
    void zoomVertically (double step);

private:
    int m_displayType = waveform;

    JUCE_DECLARE_NON_COPYABLE (ZoomableOverlayComponent)
};

} // namespace kor
