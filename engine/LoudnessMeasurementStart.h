#pragma once

#include "kor/analysis/LoudnessThread.h"

#include <juce_core/juce_core.h>

namespace qrv
{

// Starts the loudness measurement of a whole file on the loudness thread, after clearing its
// earlier result. A WAV file that belongs to a multi-mono set (found leniently, whatever the open
// settings) is measured with all its members when they are all mono and alike in length, sample
// rate, bit depth and data size; otherwise the file alone. The thread owns the readers; a
// reader that cannot be made stays in the list as null, and the thread then ends without a
// result. False when the thread was not started (a member's reader was missing from the list).
bool startLoudnessMeasurement (kor::LoudnessThread& thread, const juce::File& file);

} // namespace qrv
