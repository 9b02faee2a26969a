#pragma once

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

} // namespace qrvtest
