/*
 * Checks how label and value rows are stored in a section tree, how a one-line summary grows
 * beside them, and how seconds become timecode text. A row whose label is taken gets a new,
 * prefixed label, and the functions return the label they used, which decides whether the row also
 * reaches the summary. Empty input stores nothing and leaves the summary as it was. The tables
 * hold one case per row, and SCOPED_TRACE names the case that fails.
 */
#include "kor/metadata/DisplayRows.h"

#include "support/ChunkFixtures.h"

#include <gtest/gtest.h>

using qrvtest::propertyNames;

// A new candidate wraps the one before it: the prefix goes in front and the depth behind. The
// third "Gain" finds "Gain" and "Add. Gain 1" taken and becomes "Add. Add. Gain 1 2". An empty
// prefix falls back to "Add.".
TEST (DisplayRows, UniqueLabelsNestTheirPrefix)
{
    struct Case { const char* prefix; juce::StringArray expected; };
    const Case cases[] = {
        { "", { "Gain", "Add. Gain 1", "Add. Add. Gain 1 2", "Add. Add. Add. Gain 1 2 3" } },
        { "iXML", { "Gain", "iXML Gain 1", "iXML iXML Gain 1 2", "iXML iXML iXML Gain 1 2 3" } },
        { "Soundminer", { "Gain", "Soundminer Gain 1", "Soundminer Soundminer Gain 1 2", "Soundminer Soundminer Soundminer Gain 1 2 3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        juce::ValueTree section ("Info");

        // The value carries the index, so the check on the third row below shows that "+2 dB" went
        // to its own label and no later row overwrote it.
        for (int i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (kor::addInfoRow ("Gain", "+" + juce::String (i) + " dB", c.prefix, section), c.expected[i]);

        EXPECT_EQ (propertyNames (section), c.expected);
        EXPECT_EQ (section[juce::Identifier (c.expected[2])].toString(), "+2 dB");
    }
}

TEST (DisplayRows, UniqueLabelStopsAfterTheHundredthDepth)
{
    // Every name the rule could test is taken: the candidate of depth 100 is returned untested.
    juce::ValueTree section ("Info");
    juce::String name ("Gain");

    // Takes 101 names, from "Gain" to the one ending in " 99 100". After the last pass the
    // variable holds the next candidate, ending in " 100 101", which is not stored.
    for (int depth = 0; depth <= 100; ++depth)
    {
        section.setProperty (juce::Identifier (name), "x", nullptr);
        name = "Add. " + name + " " + juce::String (depth + 1);
    }

    const auto label = kor::makeUniqueRowName (section, "Gain", {}, 0);
    EXPECT_EQ (label, name);
    EXPECT_FALSE (section.hasProperty (juce::Identifier (label)));
    EXPECT_TRUE (label.endsWith (" 100 101"));

    // A depth beyond the limit, or an empty name, comes back as it is.
    EXPECT_EQ (kor::makeUniqueRowName (section, "Gain", {}, 101), "Gain");
    // An empty name is returned without a prefix, so no row can come to be called just by its
    // prefix and a number.
    EXPECT_EQ (kor::makeUniqueRowName (section, {}, "iXML", 0), "");
}

// The returned label is empty when nothing was stored, which lets a caller tell a skipped row from
// a stored one. Either half missing, label or value, is enough to skip it.
TEST (DisplayRows, EmptyValuesStoreNothing)
{
    juce::ValueTree section ("Info");
    juce::String summary ("Title: Rain");

    EXPECT_EQ (kor::addInfoRow ("Gain", {}, {}, section), "");
    EXPECT_EQ (kor::addInfoRow ({}, "3 dB", {}, section), "");
    kor::addInfoRowWithSummary ("Comment", {}, summary, {}, section);

    EXPECT_EQ (section.getNumProperties(), 0);
    EXPECT_EQ (summary, "Title: Rain");
}

// The label is searched for in the text without regard to case, and if it is there the new value
// is dropped, not merged: "Title: A" stays when B arrives under the same label. An empty label
// skips that search, so loose values are appended each time.
TEST (DisplayRows, SummaryJoining)
{
    struct Case { const char* name; const char* text; const char* label; const char* value; const char* expected; };
    const Case cases[] = {
        { "first item stands alone", "", "Title: ", "Rain", "Title: Rain" },
        { "later items after a dash", "Title: Rain", "Comment: ", "take 2", "Title: Rain - Comment: take 2" },
        { "label already there", "Title: A", "Title: ", "B", "Title: A" },
        { "label there in another case", "title: a", "Title: ", "B", "title: a" },
        { "upper-case text holds the label", "TITLE: A", "Title: ", "B", "TITLE: A" },
        { "empty value", "Title: A", "Comment: ", "", "Title: A" },
        { "empty label always appended", "Title: A", "", "loose", "Title: A - loose" },
        { "empty label into empty text", "", "", "loose", "loose" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String text (c.text);
        kor::appendLabelledText (c.label, c.value, text);
        EXPECT_EQ (text, c.expected);
    }
}

// The second "Title" is stored as "Netmix Title 1", and neither its value nor its new label shows
// up in the summary. The section keeps both titles while the summary keeps the first.
TEST (DisplayRows, OnlyRowsUnderTheirOwnLabelReachTheSummary)
{
    juce::ValueTree section ("Info");
    juce::String summary;

    kor::addInfoRowWithSummary ("Title", "Rain", summary, {}, section);
    kor::addInfoRowWithSummary ("Comment", "take 2", summary, {}, section);
    kor::addInfoRowWithSummary ("Title", "Snow", summary, "Netmix", section);

    EXPECT_EQ (summary, "Title: Rain - Comment: take 2");
    EXPECT_EQ (propertyNames (section), (juce::StringArray { "Title", "Comment", "Netmix Title 1" }));
    EXPECT_EQ (section["Netmix Title 1"].toString(), "Snow");
}

// With a rate above 0 the last field counts frames: 1.2 s at 25 is 30 frames, so 1 s and 5 frames.
// Without one it is milliseconds. Empty text is the answer for times or counts that cannot be
// shown: 1.0e16 s is about 2.8e12 hours, and half a second at 1.0e12 FPS is 5e11 frames, both
// beyond an int. The last case stays one second below 2147483646 hours and is still written out.
TEST (DisplayRows, TimecodeText)
{
    struct Case { const char* name; double seconds, rate; const char* flag; bool appendRate; const char* expected; };
    const Case cases[] = {
        { "frames with the rate", 1.2, 25.0, "", true, "00:00:01:05 (25 FPS)" },
        { "frames without the rate", 1.2, 25.0, "", false, "00:00:01:05" },
        { "milliseconds without a frame rate", 1.2, 0.0, "", true, "00:00:01.200" },
        { "zero", 0.0, 0.0, "", false, "00:00:00.000" },
        { "drop-frame flag", 3661.0, 30000.0 / 1001.0, "DF", true, "01:01:01:00 (29.97 DF FPS)" },
        { "NDF flag is not shown", 2.0, 24.0, "NDF", true, "00:00:02:00 (24 FPS)" },
        { "negative rate means none", 2.5, -25.0, "", true, "00:00:02.500" },
        { "negative time", -0.5, 25.0, "", true, "" },
        { "not a number", std::nan (""), 25.0, "", true, "" },
        { "hours beyond an int", 1.0e16, 25.0, "", true, "" },
        { "frame numbers beyond an int", 1.5, 1.0e12, "", true, "" },
        { "the largest hours", 2147483646.0 * 3600.0 - 1.0, 0.0, "", false, "2147483645:59:59.000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::formatTimecodeText (c.seconds, c.rate, c.flag, c.appendRate), c.expected);
    }
}
