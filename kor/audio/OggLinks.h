#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kor
{

// Where a chained Ogg Vorbis stream (links one after another, each with its own headers) stops
// playing as it began: the first link whose channel count or sample rate is not the first link's,
// or whose audio is not Vorbis at all, or the link past the most that are read. The framework's
// decoder would deliver such a link's samples as if they had the first link's channels.
struct OggLayoutChange
{
    // The byte at which that link begins: what comes before it plays.
    juce::int64 offset = 0;
    // The first link's channels and rate, and the changed link's (0 and 0 when it holds no
    // Vorbis audio, or when the links read are at their most).
    int channels = 0, nextChannels = 0;
    juce::int64 sampleRate = 0, nextSampleRate = 0;
    bool tooManyLinks = false;
};

// The most links read of one file. The framework's decoder keeps the headers of every link it
// finds (about 36 kB each) and opens each with a search of its own: 5,000 links of a 20 MB file
// took it 180 MB and 15 s, on every open of the file.
inline constexpr int maxOggLinks = 256;

// The first change in a stream that starts as Ogg Vorbis; nothing when every link plays as the
// first does, or the stream is no Ogg Vorbis stream (left for the format to refuse). Pages are read
// with their checksums, as the decoder reads them, a bounded buffer at a time: time grows with the
// bytes read, memory not at all. A stream whose last page belongs to its first link (a file of
// one link) is not read between its first pages and its last. The stream is left where it was.
std::optional<OggLayoutChange> findOggLayoutChange (juce::InputStream& stream);

} // namespace kor
