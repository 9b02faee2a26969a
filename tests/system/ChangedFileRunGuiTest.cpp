// A file rendered again to the name of the open file, and then asked for again, as a user who
// renders a mix, listens, changes it and renders it again does: the new file opens, whether the
// render put a new file in the old one's place or wrote the old one anew; the name asked for
// again unchanged keeps the open file.

#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// Renders of one mix of the same format and size: silence, or a tone at -3 dBFS. How a render
// reaches the name: renamed over it, or written into the file in place. Each render's time is
// set within one second, a tenth of a second after the one before, as renders that follow each
// other quickly leave them: neither the size nor the time to the second tells them apart.
bool render (const juce::File& file, bool loud, bool inPlace, int renderNumber)
{
    const auto script = juce::String ("import math, os, struct, sys\n"
                                      "path, loud, in_place, number = sys.argv[1], sys.argv[2] == '1', sys.argv[3] == '1', int(sys.argv[4])\n"
                                      "frames = 48000\n"
                                      "data = b''.join(struct.pack('<h', int(23000 * math.sin(2 * math.pi * 440 * i / 48000)) if loud else 0)\n"
                                      "               for i in range(frames))\n"
                                      "header = b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 1, 48000, 96000, 2, 16)\n"
                                      "content = header + b'data' + struct.pack('<I', len(data)) + data\n"
                                      "if in_place:\n"
                                      "    with open(path, 'r+b') as f:\n"
                                      "        f.write(content); f.truncate()\n"
                                      "else:\n"
                                      "    with open(path + '.part', 'wb') as f:\n"
                                      "        f.write(content)\n"
                                      "    os.replace(path + '.part', path)\n"
                                      "second = 1700000000 * 10**9\n"
                                      "os.utime(path, ns=(second, second + number * 10**8))\n");

    const auto result = runProcess ({ "/usr/bin/python3", "-c", script.toStdString(), file.getFullPathName().toStdString(),
                                      loud ? "1" : "0", inPlace ? "1" : "0", std::to_string (renderNumber) });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return result.exitCode == 0;
}

// Whether the waveform view shows the tone (a wide band of the waveform's blue) or silence (a
// line), once it has drawn the file: waits for the picture that matches, and says what it saw.
bool showsWaveform (SystemRun& run, bool loud, const juce::String& shotName)
{
    int rows = -1;

    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot (shotName));

        if (! shot.isValid())
            continue;

        // The rows that the waveform's blue crosses over most of a stretch of the view.
        const int left = 150, width = shot.getWidth() / 3;
        rows = 0;

        for (int y = 70; y < shot.getHeight() - 30; ++y)
        {
            int blue = 0;

            for (int x = left; x < left + width; ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getBlue() > c.getRed() + 30)
                    ++blue;

            rows += blue > width / 2 ? 1 : 0;
        }

        if (loud ? rows > 40 : (rows > 0 && rows <= 6))
            return true;
    }

    ADD_FAILURE() << "the waveform crosses " << rows << " rows, expected " << (loud ? "the tone's band" : "silence's line");
    return false;
}
} // namespace

TEST (ChangedFileRun, AFileRenderedAgainOpensAnewAndAnUnchangedOneStays)
{
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    const auto folder = run.app().getHome().getChildFile ("renders");
    ASSERT_TRUE (folder.createDirectory());
    const auto mix = folder.getChildFile ("mix.wav");
    ASSERT_TRUE (mix.create());
    ASSERT_TRUE (render (mix, false, true, 0));

    ASSERT_TRUE (run.start ({ mix.getFullPathName().toStdString() }));
    int opened = 0;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, ++opened)) << run.app().readLog();
    EXPECT_TRUE (showsWaveform (run, false, "ChangedFileRun_first_render"));

    struct Step
    {
        const char* name;
        bool loud, inPlace;
    };

    const Step steps[] = {
        { "a new file renamed over the open one", true, false },
        { "the open file written anew in place", false, true },
    };

    int renders = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        ASSERT_TRUE (render (mix, step.loud, step.inPlace, ++renders));
        const int changedBefore = run.app().countInLog ("[mix.wav] has changed since it was opened");

        EXPECT_GE (handOverAndWait (run, mix, opened, timeoutMs), 0) << run.app().readLog();
        EXPECT_EQ (run.app().countInLog ("[mix.wav] has changed since it was opened"), changedBefore + 1);
        EXPECT_TRUE (showsWaveform (run, step.loud, juce::String ("ChangedFileRun_") + (step.inPlace ? "in_place" : "renamed")));

        // Asked for again as it is now: it stays open, and is not read again.
        const int keptBefore = run.app().countInLog ("File already opened [mix.wav].");
        const auto later = run.app().start ({ mix.getFullPathName().toStdString() })->wait (timeoutMs);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        EXPECT_TRUE (run.app().waitForLog ("File already opened [mix.wav].", timeoutMs, keptBefore + 1)) << run.app().readLog();
        EXPECT_EQ (run.app().countInLog ("GUI synchronised."), opened);
    }

    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
