/*
 * Checks the queries that read facts such as format, length, time reference, timecode and
 * programme start from a metadata tree, without running process. Most of them are static and take
 * the tree, while the channel count and validity belong to a model and also depend on its set
 * files. The helpers build a tree in its raw shape and can wrap it in the shape it has after
 * processing. Tables of cases then expect the same answer from both shapes, so a query must find
 * its chunk at either depth.
 */
#include "kor/metadata/AudioMetadata.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qrvtest::build;
using qrvtest::Node;
using qrvtest::Properties;

// "MetaData" > "Chunks" > the given chunk nodes.
juce::ValueTree metadataOf (const std::vector<Node>& chunks)
{
    return build ({ "MetaData", {}, { { "Chunks", {}, chunks } } });
}

// The processed shape of the same tree.
juce::ValueTree reRooted (const juce::ValueTree& metadata)
{
    // A ValueTree node has one parent at a time, and appendChild takes the given node itself, not
    // a copy. After this call the caller's handle points at a node inside the new root.
    juce::ValueTree root ("take1.wav");
    root.appendChild (juce::ValueTree ("FileData"), nullptr);
    root.appendChild (metadata, nullptr);
    return root;
}

// A playable mono file: 16 bits, 48 kHz, one second.
Node validFmt (int channels = 1)
{
    // The frame size follows the channels: 2 bytes for mono, 4 for stereo. With 0 channels it is 0
    // too, so the case that lacks channels but has set files writes its own fmt node.
    return { "fmt", { { "format", 1 }, { "num_channels", channels }, { "bits_per_sample", 16 },
                      { "bytes_per_frame", 2 * channels }, { "sample_rate", 48000.0 } } };
}

Node data (juce::int64 frames) { return { "data", { { "length_samples", frames } } }; }

Node ixmlSpeed (Properties speed)
{
    return { "ixml", {}, { { "BWFXML", {}, { { "SPEED", std::move (speed) } } } } };
}

Node axml (Properties programme, const char* programmeType = "audioProgramme")
{
    // The innermost type is a parameter so that a case can put the start time under an element
    // other than audioProgramme.
    return { "axml", {}, { { "ebuCoreMain", {}, { { "coreMetadata", {}, { { "audioFormatExtended", {}, { { programmeType, std::move (programme) } } } } } } } } };
}
} // namespace

TEST (AudioMetadataQueries, FormatFacts)
{
    // The upper-case "FMT" shows that the chunk lookup ignores case. 20 valid bits in a 24-bit
    // container make the two bit queries differ, and 6 channels * 3 bytes give 18 bytes per frame.
    const auto extensible = metadataOf ({ { "FMT", { { "format", 65534 }, { "num_channels", 6 }, { "bits_per_sample", 24 },
                                                     { "valid_bits_per_sample", 20 }, { "floating_point", false },
                                                     { "bytes_per_frame", 18 }, { "sample_rate", 48000.0 } } },
                                          data (96000) });
    // Valid bits of 0 are returned as they stand: the presence of the property decides, not its
    // value. The rate is stored as text and must still read as 44100.0.
    const auto floats = metadataOf ({ { "fmt", { { "format", 3 }, { "bits_per_sample", 32 }, { "floating_point", true },
                                                 { "valid_bits_per_sample", 0 }, { "sample_rate", "44100" } } } });
    const auto bare = metadataOf ({ { "fmt", {} }, { "data", {} } });
    const auto none = metadataOf ({});

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        int format, bits, validBits, bytesPerFrame;
        bool floatingPoint;
        double rate;
        juce::int64 length;
    };
    // createCopy keeps the tree of the first case without a parent; reRooted would otherwise hang
    // that same node under a new root.
    const Case cases[] = {
        { "extensible", extensible, 65534, 24, 20, 18, false, 48000.0, 96000 },
        { "extensible re-rooted", reRooted (extensible.createCopy()), 65534, 24, 20, 18, false, 48000.0, 96000 },
        { "float, valid bits 0 still preferred", floats, 3, 32, 0, 0, true, 44100.0, 0 },
        { "chunks without properties", bare, 0, 0, 0, 0, false, 0.0, 0 },
        { "no chunks", none, 0, 0, 0, 0, false, 0.0, 0 },
        { "no tree", juce::ValueTree(), 0, 0, 0, 0, false, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::AudioMetadata::getFormatTag (c.tree), c.format);
        EXPECT_EQ (kor::AudioMetadata::getBitsPerSample (c.tree, false), c.bits);
        EXPECT_EQ (kor::AudioMetadata::getBitsPerSample (c.tree, true), c.validBits);
        EXPECT_EQ (kor::AudioMetadata::getBytesPerFrame (c.tree), c.bytesPerFrame);
        EXPECT_EQ (kor::AudioMetadata::isFloatingPoint (c.tree), c.floatingPoint);
        EXPECT_EQ (kor::AudioMetadata::getSampleRate (c.tree), c.rate);
        EXPECT_EQ (kor::AudioMetadata::getLengthInSamples (c.tree), c.length);
    }
}

