#pragma once

#include "support/Process.h"

#include <memory>
#include <string>

namespace qrvtest
{

// An X display of the test's own, on a display number no other server holds: an Xvfb the test
// can stop (SIGSTOP: a display that keeps its connections and never answers, as a server hung on
// its graphics driver or a remote display whose network went away does), let go on, and kill (a
// display that goes away, as when a desktop session crashes before its clients). Whatever the
// test stopped is let go on and ended with it.
class OwnDisplay
{
public:
    OwnDisplay();
    ~OwnDisplay();

    // The server came up and answers.
    bool isRunning() const noexcept { return m_server != nullptr; }

    // As DISPLAY names it (":417").
    const std::string& getName() const noexcept { return m_name; }

    // The server's process; -1 when it is not running.
    int getPid() const noexcept { return m_server != nullptr ? m_server->getPid() : -1; }

    void stop();
    void resume();
    void kill();

private:
    std::unique_ptr<ChildProcess> m_server;
    int m_number = -1;
    std::string m_name;
};

// A display that never answers from its first byte: a Unix socket of the test's own, where X
// servers keep theirs, that takes every connection and never reads or writes a byte.
class SilentDisplay
{
public:
    SilentDisplay();
    ~SilentDisplay();

    bool isListening() const noexcept { return m_socket >= 0; }
    const std::string& getName() const noexcept { return m_name; }

private:
    int m_socket = -1;
    std::string m_path;
    std::string m_name;
};

} // namespace qrvtest
