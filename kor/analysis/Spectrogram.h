#pragma once

#include "kor/analysis/ImageSaver.h"
#include "kor/core/RegularFile.h"
#include "kor/wave/WaveAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// Spectrogram images of a whole file (or of every file of a multi-mono set, summed), computed on
// the thread "Ferrant Audio Spectrogram Thread": one image per frequency scale (0 linear,
// 1 logarithmic, 2 Bark), each H = N / 2 pixels high for an FFT of N points, one pixel column per
// analysed column of the file. Change messages tell listeners when the images change.
//
// Everything but run and the gamma job runs on the message thread. The settings of a run (FFT
// order, hop, window, colour mode and base colour) are fixed when it starts: changing them while
// it runs takes effect at the next calculation.
class Spectrogram : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    static constexpr int numScales = 3;

    Spectrogram();
    ~Spectrogram() override;

    // Quality 0, 1 or 2 (Low, Medium, High) picks the FFT order and the bounds of the number of
    // analysed frames; a new value recalculates (another value than 0..2 keeps the sizes).
    void setQuality (int quality);
    int getQuality() const noexcept { return m_quality; }

    // The framework's windowing method 0..7 (other values give Kaiser, 7). Recalculates on a new
    // value; ignored while the thread runs.
    void setWindowType (int windowType);
    int getWindowType() const noexcept { return m_windowType; }

    // Colour mode 0..3 (two hue-rotating modes, hot, mono). Recalculates on a new value.
    void setColourMode (int mode);
    int getColourMode() const noexcept { return m_colourMode; }

    // Frequency scale 0..2 of the image shown; ignored while the thread runs.
    void setScale (int scale);
    int getScale() const noexcept { return m_scale; }

    // Opens the files, chooses the hop, builds the row tables and starts the thread. Logged and
    // nothing started when the thread runs already or a file cannot be opened; nothing started,
    // and nothing logged, when there are no files.
    void calculateSpectrogram();

    // Back to the empty state (no files, no images) and a change message; nothing while running.
    void clear();

    // Stops the thread (2000 ms at most) and drops the work data and the images.
    void stopLoading();

    void releaseWorkData();
    void releaseImages();

    // Starts a job that makes a gamma-corrected copy of the image of the selected scale. A change
    // message goes out as it starts and another as it ends.
    void processImage (float gamma);

    // Whether a gamma job started by processImage has not ended yet.
    bool isImageProcessing() const noexcept { return m_imageJobs.load() > 0; }

    void run() override;

    // Samples between the starts of two analysed frames, from the last calculation.
    int getHop() const noexcept { return m_hop; }
    int getFftOrder() const noexcept { return m_fftOrder; }
    double getSampleRate() const noexcept { return m_sampleRate; }
    juce::int64 getTotalSamples() const noexcept { return m_totalSamples.load(); }
    bool areImagesReady() const noexcept { return m_imagesReady.load(); }

    // True when all three images are published for a file of some length.
    bool isComplete() const noexcept { return m_imagesReady.load() && m_totalSamples.load() > 0; }

    // Row-to-bin table of a scale (fractional FFT bin per image row); null for the linear scale
    // and before a calculation.
    const std::vector<float>* getScaleTable (int scale) const;

    // Hold this while using what the two below return.
    juce::CriticalSection& getImageLock() noexcept { return m_imageLock; }

    // The image of a scale, null when there is none.
    const juce::Image* getImage (int scale) const;

    // The image to draw for a scale: the gamma-processed copy when it was made from that scale,
    // else the plain image (a processed copy of another scale is dropped).
    const juce::Image* takeImageToDraw (int scale);
    const juce::Image* getProcessedImage() const noexcept { return m_processedImage.get(); }

    // Table of the gamma correction: 255 * (i / 255) ^ (1 / gamma), truncated.
    static std::array<juce::uint8, 256> makeGammaTable (float gamma);

    // Pixel of the level v (0..1) in a colour mode, premultiplied.
    static juce::PixelARGB levelToPixel (float v, int colourMode, juce::Colour baseColour);

    // Maps the levels of one scale to 0..1 by their smallest and largest level: (level - min) /
    // (max - min), or level / max when all levels are equal; results outside 0..1 are clamped.
    struct LevelMapping
    {
        float offset = 0.0f;
        float gain = 1.0f;

        static LevelMapping fromRange (float minLevel, float maxLevel);
        float map (float level) const noexcept { return juce::jlimit (0.0f, 1.0f, (level - offset) * gain); }
    };

    // Frequency in hertz to Bark.
    static float hertzToBark (float hertz);

    // Called on the spectrogram thread with the fraction done (0..1) and a status text.
    std::function<void (double, const juce::String&)> m_onProgress;

    // Status texts for the user.
    std::function<void (const juce::String&)> m_onStatus;

    // The files to analyse: one file, or the mono files of a set. Set while the thread is idle.
    std::vector<juce::File> m_files;
    // Each of m_files as it was opened: the readers are made from these, never by name, so that
    // what is renamed over a file meanwhile is not opened. Set with m_files.
    OpenedFiles m_opened;

    // Base colour of the hue-rotating colour modes, taken when a calculation starts.
    juce::Colour m_baseColour { 0xff0000ff };

