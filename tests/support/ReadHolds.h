#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace qrvtest
{

// The names the program gives the threads of its long analyses, by which their reads are held.
constexpr const char* loudnessThreadName = "kor_loudness_thread";
constexpr const char* spectrogramThreadName = "Ferrant Audio Spectrogram Thread";

// Holds the file reads of the started program's threads, known by the names the program gives
// them, through the library of tests/preload/ThreadReadHold.cpp loaded into the program: a test
// holds a thread's work while it takes pictures of what the window shows meanwhile, then lets the
// work go on. A held read also goes on once its thread is asked to stop (the program closes, or
// drops the work). Every hold goes with this object, so a test that fails half-way leaves no
// thread held.
class ReadHolds
{
public:
    ReadHolds();
    ~ReadHolds();

    // For AppRun::addEnvironment before the start: loads the library and names the holds' folder.
    std::map<std::string, std::string> environment() const;

    // From now on the reads of the thread named `thread` wait: all of them, or when `pathStart` is
    // given only those of files whose full path begins with its full path (its folder's links
    // resolved; the name may be the start of file names). False when the hold could not be made.
    bool hold (const juce::String& thread, const juce::File& pathStart = {});

    // Whether a read of the thread has come to its hold, waiting up to timeoutMs for one.
    bool waitUntilHeld (const juce::String& thread, int timeoutMs) const;

    // Lets the thread's reads go on; false when the hold could not be removed.
    bool release (const juce::String& thread);

private:
    juce::File holdFile (const juce::String& thread) const;

    juce::File m_folder;

    JUCE_DECLARE_NON_COPYABLE (ReadHolds)
};

} // namespace qrvtest
