#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace kor
{

// Registers every format the program reads besides its own WAV reader: the framework's WAV,
// AIFF, FLAC and Ogg Vorbis formats and the MP3 format of libmpg123, the framework's WAV format
// first (the manager's default). The framework's WAV and AIFF formats refuse files whose frames
// their readers cannot read (more than 5760 bytes).
void registerAudioFormats (juce::AudioFormatManager& formats);

// A reader of the file from the first registered format that handles its extension and reads it,
// as the manager's own search does, but only for a regular file (kor/core/RegularFile.h); null
// when there is none.
std::unique_ptr<juce::AudioFormatReader> createFileReader (juce::AudioFormatManager& formats, const juce::File& file);

// `reader`, made by `format`, read in the order of the speakers its format defines: FLAC (with
// its channel-mask comment, read from `fileStart` where given) and Ogg Vorbis; any other as it is.
std::unique_ptr<juce::AudioFormatReader> readInFormatOrder (juce::AudioFormat& format, std::unique_ptr<juce::AudioFormatReader> reader,
                                                            juce::InputStream* fileStart);

// The name of the audio format a file holds when it is one the program knows by sight but does
// not read (Wave64, CAF, MPEG, A-law or mu-law audio in a WAV file, Opus in an Ogg file), for a
// user told that the file does not open; empty for any other file.
juce::String nameFormatNotRead (const juce::File& file);

} // namespace kor
