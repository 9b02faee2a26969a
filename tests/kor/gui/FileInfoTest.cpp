/*
 * Loads real files from a fixture folder and checks the rows left in m_rows. Each load starts
 * afresh: a second file's rows replace the first's, and a load that returns false leaves none.
 * Modification times are set by hand, so the expected date texts are fixed.
 */
#include "kor/gui/FileInfo.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the set's own order, so comparing the names checks the order of the rows too.
juce::StringArray namesOf (const juce::NamedValueSet& rows)
{
    juce::StringArray names;
    for (const auto& row : rows)
        names.add (row.name.toString());
    return names;
}
} // namespace

TEST (FileInfo, FileGetsModificationDateAndIdentifier)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.write ("notes.txt", "text", 4);
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2024, 2, 5, 12, 0))); // months count from 0

    kor::FileInfo info;
    EXPECT_TRUE (info.load (file));

    // No version on this platform: the row is left out rather than shown empty.
    EXPECT_EQ (namesOf (info.m_rows), juce::StringArray ({ "Modified", "File ID" }));
    EXPECT_EQ (info.m_rows["Modified"].toString(), "5 Mar 2024");
    EXPECT_EQ (info.m_rows["File ID"].toString(), juce::String (file.getFileIdentifier()));
    // With an identifier of 0 the comparison above could pass on a meaningless "0".
    EXPECT_NE (file.getFileIdentifier(), (juce::uint64) 0);
}

TEST (FileInfo, FolderMissingFileAndEmptyPathLeaveNoRows)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.write ("a.txt", "a", 1);

    kor::FileInfo info;

    for (const auto& target : { folder.getFolder(), folder.file ("missing.txt"), juce::File() })
    {
        SCOPED_TRACE (target.getFullPathName());
        // Fills the rows first, so finding none afterwards shows that the failed load cleared
        // them.
        ASSERT_TRUE (info.load (file));
        EXPECT_FALSE (info.load (target));
        EXPECT_EQ (info.m_rows.size(), 0);
    }
}

TEST (FileInfo, SecondFileReplacesTheRowsOfTheFirst)
{
    qrvtest::FixtureFolder folder;
    const auto first = folder.write ("first.txt", "1", 1);
    const auto second = folder.write ("second.txt", "2", 1);
    ASSERT_TRUE (first.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0)));
    ASSERT_TRUE (second.setLastModificationTime (juce::Time (2021, 11, 31, 12, 0)));

    kor::FileInfo info;
    ASSERT_TRUE (info.load (first));
    ASSERT_TRUE (info.load (second));

    // Both files give the same row names, so the count alone cannot tell them apart; the values
    // below do.
    EXPECT_EQ (info.m_rows.size(), 2);
    EXPECT_EQ (info.m_rows["Modified"].toString(), "31 Dec 2021");
    EXPECT_EQ (info.m_rows["File ID"].toString(), juce::String (second.getFileIdentifier()));
}
