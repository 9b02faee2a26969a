/*
 * Builds small metadata trees in memory and checks the sections that kor::addSampleLoopSections
 * derives from their sampler loops. metadataWith makes the input tree, with ixmlSpeed supplying an
 * optional timecode rate, and sectionsFor runs the function on a display tree that already holds
 * one "Instrument" child. Loop sections therefore start at child index 1, and a child count of 1
 * means that nothing was added. With a timecode rate the positions are expected as frames, without
 * one as milliseconds.
 */
#include "kor/metadata/SampleLoopSections.h"

#include "support/ChunkFixtures.h"

#include <gtest/gtest.h>

namespace
{
using qrvtest::propertyNames;
using Properties = std::vector<std::pair<const char*, juce::var>>;

struct Loop
{
    // Tests fill these by position, so the order matters: { 1, 1, 48000, 96000, 0x80000000u, 3 }
    // is identifier 1, type 1, samples 48000 to 96000, half a sample and three plays.
    juce::uint32 identifier, type, start, end, fraction, playCount;
};

// "MetaData" > "Chunks" > "fmt" (the rate, 4 bytes per frame) + "smpl" with the loops + extra chunks.
juce::ValueTree metadataWith (double sampleRate, const std::vector<Loop>& loops, int bytesPerFrame = 4,
                              std::vector<juce::ValueTree> extra = {})
{
    juce::ValueTree fmt ("fmt");
    fmt.setProperty ("sample_rate", sampleRate, nullptr);
    fmt.setProperty ("bytes_per_frame", bytesPerFrame, nullptr);

    juce::ValueTree smpl ("smpl");
    // Taken from the same vector as the nodes below, so the stated count and the number of "Loop"
    // nodes agree in every tree made here.
    smpl.setProperty ("num_sample_loops", (int) loops.size(), nullptr);

    for (size_t i = 0; i < loops.size(); ++i)
    {
        // Stored as the chunk parser stores them: the 32-bit patterns as int.
        juce::ValueTree node ("Loop " + juce::String ((int) i));
        // Values above 2147483647 turn negative here: 0xffffffff is stored as -1. The code under
        // test has to read them back as unsigned for a play count to show as 4294967295.
        node.setProperty ("identifier", (int) loops[i].identifier, nullptr);
        node.setProperty ("type", (int) loops[i].type, nullptr);
        node.setProperty ("start", (int) loops[i].start, nullptr);
        node.setProperty ("end", (int) loops[i].end, nullptr);
        node.setProperty ("fraction", (int) loops[i].fraction, nullptr);
        node.setProperty ("play_count", (int) loops[i].playCount, nullptr);
        smpl.appendChild (node, nullptr);
    }

    juce::ValueTree chunks ("Chunks");
    chunks.appendChild (fmt, nullptr);
    chunks.appendChild (smpl, nullptr);
    for (auto& chunk : extra)
        chunks.appendChild (chunk, nullptr);

    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);
    return metadata;
}

// The rate is a fraction written as text, as iXML has it: "25/1" is expected to show as 25 FPS and
// "30000/1001" with the flag "DF" as 29.97 DF FPS.
juce::ValueTree ixmlSpeed (const char* rate, const char* flag)
{
    juce::ValueTree speed ("SPEED");
    speed.setProperty ("TIMECODE_RATE", rate, nullptr);
    speed.setProperty ("TIMECODE_FLAG", flag, nullptr);
    juce::ValueTree root ("BWFXML");
    root.appendChild (speed, nullptr);
    juce::ValueTree ixml ("ixml");
    ixml.appendChild (root, nullptr);
    return ixml;
}

// A ValueTree is a handle to shared data, so the children the function appends through its
// argument are seen in the tree returned here.
juce::ValueTree sectionsFor (const juce::ValueTree& metadata)
{
    juce::ValueTree display ("take.wav");
    display.appendChild (juce::ValueTree ("Instrument"), nullptr);
    kor::addSampleLoopSections (metadata, display);
    return display;
}
} // namespace

TEST (SampleLoopSections, OneSecondForwardLoopAtTwentyFiveFrames)
{
    const auto display = sectionsFor (metadataWith (44100.0, { { 0, 0, 0, 44099, 0, 0 } }, 4, { ixmlSpeed ("25/1", "") }));

    // Asserted rather than expected, because the checks below read child 1.
    ASSERT_EQ (display.getNumChildren(), 2);
    EXPECT_EQ (display.getChild (0).getType().toString(), "Instrument");   // the loops come after what was there

    const auto loop = display.getChild (1);
    EXPECT_EQ (loop.getType().toString(), "Loop 0");
    // The list has no "Loop Fraction": a fraction of zero gives no row.
    EXPECT_EQ (propertyNames (loop), juce::StringArray ({ "Type", "Start", "End", "Duration", "Loop Count" }));
    EXPECT_EQ (loop["Type"].toString(), "Loop forward");
    EXPECT_EQ (loop["Start"].toString(), "00:00:00:00 (25 FPS) (0 samples)");
    // Frames are rounded down: 44099 / 44100 s x 25 is 24.9994, so the last sample still lies in
    // frame 24.
    EXPECT_EQ (loop["End"].toString(), "00:00:00:24 (25 FPS) (44099 samples)");
    // The end is the last sample played: 0 to 44099 is 44100 samples, one second.
    EXPECT_EQ (loop["Duration"].toString(), "00:00:01:00 (25 FPS) (44100 samples)");
    // A play count of zero stands for a loop without end, not for one that is never played.
    EXPECT_EQ (loop["Loop Count"].toString(), "Infinite Sustain Loop");
}

