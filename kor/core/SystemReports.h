#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

namespace kor
{

// Lines for the log that say on what machine and with what audio device it was made. They only
// build text: the caller writes each line with the informational tag.

// The computer, operating system, memory, locale and processor; no closing line of its own.
juce::StringArray getSystemReport();

// The device the manager has open, or three lines saying that none is.
juce::StringArray getAudioDeviceReport (const juce::AudioDeviceManager& deviceManager);

} // namespace kor
