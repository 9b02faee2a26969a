#pragma once

#include <ctime>
#include <functional>

namespace qrvtest
{

// What work run on the calling thread costs, in milliseconds of that thread's CPU time. On a busy
// machine the wall-clock time of the same work grows with its waits for a core, by as much as
// whatever else runs there makes it; its CPU time hardly does. For comparisons of the program's
// work with a twin's, which must hold on a machine whose every core is busy.
double threadCpuMs();

// The least CPU time of `runs` runs of the work, in milliseconds.
double leastCpuMsOf (int runs, const std::function<void()>& work);

// The clock of the calling thread's CPU time, for another thread to read with cpuMsOf: how far a
// thread's work has come, whatever the machine makes it wait meanwhile (a test that stops work
// part way stops it at a share of its CPU time, never at a share of its wall-clock time).
clockid_t cpuClockOfThisThread();
double cpuMsOf (clockid_t clock);

// How often the calling thread has given up its core to wait: a sleep, a lock held elsewhere, a
// wait for another thread or a device (its voluntary context switches). A busy machine takes the
// core from a thread that could run, which is not counted here, and never makes a thread wait: a
// call that adds nothing to this count waited for nothing, however long a busy machine made it.
long waitsOfThisThread();

// The read calls (read, pread and their kin) the calling thread has made so far: a count of the
// file reading a thread has done, the same on a busy machine. -1 where the system does not keep it.
long long readCallsOfThisThread();

} // namespace qrvtest
