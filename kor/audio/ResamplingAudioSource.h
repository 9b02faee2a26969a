#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kor
{

class AnalyzerThread;

// Converts the file's samples to the device's rate and applies the playback speed: the ratio is
// input samples per output sample (speed × file rate / device rate). Each channel has its own
// 5-point Lagrange interpolator. When the input is decimated (ratio above 1) it first passes an
// anti-alias low-pass at the output's Nyquist frequency: an elliptic cascade in high quality, a
// first-order section otherwise. Every input block read, before filtering, goes to the analyzer.
//
// The owner serialises getNextAudioBlock, prepareToPlay, updateFilters and the ratio under its
// own lock. The quality switch and the seek flush come from the message thread as requests that
// the audio thread carries out at the start of its next block.
class ResamplingAudioSource : public juce::AudioSource
{
public:
    ResamplingAudioSource (juce::AudioSource* input, bool deleteInputWhenDeleted, int numInterpolators);
    ~ResamplingAudioSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    // Does nothing: the input keeps its resources.
    void releaseResources() override;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Input samples per output sample; the owner calls updateFilters after a change.
    void setRatio (double ratio) noexcept { m_ratio = ratio; }
    double getRatio() const noexcept { return m_ratio; }

    // Rebuilds the anti-alias cascade for the current ratio, rate and quality and clears the
    // filter states. Allocates.
    void updateFilters();

    // Any thread: a change raises the rebuild request that the next block carries out.
    void setHighQuality (bool highQuality) noexcept;
    bool isHighQuality() const noexcept { return m_hiQuality.load(); }
    void markFiltersDirty() noexcept { m_filtersDirty.store (true); }

    // Any thread: at the start of the next block the buffered input is dropped, the interpolators
    // start from a zero history and the filter states are cleared, so nothing from before a seek
    // reaches the output.
    void requestFlush() noexcept { m_flushPending.store (true); }

    void setAnalyzer (AnalyzerThread* analyzer) noexcept { m_analyzer = analyzer; }

    int getNumInterpolators() const noexcept { return static_cast<int> (m_interpolators.size()); }

    // The cascade as built: the number of sections and the summed filter order.
    int getNumFilterSections() const noexcept { return static_cast<int> (m_filters.size()); }
    int getFilterOrder() const noexcept;

    // Input samples held over from the previous pass.
    int getNumBuffered() const noexcept { return m_numBuffered; }

    // True when the elliptic design accepts the ratio: its stop-band edge, half the output rate
    // plus a quarter of the transition width, must stay below half the input rate.
    static bool isEllipticDesignInRange (double ratio, double sampleRate) noexcept;

private:
    using Section = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void flush() noexcept;

    // Points m_readView at the first channels of m_buffer; allocates only when the count changes
    // past what the view holds.
    void referToBufferChannels (int numChannels);

    juce::OptionalScopedPointer<juce::AudioSource> m_input;
    AnalyzerThread* m_analyzer = nullptr;
    double m_sampleRate = 0.0;
    int m_blockSize = 0;
    int m_numChannels = 0;
    bool m_isPrepared = false;
    std::atomic<bool> m_filtersDirty { false };
    std::atomic<bool> m_flushPending { false };
    std::atomic<bool> m_hiQuality { true };
    double m_ratio = 1.0;
    int m_numBuffered = 0;
    std::vector<Section> m_filters;
    std::vector<std::unique_ptr<juce::LagrangeInterpolator>> m_interpolators;
    juce::AudioBuffer<float> m_buffer;
    juce::AudioBuffer<float> m_readView;
    int m_readViewChannels = -1;
    int m_readViewLength = -1;

    JUCE_DECLARE_NON_COPYABLE (ResamplingAudioSource)
};

} // namespace kor
