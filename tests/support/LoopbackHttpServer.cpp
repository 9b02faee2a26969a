/*
 * Answers HTTP requests on the loopback interface from one background thread, so that client code
 * can be tested against plain, redirecting, slow or hanging replies. The constructor opens the
 * listener and a wake pipe before it starts the thread; serve then takes connections one after
 * another and hands them to answer unless the mode is silent. A byte written to the pipe by stop
 * ends the wait in serve and the pauses in trickle; the thread is joined before its descriptors
 * are closed. The counters are atomic and m_lock guards the last request line, since tests read
 * them while the server runs.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace qrvtest
{

namespace
{
int openListener (int& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return -1;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (fd, 8) != 0
        || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (fd);
        return -1;
    }

    port = ntohs (address.sin_port);
    return fd;
}

void writeAll (int fd, const std::string& data)
{
    size_t done = 0;

    while (done < data.size())
    {
        // send may take only part of the data, so the loop goes on from done. MSG_NOSIGNAL turns a
        // client that has hung up into an error here instead of a SIGPIPE, which would end the
        // test process.
        const auto written = ::send (fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);

        if (written <= 0)
            return;

        done += static_cast<size_t> (written);
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer (Mode mode, std::string body, int byteIntervalMs)
    : m_mode (mode), m_body (std::move (body)), m_byteIntervalMs (byteIntervalMs)
{
    m_listener = openListener (m_port);

    if (m_listener < 0 || ::pipe2 (m_wakePipe, O_CLOEXEC) != 0)
        return;

    // Started last, since serve uses the listener and the pipe at once.
    m_thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stop();
}

juce::URL LoopbackHttpServer::getBaseUrl() const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (m_port) + "/");
}

std::string LoopbackHttpServer::getLastRequestLine() const
{
    const std::lock_guard<std::mutex> guard (m_lock);
    return m_lastRequestLine;
}

void LoopbackHttpServer::stop()
{
    if (m_thread.joinable())
    {
        // Nothing reads this byte, so the pipe stays readable: it ends a pause in trickle and then
        // also the next poll in serve.
        const char wake = 1;
        [[maybe_unused]] const auto written = ::write (m_wakePipe[1], &wake, 1);
        m_thread.join();
    }

    // The -1 makes a second call do nothing, such as the destructor's after an explicit stop.
    for (auto* fd : { &m_listener, &m_wakePipe[0], &m_wakePipe[1] })
    {
        if (*fd >= 0)
            ::close (*fd);

        *fd = -1;
    }
}

int LoopbackHttpServer::findClosedPort()
{
    int port = 0;
    const int fd = openListener (port);

    if (fd < 0)
        return 0;

    ::close (fd);
    return port;
}

void LoopbackHttpServer::serve()
{
    // Stalled connections stay open here until the server stops.
    std::vector<int> held;

    for (;;)
    {
        pollfd fds[2] = { { m_listener, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };

        if (::poll (fds, 2, -1) < 0)
            continue;

        // Looked at before the listener, so that a stop wins over connections still waiting.
        if (fds[1].revents != 0)
            break;

        if ((fds[0].revents & POLLIN) == 0)
            continue;

        const int connection = ::accept4 (m_listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
            continue;

        ++m_connections;

        if (m_mode != Mode::silent)
            answer (connection);

        if (m_mode == Mode::stall || m_mode == Mode::silent)
            held.push_back (connection);
        else
            ::close (connection);
    }

    for (const int fd : held)
        ::close (fd);
}

void LoopbackHttpServer::answer (int connection)
{
    // Read the request head (up to the blank line); the body of a GET is empty.
    std::string request;
    char buffer[1024];

    while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);

        if (got <= 0)
            break;

        request.append (buffer, static_cast<size_t> (got));
    }

    {
        const std::lock_guard<std::mutex> guard (m_lock);
        // Without a line end, find gives npos and substr keeps all that was read.
        m_lastRequestLine = request.substr (0, request.find ("\r\n"));
    }

    // Raised after the line is stored, so a test that sees the new count can already read that
    // request's line.
    ++m_requests;

    // Leaves before the shutdown below, so the client sees neither data nor the end of the stream.
    if (m_mode == Mode::stall)
        return;

    const auto reply = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (m_body.size())
                       + "\r\nConnection: close\r\n\r\n" + m_body;

    if (m_mode == Mode::redirect)
        writeAll (connection, "HTTP/1.0 302 Found\r\nContent-Length: 0\r\nLocation: " + m_body + "\r\nConnection: close\r\n\r\n");
    else if (m_mode == Mode::trickle)
        trickle (connection, reply);
    else
        writeAll (connection, reply);

    ::shutdown (connection, SHUT_WR);
}

void LoopbackHttpServer::trickle (int connection, const std::string& reply)
{
    for (const char byte : reply)
    {
        if (::send (connection, &byte, 1, MSG_NOSIGNAL) != 1)
            return;

        // Waits for the next byte's time, or until the server is stopped.
        pollfd wake { m_wakePipe[0], POLLIN, 0 };

        // A timeout gives 0 and leads on to the next byte. At the default 100 ms a reply of 120
        // bytes takes about 12 s.
        if (::poll (&wake, 1, m_byteIntervalMs) != 0)
            return;
    }
}

} // namespace qrvtest
