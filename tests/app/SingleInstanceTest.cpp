#include "app/SingleInstance.h"

#include "support/AppRun.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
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

    // Takes each command line up at once, as the program's message thread does when it is free.
    qrv::SingleInstance::MessageCallback taker()
    {
        return [this] (const juce::String& text, qrv::SingleInstance::Delivery delivery)
        {
            if (delivery.take())
                add (text);
        };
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
    ASSERT_TRUE (first.claim (inbox.taker()));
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
    ASSERT_TRUE (first.claim (inbox.taker()));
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

// A client of the same user that sends its message a byte now and then must not keep a real later
// start from getting through. The running instance here gives a later start half a minute to send
// its message: had it served the slow client first, the later start would have given up after its
// own 5 s.
TEST (SingleInstance, ASlowClientDoesNotHoldUpTheNextStart)
{
    Inbox inbox;
    qrv::SingleInstance first ("Quorvel", qrv::SingleInstance::Timing { 5000, 30000, 0 });
    ASSERT_TRUE (first.claim (inbox.taker()));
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

    RecordProperty ("waited_ms", (int) waited);
    ASSERT_TRUE (inbox.waitFor (1));
    juce::Thread::sleep (100);
    EXPECT_EQ (inbox.get(), juce::StringArray ("/music/next.wav")) << "only the later start's message is taken";
}

// A later start tells a running instance that refused its message from one it could not reach.
TEST (SingleInstance, ARefusedMessageIsToldFromAnInstanceNotReached)
{
    using HandOff = qrv::SingleInstance::HandOff;
    // Each keeps trying for its whole bound: a short one here.
    const qrv::SingleInstance::Timing shortBound { 1000 };
    qrv::SingleInstance alone ("Quorvel", shortBound);
    EXPECT_EQ (alone.handOff ("Quorvel//x/y.wav"), HandOff::notReached);

    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim (inbox.taker()));

    qrv::SingleInstance later ("Quorvel", shortBound);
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
    ASSERT_TRUE (first.claim (inbox.taker()));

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
    ASSERT_TRUE (first.claim (inbox.taker()));
    const auto socketFile = first.getFolder().getChildFile ("instance.sock");

    // Open the way through the file system, so that only the peer check stands between; the
    // folders get their modes back at the end, so that the runtime folder stays a private one.
    const auto home = qrvtest::JuceEnvironment::getHome();
    std::vector<std::pair<juce::File, int>> opened;

    for (auto f = first.getFolder(); f.isAChildOf (home.getParentDirectory()); f = f.getParentDirectory())
    {
        opened.emplace_back (f, folderMode (f));
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
    }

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

    for (const auto& [folder, mode] : opened)
        ::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode);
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
    ASSERT_TRUE (first.claim (inbox.taker()));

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

namespace
{
// The abstract socket name (no file) of a path, as the instance uses it for a read-only folder.
sockaddr_un abstractAddress (const juce::String& name, socklen_t& length)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto bytes = name.toStdString();
    std::memcpy (address.sun_path + 1, bytes.data(), bytes.size());
    length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + bytes.size());
    return address;
}

constexpr const char* strangerClientName = "qrvtest-stranger-client";

