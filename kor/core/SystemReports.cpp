/*
 * Builds the two blocks of text that describe the machine and the open audio device, one string
 * per log line. Both functions fill a fresh StringArray from top to bottom, so the order of the
 * add calls is the order of the report. Labelled lines go through row(), which fixes the
 * separator, and headings come from formatReportHeading. The processor features are read from a
 * table that pairs each printed name with the query that tells whether it is there.
 */
#include "kor/core/SystemReports.h"

#include "kor/core/Logger.h"

namespace kor
{

namespace
{
// The values come as a list of pieces, so a caller can mix texts, numbers turned into strings and
// units without joining them first.
juce::String row (const juce::String& label, const juce::StringArray& values)
{
    return formatReportRow (label, values, ": ");
}

struct CpuFeature
{
    // Starts with its own blank, so names can be appended one after another without separator
    // logic.
    const char* name;
    bool (*isPresent)() noexcept;
};

// In the order the report lists them, whatever order the processor reports them in.
const CpuFeature cpuFeatures[] = {
    { " MMX", juce::SystemStats::hasMMX },
    { " SSE", juce::SystemStats::hasSSE },
    { " SSE2", juce::SystemStats::hasSSE2 },
    { " SSE3", juce::SystemStats::hasSSE3 },
    { " SSSE3", juce::SystemStats::hasSSSE3 },
    { " SSE41", juce::SystemStats::hasSSE41 },
    { " SSE42", juce::SystemStats::hasSSE42 },
    { " 3DNow", juce::SystemStats::has3DNow },
    { " AVX", juce::SystemStats::hasAVX },
    { " AVX2", juce::SystemStats::hasAVX2 },
    { " AVX512F", juce::SystemStats::hasAVX512F },
    { " AVX512BW", juce::SystemStats::hasAVX512BW },
    { " AVX512CD", juce::SystemStats::hasAVX512CD },
    { " AVX512DQ", juce::SystemStats::hasAVX512DQ },
    { " AVX512ER", juce::SystemStats::hasAVX512ER },
    { " AVX512IFMA", juce::SystemStats::hasAVX512IFMA },
    { " AVX512PF", juce::SystemStats::hasAVX512PF },
    { " AVX512VBMI", juce::SystemStats::hasAVX512VBMI },
    { " AVX512VL", juce::SystemStats::hasAVX512VL },
    { " AVX512VPOPCNTDQ", juce::SystemStats::hasAVX512VPOPCNTDQ },
    { " Neon", juce::SystemStats::hasNeon },
};
} // namespace

juce::StringArray getSystemReport()
{
    using juce::SystemStats;
    juce::StringArray lines;

    // The counter gives milliseconds since the system started, while RelativeTime takes seconds:
    // 90000 becomes 90.0, a minute and a half.
    const double upSeconds = juce::Time::getMillisecondCounter() * 0.001;

    // With only MMX and SSE2 present this becomes " MMX SSE2"; with no listed feature it stays
    // empty and the row is still added.
    juce::String features;
    for (const auto& feature : cpuFeatures)
        if (feature.isPresent())
            features << feature.name;

    lines.add (formatReportHeading ("SYSTEM"));
    lines.add (row ("System up-time", { juce::RelativeTime (upSeconds).getDescription ("0") }));
    // Both desktop builds are x86-64 builds, and the report says so in the same words.
    lines.add (row ("Computer/OS", { SystemStats::getDeviceDescription(), " running ",
                                     SystemStats::getOperatingSystemName(), "x64" }));
    lines.add (row ("Memory size", { juce::String (SystemStats::getMemorySizeInMegabytes()), " MB" }));
    lines.add (row ("Manufacturer", { SystemStats::getDeviceManufacturer() }));
    lines.add (row ("User region/language", { SystemStats::getUserRegion(), "/", SystemStats::getUserLanguage() }));
    lines.add (row ("Display language", { SystemStats::getDisplayLanguage() }));
    lines.add (formatReportHeading ("CPU"));
    // For 16 logical and 8 physical cores at 3600 MHz the pieces end in "[3600 MHz], cores
    // (logical/physical) 16/8".
    lines.add (row ("CPU", { SystemStats::getCpuVendor(), " ", SystemStats::getCpuModel(), " [",
                             juce::String (SystemStats::getCpuSpeedInMegahertz()), " MHz], cores (logical/physical) ",
                             juce::String (SystemStats::getNumCpus()), "/",
                             juce::String (SystemStats::getNumPhysicalCpus()) }));
    lines.add (row ("CPU features", { features }));
    return lines;
}

juce::StringArray getAudioDeviceReport (const juce::AudioDeviceManager& deviceManager)
{
    juce::StringArray lines;
    lines.add (formatReportHeading ("AUDIO DEVICE"));

    // The manager keeps ownership of the device; the pointer is used only during this call.
    auto* device = deviceManager.getCurrentAudioDevice();

    // Must come before the rows below, which all read the device. The early return still adds the
    // closing heading, so the block ends the same way in both cases.
    if (device == nullptr)
    {
        lines.add ("No audio device open!");
        lines.add (formatReportHeading ({}));
        return lines;
    }

    auto* type = deviceManager.getCurrentDeviceTypeObject();

    lines.add (row ("Current audio device type", { type != nullptr ? type->getTypeName() : juce::String ("<none>") }));
    lines.add (row ("Current audio device", { device->getName().quoted() }));
    lines.add (row ("Device Sample rate", { juce::String (device->getCurrentSampleRate()), " Hz" }));
    lines.add (row ("Buffer block size", { juce::String (device->getCurrentBufferSizeSamples()), " samples" }));
    lines.add (row ("Output Latency", { juce::String (device->getOutputLatencyInSamples()), " samples" }));
    lines.add (row ("Input Latency", { juce::String (device->getInputLatencyInSamples()), " samples" }));
    lines.add (row ("Bit depth", { juce::String (device->getCurrentBitDepth()) }));
    // Names are listed for all the channels the device has, the row after it covers only the
    // active ones.
    lines.add (row ("Input channel names", { device->getInputChannelNames().joinIntoString (", ") }));
    lines.add (row ("Active input channels", { formatSetBits (device->getActiveInputChannels()) }));
    lines.add (row ("Output channel names", { device->getOutputChannelNames().joinIntoString (", ") }));
    lines.add (row ("Active output channels", { formatSetBits (device->getActiveOutputChannels()) }));
    lines.add (formatReportHeading ({}));
    return lines;
}

} // namespace kor
