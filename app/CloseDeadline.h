#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qrv
{

// A bound on the rest of a close. The close waits for the program's threads, each for a time of
// its own, but a thread held where no stop reaches it (a read of a file that does not answer) may
// keep one of those waits from ending. Armed once the close has done what must not be lost (the
// settings saved), it runs onExpiry on a thread of its own when it has not been disarmed within
// its time; onExpiry ends the process.
class CloseDeadline
{
public:
    // A negative timeoutMs arms nothing.
    CloseDeadline (int timeoutMs, std::function<void()> onExpiry);

    // Disarms: onExpiry does not run any more (it may have begun already, and then ends the
    // process).
    ~CloseDeadline();

private:
    std::mutex m_lock;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;

    CloseDeadline (const CloseDeadline&) = delete;
    CloseDeadline& operator= (const CloseDeadline&) = delete;
};

} // namespace qrv
