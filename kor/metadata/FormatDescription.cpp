#include "kor/metadata/FormatDescription.h"

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/NameTables.h"
#include "kor/metadata/PropertyReaders.h"

#include <cmath>

namespace kor
{

namespace
{
// The sample rate in whole hertz, truncated. A rate beyond the 32-bit range (no WAVE file states
// one, but a reader may) is shown as it is rather than wrapped; one that is not a number as 0.
juce::int64 wholeHertz (double sampleRate)
{
    constexpr double limit = 9.0e18;

    if (! std::isfinite (sampleRate) || std::abs (sampleRate) >= limit)
        return 0;

    return (juce::int64) sampleRate;
}
} // namespace

bool isLossyFormatTag (int tag)
{
    return tag == formatTagMp3 || tag == formatTagWma || tag == formatTagOgg;
}

bool isCompressedFormatTag (int tag)
{
    return isLossyFormatTag (tag) || tag == formatTagFlac;
}

juce::String getFormatDescription (const juce::ValueTree& metadata, int numChannels)
{
    const auto tag = AudioMetadata::getFormatTag (metadata);

    juce::String text;
    text << numChannels << " channel" << (numChannels >= 2 ? "s" : "");

    if (! isLossyFormatTag (tag))
    {
        text << " - " << AudioMetadata::getBitsPerSample (metadata, true) << " bit";

        if (AudioMetadata::isFloatingPoint (metadata))
            text << " floats";
    }

    text << " @ " << wholeHertz (AudioMetadata::getSampleRate (metadata)) << " Hz ";
    text << juce::String (getWaveFormatTagName (tag));

    if (const auto fmt = findChunk (metadata, "fmt"))
        if (const auto subFormat = getTextProperty (*fmt, "sub_format"))
            text << " " << *subFormat;

    text << " audio";

    if (findChunk (metadata, "RF64").has_value())
        text << " (RF64)";

    return text;
}

} // namespace kor
