/*
 * Checks the one-line format text, which is put together from the properties of the fmt node and a
 * channel count passed in separately. The helpers build a metadata tree around a given set of fmt
 * properties, and the table pairs such sets with the exact text. Missing values read as 0 and an
 * unknown format tag as "Unknown", so a line comes out even for an invalid tree.
 */
#include "kor/metadata/FormatDescription.h"

#include <gtest/gtest.h>

namespace
{
// The fmt node sits at take.wav / MetaData / Chunks / fmt, two levels deeper than the root handed
// over, so the lookup has to go down to it. An empty set still gives an fmt node, just without
// properties.
juce::ValueTree metadataWithFmt (const juce::NamedValueSet& properties)
{
    juce::ValueTree fmt ("fmt");
    for (const auto& property : properties)
        fmt.setProperty (property.name, property.value, nullptr);

    juce::ValueTree chunks ("Chunks");
    chunks.appendChild (fmt, nullptr);
    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);

    // The re-rooted shape reads the same.
    juce::ValueTree root ("take.wav");
    root.appendChild (juce::ValueTree ("FileData"), nullptr);
    root.appendChild (metadata, nullptr);
    return root;
}

// Holds no channel count, since the text takes that from its own argument. The extra values are
// set last and would replace a basic one of the same name.
juce::NamedValueSet fmtOf (int tag, int bits, double rate, std::initializer_list<juce::NamedValueSet::NamedValue> more = {})
{
    juce::NamedValueSet set;
    set.set ("format", tag);
    set.set ("bits_per_sample", bits);
    set.set ("sample_rate", rate);
    for (const auto& value : more)
        set.set (value.name, value.value);
    return set;
}
} // namespace

TEST (FormatDescription, OneLineFromTheFormatChunk)
{
    using Value = juce::NamedValueSet::NamedValue;

    // The plural starts at 2, so 0, 1 and -1 read "channel". Valid bits replace the container's
    // bits whenever the property exists: 20 wins over 24, and so does 0. The rate is cut, not
    // rounded: 22050.7 gives 22050.
    struct Case { const char* name; juce::NamedValueSet fmt; int channels; const char* expected; };
    const Case cases[] = {
        { "stereo PCM", fmtOf (1, 24, 48000.0), 2, "2 channels - 24 bit @ 48000 Hz PCM audio" },
        { "mono float", fmtOf (3, 32, 44100.0, { Value ("floating_point", true) }), 1,
          "1 channel - 32 bit floats @ 44100 Hz IEEE float audio" },
        { "float flag false", fmtOf (3, 32, 44100.0, { Value ("floating_point", false) }), 1,
          "1 channel - 32 bit @ 44100 Hz IEEE float audio" },
        { "extensible with valid bits", fmtOf (0xFFFE, 24, 48000.0, { Value ("valid_bits_per_sample", 20), Value ("sub_format", "PCM") }), 6,
          "6 channels - 20 bit @ 48000 Hz Extensible PCM audio" },
        { "valid bits of 0 still win", fmtOf (0xFFFE, 24, 48000.0, { Value ("valid_bits_per_sample", 0) }), 2,
          "2 channels - 0 bit @ 48000 Hz Extensible audio" },
        { "blank sub-format", fmtOf (0xFFFE, 16, 48000.0, { Value ("sub_format", "  ") }), 2,
          "2 channels - 16 bit @ 48000 Hz Extensible audio" },
        { "sub-format trimmed", fmtOf (0xFFFE, 16, 48000.0, { Value ("sub_format", " IEEE float ") }), 2,
          "2 channels - 16 bit @ 48000 Hz Extensible IEEE float audio" },
        { "rate truncated", fmtOf (1, 16, 22050.7), 1, "1 channel - 16 bit @ 22050 Hz PCM audio" },
        { "rate beyond 32 bits", fmtOf (1, 16, 3.0e9), 1, "1 channel - 16 bit @ 3000000000 Hz PCM audio" },
        { "unknown tag", fmtOf (0x000C, 16, 8000.0), 1, "1 channel - 16 bit @ 8000 Hz Unknown audio" },
        { "a multi-mono set counts its files", fmtOf (1, 16, 48000.0), 6, "6 channels - 16 bit @ 48000 Hz PCM audio" },
        { "no fmt values", {}, 0, "0 channel - 0 bit @ 0 Hz Unknown audio" },
        { "negative count", fmtOf (1, 8, 8000.0), -1, "-1 channel - 8 bit @ 8000 Hz PCM audio" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::getFormatDescription (metadataWithFmt (c.fmt), c.channels), c.expected);
    }

    // Here the fmt node itself is missing, first below a valid root and then with no tree at all;
    // the channel count still comes through.
    EXPECT_EQ (kor::getFormatDescription (juce::ValueTree ("MetaData"), 0), "0 channel - 0 bit @ 0 Hz Unknown audio");
    EXPECT_EQ (kor::getFormatDescription (juce::ValueTree(), 2), "2 channels - 0 bit @ 0 Hz Unknown audio");
}
