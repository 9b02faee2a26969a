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
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace qrv
{

namespace
{
constexpr size_t maximumMessageBytes = 64 * 1024;
constexpr int handOffTimeoutMs = 3000;
constexpr int receiveTimeoutMs = 2000;
// The whole message of one later start: it sends it at once, so a client that takes longer is
// not one, and must not keep the next start waiting (one client is served at a time).
constexpr int messageTimeoutMs = 500;
// A listener that never accepts lets its queue fill, and a connect to it would wait for ever.
constexpr int connectTimeoutMs = 500;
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

bool peerIsThisUser (int fd)
{
    const auto user = SingleInstance::peerUser ? SingleInstance::peerUser (fd) : -1;
    return user >= 0 && user == static_cast<juce::int64> (::getuid());
}

void setTimeouts (int fd, int milliseconds)
{
    timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
}

// A new socket connected to the address, or -1 when nobody answers there in time.
int connectTo (const Address& place)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return -1;

    // The send time-out bounds a stream connect that waits for room in the listener's queue.
    setTimeouts (fd, connectTimeoutMs);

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
} // namespace

//==============================================================================
struct SingleInstance::Impl : private juce::Thread
{
    Impl (const juce::String& name) : juce::Thread ("qrv_instance_listener"), applicationName (name)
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

        if (listenFd < 0 || ::listen (listenFd, 8) != 0)
        {
            fault ("Could not listen for later starts");
            closeListener();
            return true;
        }

        startThread();
        return true;
    }

    // Whether an instance holds the other place's lock; a shared lock taken for a moment tells.
    bool isClaimedElsewhere() const
    {
        if (otherFolder == folder || ! isPrivateFolder (otherFolder))
            return false;

        const int fd = ::open (otherFolder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (fd < 0)
            return false;

        const bool held = ::flock (fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close (fd);
        return held;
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

        if (listenFd < 0 || ::listen (listenFd, 8) != 0)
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

        if (listenFd < 0 || ::bind (listenFd, address.get(), address.length) != 0 || ::listen (listenFd, 8) != 0)
            return giveUp();

        ::chmod (address.address.sun_path, 0600);
        listenedFile = otherSocketFile;
        startThread();
        return Elsewhere::listening;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd pfd { listenFd, POLLIN, 0 };

            if (::poll (&pfd, 1, 200) <= 0)
                continue;

            const int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (client >= 0)
            {
                serve (client);
                ::close (client);
            }
        }
    }

    void serve (int client)
    {
        if (! peerIsThisUser (client))
        {
            refuseStranger();
            return;
        }

        setTimeouts (client, receiveTimeoutMs);
        std::string bytes;
        char buffer[4096];
        const auto started = juce::Time::getMillisecondCounter();

        for (;;)
        {
            // Unsigned, so that the counter's wrap-around does not matter.
            const auto elapsed = juce::Time::getMillisecondCounter() - started;
            pollfd pfd { client, POLLIN, 0 };
            const int ready = elapsed < (juce::uint32) messageTimeoutMs ? ::poll (&pfd, 1, messageTimeoutMs - (int) elapsed) : 0;

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready <= 0)
            {
                kor::logFault ("Refused a later start that did not send its message in time");
                return;
            }

            const auto got = ::recv (client, buffer, sizeof (buffer), MSG_DONTWAIT);

            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;

            if (got <= 0)
                break;

            bytes.append (buffer, static_cast<size_t> (got));

            if (bytes.size() > maximumMessageBytes)
            {
                kor::logFault ("Refused an oversized message from a later start");
                return;
            }
        }

        // A later start that only looked who listens here (one whose own claim met this name).
        if (bytes.empty())
            return;

        juce::String commandLine;

        if (! parseMessage (applicationName, bytes, commandLine))
        {
            kor::logFault ("Refused a message that is not a command line of a later start");
            return;
        }

        kor::logDebug ("Received the command line of a later start...");

        if (onMessage)
            onMessage (commandLine);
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

    HandOff handOff (const juce::String& message)
    {
        // The places a running instance listens: the socket file; outside the folder when the
        // folder is read-only; the folder of the user's own data when that name is someone else's.
        std::vector<Address> places;
        Address address;

        if (isPrivateFolder (folder) && makeAddress (socketFile, address))
        {
            places.push_back (address);

            if (makeAbstractAddress (socketFile, address))
                places.push_back (address);
        }

        if (otherFolder != folder && isPrivateFolder (otherFolder) && makeAddress (otherSocketFile, address))
            places.push_back (address);

        if (places.empty())
            return HandOff::notReached;

        const auto end = juce::Time::getMillisecondCounter() + handOffTimeoutMs;

        // The running instance may still be starting up: try again for a moment.
        for (;;)
        {
            for (const auto& place : places)
            {
                const int fd = connectTo (place);

                if (fd < 0)
                    continue;

                // Not a byte to another user's process: an instance of ours is not there.
                if (! peerIsThisUser (fd))
                {
                    ::close (fd);
                    continue;
                }

                // Reached: a failure from here on is the running instance's refusal (a message
                // past its bound, or too slow), not a missing instance.
                const bool sent = send (fd, message);
                ::close (fd);
                return sent ? HandOff::delivered : HandOff::refused;
            }

            if (juce::Time::getMillisecondCounter() >= end)
                return HandOff::notReached;

            juce::Thread::sleep (100);
        }
    }

    static bool send (int fd, const juce::String& message)
    {
        setTimeouts (fd, receiveTimeoutMs);
        const char* data = message.toRawUTF8();
        size_t left = message.getNumBytesAsUTF8();

        while (left > 0)
        {
            const auto sent = ::send (fd, data, left, MSG_NOSIGNAL);

            if (sent <= 0)
                return false;

            data += sent;
            left -= static_cast<size_t> (sent);
        }

        ::shutdown (fd, SHUT_WR);

        // Wait until the running instance has read everything and closed its end.
        char ignored;
        return ::recv (fd, &ignored, 1, 0) == 0;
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
    const juce::File folder { chooseFolder (applicationName) };
    const juce::File socketFile { folder.getChildFile ("instance.sock") };
    const juce::File otherFolder { otherMeetingFolder() };
    const juce::File otherSocketFile { otherFolder.getChildFile ("instance.sock") };
    MessageCallback onMessage;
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
    : m_impl (std::make_unique<Impl> (applicationName))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim (MessageCallback onMessage)
{
    return m_impl->claim (std::move (onMessage));
}

SingleInstance::HandOff SingleInstance::handOff (const juce::String& message)
{
    return m_impl->handOff (message);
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
