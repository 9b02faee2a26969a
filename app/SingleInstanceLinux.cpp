#include "app/SingleInstance.h"

#include "app/ProductIdentity.h"
#include "kor/core/Logger.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace qrv
{

namespace
{
constexpr size_t maximumMessageBytes = 64 * 1024;
// Between the tries of a later start.
constexpr int retryPauseMs = 100;
// The time a process that ends takes to let go of everything it holds, its sockets and its lock.
constexpr int endOfProcessMs = 20;
// A listener that never accepts lets its queue fill, and a connect to it would wait for ever.
constexpr int connectTimeoutMs = 500;
// Later starts read at the same time, each with at most one message; more wait in the queue.
constexpr size_t maximumPendingStarts = 32;
// Connections the listener's queue holds until they are taken up: a burst of later starts.
constexpr int listenBacklog = 64;
// The running instance's answer to a message it does not take. A message taken is answered by
// closing the connection without a byte, which is all that a later start of an older build reads.
constexpr char refusalReply = 'N';
// Another user's connections that come closer together than this are one burst, said once: a
// loop of connects must not grow this user's log without bound.
constexpr juce::uint32 refusalBurstGapMs = 10000;

// A folder that exists, is no link, belongs to this user and is closed to everybody else.
bool isPrivateFolder (const juce::File& folder)
{
    struct stat info {};

    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Makes the folder (mode 0700) or tightens one of ours; false when it is not ours to use.
bool makePrivateFolder (const juce::File& folder)
{
    folder.getParentDirectory().createDirectory();
    const auto path = folder.getFullPathName();

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};

    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return false;

    if ((info.st_mode & 077) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return false;

    return isPrivateFolder (folder);
}

// The private folder of the user's own data: where instances meet without a runtime folder, and
// where they meet when the runtime folder's socket name is taken.
juce::File otherMeetingFolder()
{
    return kor::getAppDataFolder (getProductInfo(), "run");
}

juce::File chooseFolder (const juce::String& applicationName)
{
    // The user's runtime folder when it is a proper one; else a private folder of our own.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        const juce::File base { juce::String::fromUTF8 (runtime) };

        if (isPrivateFolder (base))
            return base.getChildFile (applicationName);
    }

    return otherMeetingFolder();
}

// A socket address with its length: a file in the folder, or a name outside the file system.
struct Address
{
    sockaddr_un address {};
    socklen_t length = 0;

    const sockaddr* get() const noexcept { return reinterpret_cast<const sockaddr*> (&address); }
};

bool makeAddress (const juce::File& socketFile, Address& result)
{
    const auto path = socketFile.getFullPathName().toStdString();
    result = {};
    result.address.sun_family = AF_UNIX;

    if (path.size() >= sizeof (result.address.sun_path))
        return false;

    std::memcpy (result.address.sun_path, path.c_str(), path.size() + 1);
    result.length = sizeof (result.address);
    return true;
}

// The same place outside the file system, for a folder that is read-only: the socket file's path
// as an abstract name (a leading zero byte), which lives as long as the socket and needs no
// writable folder. Anyone may connect to it, or bind it first, so both ends check the peer's user.
bool makeAbstractAddress (const juce::File& socketFile, Address& result)
{
    const auto path = socketFile.getFullPathName().toStdString();
    result = {};
    result.address.sun_family = AF_UNIX;

    if (path.size() + 1 > sizeof (result.address.sun_path))
        return false;

    std::memcpy (result.address.sun_path + 1, path.data(), path.size());
    result.length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + path.size());
    return true;
}

juce::int64 peerUserOfSocket (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);

    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;

    return static_cast<juce::int64> (credentials.uid);
}

// A handle on the process at the other end of a connection that becomes readable once that
// process has ended; -1 where the system gives none.
int openPeerProcess (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);

    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return -1;

    return static_cast<int> (::syscall (SYS_pidfd_open, credentials.pid, 0));
}

