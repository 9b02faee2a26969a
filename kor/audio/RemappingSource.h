#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace kor
{

// Moves the channels of each output block to the outputs that carry their speakers. Entry j of
// the channel map names the channel whose samples output j receives; an entry equal to j, or
// outside the block's channels, leaves output j as it is, and so do outputs beyond the map.
// Every remapped output receives its source channel as it came in, so swaps and rotations work,
// and one channel may feed several outputs.
class RemappingSource : public juce::AudioSource
{
public:
    static constexpr int preparedChannels = 20;

    RemappingSource();
    ~RemappingSource() override;

    // Room for 20 channels of the block size, so such blocks need no allocation.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Audio thread: installs a new map by swapping it in; `channelMap` gets the previous map's
    // memory back, so that installing allocates nothing.
    void installChannelMap (std::vector<int>& channelMap) noexcept;

    bool isActive() const noexcept { return m_isActive; }
    const std::vector<int>& getChannelMap() const noexcept { return m_channelMap; }

private:
    juce::AudioBuffer<float> m_scratch;
    bool m_isActive = false;
    std::vector<bool> m_saved;
    std::vector<int> m_channelMap;

    JUCE_DECLARE_NON_COPYABLE (RemappingSource)
};

} // namespace kor
