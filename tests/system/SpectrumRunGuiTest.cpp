// The live spectrum of the real program on a JACK dummy server at 48 kHz, read back from its
// window: the outline's height at each tone, on the view's own frequency labels and level scale.

#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SpectrumView.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qrvtest;

namespace
{
constexpr int windowWidth = 1200;
constexpr int windowHeight = 700;
constexpr int timeoutMs = 20000;

// A 192 kHz 32-bit float mono file of 10 s: three sines of -12 dBFS each at 1 kHz, 30 kHz and
// 70 kHz, the two upper ones far above what the 48 kHz device plays.
const char* const makeTones = R"PY(
import numpy, struct
rate, seconds = 192000, 10
t = numpy.arange(rate * seconds) / rate
amplitude = 10 ** (-12 / 20)
samples = sum(amplitude * numpy.sin(2 * numpy.pi * f * t) for f in (1000, 30000, 70000)).astype("<f4").tobytes()
fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
with open("tones.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
)PY";

juce::Image shoot (SystemRun& run, const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (run.window().screenshot (name));
}

// What the spectrum view shows of a few frequencies, read through its own axes: the octave labels
// in the bright band at its top (one per octave from 100 Hz at 192 kHz, centred on their lines)
// and the level lines down its left edge (-3, -6, -12, -24 and -48 dB).
struct SpectrumReading
{
    juce::String why;           // empty when the view was read
    std::vector<double> levels; // dB at the top of the outline around each frequency
};

SpectrumReading readSpectrum (const juce::Image& image, const std::vector<double>& frequencies)
{
    SpectrumReading reading;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto found = findSpectrumLabels (image);
    const auto& labels = found.centres;
    const int bandBottom = found.bandBottom;

    if (bandBottom < 0)
    {
        reading.why = "no label band";
        return reading;
    }

    const auto isFill = [] (juce::Colour c) { return c.getRed() > 180 && c.getBlue() < 100 && c.getRed() > c.getBlue() + 100; };

    // The level lines where they start, at the view's left edge (their labels begin further in),
    // down to where the fill covers them.
    std::vector<int> lines;

    for (int y = bandBottom + 2; y < image.getHeight() - 30 && ! isFill (pixels.getPixelColour (3, y)); ++y)
        if (pixels.getPixelColour (3, y).getBrightness() > 0.4f && (lines.empty() || y - lines.back() > 3))
            lines.push_back (y);

    if (labels.size() != 10 || lines.size() != 5)
    {
        reading.why = "labels " + juce::String ((int) labels.size()) + ", level lines " + juce::String ((int) lines.size());
        return reading;
    }

    // -12 dB and -48 dB: the third and the fifth line; the scale is linear in dB between them.
    const double y12 = lines[2], y48 = lines[4];
    const auto xOf = [&labels] (double frequency) { return labels.front() + (labels.back() - labels.front()) * std::log2 (frequency / 100.0) / 9.0; };
    for (const auto frequency : frequencies)
    {
        // The highest point of the fill within a few percent of the frequency.
        int top = image.getHeight();

        for (int x = (int) std::floor (xOf (frequency * 0.97)); x <= (int) std::ceil (xOf (frequency * 1.03)); ++x)
            for (int y = bandBottom; y < top; ++y)
                if (isFill (pixels.getPixelColour (x, y)))
                {
                    top = y;
                    break;
                }

        reading.levels.push_back (-12.0 - 36.0 * (top - y12) / (y48 - y12));
    }

    return reading;
}
} // namespace

// The spectrum shows the file's own samples at the file's rate (the analyzer is fed before the
// resampler), so a 192 kHz file's axis runs to 96 kHz. Three tones of one level, one low and two
// in the upper octaves, where a dozen or more bins share each step of the outline, reach the same
// height on the view's own scale, while the file plays on the 48 kHz device.
TEST (SpectrumRun, EqualTonesOfAHighRateFileReachEqualHeights)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeTones));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 " + juce::String (windowWidth) + " " + juce::String (windowHeight) },
                         { "loop", "1" } });
    ASSERT_TRUE (run.start ({ folder.file ("tones.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    ASSERT_TRUE (run.window().pressKeys ({ "space", "F4" }));
    ASSERT_TRUE (run.app().waitForLog ("Starting analyzer thread...", timeoutMs));

    // Two shots in a row that read alike, with the low tone shown: the average has settled.
    const std::vector<double> tones { 1000.0, 30000.0, 70000.0 };
    SpectrumReading reading, previous;
    bool settled = false;
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! settled && juce::Time::getMillisecondCounter() < end)
    {
        previous = reading;
        reading = readSpectrum (shoot (run, "SpectrumRun_high_rate"), tones);
        settled = reading.why.isEmpty() && previous.why.isEmpty() && previous.levels.size() == tones.size()
                  && reading.levels[0] > -40.0;

        for (size_t i = 0; settled && i < tones.size(); ++i)
            settled = std::abs (reading.levels[i] - previous.levels[i]) < 0.5;
    }

    ASSERT_TRUE (settled) << reading.why;

    // Each tone at its level (-12 dB, less up to a decibel that the window loses on a tone between
    // two bins), the low one and the two above what the device plays alike.
    for (size_t i = 0; i < tones.size(); ++i)
        EXPECT_NEAR (reading.levels[i], -12.5, 1.5) << tones[i] << " Hz";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
