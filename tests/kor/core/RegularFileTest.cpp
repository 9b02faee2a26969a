#include "kor/core/RegularFile.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe opened for reading waits until someone opens it for writing: neither the test nor
// the stream may open it.
TEST (RegularFile, OnlyRegularFilesAreOpened)
{
    qrvtest::FixtureFolder folder;
    const auto plain = folder.write ("take.wav", "RIFF", 4);
    const auto pipe = folder.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto plainLink = folder.file ("plain-link.wav");
    const auto pipeLink = folder.file ("pipe-link.wav");
    ASSERT_TRUE (plain.createSymbolicLink (plainLink, true));
    ASSERT_TRUE (pipe.createSymbolicLink (pipeLink, true));

    const struct
    {
        juce::File file;
        bool regular;
    } cases[] = {
        { plain, true },
        { plainLink, true },
        { pipe, false },
        { pipeLink, false },
        { folder.getFolder(), false },
        { juce::File ("/dev/null"), false },
        { folder.file ("missing.wav"), false },
        { juce::File(), false },
    };

    // On a thread of its own, so that a stream that waits on the pipe fails the test instead of
    // holding it.
    auto outcome = std::async (std::launch::async, [&]
    {
        juce::StringArray wrong;

        for (const auto& c : cases)
        {
            const auto stream = kor::openRegularFile (c.file);

            if (kor::isRegularFile (c.file) != c.regular || (stream != nullptr) != c.regular)
                wrong.add (c.file.getFullPathName());
        }

        return wrong;
    });

    if (outcome.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        // A writer lets the waiting open go on, so that the test can end.
        ADD_FAILURE() << "a stream waited on the pipe";
        ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    }

    const auto wrong = outcome.get();
    EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString (", ");
}
