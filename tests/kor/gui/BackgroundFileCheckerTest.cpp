#include "kor/gui/BackgroundFileChecker.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

using kor::BackgroundFileChecker;

namespace
{

struct Result
{
    juce::File file;
    bool exists;
};

struct Fixture
{
    juce::TemporaryFile tempFolder;
    juce::File folder = tempFolder.getFile();
    juce::File present = folder.getChildFile ("present.wav");
    juce::File missing = folder.getChildFile ("missing.wav");

    Fixture()
    {
        folder.createDirectory();
        present.replaceWithText ("x");
    }
    ~Fixture() { folder.deleteRecursively(); }
};

void attach (BackgroundFileChecker& checker, std::vector<Result>& results)
{
    checker.callback = [&results] (juce::File file, bool exists) { results.push_back ({ file, exists }); };
}

bool waitForResults (const std::vector<Result>& results, size_t count)
{
    return qrvtest::runMessageLoopUntil ([&] { return results.size() >= count; }, 10000);
}

} // namespace

TEST (BackgroundFileCheckerTest, ReportsTheTestedFileOnTheMessageThread)
{
    Fixture f;
    struct Case { const char* name; juce::File file; bool exists; };
    const Case cases[] = {
        { "existing file", f.present, true },
        { "missing file", f.missing, false },
        { "folder counts as existing", f.folder, true },
        { "empty path", juce::File(), false },
    };

    BackgroundFileChecker checker;
    std::vector<Result> results;
    bool onMessageThread = true;
    checker.callback = [&] (juce::File file, bool exists)
    {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        results.push_back ({ file, exists });
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        results.clear();
        ASSERT_TRUE (checker.startCheck (c.file));
        ASSERT_TRUE (waitForResults (results, 1));
        EXPECT_EQ (results[0].file, c.file);
        EXPECT_EQ (results[0].exists, c.exists);
        EXPECT_FALSE (checker.isBusy());
    }

    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (checker.getThreadName(), "kor_file_checker");
}

TEST (BackgroundFileCheckerTest, RefusesWithoutCallbackAndWhileATestIsPending)
{
    Fixture f;
    BackgroundFileChecker checker;
    EXPECT_FALSE (checker.startCheck (f.present));

    std::vector<Result> results;
    attach (checker, results);

    // The test is held until released, so the check stays pending.
    juce::WaitableEvent release;
    checker.existenceTest = [&release] (const juce::File& file)
    {
        release.wait (10000);
        return BackgroundFileChecker::fileExists (file);
    };

    ASSERT_TRUE (checker.startCheck (f.present));
    EXPECT_TRUE (checker.isBusy());
    EXPECT_FALSE (checker.startCheck (f.missing));
    release.signal();

    ASSERT_TRUE (waitForResults (results, 1));
    EXPECT_EQ (results[0].file, f.present);
    EXPECT_TRUE (results[0].exists);

    // The refused request was not queued; a later one works.
    checker.waitForThreadToExit (5000);
    checker.existenceTest = BackgroundFileChecker::fileExists;
    ASSERT_TRUE (checker.startCheck (f.missing));
    ASSERT_TRUE (waitForResults (results, 2));
    EXPECT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].file, f.missing);
    EXPECT_FALSE (results[1].exists);
}

TEST (BackgroundFileCheckerTest, EachResultCarriesItsOwnFileWhenChecksFollowQuickly)
{
    // A request made from the callback, while the previous thread is still ending, is carried
    // out; every result is paired with the file that was tested, not with the latest request.
    Fixture f;
    BackgroundFileChecker checker;
    std::vector<Result> results;
    constexpr int rounds = 50;
    const auto fileOfRound = [&f] (int i) { return (i % 2) == 0 ? f.present : f.missing; };
    bool allStarted = true;

    checker.callback = [&] (juce::File file, bool exists)
    {
        results.push_back ({ file, exists });

        if ((int) results.size() < rounds)
            allStarted = checker.startCheck (fileOfRound ((int) results.size())) && allStarted;
    };

    ASSERT_TRUE (checker.startCheck (fileOfRound (0)));
    ASSERT_TRUE (waitForResults (results, (size_t) rounds));
    EXPECT_TRUE (allStarted);
    ASSERT_EQ (results.size(), (size_t) rounds);

    for (int i = 0; i < rounds; ++i)
    {
        EXPECT_EQ (results[(size_t) i].file, fileOfRound (i)) << "round " << i;
        EXPECT_EQ (results[(size_t) i].exists, (i % 2) == 0) << "round " << i;
    }
}

