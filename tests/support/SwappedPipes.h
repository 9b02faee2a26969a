#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrvtest
{

// Named pipes a test renamed over files. A writer opened on each at the end lets a program that
// waits on one go on, so that a failing run still ends.
struct SwappedPipes
{
    SwappedPipes() = default;
    SwappedPipes (const SwappedPipes&) = delete;
    SwappedPipes& operator= (const SwappedPipes&) = delete;

    ~SwappedPipes()
    {
        for (const auto& pipe : made)
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    }

    // Makes a pipe beside the file and renames it over the file.
    bool swapIn (const juce::File& file)
    {
        const auto pipe = file.getSiblingFile ("swap.pipe");
        made.add (file);
        return ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0
               && std::rename (pipe.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    }

    juce::Array<juce::File> made;
};

} // namespace qrvtest