// Whether the process behind the handle ends within the wait.
bool processEnds (int processFd, int waitMs)
{
    pollfd watch { processFd, POLLIN, 0 };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

    for (;;)
    {
        const auto result = ::poll (&watch, 1, juce::jmax (0, (int) (end - juce::Time::getMillisecondCounter())));

        if (result >= 0 || errno != EINTR)
            return result > 0;
    }
}

bool peerIsThisUser (int fd)
{
    const auto user = SingleInstance::peerUser ? SingleInstance::peerUser (fd) : -1;
    return user >= 0 && user == static_cast<juce::int64> (::getuid());
}

void setTimeouts (int fd, int milliseconds)
{
    // Zero would mean no time-out at all.
    milliseconds = juce::jmax (1, milliseconds);
    timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
}

// A new socket connected to the address, or -1 when nobody answers there within timeoutMs.
int connectTo (const Address& place, int timeoutMs = connectTimeoutMs)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return -1;

    // The send time-out bounds a stream connect that waits for room in the listener's queue.
    setTimeouts (fd, timeoutMs);

    if (::connect (fd, place.get(), place.length) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

// Who listens at an address that is in use.
enum class Holder
{
    nobodyAnswers,
    thisUser,
    anotherUser
};

Holder holderOf (const Address& place)
{
    // An instance of ours binds the name a moment before it listens: a few tries before giving up.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (20);

        if (const int fd = connectTo (place); fd >= 0)
        {
            // Nothing is sent: the look alone tells whose it is.
            const bool ours = peerIsThisUser (fd);
            ::close (fd);
            return ours ? Holder::thisUser : Holder::anotherUser;
        }
    }

    return Holder::nobodyAnswers;
}

juce::String describeName (const juce::File& socketFile)
{
    return "@" + socketFile.getFullPathName();
}

// Whether an instance holds the lock file's claim (a shared lock taken for a moment tells); none
// when that cannot be told.
std::optional<bool> isLockHeld (const juce::File& lockFile)
{
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

    if (fd < 0)
        return std::nullopt;

    std::optional<bool> held;

    if (::flock (fd, LOCK_SH | LOCK_NB) == 0)
        held = false;
    else if (errno == EWOULDBLOCK)
        held = true;

    ::close (fd);
    return held;
}

void refuse (int fd)
{
    ::send (fd, &refusalReply, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close (fd);
}

// Whether the other end has closed its connection (a half-close to say that its message is
// whole is not one).
bool hasHungUp (int fd)
{
    pollfd pfd { fd, 0, 0 };
    return ::poll (&pfd, 1, 0) > 0 && (pfd.revents & POLLHUP) != 0;
}
} // namespace

// What the listening thread shares with the thread that takes later starts up: whether this
// instance still takes them, and the later starts read whole that wait for their answer. It
// lives as long as any of them, so that a delivery that outlives the instance still answers.
struct SingleInstance::Gate
{
    std::mutex lock;
    bool open = true;
    std::vector<Delivery::Ticket*> waiting;
    // A closing instance says once that it turns later starts away.
    bool saidClosing = false;

    // Under the lock: true the first time, when the caller says it.
    bool sayClosing() { return ! std::exchange (saidClosing, true); }
};

// One later start that waits for its answer: its connection, open until it is answered.
struct SingleInstance::Delivery::Ticket
{
    Ticket (std::shared_ptr<Gate> sharedGate, int socket) : gate (std::move (sharedGate)), fd (socket) {}

    // Never taken up: the later start tries again.
    ~Ticket()
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        answer (false);
    }

    // Under the gate's lock. A message taken is answered by closing the connection without a byte.
    void answer (bool taken)
    {
        if (fd < 0)
            return;

        if (taken)
            ::close (fd);
        else
            refuse (fd);

        fd = -1;
        gate->waiting.erase (std::remove (gate->waiting.begin(), gate->waiting.end(), this), gate->waiting.end());
    }

    const std::shared_ptr<Gate> gate;
    int fd;
};