// Stands in for another user of the machine, which one test process cannot be: a peer bound to
// the given abstract name runs, as far as the instance can tell, as another user.
class AnotherUser
{
public:
    explicit AnotherUser (const juce::String& name) : m_name (name), m_previous (qrv::SingleInstance::peerUser)
    {
        qrv::SingleInstance::peerUser = [this] (int fd) -> juce::int64
        {
            sockaddr_un address {};
            socklen_t length = sizeof (address);

            if (::getpeername (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0
                && length > offsetof (sockaddr_un, sun_path) + 1 && address.sun_path[0] == 0)
            {
                const juce::String name (address.sun_path + 1, length - offsetof (sockaddr_un, sun_path) - 1);

                if (name == m_name)
                    return static_cast<juce::int64> (::getuid()) + 1;
            }

            return m_previous (fd);
        };
    }

    ~AnotherUser() { qrv::SingleInstance::peerUser = m_previous; }

private:
    const juce::String m_name;
    const std::function<juce::int64 (int)> m_previous;
};

// Another user's process that bound the instance's socket name first: it takes every connection
// and counts what it is sent.
class Squatter
{
public:
    explicit Squatter (const juce::String& name)
    {
        socklen_t length = 0;
        const auto address = abstractAddress (name, length);
        m_fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        m_bound = ::bind (m_fd, reinterpret_cast<const sockaddr*> (&address), length) == 0 && ::listen (m_fd, 8) == 0;

        m_thread = std::thread ([this]
        {
            while (! m_done)
            {
                pollfd pfd { m_fd, POLLIN, 0 };

                if (::poll (&pfd, 1, 20) <= 0)
                    continue;

                const int client = ::accept (m_fd, nullptr, nullptr);

                if (client < 0)
                    continue;

                ++m_connections;
                char buffer[256];

                // Until the caller closes its end, or a while.
                for (pollfd in { client, POLLIN, 0 }; ::poll (&in, 1, 500) > 0;)
                {
                    const auto got = ::recv (client, buffer, sizeof (buffer), 0);

                    if (got <= 0)
                        break;

                    m_bytes += static_cast<size_t> (got);
                }

                ::close (client);
            }
        });
    }

    ~Squatter()
    {
        m_done = true;
        m_thread.join();
        ::close (m_fd);
    }

    bool isBound() const { return m_bound; }
    int connections() const { return m_connections; }
    size_t bytes() const { return m_bytes; }

private:
    int m_fd = -1;
    bool m_bound = false;
    std::atomic<bool> m_done { false };
    std::atomic<int> m_connections { 0 };
    std::atomic<size_t> m_bytes { 0 };
    std::thread m_thread;
};

int countContaining (const juce::StringArray& lines, const juce::String& text)
{
    int count = 0;

    for (const auto& line : lines)
        count += line.contains (text) ? 1 : 0;

    return count;
}
} // namespace

// Another user binds the socket name of the runtime folder first, where a read-only folder leaves
// that name as the only place to meet (without a lock file, or with one but no socket file). That
// user is no instance of ours: the first start runs and says so, a later start of this user still
// reaches it (through the folder of the user's own data), and no byte goes to the other user.
TEST (SingleInstance, ANameHeldByAnotherUserIsNoInstanceOfOurs)
{
    qrv::SingleInstance probe ("Quorvel");
    const auto folder = probe.getFolder();
    const auto socketFile = folder.getChildFile ("instance.sock");
    const auto lock = folder.getChildFile ("instance.lock");

    struct Case { const char* name; std::function<void()> prepare; std::function<void()> undo; };
    const Case cases[] = {
        // A lock file that cannot be opened: the name alone would be the claim.
        { "no lock file", [&] { lock.deleteFile(); folder.getChildFile ("elsewhere").createSymbolicLink (lock, true); },
          [&] { lock.deleteFile(); } },
        // A lock, but no socket file can be made: the lock's holder listens on the name.
        { "no socket file", [&] { socketFile.deleteRecursively(); socketFile.getChildFile ("in the way").create(); },
          [&] { socketFile.deleteRecursively(); } },
    };

    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        auto squatter = std::make_unique<Squatter> (socketFile.getFullPathName());
        ASSERT_TRUE (squatter->isBound());
        AnotherUser anotherUser (socketFile.getFullPathName());
        qrvtest::LogCapture log;

        Inbox inbox;
        qrv::SingleInstance first ("Quorvel");
        ASSERT_TRUE (first.claim (inbox.taker())) << "the other user's name stopped the start";
        const juce::String said = "FAULT!|Another user holds the name of the instance socket [@" + socketFile.getFullPathName()
                                  + "]: this instance runs alone!";
        EXPECT_EQ (countContaining (log.getLines(), said), 1) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (first.getClaimFaults().size(), 1) << "for the log, which opens after the claim";

        for (const auto* path : { "/music/a.wav", "/music/b.wav" })
        {
            qrv::SingleInstance later ("Quorvel");
            EXPECT_FALSE (later.claim ({}));
            EXPECT_EQ (later.handOff ("Quorvel/" + juce::String (path)), qrv::SingleInstance::HandOff::delivered);
            EXPECT_TRUE (later.getClaimFaults().isEmpty()) << later.getClaimFaults().joinIntoString ("\n");
        }

        ASSERT_TRUE (inbox.waitFor (2));
        EXPECT_EQ (inbox.get(), juce::StringArray ({ "/music/a.wav", "/music/b.wav" }));
        // The other user's process takes up the looks in its own time.
        EXPECT_TRUE (qrvtest::waitFor ([&] { return squatter->connections() > 0; }, 5000)) << "the later starts did not look at the name";
        EXPECT_EQ (squatter->bytes(), 0u) << "bytes went to the other user";

        // The other user lets the name go: a later start still reaches the one that runs.
        squatter.reset();
        qrv::SingleInstance after ("Quorvel");
        EXPECT_FALSE (after.claim ({})) << "a second instance";
        EXPECT_EQ (after.handOff ("Quorvel//music/c.wav"), qrv::SingleInstance::HandOff::delivered);
        ASSERT_TRUE (inbox.waitFor (3));
        EXPECT_EQ (inbox.get()[2], "/music/c.wav");

        first.release();
        c.undo();
    }
}

