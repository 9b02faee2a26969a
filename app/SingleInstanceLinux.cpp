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

juce::File chooseFolder (const juce::String& applicationName)
{
    // The user's runtime folder when it is a proper one; else a private folder of our own.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        const juce::File base { juce::String::fromUTF8 (runtime) };

        if (isPrivateFolder (base))
            return base.getChildFile (applicationName);
    }

    return kor::getAppDataFolder (getProductInfo(), "run");
}

bool makeAddress (const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName().toStdString();
    address = {};
    address.sun_family = AF_UNIX;

    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The same place outside the file system, for a folder that is read-only: the socket file's path
// as an abstract name (a leading zero byte), which lives as long as the socket and needs no
// writable folder. Anyone may connect to it, as to the file, so both ends check the peer's user.
bool makeAbstractAddress (const juce::File& socketFile, sockaddr_un& address, socklen_t& length)
{
    const auto path = socketFile.getFullPathName().toStdString();
    address = {};
    address.sun_family = AF_UNIX;

    if (path.size() + 1 > sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path + 1, path.data(), path.size());
    length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + path.size());
    return true;
}

bool peerIsThisUser (int fd)
{
    ucred credentials {};
    socklen_t length = sizeof (credentials);

    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;

    return credentials.uid == ::getuid();
}

void setTimeouts (int fd, int milliseconds)
{
    timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
}
} // namespace

//==============================================================================
struct SingleInstance::Impl : private juce::Thread
{
    Impl (const juce::String& name) : juce::Thread ("qrv_instance_listener"), applicationName (name)
    {
    }

    ~Impl() override { release(); }

    bool claim (MessageCallback callback)
    {
        if (! makePrivateFolder (folder))
        {
            // Without a private folder there is no safe place to meet: run alone.
            kor::logFault ("Could not create instance folder " + folder.getFullPathName());
            return true;
        }

        const auto lockPath = folder.getChildFile ("instance.lock").getFullPathName();
        lockFd = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        // A lock is taken on a file opened for reading as well, which is all a read-only folder
        // allows; one that cannot even be read leaves the listening socket alone as the claim.
        if (lockFd < 0)
            lockFd = ::open (lockPath.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

        if (lockFd < 0)
            return claimBySocket (std::move (callback));

        if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
        {
            const bool heldByAnother = errno == EWOULDBLOCK;
            ::close (lockFd);
            lockFd = -1;
            return ! heldByAnother;
        }

        onMessage = std::move (callback);
        listen();
        return true;
    }

    // Without the lock file: the abstract socket is bound by one process at a time, so binding it
    // is the claim, and a name in use means that another instance runs.
    bool claimBySocket (MessageCallback callback)
    {
        sockaddr_un address;
        socklen_t length = 0;

        if (! makeAbstractAddress (socketFile, address, length))
        {
            kor::logFault ("Could not open instance lock");
            return true;
        }

        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listenFd >= 0 && ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), length) != 0)
        {
            const bool heldByAnother = errno == EADDRINUSE;
            closeListener();

            if (heldByAnother)
                return false;
        }

        onMessage = std::move (callback);

        if (listenFd < 0 || ::listen (listenFd, 8) != 0)
        {
            kor::logFault ("Could not listen for later starts");
            closeListener();
            return true;
        }

        startThread();
        return true;
    }

    void listen()
    {
        sockaddr_un address;

        if (! makeAddress (socketFile, address))
        {
            kor::logFault ("Instance socket path too long");
            return;
        }

        // We hold the lock, so a socket left here belongs to an instance that ended without tidying up.
        ::unlink (address.sun_path);
        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listenFd >= 0 && ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            ::chmod (address.sun_path, 0600);
        }
        else if (listenFd >= 0)
        {
            // A folder that takes no new file (read-only) still lets the lock's holder listen
            // outside it, where a later start looks next.
            socklen_t length = 0;
            closeListener();
            listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

            if (listenFd >= 0 && (! makeAbstractAddress (socketFile, address, length)
                                  || ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), length) != 0))
                closeListener();
        }

        if (listenFd < 0 || ::listen (listenFd, 8) != 0)
        {
            kor::logFault ("Could not listen for later starts");
            closeListener();
            return;
        }

        startThread();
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
            kor::logFault ("Refused a connection from another user");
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

    HandOff handOff (const juce::String& message)
    {
        sockaddr_un address, abstractAddress;
        socklen_t abstractLength = 0;

        if (! isPrivateFolder (folder) || ! makeAddress (socketFile, address))
            return HandOff::notReached;

        const bool hasAbstract = makeAbstractAddress (socketFile, abstractAddress, abstractLength);
        const auto end = juce::Time::getMillisecondCounter() + handOffTimeoutMs;

        // The running instance may still be starting up: try again for a moment. It listens on
        // the socket file, or outside the folder when the folder is read-only.
        for (;;)
        {
            for (const bool abstract : { false, true })
            {
                if (abstract && ! hasAbstract)
                    continue;

                const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

                if (fd < 0)
                    return HandOff::notReached;

                const bool connected = abstract ? ::connect (fd, reinterpret_cast<const sockaddr*> (&abstractAddress), abstractLength) == 0
                                                : ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

                if (connected)
                {
                    // Reached: a failure from here on is the running instance's refusal (a message
                    // past its bound, too slow, or not ours to send to), not a missing instance.
                    const bool sent = send (fd, message);
                    ::close (fd);
                    return sent ? HandOff::delivered : HandOff::refused;
                }

                ::close (fd);
            }

            if (juce::Time::getMillisecondCounter() >= end)
                return HandOff::notReached;

            juce::Thread::sleep (100);
        }
    }

    static bool send (int fd, const juce::String& message)
    {
        if (! peerIsThisUser (fd))
            return false;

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
            ::unlink (socketFile.getFullPathName().toRawUTF8());
        }

        if (lockFd >= 0)
        {
            ::close (lockFd);
            lockFd = -1;
        }
    }

    const juce::String applicationName;
    const juce::File folder { chooseFolder (applicationName) };
    const juce::File socketFile { folder.getChildFile ("instance.sock") };
    MessageCallback onMessage;
    int lockFd = -1;
    int listenFd = -1;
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

} // namespace qrv
