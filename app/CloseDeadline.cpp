/*
 * Waits on a thread of its own until the time runs out or the destructor sets the shared flag and
 * wakes it.
 */
#include "app/CloseDeadline.h"

#include <chrono>

namespace qrv
{

CloseDeadline::CloseDeadline (int timeoutMs, std::function<void()> onExpiry)
{
    if (timeoutMs < 0)
        return;

    m_thread = std::thread ([this, timeoutMs, expire = std::move (onExpiry)]
    {
        std::unique_lock<std::mutex> guard (m_lock);

        if (m_disarmed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return m_done; }))
            return;

        // Unlocked first, so that the destructor can take the lock while expire runs.
        guard.unlock();
        expire();
    });
}

CloseDeadline::~CloseDeadline()
{
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_done = true;
    }

    m_disarmed.notify_all();

    if (m_thread.joinable())
        m_thread.join();
}

} // namespace qrv
