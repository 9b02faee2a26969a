/*
 * Measures how loud one tone is in a recording by correlating one second of samples with a cosine
 * and a sine, and waits by polling for a recorder to hold enough frames.
 */
#include "support/ToneLevel.h"

#include <cmath>

namespace qrvtest
{

float toneLevel (const juce::AudioBuffer<float>& recording, int channel, int start, int frequency, int rate)
{
    double re = 0.0, im = 0.0;
    // The buffer must hold at least `rate` samples from `start` on; nothing here checks it.
    const auto* samples = recording.getReadPointer (channel, start);

    for (int i = 0; i < rate; ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * i / rate;
        re += samples[i] * std::cos (phase);
        im -= samples[i] * std::sin (phase);
    }

    // A sine of peak 0.5 at rate 48000 sums to a magnitude of 0.5 * 48000 / 2 = 12000, whatever
    // its phase, and 2 * 12000 / 48000 gives 0.5 back.
    return (float) (2.0 * std::sqrt (re * re + im * im) / rate);
}

bool waitForRecordedFrames (SystemRun& run, int frames)
{
    for (const auto end = juce::Time::getMillisecondCounter() + 30000; juce::Time::getMillisecondCounter() < end;)
    {
        if (run.recorder().getNumFrames() >= frames)
            return true;

        juce::Thread::sleep (20);
    }

    return false;
}

} // namespace qrvtest
