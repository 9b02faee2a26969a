// The background reader of the file information table: only the latest request is delivered,
// on the message thread, and nothing reaches a loader that is gone.

#include "kor/gui/FileInfoLoader.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// A reader whose reads can be held, so that a test can act while one is under way. The fields are
// atomic because the loader's background reads and the test both touch them.
struct Gate
{
    std::atomic<bool> open { true };
    std::atomic<int> reads { 0 };

    juce::NamedValueSet read (const juce::File& file)
    {
        // Counted before the wait, so a count of 1 tells the test that a read has begun, even
        // while the gate holds it.
        ++reads;

        while (! open)
            juce::Thread::sleep (1);

        juce::NamedValueSet rows;
        rows.set ("Name", file.getFileName());
        return rows;
    }
};
} // namespace

TEST (FileInfoLoader, OnlyTheLatestRequestIsDeliveredOnTheMessageThread)
{
    Gate gate;
    gate.open = false;
    juce::StringArray delivered;
    bool onMessageThread = true;

    kor::FileInfoLoader loader ([&] (const juce::File& file) { return gate.read (file); },
                                [&] (const juce::File& file, juce::NamedValueSet rows)
                                {
                                    onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                                    delivered.add (file.getFileName() + "=" + rows["Name"].toString());
                                });

    loader.request (juce::File ("/tmp/first"));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return gate.reads == 1; }, 5000));
    loader.request (juce::File ("/tmp/second"));
    // Both requests come while the first read is held, so once the gate opens "first" is out of
    // date and "second" has been overtaken.
    loader.request (juce::File ("/tmp/third"));
    gate.open = true;

    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return delivered.contains ("third=third"); }, 5000));
    // Waiting until the loader is idle gives an unwanted extra delivery time to show up in the
    // comparison.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! loader.isBusy(); }, 5000));
    EXPECT_EQ (delivered, juce::StringArray ({ "third=third" }));
    EXPECT_TRUE (onMessageThread);
}

TEST (FileInfoLoader, NothingArrivesAfterTheLoaderIsGone)
{
    Gate gate;
    gate.open = false;
    int delivered = 0;

    {
        kor::FileInfoLoader loader ([&] (const juce::File& file) { return gate.read (file); },
                                    [&] (const juce::File&, juce::NamedValueSet) { ++delivered; });
        loader.request (juce::File ("/tmp/slow"));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return gate.reads == 1; }, 5000));
        // Without this the held read would loop for ever. The loader is destroyed straight
        // afterwards, while the read may still be finishing.
        gate.open = true;
    }

    // Runs whatever was posted before the loader went, so that a late delivery would be counted.
    ASSERT_TRUE (qrvtest::drainPostedCalls());
    EXPECT_EQ (delivered, 0);
}
