#pragma once

#include "kor/analysis/LoudnessThread.h"

#include <functional>
#include <memory>

namespace kor
{

// Hands a loudness view the last finished measurement, or null while there is none. The views
// never read the loudness thread's working block: they hold an immutable finished copy, which a
// new measurement (or its clearing) leaves untouched.
using LoudnessSource = std::function<std::shared_ptr<const LoudnessData>()>;

// The finished results of a loudness thread, which must outlive the view that asks.
inline LoudnessSource loudnessSourceOf (const LoudnessThread& thread)
{
    return [&thread] { return thread.getFinishedResult(); };
}

} // namespace kor
