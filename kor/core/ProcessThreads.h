#pragma once

#include <vector>

namespace kor
{

// The threads of this process that carry a name (as the system shows it, at most 15 bytes), by
// their system ids: how the program finds a thread that a library started and does not hand out.
std::vector<int> findThreadsNamed (const char* name);

// Whether the thread of that id still runs in this process under that name (an id whose thread
// ended may be reused by another thread).
bool isThreadNamed (int threadId, const char* name);

// Blocks, on the calling thread, the signals that come from outside the thread (a quit signal, a
// child's end, a timer): another thread of the process takes them. A write of this thread that
// waits (into a pipe, to a device) is then never cut short by one, which a library that cannot
// take a short write would not survive. Faults the thread itself causes are not blocked.
void keepOutsideSignalsAway();

// Makes the calling thread one that another thread can no longer cancel: a cancel asked for from
// now on is never acted on, and the thread runs until it ends by itself (whoever asked then waits
// for that). For a thread of a library's that runs the program's code and that the library may
// cancel at any moment.
void keepThisThreadUncancelled();

} // namespace kor
