#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace kor
{

// The spectrum analysis of what is playing, on its own thread "kor_analyzer_thread". The
// thread creates its FFT and window table when it first runs; the message thread may change
// the windowing method and the decay mode at any time.
class AnalyzerThread : public juce::Thread
{
public:
    static constexpr int defaultFftOrder = 12;
    static constexpr int kaiserWindow = 7;

    AnalyzerThread();
    ~AnalyzerThread() override;

    void run() override;

    // Creates the FFT of 2^order points and its window table, unless the FFT exists.
    void prepareFft (int order);
    bool hasFft() const;
    int getFftSize() const;

    // The framework's windowing method number, 0 to 7. With an FFT in place the window table is
    // rebuilt for the new method; without one the table is built when the FFT is made.
    int getWindowingMethod() const;
    void setWindowingMethod (int method);

    // Multiplies the samples with the current window table; nothing without a table.
    void applyWindow (float* samples, int numSamples) const;

    // Fast decay averages 5 spectra, slow decay 40.
    bool isFastDecay() const noexcept { return m_fastDecay.load(); }
    void setFastDecay (bool fast) noexcept { m_fastDecay.store (fast); }

private:
    std::unique_ptr<juce::dsp::WindowingFunction<float>> createWindow (int method) const;

    juce::CriticalSection m_fftLock; // held while the FFT and the window table are made or used
    std::unique_ptr<juce::dsp::FFT> m_fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> m_window;
    int m_windowingMethod = kaiserWindow;
    std::atomic<bool> m_fastDecay { true };

    JUCE_DECLARE_NON_COPYABLE (AnalyzerThread)
};

} // namespace kor