TEST (AudioMetadataQueries, ChannelsCountTheSetFiles)
{
    kor::AudioMetadata model;
    EXPECT_EQ (model.getNumChannels(), 0);

    model.m_metadata = metadataOf ({ validFmt (1), data (48000) });
    EXPECT_EQ (model.getNumChannels(), 1);

    // A mono file of a multi-mono set of six files plays as six channels.
    for (int i = 0; i < 6; ++i)
        model.m_setFiles.push_back (juce::File ("/audio/take_" + juce::String (i) + ".wav"));
    EXPECT_EQ (model.getNumChannels(), 6);

    // Drops the six set files, so the count comes from the fmt chunk again.
    model.clearTracks();
    model.m_metadata = reRooted (metadataOf ({ validFmt (2) }));
    EXPECT_EQ (model.getNumChannels(), 2);
}

TEST (AudioMetadataQueries, Validity)
{
    struct Case { const char* name; std::vector<Node> chunks; int setFiles; bool valid; };
    // Length, channels, bits, bytes per frame and rate must all be above zero, and the failing
    // rows take them away in turn. Set files stand in for the channel count: two of them make a
    // model valid whose fmt has no num_channels.
    const Case cases[] = {
        { "complete", { validFmt(), data (48000) }, 0, true },
        { "length 0", { validFmt(), data (0) }, 0, false },
        { "no data chunk", { validFmt() }, 0, false },
        { "no channels", { validFmt (0), data (48000) }, 0, false },
        { "no channels but set files", { { "fmt", { { "bits_per_sample", 16 }, { "bytes_per_frame", 2 }, { "sample_rate", 48000.0 } } }, data (48000) }, 2, true },
        { "bits 0", { { "fmt", { { "num_channels", 1 }, { "bits_per_sample", 0 }, { "bytes_per_frame", 2 }, { "sample_rate", 48000.0 } } }, data (48000) }, 0, false },
        { "bytes per frame 0", { { "fmt", { { "num_channels", 1 }, { "bits_per_sample", 16 }, { "bytes_per_frame", 0 }, { "sample_rate", 48000.0 } } }, data (48000) }, 0, false },
        { "rate 0", { { "fmt", { { "num_channels", 1 }, { "bits_per_sample", 16 }, { "bytes_per_frame", 2 }, { "sample_rate", 0.0 } } }, data (48000) }, 0, false },
        { "no fmt", { data (48000) }, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kor::AudioMetadata model;
        model.m_metadata = metadataOf (c.chunks);
        for (int i = 0; i < c.setFiles; ++i)
            model.m_setFiles.push_back (juce::File ("/audio/take_" + juce::String (i) + ".wav"));
        EXPECT_EQ (model.isValid(), c.valid);

        model.m_metadata = reRooted (model.m_metadata);
        EXPECT_EQ (model.isValid(), c.valid);
    }

    // An initial model, and one without a tree object, are not valid.
    kor::AudioMetadata model;
    EXPECT_FALSE (model.isValid());
    model.m_metadata = juce::ValueTree();
    EXPECT_FALSE (model.isValid());
}

TEST (AudioMetadataQueries, TimeReference)
{
    struct Case { const char* name; Properties bext; std::optional<juce::int64> expected; };
    // The value is high * 2^32 + low, so 1 and 5 give 4294967301, and one hour is 3600 * 48000 =
    // 172800000. A high word of 0xffffffff would leave the range of a signed 64-bit integer, which
    // gives no value instead of a wrapped number.
    const Case cases[] = {
        { "one hour at 48 kHz", { { "time_reference_low", (juce::int64) 172800000 }, { "time_reference_high", (juce::int64) 0 } }, 172800000 },
        { "2^32 + 5", { { "time_reference_low", (juce::int64) 5 }, { "time_reference_high", (juce::int64) 1 } }, ((juce::int64) 1 << 32) + 5 },
        { "high word that would overflow", { { "time_reference_low", (juce::int64) 0 }, { "time_reference_high", (juce::int64) 0xffffffffLL } }, std::nullopt },
        { "words stored as int", { { "time_reference_low", 7 }, { "time_reference_high", 0 } }, 7 },
        { "low word missing", { { "time_reference_high", (juce::int64) 1 } }, std::nullopt },
        { "negative low word", { { "time_reference_low", (juce::int64) -1 }, { "time_reference_high", (juce::int64) 0 } }, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto tree = metadataOf ({ { "bext", c.bext } });
        // The raw shape is queried first, because reRooted gives this same node a parent.
        EXPECT_EQ (kor::AudioMetadata::getTimeReference (tree), c.expected);
        EXPECT_EQ (kor::AudioMetadata::getTimeReference (reRooted (tree)), c.expected);
    }

    // Without a bext chunk there is no value, which a caller can tell from a reference of 0.
    EXPECT_FALSE (kor::AudioMetadata::getTimeReference (metadataOf ({ validFmt() })).has_value());
}

TEST (AudioMetadataQueries, TimecodeRateAndFlag)
{
    struct Case { const char* name; std::vector<Node> chunks; double rate; const char* flag; std::optional<double> smpte; };
    // The rate may be a fraction, with 24000/1001 about 23.976, or a plain number; an empty or
    // absent one gives 0.0. The flag is trimmed, and one stored as a number reads as empty. The
    // sampler's format does not feed the rate, and a format of 0 stays distinct from an absent
    // one.
    const Case cases[] = {
        { "24000/1001 with NDF between blanks", { ixmlSpeed ({ { "TIMECODE_RATE", "24000/1001" }, { "TIMECODE_FLAG", " NDF " } }) }, 24000.0 / 1001.0, "NDF", std::nullopt },
        { "30000/1001 DF", { ixmlSpeed ({ { "TIMECODE_RATE", "30000/1001" }, { "TIMECODE_FLAG", "DF" } }) }, 30000.0 / 1001.0, "DF", std::nullopt },
        { "plain 25", { ixmlSpeed ({ { "TIMECODE_RATE", "25" } }) }, 25.0, "", std::nullopt },
        { "empty rate, blank flag", { ixmlSpeed ({ { "TIMECODE_RATE", "" }, { "TIMECODE_FLAG", "  " } }) }, 0.0, "", std::nullopt },
        { "flag stored as a number", { ixmlSpeed ({ { "TIMECODE_FLAG", 1 } }) }, 0.0, "", std::nullopt },
        { "sampler chunk only", { { "smpl", { { "smpte_format", 25 } } } }, 0.0, "", 25.0 },
        { "sampler chunk with format 0", { { "SMPL", { { "smpte_format", 0 } } } }, 0.0, "", 0.0 },
        { "sampler chunk without the format", { { "smpl", { { "product", 3 } } } }, 0.0, "", std::nullopt },
        { "nothing", { validFmt() }, 0.0, "", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Two separate trees are built, so re-rooting one leaves the other alone.
        for (const auto& tree : { metadataOf (c.chunks), reRooted (metadataOf (c.chunks)) })
        {
            EXPECT_DOUBLE_EQ (kor::AudioMetadata::getTimecodeRate (tree), c.rate);
            EXPECT_EQ (kor::AudioMetadata::getTimecodeFlag (tree), c.flag);
            EXPECT_EQ (kor::AudioMetadata::getSmpteFormat (tree), c.smpte);
        }
    }

    EXPECT_EQ (kor::AudioMetadata::getTimecodeRate (juce::ValueTree()), 0.0);
    EXPECT_EQ (kor::AudioMetadata::getTimecodeFlag (juce::ValueTree()), "");
}

TEST (AudioMetadataQueries, ProgrammeStart)
{
    struct Case { const char* name; std::vector<Node> chunks; double expected; };
    // In the sample form the digits after the point are a count at the rate behind the S: 24 /
    // 48000 = 0.0005 seconds past the hour. A start under audioContent is not used, while an ADM
    // tree inside the iXML chunk is found. Without a start the result is 0.0.
    const Case cases[] = {
        { "ten seconds", { axml ({ { "start", "00:00:10.00000" } }) }, 10.0 },
        { "sample form", { axml ({ { "start", "01:00:00.00024S48000" } }) }, 3600.0005 },
        { "no start", { axml ({ { "audioProgrammeName", "Main" } }) }, 0.0 },
        { "no programme", { axml ({ { "start", "00:00:10.00000" } }, "audioContent") }, 0.0 },
        { "ADM only in iXML", { { "ixml", {}, axml ({ { "start", "00:00:05.5" } }).children } }, 5.5 },
        { "no ADM", { validFmt() }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The tolerance allows for rounding, as a fraction such as 0.0005 has no exact binary
        // form.
        EXPECT_NEAR (kor::AudioMetadata::getProgrammeStartTime (metadataOf (c.chunks)), c.expected, 1e-9);
        EXPECT_NEAR (kor::AudioMetadata::getProgrammeStartTime (reRooted (metadataOf (c.chunks))), c.expected, 1e-9);
    }
}
