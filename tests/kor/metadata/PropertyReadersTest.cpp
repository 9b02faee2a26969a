#include "kor/metadata/PropertyReaders.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree metadataWith (const juce::ValueTree& chunkNode)
{
    juce::ValueTree chunks ("Chunks");
    chunks.appendChild (chunkNode, nullptr);
    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);
    return metadata;
}

// An XML chunk node holding the ADM description with one programme of that start.
juce::ValueTree admChunk (const char* chunkType, const char* start)
{
    juce::ValueTree programme ("audioProgramme");
    programme.setProperty ("start", start, nullptr);
    juce::ValueTree format ("audioFormatExtended");
    format.appendChild (programme, nullptr);
    juce::ValueTree core ("coreMetadata");
    core.appendChild (format, nullptr);
    juce::ValueTree root ("ebuCoreMain");
    root.appendChild (core, nullptr);
    juce::ValueTree node (chunkType);
    node.appendChild (root, nullptr);
    return node;
}

juce::String programmeStart (const juce::ValueTree& format)
{
    return format.getChildWithName ("audioProgramme")["start"].toString();
}
} // namespace

TEST (PropertyReaders, TextProperties)
{
    juce::ValueTree node ("SPEED");
    node.setProperty ("padded", " \t48\r\n", nullptr);
    node.setProperty ("blank", "   ", nullptr);
    node.setProperty ("empty", "", nullptr);
    node.setProperty ("number", 48, nullptr);
    node.setProperty ("bytes", juce::var (juce::MemoryBlock ("ab", 2)), nullptr);

    struct Case { const char* name; std::optional<juce::String> expected; };
    const Case cases[] = {
        { "padded", juce::String ("48") },
        { "blank", std::nullopt },
        { "empty", std::nullopt },
        { "number", std::nullopt },
        { "bytes", std::nullopt },
        { "missing", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::getTextProperty (node, c.name), c.expected);
    }

    EXPECT_FALSE (kor::getTextProperty (juce::ValueTree(), "padded").has_value());
}

TEST (PropertyReaders, FindTextPropertyLetsTheFirstCarrierDecide)
{
    // display > Format (Label ""), Info (Label "Rain"), Extra > Deep (Label "Snow")
    juce::ValueTree display ("take1.wav"), format ("Format"), info ("Info"), extra ("Extra"), deep ("Deep");
    format.setProperty ("Label", "", nullptr);
    info.setProperty ("Label", "Rain", nullptr);
    deep.setProperty ("Label", "Snow", nullptr);
    extra.appendChild (deep, nullptr);
    display.appendChild (format, nullptr);
    display.appendChild (info, nullptr);
    display.appendChild (extra, nullptr);

    // A section with the label but no text does not stop the search in its siblings.
    EXPECT_EQ (kor::findTextProperty (display, "Label"), juce::String ("Rain"));

    // Pre-order: a carrier below an earlier sibling comes first.
    format.appendChild ([] { juce::ValueTree cue ("Cue 0"); cue.setProperty ("Label", "Intro", nullptr); return cue; }(), nullptr);
    format.removeProperty ("Label", nullptr);
    EXPECT_EQ (kor::findTextProperty (display, "Label"), juce::String ("Intro"));

    // A carrier with an empty text decides for its whole subtree.
    format.setProperty ("Label", " ", nullptr);
    EXPECT_EQ (kor::findTextProperty (display, "Label"), juce::String ("Rain"));
    display.setProperty ("Label", "", nullptr);
    EXPECT_FALSE (kor::findTextProperty (display, "Label").has_value());

    EXPECT_FALSE (kor::findTextProperty (display, "Missing").has_value());
    EXPECT_FALSE (kor::findTextProperty (juce::ValueTree(), "Label").has_value());
}

