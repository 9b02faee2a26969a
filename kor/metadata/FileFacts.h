#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// What the file system tells about a file beyond its size and modification time. The framework
// gives no creation time on every platform (on Linux it answers the change time), so this asks
// the platform itself.
struct FileFacts
{
    // When the file was created: its birth time where the file system keeps one, else the time of
    // its last status change. 0 ms since 1970 when the attributes cannot be read.
    juce::Time creationTime;

    // The file system's identifier of the file (the inode on Linux); 0 when it cannot be read.
    juce::uint64 identifier = 0;

    // The version text of the file's version resource; empty where the platform keeps none.
    juce::String version;
};

FileFacts readFileFacts (const juce::File& file);

} // namespace kor
