#pragma once

#include "kor/core/Logger.h"
#include "kor/core/ProductInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The steps of the log's set-up at start, each on its own so that it can be tried alone.

// How many earlier logs stay in the log folder.
inline constexpr int keptEarlierLogs = 29;

// This run's log file in the folder: "kor_log", the start time, "-", the milliseconds of a
// second clock reading and ".txt"; with a bracketed number when that name is already taken.
juce::File chooseLogFile (const juce::File& folder, juce::int64 startMillis, int milliseconds);

// Makes the log folder with its missing parents, telling the debug output (not the log);
// false when it cannot be made.
bool prepareLogFolder (const juce::File& folder);

// Deletes the logs of earlier runs, oldest modification time first, until keptEarlierLogs
// remain. Only files named kor_log*.txt directly in the folder are counted or deleted.
void pruneLogFiles (const juce::File& folder);

// The banner that opens each log, written straight through the logger (no tag).
void writeStartBanner (kor::Logger& logger, const kor::ProductInfo& product);

// The start report: product, system, one section per display, orientation and a closing line.
juce::StringArray getStartReport (const kor::ProductInfo& product, const juce::Array<juce::Displays::Display>& displays,
                                  juce::Desktop::DisplayOrientation orientation);

// A start that ends before the framework starts up (its display does not answer) still leaves a
// log saying why: the banners and the problem, without the start report, which needs the display.
void logStartFailure (const juce::String& problem);

} // namespace qrv
