#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>

namespace kor
{

// The live spectrum of what is playing, computed on the thread "kor_analyzer_thread".
//
// The audio thread pushes every block it reads from the file (at the file's rate) into a
// one-second ring; the thread takes frames of 4096 samples with 50 % overlap, windows them,
// transforms them and keeps a moving average of the magnitude spectra over 39 frames (slow decay)
// or 4 frames (fast decay). The spectrum view asks for the average as a path on a logarithmic
// frequency axis from 20 Hz to the Nyquist frequency.
//
// The ring has one writer (the audio thread) and one reader (this thread) and no lock: each index
// has one writer and is published atomically. The audio thread never blocks and never allocates
// here: a block that does not fit is dropped whole.
class AnalyzerThread : public juce::Thread
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;   // 4096 points
    static constexpr int numBins = fftSize / 2;     // 2048 bins of sampleRate / 4096 Hz
    static constexpr int numAverageChannels = 40;   // the sum and 39 history slots
    static constexpr int slowDecaySlots = 40;
    static constexpr int fastDecaySlots = 5;
    static constexpr int kaiserWindow = 7;
    static constexpr float lowestFrequency = 20.0f; // left edge of the axis, Hz
    static constexpr float floorDecibels = -80.0f;  // bottom edge of the path

    AnalyzerThread();
    ~AnalyzerThread() override;

    // The rate of the analysed signal (the open file's rate). Sizes the ring to one second and
    // empties it; safe while the thread runs and while the audio thread pushes.
    void setSampleRate (double sampleRate);

    void startAnalyzer();

    // Stops the thread (2 s time-out) and drops the FFT and the window; the averages stay, so a
    // frozen spectrum stays drawable.
    void stopAnalyzer();

    // Audio thread: the block as read from the file, all its channels. The ring takes the plain
    // sum of the channels.
    void pushSamples (const juce::AudioSourceChannelInfo& info) noexcept;

    // Fills the path with the averaged spectrum for the area; leaves it untouched before the
    // analyzer first ran. At most one point per 3 px, each at the loudest bin it stands for, so
    // equal tones reach equal heights wherever they lie on the axis.
    void getSpectrumPath (juce::Path& path, juce::Rectangle<float> area);

    // A framework windowing method, 0 to 7; anything else selects Kaiser.
    void setWindowingMethod (int method);
    int getWindowingMethod() const;

    // Fast decay averages the last 4 frames, slow decay the last 39. The current average is kept
    // across a switch, spread over the slots of the new mode, so no frame of the old mode lingers
    // in the sum.
    void setFastDecay (bool fast);
    bool isFastDecay() const noexcept { return m_fastDecay.load(); }

    double getSampleRate() const noexcept { return m_sampleRate; }

    // Width of the frequency axis in octaves; 0 before the first setSampleRate.
    float getOctaves() const noexcept { return m_octaves; }

    bool isDecibels() const noexcept { return m_decibels; }

    // True once after each averaged frame; the spectrum view reads it on its refresh.
    bool takeNewSpectrum() noexcept { return m_newSpectrum.exchange (false); }

    // Samples waiting in the ring, and the ring's length (0 before setSampleRate).
    int getNumReady() const noexcept;
    int getFifoSize() const noexcept { return m_fifoSize.load(); }

    // Message thread, for views and tests: the value of bin i of the averaged magnitude spectrum
    // (linear, 1.0 for a full-scale sine centred on a bin); 0 before the first run.
    float getAverage (int bin) const;

    void run() override;

private:
    // The ring's used samples for the given indices.
    int usedSamples (int readIndex, int writeIndex, int size) const noexcept;

    // One frame from the ring through the window and the FFT into the averages.
    void processFrame();

    // Spreads the current sum over the slots of the given count; under m_averageLock.
    void redistributeAverages (int slotCount);

    juce::CriticalSection m_averageLock; // the averages, the slot and the decay switch
    juce::CriticalSection m_fftLock;     // the FFT, the window, the frame buffer and the ring storage

    const bool m_decibels = true;
    double m_sampleRate = 0.0;
    float m_octaves = 0.0f;

    std::unique_ptr<juce::dsp::FFT> m_fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> m_window;
    int m_windowType = kaiserWindow;

    juce::AudioBuffer<float> m_fftBuffer;
    juce::AudioBuffer<float> m_averages;
    int m_slot = 1;

    std::atomic<int> m_fifoSize { 48000 };
    std::atomic<int> m_readIndex { 0 };
    std::atomic<int> m_writeIndex { 0 };
    juce::AudioBuffer<float> m_fifo;
    float* m_fifoData = nullptr; // channel 0 of the ring; null until the first setSampleRate

    // The ring's hand-over with setSampleRate: a pusher announces itself before it looks at the
    // ring and leaves when done; setSampleRate marks the ring busy and waits until no pusher is
    // inside before it replaces the storage. A pusher that finds the ring busy drops its block.
    std::atomic<int> m_pushersInside { 0 };
    std::atomic<bool> m_ringBusy { false };

    std::atomic<bool> m_newSpectrum { false };
    std::atomic<bool> m_fastDecay { false };

    JUCE_DECLARE_NON_COPYABLE (AnalyzerThread)
};

} // namespace kor