bool SingleInstance::Delivery::take()
{
    if (m_ticket == nullptr)
        return false;

    auto& ticket = *m_ticket;
    bool gaveUp = false;

    {
        const std::lock_guard<std::mutex> guard (ticket.gate->lock);

        // Turned away by a close request already, or taken by another copy.
        if (ticket.fd < 0 || ! ticket.gate->open)
            return false;

        // It stopped waiting and has told its user that its file was not handed over: the file
        // must not open now after all.
        gaveUp = hasHungUp (ticket.fd);
        ticket.answer (! gaveUp);
    }

    if (gaveUp)
    {
        kor::logFault ("Dropped the command line of a later start that no longer waits");
        return false;
    }

    kor::logDebug ("Received the command line of a later start...");
    return true;
}

//==============================================================================
struct SingleInstance::Impl : private juce::Thread
{
    Impl (const juce::String& name, Timing times) : juce::Thread ("qrv_instance_listener"), applicationName (name), timing (times)
    {
    }

    ~Impl() override { release(); }

    // What became of a claim of the other meeting place.
    enum class Elsewhere
    {
        listening,     // this instance listens there
        heldByAnother, // an instance of ours runs and listens there
        unavailable    // no place there: this instance runs without taking later starts
    };

    bool claim (MessageCallback callback)
    {
        onMessage = std::move (callback);

        {
            const std::lock_guard<std::mutex> guard (gate->lock);
            gate->open = true;
        }

        if (! makePrivateFolder (folder))
        {
            // Without a private folder there is no safe place to meet: run alone.
            fault ("Could not create instance folder " + folder.getFullPathName());
            return true;
        }

        const auto lockPath = folder.getChildFile ("instance.lock").getFullPathName();
        lockFd = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        // A lock is taken on a file opened for reading as well, which is all a read-only folder
        // allows; one that cannot even be read leaves the listening socket alone as the claim.
        if (lockFd < 0)
            lockFd = ::open (lockPath.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (lockFd < 0)
            return claimBySocket();

        if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const bool heldByAnother = errno == EWOULDBLOCK;
            ::close (lockFd);
            lockFd = -1;
            return ! heldByAnother;
        }

        listen();
        return true;
    }

    // Without the lock file: the abstract socket is bound by one process at a time, so binding it
    // is the claim, and a name in use by an instance of ours means that it runs. Anyone on the
    // machine may bind that name first, though: a name held by another user is no instance of
    // ours, and this one then meets later starts in the private folder of the user's own data.
    bool claimBySocket()
    {
        Address address;

        if (! makeAbstractAddress (socketFile, address))
        {
            fault ("Could not open instance lock");
            return true;
        }

        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listenFd >= 0 && ::bind (listenFd, address.get(), address.length) != 0)
        {
            const bool inUse = errno == EADDRINUSE;
            closeListener();

            if (inUse)
            {
                const auto holder = holderOf (address);

                if (holder == Holder::thisUser)
                    return false;

                const auto elsewhere = claimElsewhere();

                if (elsewhere == Elsewhere::heldByAnother)
                    return false;

                sayNameIsTaken (holder, elsewhere);
                return true;
            }
        }

        // An instance of ours that found the name taken listens in the other place, and runs
        // there still when the name has been let go since.
        if (listenFd >= 0 && isClaimedElsewhere())
        {
            closeListener();
            return false;
        }

        if (listenFd < 0 || ::listen (listenFd, listenBacklog) != 0)
        {
            fault ("Could not listen for later starts");
            closeListener();
            return true;
        }

