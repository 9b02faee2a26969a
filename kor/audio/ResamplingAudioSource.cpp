/*
 * Pulls blocks from an input source and resamples them to the output, low-passing them first when
 * the input is decimated. Input goes through m_buffer: each pass tops it up behind the samples
 * held over from the last one, filters only the new samples, interpolates every channel, and moves
 * the unused rest to the front. prepareToPlay must come before resampling, since it sizes that
 * buffer and lets updateFilters design anything. Quality changes and flushes arrive as atomic
 * flags, which getNextAudioBlock takes before it touches any sample.
 */
#include "kor/audio/ResamplingAudioSource.h"

#include "kor/analysis/AnalyzerThread.h"
#include "kor/audio/ApproximatelyEqual.h"

#include <cmath>
#include <cstring>

namespace kor
{

namespace
{
// The elliptic anti-alias design: normalised transition width, pass-band ripple and stop-band
// attenuation.
constexpr float transitionWidth = 0.0005f;
constexpr float passbandDecibels = -0.001f;
constexpr float stopbandDecibels = -80.0f;
} // namespace

// The count fixes for the object's lifetime how many channels can be resampled; a negative one
// counts as none, and the resampling path then gives silence.
ResamplingAudioSource::ResamplingAudioSource (juce::AudioSource* input, bool deleteInputWhenDeleted, int numInterpolators)
    : m_input (input, deleteInputWhenDeleted)
{
    for (int i = 0; i < juce::jmax (0, numInterpolators); ++i)
    {
        m_interpolators.push_back (std::make_unique<juce::LagrangeInterpolator>());
        m_interpolators.back()->reset();
    }
}

ResamplingAudioSource::~ResamplingAudioSource() = default;

void ResamplingAudioSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    m_blockSize = samplesPerBlockExpected;
    m_sampleRate = sampleRate;
    m_numChannels = getNumInterpolators();
    // Set before updateFilters below, which returns at once on an unprepared source and also reads
    // the block size, rate and channel count stored above.
    m_isPrepared = true;
    m_buffer.setSize (m_numChannels, juce::jmax (0, samplesPerBlockExpected), false, false, false);
    // Resizing may move the samples even when the length stays the same, so the cached view is
    // made stale and the next block points it at the new memory.
    m_readViewChannels = -1;
    m_numBuffered = 0;
    updateFilters();

    if (m_input != nullptr)
        m_input->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void ResamplingAudioSource::releaseResources()
{
}

void ResamplingAudioSource::setHighQuality (bool highQuality) noexcept
{
    // The new value is stored before the flag is raised, so the block that takes the flag designs
    // with it. Setting the same quality again costs no rebuild.
    if (m_hiQuality.exchange (highQuality) != highQuality)
        m_filtersDirty.store (true);
}

int ResamplingAudioSource::getFilterOrder() const noexcept
{
    int order = 0;

    for (const auto& section : m_filters)
        order += static_cast<int> (section.state->getFilterOrder());

    return order;
}

bool ResamplingAudioSource::isEllipticDesignInRange (double ratio, double sampleRate) noexcept
{
    // The same arithmetic as the design's own range check, in its types.
    const auto frequency = static_cast<float> (0.5 * sampleRate);
    // The rate cancels out, leaving 0.5 / ratio. At ratio 1.0005 that is about 0.49975, and adding
    // 0.00025 lands just above 0.5, so the design is refused; at 1.001 the edge is about 0.49975
    // and it is accepted. The pass-band edge only falls to zero at ratios around 2000.
    const double normalised = frequency / (ratio * sampleRate);
    const double stopbandEdge = normalised + transitionWidth / 2;
    const double passbandEdge = normalised - transitionWidth / 2;
    return passbandEdge > 0.0 && stopbandEdge < 0.5;
}

void ResamplingAudioSource::updateFilters()
{
    if (! m_isPrepared || approximatelyZero (m_sampleRate) || approximatelyZero (m_ratio))
        return;

    // Without decimation there is nothing to alias, so the cascade is emptied.
    if (m_ratio <= 1.0)
    {
        m_filters.clear();
        return;
    }

    const auto frequency = static_cast<float> (0.5 * m_sampleRate);
    // The filters run on samples not yet resampled, so they are designed at the input's rate. At
    // ratio 2 on a 48000 Hz output that is 96000 Hz, with the cutoff at 24000 Hz.
    const double designRate = m_ratio * m_sampleRate;
    using Design = juce::dsp::FilterDesign<float>;

    // Just above a ratio of 1 the elliptic stop-band edge would pass the input's Nyquist
    // frequency, which the design cannot place; the first-order section serves there.
    const auto designed = m_hiQuality.load() && isEllipticDesignInRange (m_ratio, m_sampleRate)
                              ? Design::designIIRLowpassHighOrderEllipticMethod (frequency, designRate, transitionWidth,
                                                                                  passbandDecibels, stopbandDecibels)
                              : Design::designIIRLowpassHighOrderButterworthMethod (frequency, designRate, 1);

    m_filters.resize (static_cast<size_t> (designed.size()));
    // The channel count is that of the interpolators, so a block with fewer channels still finds a
    // filter for each of them.
    const juce::dsp::ProcessSpec spec { designRate, static_cast<juce::uint32> (juce::jmax (1, m_blockSize)),
                                        static_cast<juce::uint32> (m_numChannels) };

    for (size_t i = 0; i < m_filters.size(); ++i)
    {
        auto& section = m_filters[i];
        *section.state = *designed.getUnchecked (static_cast<int> (i));

        // Prepared after the coefficients are in place, so each filter's state takes their order.
        section.prepare (spec);
        section.reset();
    }
}

void ResamplingAudioSource::flush() noexcept
{
    m_numBuffered = 0;

    for (auto& interpolator : m_interpolators)
        interpolator->reset();

    // The filters keep their coefficients (the ratio did not change); only their states start
    // from zero. With an unchanged order this allocates nothing.
    for (auto& section : m_filters)
        section.reset();
}

void ResamplingAudioSource::referToBufferChannels (int numChannels)
{
    // Called for every resampled block; the view is only rebuilt when the channel count or the
    // buffer length differs from what it was last pointed at.
    if (numChannels == m_readViewChannels && m_buffer.getNumSamples() == m_readViewLength)
        return;

    m_readView.setDataToReferTo (m_buffer.getArrayOfWritePointers(), numChannels, m_buffer.getNumSamples());
    m_readViewChannels = numChannels;
    m_readViewLength = m_buffer.getNumSamples();
}

void ResamplingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Each exchange clears its flag before the work starts, so a request raised during that work
    // is kept for the next block instead of being lost.
    if (m_filtersDirty.exchange (false))
        updateFilters();