TEST (PropertyReaders, ChunkIntegers)
{
    juce::ValueTree fmt ("FMT");
    fmt.setProperty ("num_channels", 2, nullptr);
    fmt.setProperty ("text", "abc", nullptr);
    fmt.setProperty ("digits", "24 bit", nullptr);
    fmt.setProperty ("rate", 44100.9, nullptr);
    fmt.setProperty ("flag", true, nullptr);
    fmt.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    const auto metadata = metadataWith (fmt);

    struct Case { const char* chunk; const char* name; std::optional<int> expected; };
    const Case cases[] = {
        { "fmt", "num_channels", 2 },  // chunk type case ignored
        { "fmt", "text", 0 },          // present, converted as the framework converts
        { "fmt", "digits", 24 },
        { "fmt", "rate", 44100 },
        { "fmt", "flag", 1 },
        { "fmt", "missing", std::nullopt },
        { "data", "num_channels", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chunk) + "/" + c.name);
        EXPECT_EQ (kor::getChunkInt (metadata, c.chunk, c.name), c.expected);
    }

    EXPECT_EQ (kor::getChunkInt64 (metadata, "fmt", "big"), (juce::int64) 1 << 40);
    EXPECT_FALSE (kor::getChunkInt64 (metadata, "bext", "big").has_value());
    EXPECT_FALSE (kor::getChunkInt (juce::ValueTree ("MetaData"), "fmt", "num_channels").has_value());
}

TEST (PropertyReaders, ParseFraction)
{
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "30000/1001", 30000.0 / 1001.0 },
        { "24000/1001", 24000.0 / 1001.0 },
        { "25", 25.0 },
        { "25/1", 25.0 },
        { "24/0", 24.0 },          // no divisor above 0: divided by 1
        { "25/-2", 25.0 },
        { "48000 / 1001", 48000.0 / 1001.0 }, // blanks before each number are skipped
        { "/25", 0.0 },
        { "", 0.0 },
        { "abc", 0.0 },
        { "-50/2", -25.0 },
        { "+30fps/1", 30.0 },      // digits up to the first other character
        { "12/3/4", 4.0 },         // split at the first slash
        { "99999999999999999999999/1", 9223372036854775807.0 }, // held at the 64-bit limit
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_DOUBLE_EQ (kor::parseFraction (c.text), c.expected);
    }
}

TEST (PropertyReaders, ParseAdmTime)
{
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        { "00:00:10.00000", 10.0 },
        { "01:02:03.5", 3723.5 },
        { "00:00:01.00024S48000", 1.0005 },
        { "00:00:01.00024S0", 25.0 },    // the divisor 0 is raised to 1
        { "00:00:01.24s48000", 1.00000024 }, // only an upper-case S marks the sample form: 24 of 10^8
        { "00:01:00", 60.0 },
        { "00:00:00.00000", 0.0 },
        { "10:00:00.25000", 36000.25 },
        { "", 0.0 },
        { "5", 5.0 * 3600.0 },           // a one-digit hour field
        { "xx:yy:zz.abc", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_NEAR (kor::parseAdmTime (c.text), c.expected, 1e-9);
    }
}

TEST (PropertyReaders, FindAdmFormat)
{
    // Only in iXML.
    const auto ixmlOnly = metadataWith (admChunk ("ixml", "00:00:02.00000"));
    EXPECT_EQ (programmeStart (kor::findAdmFormat (ixmlOnly)), "00:00:02.00000");

    // In both: the "axml" one, also in the re-rooted tree.
    auto both = metadataWith (admChunk ("ixml", "00:00:02.00000"));
    both.getChildWithName ("Chunks").appendChild (admChunk ("axml", "00:00:01.00000"), nullptr);
    juce::ValueTree root ("take1.wav");
    root.appendChild (both, nullptr);
    EXPECT_EQ (programmeStart (kor::findAdmFormat (both)), "00:00:01.00000");
    EXPECT_EQ (programmeStart (kor::findAdmFormat (root)), "00:00:01.00000");

    // An "axml" chunk without the format does not stop the search in "ixml".
    auto emptyAxml = metadataWith (juce::ValueTree ("axml"));
    emptyAxml.getChildWithName ("Chunks").appendChild (admChunk ("ixml", "00:00:03.00000"), nullptr);
    EXPECT_EQ (programmeStart (kor::findAdmFormat (emptyAxml)), "00:00:03.00000");

    EXPECT_FALSE (kor::findAdmFormat (metadataWith (juce::ValueTree ("fmt"))).isValid());
    // Chunk nodes keep the case the file writes their ids in: the chunk list is searched
    // ignoring case. The ADM node inside is matched exactly.
    EXPECT_EQ (programmeStart (kor::findAdmFormat (metadataWith (admChunk ("AXML", "00:00:01.00000")))), "00:00:01.00000");
    EXPECT_EQ (programmeStart (kor::findAdmFormat (metadataWith (admChunk ("iXML", "00:00:04.00000")))), "00:00:04.00000");
}