        startThread();
        return true;
    }

    // Whether an instance holds the other place's lock.
    bool isClaimedElsewhere() const
    {
        if (otherFolder == folder || ! isPrivateFolder (otherFolder))
            return false;

        return isLockHeld (otherFolder.getChildFile ("instance.lock")).value_or (false);
    }

    void listen()
    {
        Address address;

        if (! makeAddress (socketFile, address))
        {
            fault ("Instance socket path too long");
            return;
        }

        // We hold the lock, so a socket left here belongs to an instance that ended without tidying up.
        ::unlink (address.address.sun_path);
        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listenFd >= 0 && ::bind (listenFd, address.get(), address.length) == 0)
        {
            ::chmod (address.address.sun_path, 0600);
            listenedFile = socketFile;
        }
        else if (listenFd >= 0)
        {
            // A folder that takes no new file (read-only) still lets the lock's holder listen
            // outside it, where a later start looks next.
            closeListener();
            listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (listenFd >= 0 && (! makeAbstractAddress (socketFile, address) || ::bind (listenFd, address.get(), address.length) != 0))
            {
                const bool inUse = errno == EADDRINUSE;
                closeListener();

                // Someone else's name: later starts find this instance in the other place.
                if (inUse)
                {
                    const auto holder = holderOf (address);
                    sayNameIsTaken (holder, claimElsewhere());
                    return;
                }
            }
        }

        if (listenFd < 0 || ::listen (listenFd, listenBacklog) != 0)
        {
            fault ("Could not listen for later starts");
            closeListener();
            return;
        }

        startThread();
    }

    void sayNameIsTaken (Holder holder, Elsewhere elsewhere)
    {
        const char* who = holder == Holder::anotherUser ? "Another user holds"
                        : holder == Holder::thisUser    ? "Another instance holds"
                                                        : "A process that does not answer holds";
        fault (juce::String (who) + " the name of the instance socket [" + describeName (socketFile) + "]: this instance runs alone");

        if (elsewhere == Elsewhere::listening)
            kor::logDebug ("Listening for later starts at " + otherSocketFile.getFullPathName() + "...");
        else
            fault ("Could not listen for later starts");
    }

    // The other place to meet: the socket file in the private folder of the user's own data,
    // with a lock of its own, since another user can neither reach nor take it.
    Elsewhere claimElsewhere()
    {
        if (otherFolder == folder || ! makePrivateFolder (otherFolder))
            return Elsewhere::unavailable;

        otherLockFd = ::open (otherFolder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (otherLockFd < 0)
            return Elsewhere::unavailable;

        if (::flock (otherLockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const bool heldByAnother = errno == EWOULDBLOCK;
            ::close (otherLockFd);
            otherLockFd = -1;
            return heldByAnother ? Elsewhere::heldByAnother : Elsewhere::unavailable;
        }

        // A lock kept without a listener behind it would send every later start to nobody.
        const auto giveUp = [this]
        {
            closeListener();
            ::close (otherLockFd);
            otherLockFd = -1;
            return Elsewhere::unavailable;
        };

        Address address;

        if (! makeAddress (otherSocketFile, address))
            return giveUp();

        // The lock is ours, so a socket left here is a stale one.
        ::unlink (address.address.sun_path);
        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listenFd < 0 || ::bind (listenFd, address.get(), address.length) != 0 || ::listen (listenFd, listenBacklog) != 0)
            return giveUp();

        ::chmod (address.address.sun_path, 0600);
        listenedFile = otherSocketFile;
        startThread();
        return Elsewhere::listening;
    }

    // A later start being read: its connection and what it has sent so far.
    struct Pending
    {
        int fd = -1;
        std::string bytes;
        juce::uint32 acceptedMs = 0;
    };

    // Later starts are read side by side: one that is slow to send (or is descheduled on a loaded
    // machine) holds up no other, so each may take a while before it is turned away.
    void run() override
    {
        std::vector<Pending> pending;
        std::vector<pollfd> watched;

        while (! threadShouldExit())
        {
            const auto now = juce::Time::getMillisecondCounter();
            int waitMs = 200;

            // Unsigned ages, so that the counter's wrap-around does not matter.
            for (auto it = pending.begin(); it != pending.end();)
            {
                const auto age = now - it->acceptedMs;

                // What it sent while this thread did not run is taken first: the time is up only
                // for a later start that has not sent its whole message.
                if (age >= (juce::uint32) timing.messageMs && age >= (juce::uint32) timing.answerDelayMs && ! readFrom (*it))
                {
                    it = pending.erase (it);
                    continue;
                }

                if (age >= (juce::uint32) timing.messageMs)
                {
                    kor::logFault ("Refused a later start that did not send its message in time");
                    refuse (it->fd);
                    it = pending.erase (it);
                    continue;
                }

                waitMs = juce::jmin (waitMs, timing.messageMs - (int) age);
                ++it;
            }

            watched.clear();
            // Past the bound (those read and waiting for their answer count too), more later
            // starts wait in the listener's queue.
            watched.push_back ({ pending.size() + countWaiting() < maximumPendingStarts ? listenFd : -1, POLLIN, 0 });

            for (const auto& start : pending)
            {
                const auto age = now - start.acceptedMs;
                const bool due = age >= (juce::uint32) timing.answerDelayMs;
                watched.push_back ({ due ? start.fd : -1, POLLIN, 0 });

                if (! due)
                    waitMs = juce::jmin (waitMs, timing.answerDelayMs - (int) age);
            }

            if (::poll (watched.data(), (nfds_t) watched.size(), juce::jmax (1, waitMs)) <= 0)
                continue;

            // From the back, so that the entries still to look at keep their places.
            for (size_t i = pending.size(); i-- > 0;)
                if (watched[i + 1].revents != 0 && ! readFrom (pending[i]))
                    pending.erase (pending.begin() + (std::ptrdiff_t) i);

            if ((watched[0].revents & POLLIN) != 0)
            {
                const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

                if (client < 0)
                    continue;

                if (! peerIsThisUser (client))
                {
                    refuseStranger();
                    ::close (client);
                    continue;
                }

                pending.push_back ({ client, {}, juce::Time::getMillisecondCounter() });
            }
        }

        // A close without a byte would tell them that their messages were taken.
        for (const auto& start : pending)
            refuse (start.fd);
    }

    // Takes what the later start has sent so far; false once it is dealt with.
    bool readFrom (Pending& start)
    {
        char buffer[4096];

        for (;;)
        {
            const auto got = ::recv (start.fd, buffer, sizeof (buffer), MSG_DONTWAIT);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;

            // Gone without a whole message: nobody to answer.
            if (got < 0)
            {
                ::close (start.fd);
                return false;
            }

            if (got == 0)
            {
                finish (start);
                return false;
            }

            start.bytes.append (buffer, static_cast<size_t> (got));

            if (start.bytes.size() > maximumMessageBytes)
            {
                kor::logFault ("Refused an oversized message from a later start");
                refuse (start.fd);
                return false;
            }
        }
    }

    // The whole message is there.
    void finish (const Pending& start)
    {
        // A later start that only looked who listens here (one whose own claim met this name).
        if (start.bytes.empty())
        {
            ::close (start.fd);
            return;
        }

        juce::String commandLine;

        if (! parseMessage (applicationName, start.bytes, commandLine))
        {
            kor::logFault ("Refused a message that is not a command line of a later start");
            refuse (start.fd);
            return;
        }

        // It stopped waiting and has told its user that its file was not handed over: the file
        // must not open now after all.
        if (hasHungUp (start.fd))
        {
            kor::logFault ("Dropped the command line of a later start that no longer waits");
            ::close (start.fd);
            return;
        }

        // The later start waits for its answer until the command line is taken up where it is
        // acted on; a closing instance turns it away at once.
        std::shared_ptr<Delivery::Ticket> ticket;
        bool sayClosing = false;

        {
            const std::lock_guard<std::mutex> guard (gate->lock);

            if (gate->open)
            {
                ticket = std::make_shared<Delivery::Ticket> (gate, start.fd);
                gate->waiting.push_back (ticket.get());
            }
            else
            {
                refuse (start.fd);
                sayClosing = gate->sayClosing();
            }
        }

        if (sayClosing)
            kor::logDebug ("Turned a later start away: this instance is closing.");

        // Without anyone to take it up, the ticket goes here and the later start tries again.
        if (ticket != nullptr && onMessage)
            onMessage (commandLine, Delivery (ticket));
    }

    size_t countWaiting() const
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        return gate->waiting.size();
    }

    void refuseLaterStarts()
    {
        size_t turnedAway = 0;
        bool sayClosing = false;

        {
            const std::lock_guard<std::mutex> guard (gate->lock);
            gate->open = false;
            turnedAway = gate->waiting.size();

            for (auto* ticket : gate->waiting)
            {
                refuse (ticket->fd);
                ticket->fd = -1;
            }

            gate->waiting.clear();

            if (turnedAway > 0)
                sayClosing = gate->sayClosing();
        }

        // Read before the close request, but not yet taken up: their files would not open.
        if (sayClosing)
            kor::logDebug ("Turned " + juce::String ((int) turnedAway) + (turnedAway == 1 ? " later start" : " later starts")
                           + " away: this instance is closing.");
    }

    // Listening thread only.
    void refuseStranger()
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (! refusedBefore || now - lastRefusalMs >= refusalBurstGapMs)
            kor::logFault ("Refused a connection from another user (more within "
                           + juce::String (refusalBurstGapMs / 1000) + " s of each other are refused without a line)");

        refusedBefore = true;
        lastRefusalMs = now;
    }

    HandOff handOff (const juce::String& message, const MessageCallback& claimWith)
    {
        // The places a running instance listens: the socket file; outside the folder when the
        // folder is read-only; the folder of the user's own data when that name is someone else's.
        // Each with the lock that the instance listening there holds.
        struct Place
        {
            Address address;
            juce::File lock;
        };

        std::vector<Place> places;
        Address address;

        if (isPrivateFolder (folder) && makeAddress (socketFile, address))
        {
            places.push_back ({ address, folder.getChildFile ("instance.lock") });

            if (makeAbstractAddress (socketFile, address))
                places.push_back ({ address, folder.getChildFile ("instance.lock") });
        }

        if (otherFolder != folder && isPrivateFolder (otherFolder) && makeAddress (otherSocketFile, address))
            places.push_back ({ address, otherFolder.getChildFile ("instance.lock") });

        if (places.empty())
            return HandOff::notReached;

        // Signed, so that it is below zero once the time is up.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timing.handOffMs);
        const auto left = [end] { return (int) (end - juce::Time::getMillisecondCounter()); };
        auto outcome = HandOff::notReached;

        // The running instance may still be starting up, or have turned a try away under load:
        // try again, within the bound.
        for (;;)
        {
            for (const auto& place : places)
            {
                if (left() <= 0)
                    break;

                const int fd = connectTo (place.address, juce::jmin (connectTimeoutMs, left()));

                if (fd < 0)
                    continue;

                // Not a byte to another user's process: an instance of ours is not there.
                if (! peerIsThisUser (fd))
                {
                    ::close (fd);
                    continue;
                }

                // Reached: a failure from here on is the running instance's, not a missing one.
                // The answer comes once the running instance has taken the command line up where
                // it acts on it, which may be busy: it is waited for as long as the bound allows.
                // The instance's process is held on to first, so that its end can be told.
                const int peer = openPeerProcess (fd);
                auto tried = send (fd, message, left());
                ::close (fd);

                // The connection closed without a byte, which is also what the end of a running
                // instance that dies (a crash, a kill) leaves: its process and its claim go a
                // moment later at most. The claim alone does not tell: another later start may
                // take it up at once.
                if (tried == HandOff::delivered)
                {
                    bool ended = false;

                    if (peer >= 0)
                        ended = processEnds (peer, endOfProcessMs);
                    else
                        juce::Thread::sleep (endOfProcessMs);

                    if (ended || ! isLockHeld (place.lock).value_or (true))
                        tried = HandOff::notAnswered;
                }

                if (peer >= 0)
                    ::close (peer);

                if (tried == HandOff::delivered)
                    return tried;

                // A refusal says most; a last try that the bound cut short does not hide it.
                if (tried == HandOff::refused || outcome == HandOff::notReached)
                    outcome = tried;

                break;
            }

            // Nobody took it: the running instance may be closing, and may have ended since.
            if (claimWith && claim (claimWith))
                return HandOff::claimed;

            if (left() <= 0)
                return outcome;

            juce::Thread::sleep (juce::jmin (retryPauseMs, left()));
        }
    }

    static HandOff send (int fd, const juce::String& message, int waitMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);
        const auto left = [end] { return (int) (end - juce::Time::getMillisecondCounter()); };
        setTimeouts (fd, waitMs);
        const char* data = message.toRawUTF8();
        size_t unsent = message.getNumBytesAsUTF8();

        while (unsent > 0)
        {
            const auto sent = ::send (fd, data, unsent, MSG_NOSIGNAL);

            if (sent < 0 && errno == EINTR && left() > 0)
                continue;

            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return HandOff::notAnswered;

            // Closed on us: the running instance turned the message away.
            if (sent <= 0)
                return HandOff::refused;

            data += sent;
            unsent -= static_cast<size_t> (sent);
        }

        ::shutdown (fd, SHUT_WR);

        // Taken when the running instance has read everything and closed its end without a byte.
        for (;;)
        {
            char reply;
            const auto got = ::recv (fd, &reply, 1, 0);

            if (got == 0)
                return HandOff::delivered;

            if (got < 0 && errno == EINTR && left() > 0)
            {
                setTimeouts (fd, left());
                continue;
            }

            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                return HandOff::notAnswered;

            return HandOff::refused;
        }
    }

    // Said now, and kept for the log, which a first start opens only after its claim.
    void fault (const juce::String& text)
    {
        kor::logFault (text);
        claimFaults.add (text);
    }

    void closeListener()
    {
        if (listenFd >= 0)
        {
            ::close (listenFd);
            listenFd = -1;
        }
    }

    void release()
    {
        // Those still waiting would read the end of this process as their command line taken.
        refuseLaterStarts();
        stopThread (2000);

        if (listenFd >= 0)
        {
            closeListener();

            if (listenedFile != juce::File())
                ::unlink (listenedFile.getFullPathName().toRawUTF8());

            listenedFile = juce::File();
        }

        for (auto* fd : { &lockFd, &otherLockFd })
        {
            if (*fd >= 0)
            {
                ::close (*fd);
                *fd = -1;
            }
        }
    }

    const juce::String applicationName;
    const Timing timing;
    const juce::File folder { chooseFolder (applicationName) };
    const juce::File socketFile { folder.getChildFile ("instance.sock") };
    const juce::File otherFolder { otherMeetingFolder() };
    const juce::File otherSocketFile { otherFolder.getChildFile ("instance.sock") };
    MessageCallback onMessage;
    const std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    juce::StringArray claimFaults;
    int lockFd = -1;
    int otherLockFd = -1;
    int listenFd = -1;
    // The socket file this instance listens on; none when it listens on a name.
    juce::File listenedFile;
    bool refusedBefore = false;
    juce::uint32 lastRefusalMs = 0;
};

//==============================================================================
SingleInstance::SingleInstance (const juce::String& applicationName)
    : SingleInstance (applicationName, Timing {})
{
}

SingleInstance::SingleInstance (const juce::String& applicationName, Timing timing)
    : m_impl (std::make_unique<Impl> (applicationName, timing))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim (MessageCallback onMessage)
{
    return m_impl->claim (std::move (onMessage));
}

SingleInstance::HandOff SingleInstance::handOff (const juce::String& message, MessageCallback claimWith)
{
    return m_impl->handOff (message, claimWith);
}

void SingleInstance::refuseLaterStarts()
{
    m_impl->refuseLaterStarts();
}

void SingleInstance::release()
{
    m_impl->release();
}

juce::File SingleInstance::getFolder() const
{
    return m_impl->folder;
}

juce::StringArray SingleInstance::getClaimFaults() const
{
    return m_impl->claimFaults;
}

std::function<juce::int64 (int)> SingleInstance::peerUser = peerUserOfSocket;

} // namespace qrv
