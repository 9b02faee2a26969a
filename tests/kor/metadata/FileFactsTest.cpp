/*
 * Compares the facts read for a file with what the stat command prints for the same file. The
 * creation time has to be the birth time, or the change time where the file system keeps no birth
 * time, and the identifier has to be the inode. Files that cannot be read give zeros and an empty
 * version.
 */
#include "kor/metadata/FileFacts.h"

#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace
{
// stat's birth time (0 when the file system keeps none), change time and inode.
juce::StringArray statOf (const juce::File& file)
{
    const auto result = qrvtest::runProcess ({ "stat", "-c", "%W %Z %i", file.getFullPathName().toStdString() });
    // A non-fatal check, because ASSERT_* needs a function that returns void. If stat fails, the
    // caller's check for three fields stops the test.
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return juce::StringArray::fromTokens (juce::String (result.output).trim(), " ", "");
}
} // namespace

TEST (FileFacts, CreationTimeIsTheBirthTime)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // A later status change moves the change time away from the birth time.
    juce::Thread::sleep (1100);
    // stat prints whole seconds, so the 1.1 s wait before this puts the status change in a later
    // second than the birth. Without it both times could be equal and the test could not tell
    // which one was read.
    ASSERT_TRUE (folder.run ({ "chmod", "600", "take.wav" }));

    const auto stat = statOf (file);
    ASSERT_EQ (stat.size(), 3);
    const auto birth = stat[0].getLargeIntValue();
    const auto change = stat[1].getLargeIntValue();

    const auto facts = kor::readFileFacts (file);
    // Milliseconds are cut to whole seconds to match stat.
    EXPECT_EQ (facts.creationTime.toMilliseconds() / 1000, birth != 0 ? birth : change);
    if (birth != 0)
        EXPECT_NE (birth, change);

    EXPECT_EQ (juce::String (facts.identifier), stat[2]);
    EXPECT_EQ (facts.identifier, file.getFileIdentifier());
    EXPECT_TRUE (facts.version.isEmpty());
}

TEST (FileFacts, UnreadableFilesGiveZeros)
{
    qrvtest::FixtureFolder folder;

    // The default juce::File has an empty path, so this covers "no file" as well as a file that
    // does not exist.
    for (const auto& file : { folder.file ("missing.wav"), juce::File() })
    {
        const auto facts = kor::readFileFacts (file);
        EXPECT_EQ (facts.creationTime.toMilliseconds(), 0);
        EXPECT_EQ (facts.identifier, 0u);
        EXPECT_TRUE (facts.version.isEmpty());
    }
}
