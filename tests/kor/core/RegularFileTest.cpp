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
            const auto look = kor::RegularFileStream::openForALook (c.file);

            if (kor::isRegularFile (c.file) != c.regular || (stream != nullptr) != c.regular || (look != nullptr) != c.regular)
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

// A stream opened for a look tells the file as its open found it, as the system would have told it
// then; one opened for reading on follows the file. A descriptor handed on from the look is an
// ordinary one (it does not read as non-blocking).
TEST (RegularFile, ALookTellsTheFileAsItWasOpened)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.write ("take.wav", "RIFF....WAVE", 12);
    const auto before = kor::identifyFile (file);
    ASSERT_TRUE (before.has_value());

    const auto look = kor::RegularFileStream::openForALook (file);
    const auto stream = kor::openRegularFile (file);
    ASSERT_NE (look, nullptr);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (look->getIdentity(), before);
    EXPECT_EQ (look->getTotalLength(), 12);

    ASSERT_TRUE (file.appendText ("more"));
    EXPECT_EQ (look->getIdentity(), before);
    EXPECT_EQ (look->getTotalLength(), 12);
    EXPECT_EQ (stream->getTotalLength(), 16);
    EXPECT_EQ (stream->getIdentity(), kor::identifyFile (file));

    char bytes[4] = {};
    EXPECT_EQ (look->read (bytes, 4), 4);
    EXPECT_EQ (juce::String (bytes, 4), "RIFF");

    const int handedOn = look->duplicateDescriptor();
    ASSERT_GE (handedOn, 0);
    EXPECT_EQ (::fcntl (handedOn, F_GETFL) & O_NONBLOCK, 0);
    ::close (handedOn);
}
