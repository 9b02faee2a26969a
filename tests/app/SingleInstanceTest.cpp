#include "app/SingleInstance.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What a running instance received from later starts.
struct Inbox
{
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        messages.add (text);
    }

    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages;
    }

    bool waitFor (int count)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (get().size() < count)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    std::mutex lock;
    juce::StringArray messages;
};

// Connects to the instance socket and sends raw bytes, as a stranger would.
bool sendRaw (const juce::File& socketFile, const std::string& bytes)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);

    const bool connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;

    if (connected)
    {
        ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown (fd, SHUT_WR);
        char c;
        ::recv (fd, &c, 1, 0);
    }

    ::close (fd);
    return connected;
}

int folderMode (const juce::File& folder)
{
    struct stat info {};
    ::stat (folder.getFullPathName().toRawUTF8(), &info);
    return static_cast<int> (info.st_mode & 0777);
}
} // namespace

TEST (SingleInstance, LaterStartHandsItsCommandLineToTheFirst)
{
    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));
    EXPECT_EQ (folderMode (first.getFolder()), 0700);

    qrv::SingleInstance later ("Quorvel");
    EXPECT_FALSE (later.claim ({}));
    EXPECT_EQ (later.handOff ("Quorvel//music/a b.mp3 /music/c.flac"), qrv::SingleInstance::HandOff::delivered);

    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.get()[0], "/music/a b.mp3 /music/c.flac");

    // After the first is gone, the next start is the first again.
    first.release();
    qrv::SingleInstance next ("Quorvel");
    EXPECT_TRUE (next.claim ({}));
}

TEST (SingleInstance, ForeignMessagesAreRefused)
{
    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));
    const auto socketFile = first.getFolder().getChildFile ("instance.sock");

    EXPECT_TRUE (sendRaw (socketFile, "Other/a.wav"));
    EXPECT_TRUE (sendRaw (socketFile, "\xff\xfe not text"));
    EXPECT_TRUE (sendRaw (socketFile, "Quorvel//music/\xc1\xba\xc0\x80.wav")); // longer forms than UTF-8 allows
    EXPECT_TRUE (sendRaw (socketFile, "Quorvel/" + std::string (70000, 'x')));
    EXPECT_TRUE (sendRaw (socketFile, "Quorvel//music/ok.wav"));

    ASSERT_TRUE (inbox.waitFor (1));
    juce::Thread::sleep (100);
    EXPECT_EQ (inbox.get(), juce::StringArray ("/music/ok.wav"));
}

// The running instance serves one client at a time: a client of the same user that sends its
// message a byte now and then must not keep a real later start from getting through.
TEST (SingleInstance, ASlowClientDoesNotHoldUpTheNextStart)
{
    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));
    const auto socketFile = first.getFolder().getChildFile ("instance.sock");

    const int slow = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::connect (slow, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    std::atomic<bool> done { false };
    std::thread trickle ([&]
    {
        const std::string message = "Quorvel//music/slow.wav";

        for (size_t i = 0; i < message.size() && ! done; ++i)
        {
            ::send (slow, message.data() + i, 1, MSG_NOSIGNAL);

            for (int wait = 0; wait < 30 && ! done; ++wait)
                juce::Thread::sleep (10);
        }
    });

    // The slow client is being served when the later start comes.
    juce::Thread::sleep (100);
    const auto started = juce::Time::getMillisecondCounter();
    qrv::SingleInstance later ("Quorvel");
    EXPECT_FALSE (later.claim ({}));
    EXPECT_EQ (later.handOff ("Quorvel//music/next.wav"), qrv::SingleInstance::HandOff::delivered);
    const auto waited = juce::Time::getMillisecondCounter() - started;
    done = true;
    trickle.join();
    ::close (slow);

    EXPECT_LT (waited, 2000u);
    ASSERT_TRUE (inbox.waitFor (1));
    juce::Thread::sleep (100);
    EXPECT_EQ (inbox.get(), juce::StringArray ("/music/next.wav")) << "the slow message is refused";
}

// A later start tells a running instance that refused its message from one it could not reach.
TEST (SingleInstance, ARefusedMessageIsToldFromAnInstanceNotReached)
{
    using HandOff = qrv::SingleInstance::HandOff;
    qrv::SingleInstance alone ("Quorvel");
    EXPECT_EQ (alone.handOff ("Quorvel//x/y.wav"), HandOff::notReached);

    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));

    qrv::SingleInstance later ("Quorvel");
    EXPECT_FALSE (later.claim ({}));
    EXPECT_EQ (later.handOff ("Quorvel/" + juce::String::repeatedString ("/x/y.wav ", 10000)), HandOff::refused);
    EXPECT_EQ (later.handOff ("Quorvel//x/y.wav"), HandOff::delivered);
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.get(), juce::StringArray ("/x/y.wav"));
}

TEST (SingleInstance, StaleSocketDoesNotBlockTheNextStart)
{
    qrv::SingleInstance probe ("Quorvel");
    const auto folder = probe.getFolder();
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    // A crashed instance leaves its socket file behind, with nobody listening.
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, folder.getChildFile ("instance.sock").getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));

    qrv::SingleInstance later ("Quorvel");
    EXPECT_FALSE (later.claim ({}));
    EXPECT_EQ (later.handOff ("Quorvel//x/y.wav"), qrv::SingleInstance::HandOff::delivered);
    EXPECT_TRUE (inbox.waitFor (1));
}

TEST (SingleInstance, ConnectionFromAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));
    const auto socketFile = first.getFolder().getChildFile ("instance.sock");

    // Open the way through the file system, so that only the peer check stands between.
    const auto home = qrvtest::JuceEnvironment::getHome();
    for (auto f = first.getFolder(); f.isAChildOf (home.getParentDirectory()); f = f.getParentDirectory())
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    ::chmod (socketFile.getFullPathName().toRawUTF8(), 0777);

    const pid_t child = ::fork();

    if (child == 0)
    {
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (2);

        ::_exit (sendRaw (socketFile, "Quorvel//music/intruder.wav") ? 0 : 1);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the stranger reached the socket";

    juce::Thread::sleep (200);
    EXPECT_TRUE (inbox.get().isEmpty());
    ::chmod (first.getFolder().getFullPathName().toRawUTF8(), 0700);
}

// A lock file that cannot be opened at all (here a link, which is never followed): the listening
// socket alone decides which start is the first, and a later start hands over through it.
TEST (SingleInstance, WithoutALockFileTheSocketAloneDecides)
{
    qrv::SingleInstance probe ("Quorvel");
    const auto folder = probe.getFolder();
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    const auto lock = folder.getChildFile ("instance.lock");
    lock.deleteFile();
    ASSERT_TRUE (folder.getChildFile ("elsewhere").createSymbolicLink (lock, true));

    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ([&] (const juce::String& text) { inbox.add (text); }));

    qrv::SingleInstance later ("Quorvel");
    EXPECT_FALSE (later.claim ({}));
    EXPECT_EQ (later.handOff ("Quorvel//music/a.wav"), qrv::SingleInstance::HandOff::delivered);
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.get()[0], "/music/a.wav");

    first.release();
    qrv::SingleInstance next ("Quorvel");
    EXPECT_TRUE (next.claim ({}));
    next.release();
    lock.deleteFile();
}
