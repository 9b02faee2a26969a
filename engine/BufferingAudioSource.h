#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace qrv
{

// Reads a positionable source ahead into a ring on a time-slice thread, so that the audio thread
// only copies memory. A block whose samples are not in the ring yet is silence; a total miss does
// not advance the play position. While metering is on, the magnitude of each channel of every
// block delivered is kept for the input meters.
//
// Locks: the range lock guards the valid range and the play position, the callback lock the ring;
// the two are never held together.
class BufferingAudioSource : public juce::PositionableAudioSource,
                             private juce::TimeSliceClient
{
public:
    static constexpr int minimumRingSize = 1024;
    static constexpr int maximumChunk = 2048; // samples read per time slice at most
    static constexpr int refillSlack = 512;   // a ring this close to where it should be is left alone

    BufferingAudioSource (juce::PositionableAudioSource* source, juce::TimeSliceThread& thread, bool deleteSourceWhenDeleted,
                          int numberOfSamplesToBuffer, int numberOfChannels, bool prefillBuffer = true);
    ~BufferingAudioSource() override;

    // Waits for the first chunk when prefilling and the read-ahead thread runs.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;

    // Wraps at the source's length while it loops.
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool) override {}

    // The metering switch; switching it off does not clear the levels.
    void setMeasureLevels (bool measure) noexcept { m_measureLevels.store (measure); }
    bool isMeasuringLevels() const noexcept { return m_measureLevels.load(); }

    // Linear peak magnitude of a channel in the last block delivered while metering; 0 for a
    // channel beyond the metered ones.
    float getLevel (int channel) const noexcept;
    int getNumLevels() const noexcept { return m_numLevels.load(); }
    void clearLevels() noexcept;

    // The ring's length in samples per channel, 0 before prepareToPlay.
    int getRingLength() const noexcept { return m_buffer.getNumSamples(); }
    int getRingChannels() const noexcept { return m_buffer.getNumChannels(); }

    // The source positions the ring holds, [start, end).
    juce::Range<juce::int64> getValidRange() const;

private:
    int useTimeSlice() override;
    bool readNextBufferChunk();
    void readBufferSection (juce::int64 start, int length, int bufferOffset);

    juce::OptionalScopedPointer<juce::PositionableAudioSource> m_source;
    juce::TimeSliceThread& m_thread;
    const int m_numberOfSamplesToBuffer;
    const int m_numberOfChannels;
    juce::AudioBuffer<float> m_buffer;
    juce::CriticalSection m_callbackLock;
    juce::CriticalSection m_bufferRangeLock;
    juce::int64 m_bufferValidStart = 0;
    juce::int64 m_bufferValidEnd = 0;
    std::atomic<juce::int64> m_nextPlayPos { 0 };

    // Written by the audio thread, cleared by the message thread after a stop: atomics, sized once
    // for every channel of the ring so that nothing is reallocated while the audio thread writes.
    std::unique_ptr<std::atomic<float>[]> m_levels;
    std::atomic<int> m_numLevels { 0 };

    double m_sampleRate = 0.0;
    bool m_wasSourceLooping = false;
    bool m_isPrepared = false;
    const bool m_prefillBuffer;
    std::atomic<bool> m_measureLevels { false };

    JUCE_DECLARE_NON_COPYABLE (BufferingAudioSource)
};

} // namespace qrv