TEST (SampleLoopSections, TypesFractionsCountsAndLongPositions)
{
    struct Case
    {
        const char* name;
        Loop loop;
        const char* type;
        const char* start;
        const char* end;
        const char* duration;   // nullptr: no row
        const char* fraction;   // nullptr: no row
        const char* count;
    };

    // Types 31 and 32 lie on either side of the border between reserved and sampler-specific. The
    // fraction is in units of 1/2^32 of a sample, so 0x80000000 is 0.50 and 1 rounds to 0.00 but
    // keeps its row. Milliseconds are cut, not rounded: 2147483648 / 48000 is 44739.24267 s, shown
    // as 12:25:39.242, and hours run on past 24. A duration needs an end after the start: equal
    // positions give no row, although the inclusive count would be one sample.
    const Case cases[] = {
        { "alternating, half a sample", { 1, 1, 48000, 96000, 0x80000000u, 3 }, "Alternating loop (forward/backward)",
          "00:00:01.000 (48000 samples)", "00:00:02.000 (96000 samples)", "00:00:01.000 (48001 samples)", "0.50 sample length", "3" },
        { "backward, a tiny fraction still shows", { 2, 2, 0, 24000, 1, 1 }, "Loop backward",
          "00:00:00.000 (0 samples)", "00:00:00.500 (24000 samples)", "00:00:00.500 (24001 samples)", "0.00 sample length", "1" },
        { "reserved type, end before start", { 3, 31, 96000, 48000, 0, 0 }, "Reserved for future standard types",
          "00:00:02.000 (96000 samples)", "00:00:01.000 (48000 samples)", nullptr, nullptr, "Infinite Sustain Loop" },
        { "sampler's own type, empty loop", { 4, 32, 4800, 4800, 0, 0 }, "Sampler specific types( manufacturer defined )",
          "00:00:00.100 (4800 samples)", "00:00:00.100 (4800 samples)", nullptr, nullptr, "Infinite Sustain Loop" },
        { "highest type and unsigned positions", { 5, 0xffffffffu, 0x80000000u, 0xffffffffu, 0, 0xffffffffu },
          "Sampler specific types( manufacturer defined )", "12:25:39.242 (2147483648 samples)",
          "24:51:18.485 (4294967295 samples)", "12:25:39.242 (2147483648 samples)", nullptr, "4294967295" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // No iXML chunk is passed, which is why these cases expect milliseconds and no frame rate.
        const auto display = sectionsFor (metadataWith (48000.0, { c.loop }));
        const auto loop = display.getChild (1);

        EXPECT_EQ (loop.getType().toString(), "Loop " + juce::String (c.loop.identifier));
        EXPECT_EQ (loop["Type"].toString(), c.type);
        EXPECT_EQ (loop["Start"].toString(), c.start);
        EXPECT_EQ (loop["End"].toString(), c.end);
        // Presence is checked on its own because a missing property also reads as an empty text,
        // so comparing texts could not tell a missing row from an empty one.
        EXPECT_EQ (loop.hasProperty ("Duration"), c.duration != nullptr);
        if (c.duration != nullptr)
            EXPECT_EQ (loop["Duration"].toString(), c.duration);
        EXPECT_EQ (loop.hasProperty ("Loop Fraction"), c.fraction != nullptr);
        if (c.fraction != nullptr)
            EXPECT_EQ (loop["Loop Fraction"].toString(), c.fraction);
        EXPECT_EQ (loop["Loop Count"].toString(), c.count);
    }
}

TEST (SampleLoopSections, EveryLoopGetsASectionInChunkOrder)
{
    // Two loops of the same identifier give two sections of the same type; the iXML flag is shown.
    const auto display = sectionsFor (metadataWith (48000.0, { { 9, 0, 0, 48000, 0, 0 }, { 2, 0, 0, 0, 0, 0 }, { 9, 1, 0, 0, 0, 0 } },
                                                    4, { ixmlSpeed ("30000/1001", "DF") }));
    // "Instrument" and three loops. The identifiers 9, 2, 9 must come out in that order, neither
    // sorted nor merged.
    ASSERT_EQ (display.getNumChildren(), 4);
    EXPECT_EQ (display.getChild (1).getType().toString(), "Loop 9");
    EXPECT_EQ (display.getChild (2).getType().toString(), "Loop 2");
    EXPECT_EQ (display.getChild (3).getType().toString(), "Loop 9");
    // Type 1 marks this as the third loop. Looking the section up by the name "Loop 9" would find
    // the first one, so the test goes by index.
    EXPECT_EQ (display.getChild (3)["Type"].toString(), "Alternating loop (forward/backward)");
    // One second of the clock is 29.97 frames: frame 29 is still running.
    EXPECT_EQ (display.getChild (1)["End"].toString(), "00:00:00:29 (29.97 DF FPS) (48000 samples)");
}

TEST (SampleLoopSections, NoSectionsWithoutRateBytesOrLoops)
{
    struct Case { const char* name; juce::ValueTree metadata; };
    // The first three cases each spoil one input of an otherwise complete tree; the last has no
    // "Chunks" node at all. "no loops" still has its "smpl" chunk, with a count of zero.
    const Case cases[] = {
        { "no sample rate", metadataWith (0.0, { { 0, 0, 0, 10, 0, 0 } }) },
        { "no bytes per frame", metadataWith (48000.0, { { 0, 0, 0, 10, 0, 0 } }, 0) },
        { "no loops", metadataWith (48000.0, {}) },
        { "no chunks", juce::ValueTree ("MetaData") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only "Instrument" may be left, so no empty or partial section is made either.
        EXPECT_EQ (sectionsFor (c.metadata).getNumChildren(), 1);
    }
}
