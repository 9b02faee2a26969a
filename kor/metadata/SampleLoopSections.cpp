#include "kor/metadata/SampleLoopSections.h"

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/SamplePositionText.h"

#include <cmath>

namespace kor
{

namespace
{
juce::String loopTypeText (juce::uint32 type)
{
    switch (type)
    {
        case 0:  return "Loop forward";
        case 1:  return "Alternating loop (forward/backward)";
        case 2:  return "Loop backward";
        default: break;
    }

    return type < 32 ? "Reserved for future standard types" : "Sampler specific types( manufacturer defined )";
}
} // namespace

void addSampleLoopSections (const juce::ValueTree& metadata, juce::ValueTree& display)
{
    const auto rate = AudioMetadata::getSampleRate (metadata);

    if (! (rate > 0.0) || AudioMetadata::getBytesPerFrame (metadata) <= 0 || ! display.isValid())
        return;

    // The iXML rate alone: unlike the cue list, loop times do not fall back to the sampler's
    // SMPTE format.
    const auto frameRate = AudioMetadata::getTimecodeRate (metadata);
    const auto timecodeFlag = AudioMetadata::getTimecodeFlag (metadata);

    for (const auto& loop : AudioMetadata::readSampleLoops (metadata))
    {
        juce::ValueTree section ("Loop " + juce::String (loop.identifier));
        const auto startSeconds = loop.start / rate;
        const auto endSeconds = loop.end / rate;

        section.setProperty ("Type", loopTypeText (loop.type), nullptr);
        section.setProperty ("Start", formatSamplePosition (startSeconds, loop.start, frameRate, timecodeFlag), nullptr);
        section.setProperty ("End", formatSamplePosition (endSeconds, loop.end, frameRate, timecodeFlag), nullptr);

        // The end is the last sample played: a loop from 44100 to 132299 plays 88200 samples.
        if (loop.end > loop.start)
        {
            const auto length = (juce::int64) loop.end - (juce::int64) loop.start + 1;
            section.setProperty ("Duration", formatSamplePosition ((double) length / rate, length, frameRate, timecodeFlag), nullptr);
        }

        // In single precision, as the fraction is a part of one sample.
        if (const auto fraction = (float) loop.fraction * std::ldexp (1.0f, -32); fraction > 0.0f)
            section.setProperty ("Loop Fraction", juce::String (fraction, 2) + " sample length", nullptr);

        section.setProperty ("Loop Count", loop.playCount == 0 ? juce::String ("Infinite Sustain Loop")
                                                               : juce::String (loop.playCount), nullptr);

        display.appendChild (section, nullptr);
    }
}

} // namespace kor
