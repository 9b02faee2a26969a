#pragma once

namespace qrvtest
{

// While one lives, file modes apply to the calling thread and the threads it starts, as they do to
// any user's program: tests may run as root, whose capabilities pass over them. Capabilities
// belong to each thread, and a new thread takes those of the thread that starts it.
class ScopedFileModes
{
public:
    ScopedFileModes();
    ~ScopedFileModes();

    // Whether the modes apply (always when not root).
    bool applies() const noexcept { return m_applies; }

    ScopedFileModes (const ScopedFileModes&) = delete;
    ScopedFileModes& operator= (const ScopedFileModes&) = delete;

private:
    bool m_dropped = false;
    bool m_applies = true;
};

} // namespace qrvtest
