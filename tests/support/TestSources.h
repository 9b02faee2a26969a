#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

namespace qrvtest
{

// A positionable source whose samples tell where they came from: sample p of channel c reads
// p + 1 + c / 4 (exact in float below 2^21), or a constant when one is given; past the end
// (without looping) it reads 0. Counts the samples it was asked for.
class CountingSource : public juce::PositionableAudioSource
{
public:
    explicit CountingSource (juce::int64 length, bool looping = false, float constant = 0.0f)
        : m_length (length), m_constant (constant), m_looping (looping)
    {
    }

    static float valueAt (juce::int64 position, int channel)
    {
        return static_cast<float> (position + 1) + static_cast<float> (channel) * 0.25f;
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        auto position = m_position.load();
        const bool looping = m_looping.load();

        for (int i = 0; i < info.numSamples; ++i, ++position)
        {
            const auto p = looping && m_length > 0 ? position % m_length : position;

            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                info.buffer->setSample (channel, info.startSample + i,
                                        p < m_length ? (m_constant != 0.0f ? m_constant : valueAt (p, channel)) : 0.0f);
        }

        m_position.store (position);
        m_samplesRead += info.numSamples;

        if (info.numSamples > m_largestRead.load())
            m_largestRead.store (info.numSamples);
    }

    void setNextReadPosition (juce::int64 position) override { m_position.store (position); }
    juce::int64 getNextReadPosition() const override
    {
        const auto position = m_position.load();
        return m_looping.load() && m_length > 0 ? position % m_length : position;
    }
    juce::int64 getTotalLength() const override { return m_length; }
    bool isLooping() const override { return m_looping.load(); }
    void setLooping (bool looping) override { m_looping.store (looping); }

    juce::int64 takeSamplesRead() { return m_samplesRead.exchange (0); }
    int takeLargestRead() { return m_largestRead.exchange (0); }

private:
    const juce::int64 m_length;
    const float m_constant;
    std::atomic<bool> m_looping;
    std::atomic<juce::int64> m_position { 0 };
    std::atomic<juce::int64> m_samplesRead { 0 };
    std::atomic<int> m_largestRead { 0 };
};

} // namespace qrvtest

namespace qrvtest
{

// A sine of the given frequency and peak at the given rate in every channel, from phase 0.
class SineSource : public juce::AudioSource
{
public:
    SineSource (double frequency, double sampleRate, float peak = 1.0f)
        : m_step (juce::MathConstants<double>::twoPi * frequency / sampleRate), m_peak (peak)
    {
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto value = m_peak * static_cast<float> (std::sin (m_step * static_cast<double> (m_index++)));

            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                info.buffer->setSample (channel, info.startSample + i, value);
        }
    }

private:
    const double m_step;
    const float m_peak;
    juce::int64 m_index = 0;
};

} // namespace qrvtest