private:
    // What a run works with, fixed when it starts.
    struct RunSettings
    {
        int fftOrder = 12;
        int hop = 512;
        int windowType = 7;
        int colourMode = 2;
        juce::Colour baseColour;
        std::array<std::vector<float>, numScales> tables;
    };

    class PixelTable;

    bool prepareReaders();
    juce::AudioFormatReader* createReader (const juce::File& file);
    void analyse (const RunSettings& run);
    void addColumn (const float* spectrum, int h);
    void flushColumns (int h);
    float levelOf (int x, int r, int h) const noexcept;
    void setLevelOf (int x, int r, int h, float level) noexcept;
    void assembleImages (const RunSettings& run);
    void reportProgress (float p, const juce::String& text);

    juce::AudioFormatManager m_formatManager;
    kor::WaveAudioFormat m_waveFormat;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> m_readers;

    // The linear levels of the run (already divided by H), kept as floats in the pixels of the
    // linear image itself: level r of column x in pixel (x, H - 1 - r). The logarithmic and Bark
    // images are read from them, then the linear image is painted over them in place, so the
    // levels take no memory beyond the images. Columns are written 16 at a time through m_pending.
    std::unique_ptr<juce::Image> m_levels;
    juce::uint8* m_levelData = nullptr;
    int m_levelStride = 0;
    int m_columnCapacity = 0;
    int m_columnCount = 0;
    std::vector<float> m_pending;
    int m_pendingCount = 0;

    int m_scale = 0;
    int m_fftOrder = 12;
    float m_minColumns = 1.0f;
    float m_maxColumns = 10.0f;
    float m_density = 0.25f;
    int m_quality = 2;
    std::array<std::unique_ptr<std::vector<float>>, numScales> m_scaleTables;

    int m_processedIndex = 0;
    std::array<std::unique_ptr<juce::Image>, numScales> m_images;
    std::unique_ptr<juce::Image> m_processedImage;
    int m_colourMode = 2;
    juce::CriticalSection m_imageLock;

    std::unique_ptr<juce::dsp::FFT> m_fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> m_window;
    int m_windowType = 7;
    juce::AudioBuffer<float> m_fftBuffer;
    juce::AudioBuffer<float> m_readBuffer;
    juce::AudioBuffer<float> m_averageBuffer;
    int m_averagedFrames = 0;

    std::atomic<bool> m_imagesReady { true };
    // Gamma jobs started and not ended (a dragged gain starts one per step).
    std::atomic<int> m_imageJobs { 0 };
    std::atomic<juce::int64> m_totalSamples { 0 };
    float m_progress = 0.0f;
    double m_sampleRate = 0.0;
    int m_hop = 512;

    RunSettings m_run; // written before the thread starts, read by it

    ImageSaver m_imageSaver;

    // Shared with the gamma jobs: the owner is cleared, under the lock, when the spectrogram goes.
    struct JobGuard
    {
        juce::CriticalSection lock;
        Spectrogram* owner = nullptr;
    };
    std::shared_ptr<JobGuard> m_jobGuard;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Spectrogram)
    JUCE_DECLARE_NON_COPYABLE (Spectrogram)
};

} // namespace kor
