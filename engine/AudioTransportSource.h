#pragma once

#include "engine/BufferingAudioSource.h"
#include "kor/analysis/AnalyzerThread.h"
#include "kor/audio/ResamplingAudioSource.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace qrv
{

// The playback head of the engine. It owns the chain from the open file's source to the device:
// an optional read-ahead stage filled on the engine's read-ahead thread and an optional
// resampler that applies the playback speed and the ratio of the file's rate to the device's.
// Positions and lengths are reported in device samples; the speed takes no part in them.
//
// Start sets the playing flag; stop clears it and waits until the audio thread has delivered the
// faded block that acknowledges it. A start from the middle of the file (Play after Pause, after
// a device came back) comes in over as short a ramp as a stop fades out over, so that the wave
// does not jump from silence. The end of a file that does not loop stops playback from the
// audio thread. The callback is called after a start, after a stop and at the end of the file (on
// the audio thread, the lock held), so it must be safe on both threads.
class AudioTransportSource : public juce::PositionableAudioSource
{
public:
    static constexpr int fadeOutSamples = 256;
    static constexpr int fadeInSamples = fadeOutSamples;
    static constexpr int stopWaits = 500; // of stopWaitMs each
    static constexpr int stopWaitMs = 2;

    AudioTransportSource();
    ~AudioTransportSource() override;

    // Replaces the chain: the new one is built and prepared outside the lock, swapped in under it,
    // and the old one released and deleted outside it again, so the audio thread never waits for
    // a file open. Ends playback. A positive read-ahead size needs a thread; a source rate above 0
    // puts a resampler at the head of the chain.
    void setSource (juce::PositionableAudioSource* source, int readAheadSize = 0, juce::TimeSliceThread* readAheadThread = nullptr,
                    double sourceSampleRate = 0.0, int maxNumChannels = 2);

    // Seconds from the start of the file.
    void setPosition (double seconds);
    double getCurrentPosition() const;

    // The device rate of the last prepareToPlay (44100 before the first).
    double getDeviceSampleRate() const noexcept { return m_sampleRate; }

    void start();
    void stop();

    // Stops at once, without waiting: for a device that no longer calls, so that no block will
    // come to acknowledge the stop.
    void stopWithoutDevice();
    bool isPlaying() const noexcept { return m_playing.load(); }

    // Playback speed factor, 1.0 normal; applied at the next block.
    void setSpeed (double speed) noexcept { m_speed.store (speed); }
    double getSpeed() const noexcept { return m_speed.load(); }

    // Copied into every new resampler; a change reaches the current resampler at its next block.
    void setHighQualityResampling (bool highQuality);
    bool isHighQualityResampling() const noexcept { return m_hiQualityResampling; }

    // Called after a start, after a stop and at the end of the file.
    void setStateChangeCallback (std::function<void()> callback) { m_onStateChange = std::move (callback); }

    // The stages of the current chain; null where the chain has none. Message thread.
    kor::ResamplingAudioSource* getResamplingSource() noexcept { return m_resampler.get(); }
    BufferingAudioSource* getBufferingSource() noexcept { return m_bufferingSource.get(); }

    // Whether the file's source has been read past its end without looping: a stream that
    // finished, as the end-of-file check of getNextAudioBlock sees it.
    bool hasStreamFinished() const;

    // The resampling ratio the audio thread last applied.
    double getAppliedRatio() const;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Device samples.
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;

    // The looping flag lives in the file's source; setting it here has no effect.
    bool isLooping() const override;
    void setLooping (bool) override {}

    kor::AnalyzerThread m_analyzer;

private:
    // Device samples per source sample, 1 when either rate is unknown.
    double getConversionFactor() const noexcept;

    // Drops what the resampler holds from before a seek; carried out by the audio thread at the
    // start of its next block.
    void flushResampler() noexcept;

    std::function<void()> m_onStateChange;
    juce::PositionableAudioSource* m_source = nullptr;
    bool m_hiQualityResampling = true;
    std::unique_ptr<kor::ResamplingAudioSource> m_resampler;
    std::unique_ptr<BufferingAudioSource> m_bufferingSource;
    juce::PositionableAudioSource* m_positionableSource = nullptr;
    juce::AudioSource* m_masterSource = nullptr;
    juce::CriticalSection m_callbackLock;
    std::atomic<bool> m_playing { false };
    std::atomic<bool> m_stopped { true };
    std::atomic<double> m_speed { 1.0 };
    double m_sampleRate = 44100.0;
    double m_appliedRatio = 1.0;
    double m_sourceSampleRate = 0.0;
    int m_blockSize = 128;
    int m_readAheadSize = 0;
    bool m_isPrepared = false;
    // Samples of the fade-in of a start from the middle of the file still to ramp; set by start
    // and used by the audio thread, both under the lock.
    int m_fadeInLeft = 0;

    JUCE_DECLARE_NON_COPYABLE (AudioTransportSource)
};

} // namespace qrv