// Another user connects to the running instance in a loop: every connection is refused, the log
// gets one line for the burst, not one per connection, and a later start of this user still gets
// through.
TEST (SingleInstance, AnotherUsersConnectionsAreRefusedWithOneLinePerBurst)
{
    Inbox inbox;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim (inbox.taker()));
    const auto socketFile = first.getFolder().getChildFile ("instance.sock");
    AnotherUser anotherUser (strangerClientName);
    qrvtest::LogCapture log;

    for (int i = 0; i < 300; ++i)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        socklen_t length = 0;
        const auto self = abstractAddress (strangerClientName, length);
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&self), length), 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        const std::string message = "Quorvel//music/intruder.wav";
        ::send (fd, message.data(), message.size(), MSG_NOSIGNAL);
        ::shutdown (fd, SHUT_WR);
        // Until the instance has dealt with it and closed its end.
        char c;
        ::recv (fd, &c, 1, 0);
        ::close (fd);
    }

    qrv::SingleInstance later ("Quorvel");
    EXPECT_FALSE (later.claim ({}));
    EXPECT_EQ (later.handOff ("Quorvel//music/ok.wav"), qrv::SingleInstance::HandOff::delivered);
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.get(), juce::StringArray ("/music/ok.wav"));
    EXPECT_EQ (countContaining (log.getLines(), "Refused a connection from another user"), 1) << log.getLines().joinIntoString ("\n");
}

// Where the other place cannot be listened on either (something in the way of its socket), the
// instance runs alone without keeping that place's lock: a lock with nobody listening behind it
// would send every later start to nobody.
TEST (SingleInstance, AnInstanceThatCannotListenElsewhereKeepsNoLockThere)
{
    qrv::SingleInstance probe ("Quorvel");
    const auto folder = probe.getFolder();
    const auto socketFile = folder.getChildFile ("instance.sock");
    const auto otherFolder = juce::File ("~/.config/Ferrant_Audio/Quorvel/run");
    const auto inTheWay = otherFolder.getChildFile ("instance.sock");

    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    socketFile.deleteRecursively();
    ASSERT_TRUE (socketFile.getChildFile ("in the way").create());
    ASSERT_TRUE (otherFolder.createDirectory());
    ::chmod (otherFolder.getFullPathName().toRawUTF8(), 0700);
    inTheWay.deleteRecursively();
    ASSERT_TRUE (inTheWay.getChildFile ("in the way").create());

    Squatter squatter (socketFile.getFullPathName());
    ASSERT_TRUE (squatter.isBound());
    AnotherUser anotherUser (socketFile.getFullPathName());
    qrvtest::LogCapture log;

    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim ({}));
    EXPECT_EQ (countContaining (log.getLines(), "FAULT!|Could not listen for later starts"), 1) << log.getLines().joinIntoString ("\n");

    const int fd = ::open (otherFolder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0) << "the lock of the place nobody listens at is held";
    ::close (fd);

    first.release();
    socketFile.deleteRecursively();
    inTheWay.deleteRecursively();
}

