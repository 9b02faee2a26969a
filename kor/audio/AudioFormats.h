#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kor
{

class OpenedFiles;

// Registers every format the program reads besides its own WAV reader: the framework's WAV,
// AIFF, FLAC and Ogg Vorbis formats and the MP3 format of libmpg123, the framework's WAV format
// first (the manager's default). The framework's WAV and AIFF formats refuse files whose frames
// their readers cannot read (more than 5760 bytes).
void registerAudioFormats (juce::AudioFormatManager& formats);

// A reader of the file from the first registered format that handles its extension and reads it,
// as the manager's own search does, but only for a regular file (kor/core/RegularFile.h), read as
// createReaderInOrder reads it; null when there is none. The file is opened once.
std::unique_ptr<juce::AudioFormatReader> createFileReader (juce::AudioFormatManager& formats, const juce::File& file,
                                                           juce::String* unread = nullptr);

// The same through a duplicate of the descriptor kept for the file in `opened`; null when it is
// not kept there. The file is not opened by name.
std::unique_ptr<juce::AudioFormatReader> createFileReader (juce::AudioFormatManager& formats, const OpenedFiles& opened,
                                                           const juce::File& file, juce::String* unread = nullptr);

// A reader of the stream by the format, which takes the stream as the format's own
// createReaderFor does (the reader's once it opens; deleted on failure when asked). FLAC (with its
// channel-mask comment, read from the same stream first) and Ogg Vorbis are read in the order of
// the speakers their format defines; an Ogg Vorbis stream of more channels than the format gives
// speakers, as discrete channels. A chained Ogg Vorbis stream is read up to its first link that
// does not play as its first (kor/audio/OggLinks.h), and `unread`, where given, tells a user what
// is left out; it stays as it was when the whole stream is read.
std::unique_ptr<juce::AudioFormatReader> createReaderInOrder (juce::AudioFormat& format, juce::InputStream* stream,
                                                              bool deleteStreamIfOpeningFails, juce::String* unread = nullptr);

} // namespace kor
