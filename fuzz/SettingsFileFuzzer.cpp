// libFuzzer target over the settings file, read as the program reads it at start: the guard that
// decides whether the framework may read the file at all, then (when it may) the framework's
// properties file on it with the values the guard drops, the XML values the program parses from
// it (key mappings, the audio device's state, the quick links), and the framework's save, which
// parses every value. It runs on a thread with a small stack (1 MiB), so that a text the guard
// lets through although it is nested deep enough to exhaust the stack of the framework's
// recursive XML parser crashes here at a length the fuzzer reaches; the 64 levels the guard
// allows need a small part of it. Every XML value read must be within those levels, and the file
// the save writes must pass the guard.

#include "app/SettingsGuard.h"
#include "kor/wave/XmlShapeCheck.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <unistd.h>

namespace
{
constexpr std::size_t stackBytes = 1024 * 1024;

// A refused value is logged; the fuzzer has no use for the lines.
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

int depthOf (const juce::XmlElement& element, int limit)
{
    int deepest = 0;

    if (limit > 0)
        for (auto* child : element.getChildIterator())
            deepest = juce::jmax (deepest, depthOf (*child, limit - 1));

    return deepest + 1;
}

void* readSettings (void* argument)
{
    const auto& file = *static_cast<const juce::File*> (argument);
    juce::String reason;

    if (! qrv::SettingsGuard::isSafe (file, reason))
        return nullptr;

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (file, options);
    qrv::SettingsGuard::dropUnsafeValues (settings);

    for (const auto* key : { "key_mapping", "audio_device_state", "Folders" })
        if (auto xml = qrv::SettingsGuard::readXmlValue (settings, key))
            if (depthOf (*xml, kor::XmlShapeCheck::maxDepth + 1) > kor::XmlShapeCheck::maxDepth)
                __builtin_trap();

    // The framework's save parses every value as XML; what it writes, the next start must read.
    settings.setNeedsToBeSaved (true);

    if (settings.save() && ! qrv::SettingsGuard::isSafe (file, reason))
        __builtin_trap();

    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    // In the run's own folder (scripts/fuzz.sh sets TMPDIR), one file per process.
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("settings_fuzz_" + juce::String (::getpid()) + ".settings");

    if (! file.replaceWithData (data, size))
        __builtin_trap();

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;

    if (pthread_create (&thread, &attributes, readSettings, const_cast<juce::File*> (&file)) != 0)
        __builtin_trap();

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return 0;
}
