// libFuzzer target over what a later start hands to the running program: the bytes the running
// program reads from its socket, checked and taken apart into the command line, and the file the
// command line asks for. A file it names must be an absolute path of a supported type.

#include "app/CommandLine.h"
#include "app/SingleInstance.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    juce::String commandLine;

    if (! qrv::SingleInstance::parseMessage ("Quorvel", bytes, commandLine))
        return 0;

    bool absolutePathSeen = false;
    const auto file = qrv::findRequestedAudioFile (commandLine, absolutePathSeen);

    if (file != juce::File() && (! absolutePathSeen || ! qrv::isSupportedAudioFile (file)))
        __builtin_trap();

    return 0;
}