    if (m_flushPending.exchange (false))
        flush();

    if (m_input == nullptr || approximatelyZero (m_ratio))
    {
        info.clearActiveBufferRegion();
        return;
    }

    // At a ratio of 1 the input writes straight into the caller's block, bypassing m_buffer, the
    // filters and the interpolators.
    if (approximatelyEqual (m_ratio, 1.0))
    {
        m_input->getNextAudioBlock (info);

        if (m_analyzer != nullptr)
            m_analyzer->pushSamples (info);

        return;
    }

    if (info.numSamples < 1)
        return;

    // No channel is processed without an interpolator of its own, as each one carries that
    // channel's history and fractional position.
    const int channels = juce::jmin (info.buffer->getNumChannels(), getNumInterpolators());
    const int bufferLength = m_buffer.getNumSamples();

    // Channels beyond the interpolators have nothing to play.
    for (int channel = channels; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->clear (channel, info.startSample, info.numSamples);

    // The length is zero before prepareToPlay or after a block size of 0; the loop below could
    // then never advance.
    if (channels == 0 || bufferLength == 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    referToBufferChannels (channels);
    const int end = info.startSample + info.numSamples;
    int pos = info.startSample;

    // One pass per buffer fill. With a buffer of 512, ratio 2 and 512 samples wanted, the first
    // pass is limited to 512 input samples and gives 256 outputs, and a second pass gives the
    // other 256.
    while (pos < end)
    {
        const int remaining = end - pos;
        // Counts the held-over samples too, so only the difference is read. Rounding up keeps the
        // last output from running short of input.
        const int needed = juce::jmin (bufferLength, static_cast<int> (std::ceil (remaining * m_ratio)));
        const int toRead = needed - m_numBuffered;

        if (toRead > 0)
        {
            // New samples go in right behind the held-over ones, which keeps the stream
            // continuous.
            const juce::AudioSourceChannelInfo readInfo (&m_readView, m_numBuffered, toRead);
            m_input->getNextAudioBlock (readInfo);

            if (m_analyzer != nullptr)
                m_analyzer->pushSamples (readInfo);

            if (m_ratio > 1.0 && ! m_filters.empty())
            {
                // Only the new part is filtered: the held-over samples went through the cascade
                // when they were read, and a second run would filter them twice and disturb the
                // filter states.
                auto block = juce::dsp::AudioBlock<float> (m_readView).getSubBlock (static_cast<size_t> (m_numBuffered),
                                                                                      static_cast<size_t> (toRead));
                const juce::dsp::ProcessContextReplacing<float> context (block);

                for (auto& section : m_filters)
                    section.process (context);
            }
        }

        // Rounded down so that the interpolators never read beyond `needed`. With a buffer of 4
        // and ratio 8 this is floor (0.5) = 0, the case handled next.
        const int produced = static_cast<int> (std::floor (needed / m_ratio));

        if (produced < 1)
        {
            // A ratio above the buffer's length: one output sample would need more input than the
            // buffer holds, and reading past it is not an option.
            for (int channel = 0; channel < channels; ++channel)
                info.buffer->clear (channel, pos, remaining);

            m_numBuffered = 0;
            return;
        }

        // Rounding up the input can allow more than is wanted: 5 samples at ratio 0.1 need 1 input
        // sample, which would yield 10.
        const int numOut = remaining < produced ? remaining : produced;
        int consumed = 0;

        // The last channel's count stands for all of them, which relies on the interpolators
        // advancing in step at the same ratio.
        for (int channel = 0; channel < channels; ++channel)
            consumed = m_interpolators[static_cast<size_t> (channel)]->process (
                m_ratio, m_buffer.getReadPointer (channel), info.buffer->getWritePointer (channel, pos), numOut);

        const int leftover = needed - consumed;

        // The unused input moves to the front for the next pass or block. The two ranges may
        // overlap, hence memmove.
        if (leftover > 0)
            for (int channel = 0; channel < channels; ++channel)
                std::memmove (m_buffer.getWritePointer (channel), m_buffer.getReadPointer (channel, consumed),
                              sizeof (float) * static_cast<size_t> (leftover));

        m_numBuffered = juce::jmax (leftover, 0);
        pos += numOut;
    }
}

} // namespace kor
