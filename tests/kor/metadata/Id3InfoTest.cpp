/*
 * Checks how the frames of an "id3" tree become labelled rows in a section and entries in a
 * summary string. Each test builds a node, passes it to addId3Info with a summary and a section
 * that may already hold something, then compares what comes back. Rows and summary are judged
 * separately, so a frame can add to one without the other.
 */
#include "kor/metadata/Id3Info.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using qrvtest::Rows;
using qrvtest::rowsOf;

juce::ValueTree id3Node (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::ValueTree node ("id3");
    // Numbers, not text, so these two must never show up as rows.
    node.setProperty ("chunk_start", (juce::int64) 36, nullptr);
    node.setProperty ("chunk_size", (juce::int64) 120, nullptr);
    for (const auto& [name, value] : values)
        node.setProperty (name, value, nullptr);
    return node;
}
} // namespace

TEST (Id3Info, RowsAndSummary)
{
    const auto node = id3Node ({
        { "ID3 Version", "2.3.0" },
        { "TIT2", "Song" },
        { "TPE1", "Band" },
        { "tbpm", "120" },      // lower case is named and summarised alike
        { "TDRC", "2024" },     // not in the frame table
        { "TSOP", "Sort" },
        { "COMM", "fine" },
        { "TIT3", "subtitle" }, // also "Comment", no summary
        { "TALB", "" },         // empty: nothing
        { "TCON", 17 },         // not a text: no row
    });

    juce::String summary ("Description: Interview");
    juce::ValueTree section ("Info");
    kor::addId3Info (node, summary, section);

    // Frame order decides who gets the plain label: TDRC comes first and takes "Unknown ID3 Tag",
    // so TSOP becomes "ID3 Unknown ID3 Tag 1".
    EXPECT_EQ (rowsOf (section), (Rows {
                                     { "ID3 Version", "2.3.0" },
                                     { "Title", "Song" },
                                     { "Artist", "Band" },
                                     { "Tempo (BPM)", "120" },
                                     { "Unknown ID3 Tag", "2024" },
                                     { "ID3 Unknown ID3 Tag 1", "Sort" },
                                     { "Comment", "fine" },
                                     { "ID3 Comment 1", "subtitle" },
                                 }));
    EXPECT_EQ (summary, "Description: Interview - Title: Song - Tempo (BPM): 120 - Comment: fine");
}

TEST (Id3Info, SummaryIsOfferedWhateverTheRowLabel)
{
    const auto node = id3Node ({ { "TIT2", "Song" }, { "TALB", "Album" } });

    juce::String summary ("Album: Earlier");
    juce::ValueTree section ("Info");
    // Occupies the label beforehand, which pushes the TIT2 row to "ID3 Title 1".
    section.setProperty ("Title", "Earlier title", nullptr);
    kor::addId3Info (node, summary, section);

    EXPECT_EQ (rowsOf (section), (Rows { { "Title", "Earlier title" }, { "ID3 Title 1", "Song" }, { "Album", "Album" } }));
    // The title goes in although its row was renamed; the album does not, its label is there.
    EXPECT_EQ (summary, "Album: Earlier - Title: Song");
}

TEST (Id3Info, NodeWithoutFrames)
{
    juce::String summary;
    juce::ValueTree section ("Info");
    // Both calls share one summary and section, so a row or entry added by either fails the checks
    // below.
    kor::addId3Info (id3Node ({}), summary, section);
    kor::addId3Info (juce::ValueTree(), summary, section);
    EXPECT_EQ (section.getNumProperties(), 0);
    EXPECT_TRUE (summary.isEmpty());
}
