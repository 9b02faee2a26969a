#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace qrvtest
{

// A minimal HTTP/1.0 server on 127.0.0.1 with a port chosen by the system, for code that must
// be tested without the network. Every request gets the same answer: a 200 reply with the
// given body, a 302 redirect to the address the body gives, or, when stalling, nothing at all
// until the server is stopped (the connection is accepted and its request read, then left open).
// A silent server accepts the connection and neither reads nor writes (also a TLS handshake that
// never ends); a trickling one sends the 200 reply one byte at a time, byteIntervalMs apart.
class LoopbackHttpServer
{
public:
    enum class Mode { reply, redirect, stall, silent, trickle };

    LoopbackHttpServer (Mode mode, std::string body = {}, int byteIntervalMs = 100);
    ~LoopbackHttpServer();

    bool isListening() const noexcept { return m_listener >= 0; }
    int getPort() const noexcept { return m_port; }
    // http://127.0.0.1:port/
    juce::URL getBaseUrl() const;

    // Requests read (a silent server reads none).
    int getRequestCount() const noexcept { return m_requests.load(); }
    int getConnectionCount() const noexcept { return m_connections.load(); }
    // The request line of the last request, such as "GET /current/version.json HTTP/1.1".
    std::string getLastRequestLine() const;

    // Closes the listener and every open connection; the destructor does it too.
    void stop();

    // A port on 127.0.0.1 on which nothing listens: bound, then released.
    static int findClosedPort();

private:
    void serve();
    void answer (int connection);

    void trickle (int connection, const std::string& reply);

    const Mode m_mode;
    const std::string m_body;
    const int m_byteIntervalMs;
    int m_listener = -1;
    int m_port = 0;
    int m_wakePipe[2] = { -1, -1 };
    std::atomic<int> m_requests { 0 };
    std::atomic<int> m_connections { 0 };
    mutable std::mutex m_lock;
    std::string m_lastRequestLine;
    std::thread m_thread;
};

} // namespace qrvtest
