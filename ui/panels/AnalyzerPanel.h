#pragma once

#include "kor/analysis/ImageSaver.h"
#include "kor/analysis/LoudnessThread.h"
#include "kor/core/RefreshingComponent.h"
#include "kor/views/LoudnessComponent.h"
#include "kor/views/LoudnessDistComponent.h"
#include "kor/views/SpectrogramComponent.h"
#include "kor/views/WaveComponent.h"
#include "kor/views/ZoomableOverlayComponent.h"
#include "look/QuorvelLook.h"
#include "ui/panels/LoudnessSettings.h"
#include "ui/panels/SpectrogramSettings.h"
#include "ui/panels/SpectrumComponent.h"
#include "ui/panels/SpectrumSettings.h"

#include <functional>
#include <memory>

namespace qrv
{

class MainAudioProcessor;

// The analysis area of the main window: the six analyzer views stacked under one zoomable overlay
// (time axis, zoom, scrolling, play cursor), a settings button that opens the pop-up of the view
// shown when the pointer rests on it, a freeze indicator over a frozen spectrum, and the image
// saver of the view pictures.
//
// Message thread only, except progressChanged, which any thread may call.
class AnalyzerPanel : public kor::RefreshingComponent,
                      public juce::ValueTree::Listener,
                      public juce::ChangeListener
{
public:
    // Numbered like the setting "analyzer_mode".
    enum Mode
    {
        waveformMode = 0,
        spectrogramMode = 1,
        mixedMode = 2,
        spectrumMode = 3,
        loudnessMode = 4,
        distributionMode = 5,
        noMode = 6 // before the first mode is applied: no view
    };

    // The settings button draws its image alone, without a button background.
    class SettingButtonLook : public Look
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    };

    AnalyzerPanel();
    ~AnalyzerPanel() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void resized() override;

    // Empties every view, stops the spectrogram and ends in the waveform view.
    void reset() override;

    // Play position to the overlay, then the overlay and the view of the mode.
    void refresh (bool force) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Shows the view of a mode and starts its analysis; the same mode again does nothing. A
    // value outside 0 to 5 is kept and shows no view.
    void setAnalyzerMode (int mode);
    void setMode (int mode) { setAnalyzerMode (mode); }
    int getMode() const noexcept { return m_mode; }

    // Applies "analyzer_mode" of the "Application State" tree.
    void applyAnalyzerModeSetting();

    // Brings the views' time ranges and zoom in line with the overlay.
    void updateViewRanges();

    // Applies "spectrogram_scale"; while a spectrogram is computed it is applied once the
    // computation has ended.
    void updateSpectrogramScale();

    void setSpectrumFrozen (bool frozen);
    void setWaveformColour (juce::Colour colour);

    // Renders the view shown and hands it to the image saver: PNG for a name ending in ".png",
    // else JPEG under the name with ".jpg". False only for a mode outside 0 to 5; true does not
    // mean the file was written: onDone learns that later, on the message thread, with the
    // reason of a failure. Without onDone the status line says how the save went.
    bool saveImage (const juce::String& fileName, std::function<void (const juce::Result&)> onDone = {});
    bool saveImage (const juce::File& file, std::function<void (const juce::Result&)> onDone = {})
    {
        return saveImage (file.getFullPathName(), std::move (onDone));
    }

    // Whether the view shown has something to save.
    bool canSaveImage() const;

    // The panel flags the commands report: continuous scrolling (false when built; the open-file
    // road sets it) and zooming at the middle (true when built).
    bool isScrollingMode() const noexcept { return m_scrollingMode; }
    void setScrollingMode (bool continuous) noexcept { m_scrollingMode = continuous; }
    bool isZoomAtMiddle() const noexcept { return m_zoomAtMiddle; }
    void setZoomAtMiddle (bool atMiddle) noexcept { m_zoomAtMiddle = atMiddle; }

    // Audio files dropped on the views; set by the owner.
    std::function<void (const juce::StringArray&)> onFilesDropped;

    kor::ZoomableOverlayComponent& getOverlay() noexcept { return m_overlay; }
    kor::WaveComponent& getWaveView() noexcept { return m_waveView; }
    kor::SpectrogramComponent& getSpectrogramView() noexcept { return m_spectrogramView; }
    kor::Spectrogram& getSpectrogram() noexcept { return m_spectrogramView.getSpectrogram(); }
    kor::LoudnessComponent& getLoudnessView() noexcept { return m_loudnessView; }
    kor::LoudnessDistComponent& getDistributionView() noexcept { return m_distributionView; }
    SpectrumComponent& getSpectrum() noexcept { return m_spectrum; }
    LoudnessSettings& getLoudnessSettings() noexcept { return m_loudnessSettings; }
    SpectrogramSettings& getSpectrogramSettings() noexcept { return m_spectrogramSettings; }
    SpectrumSettings& getSpectrumSettings() noexcept { return m_spectrumSettings; }
    kor::ImageSaver& getImageSaver() noexcept { return m_imageSaver; }
    juce::DrawableButton* getFreezeButton() noexcept { return m_freezeButton.get(); }
    juce::DrawableButton* getSettingsButton() noexcept { return m_settingsButton.get(); }

    // The loudness measurement the loudness views show.
    kor::LoudnessThread& getLoudnessThread() noexcept { return *m_loudness; }

    // The work of one progress report, on the message thread (progressChanged posts it).
    void applyProgress (const juce::String& taskName, double fraction, const juce::String& text);

private:
    // Any thread: hands a report of a long analysis to the message thread.
    static void progressChanged (juce::WeakReference<AnalyzerPanel> panel, const juce::String& taskName, double fraction,
                                 const juce::String& text);

    void createSettingsButton();
    void createFreezeButton();
    void hidePopups();
    kor::AnalyzerThread& spectrumAnalyzer();

    // The spectrogram's thread runs or an image processing is in progress: its settings wait.
    bool isSpectrogramBusy();

    // After the spectrogram thread and its image processing have ended: unlock its controls and
    // apply a held-back scale.
    void applyFinishedSpectrogram();

    MainAudioProcessor* m_engine = nullptr;
    kor::LoudnessThread* m_loudness = nullptr; // the engine's
    kor::ZoomableOverlayComponent m_overlay;
    kor::WaveComponent m_waveView;
    kor::SpectrogramComponent m_spectrogramView;
    kor::LoudnessComponent m_loudnessView;
    kor::LoudnessDistComponent m_distributionView;
    kor::ImageSaver m_imageSaver;
    SpectrumComponent m_spectrum;
    LoudnessSettings m_loudnessSettings;
    SpectrogramSettings m_spectrogramSettings;
    SpectrumSettings m_spectrumSettings;
    int m_mode = noMode;
    std::unique_ptr<juce::DrawableButton> m_freezeButton;
    std::unique_ptr<juce::DrawableButton> m_settingsButton;
    SettingButtonLook m_settingButtonLook;

    bool m_scrollingMode = false;
    bool m_zoomAtMiddle = true;

    // Set when the spectrogram thread or an image processing may have ended while the panel could
    // not act on it yet.
    bool m_spectrogramEndPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AnalyzerPanel)
    JUCE_DECLARE_NON_COPYABLE (AnalyzerPanel)
};

} // namespace qrv
