#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace qrv
{

// The open file's reader as a positionable source, as the framework's reader source plays it,
// with its loop flag and read position held as atomics: the message thread switches looping
// (the "loop" setting, every open) while the read-ahead thread reads the file and the audio
// thread asks the chain whether it loops. A reader without samples plays silence, looping or not.
class FileReaderSource : public juce::AudioFormatReaderSource
{
public:
    FileReaderSource (juce::AudioFormatReader* reader, bool deleteReaderWhenThisIsDeleted);

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override { m_nextPlayPos.store (newPosition); }

    // Wraps at the file's length while looping.
    juce::int64 getNextReadPosition() const override;

    bool isLooping() const override { return m_looping.load(); }
    void setLooping (bool shouldLoop) override { m_looping.store (shouldLoop); }

private:
    std::atomic<juce::int64> m_nextPlayPos { 0 };
    std::atomic<bool> m_looping { false };

    JUCE_DECLARE_NON_COPYABLE (FileReaderSource)
};

} // namespace qrv
