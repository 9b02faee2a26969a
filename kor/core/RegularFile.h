#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kor
{

// Opening a named pipe or a device to read it can wait for ever (a pipe waits for a writer), so
// files are opened for reading only when they are regular files. Links count as what they point
// to. The test itself only asks the file system, and never waits on the file.
bool isRegularFile (const juce::File& file);

// A stream on the file, or null when it is not a regular file or does not open.
std::unique_ptr<juce::FileInputStream> openRegularFile (const juce::File& file);

} // namespace kor