// A running instance under load answers a later start late, or turns its tries away. The later
// start tries again within its bound and tells what became of its message, and never waits
// longer; a message that the later start gave up on is not taken after all.
TEST (SingleInstance, ALaterStartTriesAgainWithinItsBound)
{
    using HandOff = qrv::SingleInstance::HandOff;
    using Timing = qrv::SingleInstance::Timing;
    struct Case { const char* name; Timing running; int boundMs; HandOff outcome; const char* logged; };
    const Case cases[] = {
        { "answers late", { 5000, 2000, 1000 }, 5000, HandOff::delivered, "Received the command line of a later start..." },
        // It would read a message only long after its own wait for one is over: every try is
        // turned away.
        { "turns every try away", { 5000, 300, 60000 }, 1500, HandOff::refused, "FAULT!|Refused a later start that did not send its message in time!" },
        { "answers after the later start gave up", { 5000, 10000, 2500 }, 1000, HandOff::notAnswered,
          "FAULT!|Dropped the command line of a later start that no longer waits!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        Inbox inbox;
        qrv::SingleInstance first ("Quorvel", c.running);
        ASSERT_TRUE (first.claim (inbox.taker()));

        qrv::SingleInstance later ("Quorvel", Timing { c.boundMs });
        EXPECT_FALSE (later.claim ({}));
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ (later.handOff ("Quorvel//music/take.wav"), c.outcome);
        const auto tookMs = (int) (juce::Time::getMillisecondCounter() - started);
        RecordProperty (std::string ("took_ms_") + std::to_string (c.boundMs), tookMs);
        // Never longer than its bound: a later start that waited on would wait for ever where every
        // try is turned away, and take the late answer (another outcome) where one comes. The
        // allowance is what a busy machine may add to the end of the last try.
        EXPECT_LT (tookMs, c.boundMs + 3000);

        if (c.outcome == HandOff::delivered)
            EXPECT_GE (tookMs, c.running.answerDelayMs);
        else
            EXPECT_GE (tookMs, c.boundMs - 100) << "it gave up before its bound";

        // Past the running instance's answer to the last try.
        EXPECT_TRUE (qrvtest::waitFor ([&] { return countContaining (log.getLines(), c.logged) > 0; }, 5000))
            << log.getLines().joinIntoString ("\n");
        juce::Thread::sleep (200);
        EXPECT_EQ (inbox.get(), c.outcome == HandOff::delivered ? juce::StringArray ("/music/take.wav") : juce::StringArray());
    }
}

// The program itself as a later start: whether its file got through, its exit code and its output
// say. The running instance here is this test's, slowed down. A name that is not UTF-8 text, which
// the running instance would refuse, is said at once and not sent: a hand-over made after the
// program ended is the only one the running instance hears of.
TEST (SingleInstance, ALaterStartOfTheProgramSaysWhetherItsFileGotThrough)
{
    using Timing = qrv::SingleInstance::Timing;
    enum class Ends { handedOver, afterItsBound, atOnce };
    struct Case { const char* name; Timing running; std::string argument; Ends ends; const char* said; };
    const Case cases[] = {
        { "answers at once", {}, "/music/take.wav", Ends::handedOver, "DEBUG| Handed /music/take.wav over to the running instance." },
        { "answers late", { 5000, 2000, 1000 }, "/music/take.wav", Ends::handedOver,
          "DEBUG| Handed /music/take.wav over to the running instance." },
        { "turns every try away", { 5000, 500, 60000 }, "/music/take.wav", Ends::afterItsBound,
          "FAULT!|The running instance refused the command line!" },
        { "a name that is not UTF-8", {}, "/music/take\xff\xc3.wav", Ends::atOnce,
          "FAULT!|The name /music/take\\xFF\\xC3.wav is not UTF-8 text: the running instance cannot open it!" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        Inbox inbox;
        qrv::SingleInstance first ("Quorvel", c.running);
        ASSERT_TRUE (first.claim (inbox.taker()));

        // The program meets this instance in the runtime folder of the test's own environment.
        const auto started = juce::Time::getMillisecondCounter();
        const auto later = qrvtest::runProcess ({ qrvtest::appPath(), c.argument }, {}, 30000);
        const auto tookMs = juce::Time::getMillisecondCounter() - started;
        ASSERT_TRUE (later.started);
        EXPECT_FALSE (later.timedOut);
        EXPECT_EQ (later.exitCode, c.ends == Ends::handedOver ? 0 : 1) << later.output;
        EXPECT_EQ (juce::String::fromUTF8 (later.output.data(), (int) later.output.size()).trim(), juce::String::fromUTF8 (c.said));

        if (c.ends == Ends::afterItsBound)
            EXPECT_GE (tookMs, 5000u) << "it did not try again for its bound";

        // The running instance takes its later starts in the order they came: once a hand-over
        // made after the program ended is through, whatever the program sent has been heard of.
        if (c.ends == Ends::atOnce)
        {
            qrv::SingleInstance after ("Quorvel");
            EXPECT_FALSE (after.claim ({}));
            EXPECT_EQ (after.handOff ("Quorvel//music/after.wav"), qrv::SingleInstance::HandOff::delivered);
            EXPECT_EQ (inbox.get(), juce::StringArray ("/music/after.wav"));
            EXPECT_EQ (log.getLines().size(), 1) << "the running instance heard of it\n" << log.getLines().joinIntoString ("\n");
            continue;
        }

        juce::Thread::sleep (200);
        EXPECT_EQ (inbox.get(), c.ends == Ends::handedOver ? juce::StringArray ("\"/music/take.wav\"") : juce::StringArray());
    }
}

namespace
{
// A running instance whose message thread has not come round to its later starts yet: it keeps
// their deliveries until the test takes them up or lets them go.
struct HeldStarts
{
    qrv::SingleInstance::MessageCallback holder()
    {
        return [this] (const juce::String& text, qrv::SingleInstance::Delivery delivery)
        {
            const std::lock_guard<std::mutex> guard (lock);
            held.push_back ({ text, std::move (delivery) });
            ++arrived;
        };
    }

    bool waitFor (int count)
    {
        return qrvtest::waitFor ([&] { return arrived.load() >= count; }, 5000);
    }

    // The oldest delivery held, taken out of the list.
    qrv::SingleInstance::Delivery next()
    {
        const std::lock_guard<std::mutex> guard (lock);
        auto delivery = std::move (held.front().second);
        held.erase (held.begin());
        return delivery;
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> guard (lock);
        held.clear();
    }

    std::mutex lock;
    std::vector<std::pair<juce::String, qrv::SingleInstance::Delivery>> held;
    std::atomic<int> arrived { 0 };
};

using HandOff = qrv::SingleInstance::HandOff;

// A later start's hand-over on a thread of its own: a process of its own, as far as the running
// instance can tell. With claimWith, it takes the running instance's place once that has ended.
struct LaterStart
{
    LaterStart (const juce::String& path, int boundMs, qrv::SingleInstance::MessageCallback claimWith = {})
        : instance ("Quorvel", qrv::SingleInstance::Timing { boundMs })
    {
        claimedAtOnce = instance.claim ({});
        thread = std::thread ([this, path, claimWith]
        {
            const auto started = juce::Time::getMillisecondCounter();
            outcome = instance.handOff ("Quorvel/" + path, claimWith);
            tookMs = (int) (juce::Time::getMillisecondCounter() - started);
            done = true;
        });
    }

    ~LaterStart() { join(); }

    void join()
    {
        if (thread.joinable())
            thread.join();
    }

    qrv::SingleInstance instance;
    bool claimedAtOnce = false;
    std::thread thread;
    std::atomic<bool> done { false };
    HandOff outcome = HandOff::notReached;
    int tookMs = 0;
};
} // namespace

// A later start is told that its command line was handed over only once the running instance has
// taken it up where it acts on it (the program's message thread): not while it waits there, and
// not when it is let go untaken, which makes the later start try again; one taken up only after
// the later start gave up comes to nothing.
TEST (SingleInstance, ALaterStartIsAnsweredOnlyOnceItsCommandLineIsTakenUp)
{
    qrvtest::LogCapture log;
    HeldStarts running;
    qrv::SingleInstance first ("Quorvel");
    ASSERT_TRUE (first.claim (running.holder()));

    {
        SCOPED_TRACE ("taken up late");
        LaterStart later ("/music/late.wav", 5000);
        ASSERT_FALSE (later.claimedAtOnce);
        ASSERT_TRUE (running.waitFor (1));
        juce::Thread::sleep (300);
        EXPECT_FALSE (later.done) << "answered before it was taken up";
        EXPECT_TRUE (running.next().take());
        later.join();
        EXPECT_EQ (later.outcome, HandOff::delivered);
        EXPECT_GE (later.tookMs, 300);
    }

    {
        SCOPED_TRACE ("let go untaken, then taken up");
        LaterStart later ("/music/again.wav", 5000);
        ASSERT_TRUE (running.waitFor (2));
        running.letGo();
        ASSERT_TRUE (running.waitFor (3)) << "it did not try again";
        EXPECT_FALSE (later.done);
        EXPECT_TRUE (running.next().take());
        later.join();
        EXPECT_EQ (later.outcome, HandOff::delivered);
    }

    {
        SCOPED_TRACE ("taken up after the later start gave up");
        LaterStart later ("/music/gone.wav", 600);
        ASSERT_TRUE (running.waitFor (4));
        later.join();
        EXPECT_EQ (later.outcome, HandOff::notAnswered);
        EXPECT_FALSE (running.next().take()) << "a later start that told its user it failed had its file opened";
        EXPECT_EQ (countContaining (log.getLines(), "FAULT!|Dropped the command line of a later start that no longer waits!"), 1)
            << log.getLines().joinIntoString ("\n");
    }

    EXPECT_EQ (countContaining (log.getLines(), "Received the command line of a later start..."), 2) << log.getLines().joinIntoString ("\n");
}

// The running instance closes: from its close request on, it turns every later start away, also
// one whose command line it read before but had not taken up yet (a message that would run only
// after the message loop's end). The later starts try again; one that gives up before the
// instance has ended says that it was refused; once it has ended, one takes its place and the
// other hands its command line over to that one.
TEST (SingleInstance, AClosingInstanceTurnsLaterStartsAwayAndOneTakesItsPlace)
{
    qrvtest::LogCapture log;
    HeldStarts closing;
    auto first = std::make_unique<qrv::SingleInstance> ("Quorvel");
    ASSERT_TRUE (first->claim (closing.holder()));

    Inbox inboxA, inboxB;
    LaterStart a ("/music/a.wav", 5000, inboxA.taker());
    ASSERT_TRUE (closing.waitFor (1));
    auto readBeforeTheClose = closing.next();

    first->refuseLaterStarts();
    EXPECT_FALSE (readBeforeTheClose.take()) << "taken up after the close request";
    EXPECT_EQ (countContaining (log.getLines(), "Turned 1 later start away: this instance is closing."), 1)
        << log.getLines().joinIntoString ("\n");

    // One that gives up while the instance is still closing.
    {
        Inbox unused;
        LaterStart soon ("/music/soon.wav", 600, unused.taker());
        soon.join();
        EXPECT_EQ (soon.outcome, HandOff::refused);
    }

    LaterStart b ("/music/b.wav", 5000, inboxB.taker());
    juce::Thread::sleep (200);
    EXPECT_FALSE (a.done || b.done) << "a later start went past an instance that still closes";
    EXPECT_EQ (closing.arrived.load(), 1) << "a command line reached the closing instance after its close request";

    // The end of its shutdown.
    first.reset();
    a.join();
    b.join();

    const bool aTookThePlace = a.outcome == HandOff::claimed;
    EXPECT_EQ (aTookThePlace ? b.outcome : a.outcome, HandOff::delivered);
    EXPECT_EQ (aTookThePlace ? a.outcome : b.outcome, HandOff::claimed);
    auto& newInbox = aTookThePlace ? inboxA : inboxB;
    ASSERT_TRUE (newInbox.waitFor (1));
    EXPECT_EQ (newInbox.get(), juce::StringArray (aTookThePlace ? "/music/b.wav" : "/music/a.wav"));
    EXPECT_TRUE ((aTookThePlace ? inboxB : inboxA).get().isEmpty());

    // The one that took the place is the running instance now.
    qrv::SingleInstance next ("Quorvel");
    EXPECT_FALSE (next.claim ({}));
}

// A running instance that dies (a crash, a kill) while a later start waits for its answer lets go
// of the connection without a byte, which is how a message taken is answered, and of its claim. A
// later start takes that for no hand-over, whichever goes first, and takes the instance's place.
TEST (SingleInstance, AnInstanceThatDiesWhileALaterStartWaitsHasTakenNothing)
{
    qrv::SingleInstance probe ("Quorvel");
    const auto folder = probe.getFolder();
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    const auto socketFile = folder.getChildFile ("instance.sock");

    struct Case { const char* name; bool socketFirst; };
    const Case cases[] = { { "its claim goes first", false }, { "its connection goes first", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The dying instance: its claim and its listening socket, as the program makes them.
        const int lock = ::open (folder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
        ASSERT_EQ (::flock (lock, LOCK_EX | LOCK_NB), 0);
        socketFile.deleteFile();
        const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ASSERT_EQ (::listen (listener, 8), 0);

        Inbox taken;
        LaterStart later ("/music/take.wav", 5000, taken.taker());
        ASSERT_FALSE (later.claimedAtOnce);

        // Its whole message is read, then the instance ends.
        const int client = ::accept (listener, nullptr, nullptr);
        ASSERT_GE (client, 0);
        char buffer[256];

        while (::recv (client, buffer, sizeof (buffer), 0) > 0) {}

        if (c.socketFirst)
        {
            ::close (client);
            juce::Thread::sleep (5);
        }

        ::close (lock);
        ::close (listener);
        socketFile.deleteFile();

        if (! c.socketFirst)
            ::close (client);

        later.join();
        EXPECT_EQ (later.outcome, HandOff::claimed) << "told that a dead instance took its command line";
        later.instance.release();
    }
}

// An instance that dies while a later start waits for its answer, its claim taken up at once by
// another start (a burst of later starts): the claim being held again does not make the end of
// the dead instance's connection a hand-over.
TEST (SingleInstance, AnInstanceThatDiesIsNotTakenForOneWhoseClaimIsTakenUpAtOnce)
{
    qrv::SingleInstance probe ("Quorvel");
    const auto folder = probe.getFolder();
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    const auto socketFile = folder.getChildFile ("instance.sock");
    const auto lockPath = folder.getChildFile ("instance.lock").getFullPathName();

    // The dying instance is a process of its own, so that it can end; its claim and its listening
    // socket are its own, as the program makes them.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    socketFile.deleteFile();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    const std::string lockName = lockPath.toStdString();

    const pid_t instance = ::fork();
    ASSERT_GE (instance, 0);

    if (instance == 0)
    {
        // Only calls that are safe after a fork. Its whole message is read, then it ends.
        const int lock = ::open (lockName.c_str(), O_RDWR | O_CREAT, 0600);
        const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
        const bool listening = lock >= 0 && ::flock (lock, LOCK_EX | LOCK_NB) == 0
                               && ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
                               && ::listen (listener, 8) == 0;
        const char answer = listening ? 1 : 0;
        [[maybe_unused]] const auto written = ::write (ready[1], &answer, 1);

        if (! listening)
            ::_exit (1);

        const int client = ::accept (listener, nullptr, nullptr);
        char buffer[256];

        while (client >= 0 && ::recv (client, buffer, sizeof (buffer), 0) > 0) {}

        ::_exit (0);
    }

    ::close (ready[1]);
    char listening = 0;
    const auto read = ::read (ready[0], &listening, 1);
    ::close (ready[0]);
    ASSERT_TRUE (read == 1 && listening == 1);

    Inbox taken;
    LaterStart later ("/music/take.wav", 1000, taken.taker());
    ASSERT_FALSE (later.claimedAtOnce);

    int status = 0;
    ASSERT_EQ (::waitpid (instance, &status, 0), instance);

    // Another start takes the claim up as soon as it is free, and keeps it, unless the later start
    // got it first.
    const int next = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT, 0600);

    while (! later.done && ::flock (next, LOCK_EX | LOCK_NB) != 0)
        std::this_thread::yield();

    later.join();
    socketFile.deleteFile();
    ::close (next);

    EXPECT_NE (later.outcome, HandOff::delivered) << "told that a dead instance took its command line";
    later.instance.release();
}