TEST (BackgroundFileCheckerTest, ACheckStaysPendingUntilItsAnswerIsDelivered)
{
    // The test is done and its answer posted, but the message loop has not delivered it yet: a
    // check asked for now would be refused by the answer's own follow-up, so it is refused here.
    Fixture f;
    BackgroundFileChecker checker;
    std::vector<Result> results;
    juce::File askedAfter;
    bool followUpStarted = false;

    checker.callback = [&] (juce::File file, bool exists)
    {
        results.push_back ({ file, exists });

        // What the owner does with a file kept for after the check.
        if (askedAfter != juce::File())
            followUpStarted = checker.startCheck (std::exchange (askedAfter, juce::File()));
    };

    ASSERT_TRUE (checker.startCheck (f.present));
    EXPECT_EQ (checker.getFile(), f.present);
    // The thread ends once it has posted its answer.
    ASSERT_TRUE (checker.waitForThreadToExit (5000));
    EXPECT_TRUE (checker.isBusy());
    EXPECT_FALSE (checker.startCheck (f.missing));
    askedAfter = f.missing;

    ASSERT_TRUE (waitForResults (results, 2));
    EXPECT_TRUE (followUpStarted);
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[0].file, f.present);
    EXPECT_EQ (results[1].file, f.missing);
    EXPECT_FALSE (results[1].exists);
    EXPECT_FALSE (checker.isBusy());
    EXPECT_EQ (checker.getFile(), juce::File());
}

TEST (BackgroundFileCheckerTest, DropsTheResultOfADestroyedChecker)
{
    Fixture f;
    std::vector<Result> results;
    auto checker = std::make_unique<BackgroundFileChecker>();
    attach (*checker, results);

    ASSERT_TRUE (checker->startCheck (f.present));
    // The result is posted but the loop has not run: the owner goes first.
    ASSERT_TRUE (checker->waitForThreadToExit (5000));
    checker.reset();

    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&reached] { return reached; }, 5000));
    EXPECT_TRUE (results.empty());
}

// The look at what changed runs on the check's thread, only for a file that exists, and its answer
// comes with the check's; a look given up says so.
TEST (BackgroundFileCheckerTest, AsksWhatChangedOnItsThreadAndCanGiveItUp)
{
    Fixture f;
    BackgroundFileChecker checker;
    std::vector<Result> results;
    std::vector<BackgroundFileChecker::Change> changes;
    checker.callback = [&] (juce::File file, bool exists)
    {
        results.push_back ({ file, exists });
        changes.push_back (checker.getCheckedChange());
    };

    std::atomic<bool> offMessageThread { true };
    const auto findChange = [&offMessageThread]
    {
        offMessageThread = offMessageThread && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        return juce::String ("it changed");
    };

    ASSERT_TRUE (checker.startCheck (f.present, findChange));
    ASSERT_TRUE (waitForResults (results, 1));
    EXPECT_TRUE (changes[0].asked);
    EXPECT_FALSE (changes[0].givenUp);
    EXPECT_EQ (changes[0].change, "it changed");
    EXPECT_TRUE (offMessageThread);

    ASSERT_TRUE (checker.startCheck (f.missing, findChange));
    ASSERT_TRUE (waitForResults (results, 2));
    EXPECT_FALSE (changes[1].asked) << "a missing file is not looked at";

    ASSERT_TRUE (checker.startCheck (f.present));
    ASSERT_TRUE (waitForResults (results, 3));
    EXPECT_FALSE (changes[2].asked);

    // A long look, given up: it ends at once, and says it told nothing.
    juce::WaitableEvent looking;
    ASSERT_TRUE (checker.startCheck (f.present, [&looking]
    {
        looking.signal();

        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep (1);

        return juce::String();
    }));
    ASSERT_TRUE (looking.wait (10000));
    checker.giveUp();
    ASSERT_TRUE (waitForResults (results, 4));
    EXPECT_TRUE (changes[3].asked);
    EXPECT_TRUE (changes[3].givenUp);
}
