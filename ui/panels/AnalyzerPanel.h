#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/views/SpectrogramComponent.h"
#include "kor/views/ZoomableOverlayComponent.h"
#include "ui/panels/SpectrumComponent.h"

#include <functional>

namespace qrv
{

// The analysis view area: composes the analyzer views and their settings components.
class AnalyzerPanel : public kor::RefreshingComponent
{
public:
    // The mode before any view has been chosen.
    static constexpr int noMode = 6;

    AnalyzerPanel();
    ~AnalyzerPanel() override;

    // Called with files dropped on the views; set by the main component.
    std::function<void (const juce::StringArray&)> onFilesDropped;

    // Writes the shown view to an image file; false when that fails.
    bool saveImage (const juce::File& file);

    // Back to the empty state: views reset, analysis threads stopped, cached data cleared.
    void reset() override;
    void refresh (bool force) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The analyzer view shown, numbered like the setting "analyzer_mode"; noMode at first.
    int getMode() const noexcept { return m_mode; }
    void setMode (int mode);

    // The spectrum can always be saved; the other views once they have something to show.
    bool canSaveImage() const noexcept;
    void setHasImageData (bool hasData) noexcept { m_hasImageData = hasData; }

    // Continuous (true) or page scrolling, fixed for each file when it is opened.
    bool isScrollingMode() const noexcept { return m_scrollingMode; }
    void setScrollingMode (bool continuous) noexcept { m_scrollingMode = continuous; }

    // Whether zooming keeps the middle of the view in place.
    bool isZoomAtMiddle() const noexcept { return m_zoomAtMiddle; }
    void setZoomAtMiddle (bool atMiddle) noexcept { m_zoomAtMiddle = atMiddle; }

    kor::ZoomableOverlayComponent& getOverlay() noexcept { return m_overlay; }
    SpectrumComponent& getSpectrum() noexcept { return m_spectrum; }
    kor::SpectrogramComponent& getSpectrogramView() noexcept { return m_spectrogramView; }
    kor::Spectrogram& getSpectrogram() noexcept { return m_spectrogramView.getSpectrogram(); }

private:
    kor::ZoomableOverlayComponent m_overlay;
    SpectrumComponent m_spectrum;
    kor::SpectrogramComponent m_spectrogramView;
    int m_mode = noMode;
    bool m_hasImageData = false;
    bool m_scrollingMode = false;
    bool m_zoomAtMiddle = true;

    JUCE_DECLARE_NON_COPYABLE (AnalyzerPanel)
};

} // namespace qrv
