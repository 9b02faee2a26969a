/*
 * Turns the raw values of a sampler chunk node into readable rows, one property after another.
 * Missing properties give no row, nor do numbers of 0, except for the root note. Some rows are set
 * directly in the section, the others go through the display row helpers with the prefix
 * "Sampler", and two of those also receive the summary. The frame rate has to be read before the
 * offset, because the timecode text is made with it.
 */
#include "kor/metadata/SamplerInfo.h"

#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/PropertyReaders.h"
#include "kor/metadata/SamplePositionText.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kor
{

namespace
{
const juce::String samplerPrefix { "Sampler" };
} // namespace

juce::String getNoteName (int note)
{
    // Note 69 becomes "A3" with this octave, and note 0 becomes "C-2".
    constexpr int middleCOctave = 3;
    return juce::MidiMessage::getMidiNoteName (note, true, true, middleCOctave);
}

void addSamplerInfo (const juce::ValueTree& smpl, juce::String& summary, juce::ValueTree& section)
{
    if (! smpl.isValid())
        return;

    const auto has = [&smpl] (const char* name) { return smpl.hasProperty (name); };
    const auto value = [&smpl] (const char* name) { return smpl.getProperty (name); };

    // The reader stores the manufacturer's name, not its MIDI code; "Unknown" stands for the
    // code 0 most files carry, and for codes without a name.
    if (const auto manufacturer = getTextProperty (smpl, "manufacturer"); manufacturer.has_value() && *manufacturer != "Unknown")
        section.setProperty ("Manufacturer", *manufacturer, nullptr);

    if (has ("product"))
        if (const auto product = toUnsigned32 (value ("product")); product > 0)
            section.setProperty ("Product Code", juce::String (product), nullptr);

    if (has ("sample_period"))
    {
        if (const auto period = toUnsigned32 (value ("sample_period")); period > 0)
        {
            // Whole hertz with the fraction cut off: 20833 ns is 48000.77 Hz and shows as 48000.
            // The test above keeps a period of 0 out of the division.
            const auto rate = (juce::int64) (1.0 / ((double) period / 1.0e9));
            section.setProperty ("Sample Period", juce::String (period) + " ns (" + juce::String (rate) + " Hz sample rate)", nullptr);
        }
    }

    // Note 0 is a real note, so the property's presence alone decides; without that test a missing
    // note would read as 0 and show as "C-2".
    if (has ("midi_unity_note"))
        addInfoRowWithSummary ("Root Note", getNoteName ((int) value ("midi_unity_note")), summary, samplerPrefix, section);

    if (has ("midi_pitch_fraction"))
    {
        // 2^32 steps per semitone.
        if (const auto fraction = toUnsigned32 (value ("midi_pitch_fraction")); fraction != 0)
            addInfoRow ("Detune", juce::String ((double) fraction * 100.0 / 4294967295.0) + " cents", samplerPrefix, section);
    }

    // Stays 0 without a positive frame rate, and the reference timecode is then written without
    // one.
    auto framesPerSecond = 0;

    if (has ("smpte_format"))
    {
        if (const auto format = (int) value ("smpte_format"); format > 0)
        {
            framesPerSecond = format;
            addInfoRowWithSummary ("Frame Rate", juce::String (format), summary, samplerPrefix, section);
        }
    }

    if (has ("smpte_offset"))
    {
        if (const auto offset = (double) value ("smpte_offset"); offset > 0.0)
            addInfoRow ("Reference Timecode", formatSampleTime (offset, framesPerSecond, {}), samplerPrefix, section);
    }

    if (has ("sampler_data") && toUnsigned32 (value ("sampler_data")) > 0)
        section.setProperty ("Sampler Data", "Present", nullptr);
}

} // namespace kor
