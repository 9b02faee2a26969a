#include "support/OwnDisplay.h"

#include "support/XDisplay.h"

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qrvtest
{

namespace
{
constexpr const char* socketFolder = "/tmp/.X11-unix";

// Whether the server of that number is this process's: the lock file an X server holds names its
// process. Two tests that tried the same number at once both reach the one server that won.
bool isServedBy (int number, int pid)
{
    const auto lock = juce::File ("/tmp/.X" + juce::String (number) + "-lock");
    return lock.existsAsFile() && lock.loadFileAsString().trim().getIntValue() == pid;
}

bool isTaken (int number)
{
    struct stat info {};
    const auto socket = std::string (socketFolder) + "/X" + std::to_string (number);
    const auto lock = "/tmp/.X" + std::to_string (number) + "-lock";
    return ::stat (socket.c_str(), &info) == 0 || ::stat (lock.c_str(), &info) == 0;
}

// A display number above those the desktop and xvfb-run take, spread by the process so that test
// programs running side by side seldom try the same one; a server that finds it taken after all
// ends, and the next is tried.
int firstNumberToTry()
{
    return 420 + (int) (::getpid() % 400);
}
} // namespace

OwnDisplay::OwnDisplay()
{
    ::mkdir (socketFolder, 01777);

    for (int number = firstNumberToTry(), tries = 0; tries < 40; ++number, ++tries)
    {
        if (isTaken (number))
            continue;

        const auto name = ":" + std::to_string (number);
        auto server = std::make_unique<ChildProcess> (std::vector<std::string> { "Xvfb", name, "-noreset", "-nolisten", "tcp",
                                                                                 "-screen", "0", "1280x800x24" });
        const auto end = juce::Time::getMillisecondCounter() + 15000;

        while (server->isRunning() && juce::Time::getMillisecondCounter() < end)
        {
            XDisplay display (name);

            if (display.isOpen() && isServedBy (number, server->getPid()))
            {
                // The framework only uses the window manager's atoms that exist already; with
                // -noreset they stay for the server's life.
                display.internWindowManagerAtoms();
                m_server = std::move (server);
                m_number = number;
                m_name = name;
                return;
            }

            juce::Thread::sleep (20);
        }
    }
}

OwnDisplay::~OwnDisplay()
{
    if (m_server == nullptr)
        return;

    resume();
    ::kill (m_server->getPid(), SIGTERM);
    m_server->wait (10000);
}

void OwnDisplay::stop()
{
    if (m_server != nullptr)
        ::kill (m_server->getPid(), SIGSTOP);
}

void OwnDisplay::resume()
{
    // Also when something else stopped it (the program, told to by the test).
    if (m_server != nullptr)
        ::kill (m_server->getPid(), SIGCONT);
}

void OwnDisplay::kill()
{
    if (m_server == nullptr)
        return;

    resume();
    const auto pid = m_server->getPid();
    ::kill (pid, SIGKILL);
    m_server->wait (10000);
    m_server.reset();

    // A server killed leaves its lock and its socket behind, which would keep the number taken.
    if (isServedBy (m_number, pid))
    {
        ::unlink (("/tmp/.X" + std::to_string (m_number) + "-lock").c_str());
        ::unlink ((std::string (socketFolder) + "/X" + std::to_string (m_number)).c_str());
    }
}

SilentDisplay::SilentDisplay()
{
    ::mkdir (socketFolder, 01777);

    for (int number = firstNumberToTry() + 400, tries = 0; tries < 40; ++number, ++tries)
    {
        if (isTaken (number))
            continue;

        const auto path = std::string (socketFolder) + "/X" + std::to_string (number);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        path.copy (address.sun_path, sizeof (address.sun_path) - 1);

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return;

        // The kernel completes the connections queued here: a client connects and writes, and
        // waits for an answer that never comes.
        if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0 && ::listen (fd, 64) == 0)
        {
            m_socket = fd;
            m_path = path;
            m_name = ":" + std::to_string (number);
            return;
        }

        ::close (fd);
    }
}

SilentDisplay::~SilentDisplay()
{
    if (m_socket < 0)
        return;

    ::close (m_socket);
    ::unlink (m_path.c_str());
}

} // namespace qrvtest
