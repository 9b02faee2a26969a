#include "kor/gui/FolderList.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
using kor::FolderList;

// Writes count empty files "<prefix><n>.wav" into the folder.
bool writeEmptyFiles (const qrvtest::FixtureFolder& folder, int count, const char* prefix = "")
{
    return folder.python ("import sys\nfor i in range(int(sys.argv[1])): open(f'{sys.argv[2]}{i}.wav', 'w').close()\n",
                          { std::to_string (count), prefix });
}

std::vector<std::string> names (const FolderList& listing)
{
    std::vector<std::string> result;
    for (int i = 0; i < listing.size(); ++i)
        result.push_back (listing[i].name.toStdString());
    return result;
}

bool isSorted (const FolderList& listing)
{
    for (int i = 1; i < listing.size(); ++i)
        if (FolderList::comesBefore (listing[i], listing[i - 1]))
            return false;
    return true;
}
} // namespace

// The names, their order and the choice of entries are those of the framework's own list, read
// on the same folder with the same flags and filter.
TEST (FolderList, OrderAndChoiceAreTheFrameworksOwn)
{
    qrvtest::FixtureFolder folder;
    for (auto name : { "Take 10.wav", "take 9.wav", "Take 100.wav", "b.wav", "B side.wav", "_x.wav", "10.txt", "2.txt",
                       ".hidden.wav", "track-01.flac", "\xc3\xa4rger.wav", "z 2 b 10.wav", "z 2 b 9.wav", "x1y.wav" })
        folder.write (name, "x", 1);
    for (auto name : { "Stems", "mixes", ".cache", "Zed", "Session 2", "Session 10" })
        folder.file (name).createDirectory();
    // Links are followed: one to a folder lists as a folder, one whose target is gone as a file.
    ASSERT_TRUE (folder.run ({ "ln", "-s", "Stems", "link to stems" }));
    ASSERT_TRUE (folder.run ({ "ln", "-s", "gone.wav", "broken link.wav" }));

    juce::WildcardFileFilter wavs ("*.wav", "*", "Audio");
    juce::WildcardFileFilter sFolders ("*.wav", "S*", "Audio, S folders");

    struct Case
    {
        const char* name;
        bool ignoreHidden;
        const juce::FileFilter* filter;
        bool files, folders;
    };
    const Case cases[] = {
        { "everything, hidden skipped", true, nullptr, true, true },
        { "hidden shown", false, nullptr, true, true },
        { "files by pattern", true, &wavs, true, true },
        { "folders by pattern, hidden shown", false, &sFolders, true, true },
        { "folders only", true, nullptr, false, true },
        { "files only", false, &wavs, true, false },
    };

    juce::TimeSliceThread thread ("framework list");
    thread.startThread();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::DirectoryContentsList theirs (c.filter, thread);
        theirs.setIgnoresHiddenFiles (c.ignoreHidden);
        theirs.setDirectory (folder.getFolder(), c.folders, c.files);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! theirs.isStillLoading(); }, 10000));
        std::vector<std::string> expected;
        for (int i = 0; i < theirs.getNumFiles(); ++i)
            expected.push_back (theirs.getFile (i).getFileName().toStdString());

        FolderList ours;
        FolderList::Options options;
        options.ignoreHidden = c.ignoreHidden;
        options.filter = c.filter;
        options.includeFiles = c.files;
        options.includeDirectories = c.folders;
        // Batches of two: the order comes from the merges, not from one sort.
        options.firstBatch = options.largestBatch = 2;
        ours.start (folder.getFolder(), options);
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! ours.isLoading(); }, 10000));

        EXPECT_FALSE (expected.empty());
        EXPECT_EQ (names (ours), expected);

        for (int i = 0; i < ours.size(); ++i)
        {
            EXPECT_EQ (ours.indexOf (ours[i].name), i);
            EXPECT_EQ (ours[i].isDirectory, ours[i].file.isDirectory());
            EXPECT_EQ (ours[i].file, folder.file (ours[i].name));
        }
        EXPECT_EQ (ours.indexOf ("missing.wav"), -1);
    }

    thread.stopThread (5000);
}

// The message thread takes the folder one batch per tick and runs its other messages between
// them; each step shows a sorted list that only grows.
TEST (FolderList, BatchesArriveWhileTheMessageThreadRuns)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (writeEmptyFiles (folder, 5000));

    FolderList listing;
    std::vector<int> sizes;
    bool allSorted = true, finished = false;
    int posted = 0, ran = 0, ranBeforeEnd = -1;

    listing.onChanged = [&]
    {
        sizes.push_back (listing.size());
        allSorted = allSorted && isSorted (listing);
        ++posted;
        juce::MessageManager::callAsync ([&ran] { ++ran; });
    };
    listing.onFinished = [&]
    {
        finished = true;
        ranBeforeEnd = ran;
    };

    FolderList::Options options;
    options.firstBatch = 256;
    options.largestBatch = 1024;
    listing.start (folder.getFolder(), options);
    EXPECT_TRUE (listing.isLoading());
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return finished; }, 20000));

    EXPECT_EQ (listing.size(), 5000);
    EXPECT_TRUE (allSorted);
    EXPECT_TRUE (std::is_sorted (sizes.begin(), sizes.end()));
    // At least the batches of 256, 256, 512, 1024 and a few of 1024, each one merged on a tick of
    // its own, with the messages posted meanwhile run in between.
    EXPECT_GE (sizes.size(), 5u);
    EXPECT_GE (ranBeforeEnd, (int) sizes.size() - 2);
    EXPECT_EQ (names (listing).front(), "0.wav");
    EXPECT_EQ (names (listing).back(), "4999.wav");
}

TEST (FolderList, AnAbsurdFolderIsCappedWithAFault)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (writeEmptyFiles (folder, 150));
    qrvtest::LogCapture log;

    FolderList listing;
    FolderList::Options options;
    options.maximumEntries = 100;
    listing.start (folder.getFolder(), options);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! listing.isLoading(); }, 10000));

    EXPECT_EQ (listing.size(), 100);
    EXPECT_TRUE (listing.wasCapped());
    EXPECT_TRUE (isSorted (listing));
    EXPECT_TRUE (log.containsFault ("The folder " + folder.getFolder().getFullPathName().quoted()
                                    + " holds more than 100 entries; the list shows the first of them"));
    EXPECT_TRUE (log.contains ("Folder listed: " + folder.getFolder().getFullPathName().quoted() + ", 100 entries"));
}

// A listing replaced or dropped while its folder is read ends on its own: no wait, nothing of the
// old folder in the new list. A missing folder lists nothing.
TEST (FolderList, ReplacedDroppedAndMissingFolders)
{
    qrvtest::FixtureFolder big, small;
    ASSERT_TRUE (writeEmptyFiles (big, 20000));
    ASSERT_TRUE (writeEmptyFiles (small, 3, "small "));

    FolderList listing;
    listing.start (big.getFolder(), {});
    listing.start (small.getFolder(), {});
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! listing.isLoading(); }, 10000));
    EXPECT_EQ (names (listing), (std::vector<std::string> { "small 0.wav", "small 1.wav", "small 2.wav" }));

    for (int i = 0; i < 3; ++i)
    {
        auto dropped = std::make_unique<FolderList>();
        dropped->start (big.getFolder(), {});
        dropped.reset();
    }

    listing.start (big.getFolder().getChildFile ("missing"), {});
    EXPECT_FALSE (listing.isLoading());
    EXPECT_EQ (listing.size(), 0);
}
