#pragma once

#include "kor/metadata/AudioTrackInfo.h"
#include "kor/wave/WaveAudioFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <vector>

namespace kor
{

// A multi-mono set (mono WAV files of one recording, one per channel, of equal rate and length)
// played as one multichannel source: output channel i of every block comes from member i. Each
// member's reader source reads straight into its output channel through a one-channel view.
//
// The first member stands for all in positions and lengths. The lock serialises reading,
// positioning and looping; the set is refilled only while no chain plays it.
class MultiMonoAudioSource : public juce::PositionableAudioSource
{
public:
    static constexpr int viewLength = 32768;

    MultiMonoAudioSource();
    ~MultiMonoAudioSource() override;

    // Empties the set for a new one: no members, no track records, not prepared.
    void clear();

    // Appends a member; the reader source takes its reader. Message thread, while no chain
    // plays the set.
    void addSource (juce::AudioFormatReaderSource* source, const AudioTrackInfo& trackInfo);

    int getNumSources() const noexcept { return m_sources.size(); }

    // Stores the rate; the members are not prepared (their readers need nothing).
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    // Silence with a debug line before prepareToPlay or when the block has more channels than
    // the set has members.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;

    double getSampleRate() const;

    WaveAudioFormat m_format;
    std::vector<AudioTrackInfo> m_trackInfos;
    juce::AudioChannelSet m_layout;

private:
    juce::OwnedArray<juce::AudioFormatReaderSource> m_sources;
    juce::AudioBuffer<float> m_channelView;
    juce::AudioSourceChannelInfo m_channelInfo;
    juce::CriticalSection m_lock;
    double m_sampleRate = -1.0;

    // The first member's length and looping flag, kept apart from the lock: the transport asks
    // for them on the audio thread at every block, while the read-ahead thread may hold the lock
    // for a file read.
    std::atomic<juce::int64> m_totalLength { 0 };
    std::atomic<bool> m_looping { false };

    JUCE_DECLARE_NON_COPYABLE (MultiMonoAudioSource)
};

} // namespace kor
