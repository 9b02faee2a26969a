// A file rendered again to the name of the open file, and then asked for again, as a user who
// renders a mix, listens, changes it and renders it again does: the new file opens, whether the
// render put a new file in the old one's place or wrote the old one anew; the name asked for
// again unchanged keeps the open file. A multi-mono set is one file to its user: stems rendered
// again, removed or added beside it open the set anew, as the folder now holds it.
// Screenshots in build/screenshots (ChangedFileRun_*.png).

#include "support/SystemRun.h"
#include "support/ToneLevel.h"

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

// The picture in which the waveform view shows the tone (a wide band of the waveform's blue) or
// silence (a line), once it has drawn the file: waits for the picture that matches, and says what
// it saw when none did (an invalid image then).
juce::Image showsWaveform (SystemRun& run, bool loud, const juce::String& shotName)
{
    int rows = -1;

    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; juce::Time::getMillisecondCounter() < end;)
    {
        auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot (shotName));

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
            return shot;
    }

    ADD_FAILURE() << "the waveform crosses " << rows << " rows, expected " << (loud ? "the tone's band" : "silence's line");
    return {};
}

// Pixels of a flashed message in the status line: text in the look's flash blue (#007acc, and its
// antialiased edges on the dark strip) at the left of the window's bottom strip, where the
// standing text is pale cyan. A line of text gives hundreds.
int flashedTextPixels (const juce::Image& shot)
{
    int count = 0;

    for (int y = shot.getHeight() - 20; y < shot.getHeight(); ++y)
    {
        for (int x = 0; x < shot.getWidth() * 6 / 10; ++x)
        {
            const auto c = shot.getPixelAt (x, y);

            if (c.getBlue() > c.getRed() + 80 && c.getBlue() > c.getGreen() + 30)
                ++count;
        }
    }

    return count;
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
    EXPECT_TRUE (showsWaveform (run, false, "ChangedFileRun_first_render").isValid());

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
        const auto shown = showsWaveform (run, step.loud, juce::String ("ChangedFileRun_") + (step.inPlace ? "in_place" : "renamed"));
        ASSERT_TRUE (shown.isValid());
        // What the status line said of the file before (the second time, "File already opened."
        // flashed a moment ago) does not stay over the new one's format.
        EXPECT_LT (flashedTextPixels (shown), 20) << "a message of the file before shows over the new one";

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

namespace
{
// The stems of a set, each a tone of its own at 48 kHz unless at another rate, 16 bits, two seconds
// unless longer.
const char* const stemTool = R"PY(
import math, os, struct, sys, wave
def stem(name, hz, seconds=2, how='new', rate=48000):
    frames = rate * seconds
    data = b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * hz * i / rate))) for i in range(frames))
    target = name + '.part' if how == 'renamed' else name
    if how == 'in place':
        f = open(name, 'r+b')
    else:
        f = open(target, 'wb')
    with wave.open(f, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(data)
    f.close()
    if how == 'renamed':
        os.replace(target, name)
os.chdir(sys.argv[1])
)PY";

bool changeStems (const juce::File& folder, const std::string& change)
{
    const auto result = runProcess ({ "/usr/bin/python3", "-c", std::string (stemTool) + change, folder.getFullPathName().toStdString() });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return result.exitCode == 0;
}

// The tones of the stems: L, the three renders of R, C.
const int tones[] = { 440, 660, 880, 990, 1320 };

// Whether each output sounds the tones it should, and no other, in a second of the playback that
// sounds from the frame `from` on.
void expectTones (SystemRun& run, int from, const std::vector<int> (&expected)[2])
{
    const int rate = 48000;
    int start = -1;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000u; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (50))
    {
        const auto recording = run.recorder().getRecording();

        if (start < 0)
        {
            for (int i = from; i < recording.getNumSamples() && start < 0; ++i)
                for (int c = 0; c < 2; ++c)
                    if (std::abs (recording.getSample (c, i)) > 1.0e-3f)
                        start = i;

            // Past the ramp of the start.
            start = start < 0 ? -1 : start + rate / 10;
        }

        if (start < 0 || recording.getNumSamples() < start + rate)
            continue;

        for (int port = 0; port < 2; ++port)
        {
            for (const auto tone : tones)
            {
                const auto level = toneLevel (recording, port, start, tone, rate);
                const bool wanted = std::find (expected[port].begin(), expected[port].end(), tone) != expected[port].end();

                if (wanted)
                    EXPECT_GT (level, 0.05f) << "output " << port + 1 << ", " << tone << " Hz";
                else
                    EXPECT_LT (level, 0.002f) << "output " << port + 1 << ", " << tone << " Hz";
            }
        }

        return;
    }

    ADD_FAILURE() << "no second of playback after frame " << from;
}

// Whether the exported metadata (the file opened, as the export describes it) says what ffprobe
// and the file's size say of it.
void expectExportAgreesWithFfprobe (const juce::File& xml, const juce::File& file)
{
    const char* const script = R"PY(
import json, os, subprocess, sys
import xml.etree.ElementTree as ET
xml, wav = sys.argv[1], sys.argv[2]
root = ET.parse(xml).getroot()
probe = json.loads(subprocess.run(['ffprobe', '-v', 'error', '-show_streams', '-of', 'json', wav],
                                  check=True, capture_output=True).stdout)['streams'][0]
fmt = root.find('MetaData/Chunks/fmt')
data = root.find('MetaData/Chunks/data')
found = {
    'size': (root.find('FileData').get('file_size_bytes'), str(os.path.getsize(wav))),
    'rate': (str(int(float(fmt.get('sample_rate')))), probe['sample_rate']),
    'channels': (fmt.get('num_channels'), str(probe['channels'])),
    'bits': (fmt.get('bits_per_sample'), str(probe['bits_per_sample'])),
    'samples': (data.get('length_samples'), str(probe['duration_ts'])),
}
wrong = ['%s: export %s, ffprobe or bytes %s' % (k, a, b) for k, (a, b) in found.items() if a != b]
print('\n'.join(wrong))
sys.exit(1 if wrong else 0)
)PY";

    const auto result = runProcess ({ "/usr/bin/python3", "-c", script, xml.getFullPathName().toStdString(), file.getFullPathName().toStdString() });
    EXPECT_EQ (result.exitCode, 0) << result.output << xml.loadFileAsString();
}
} // namespace

// set_L.wav and set_R.wav open as L R; the set asked for again by set_L.wav after each change:
// opened anew as the folder now holds it, with what changed, or kept ("File already opened.") when
// nothing changed.
TEST (ChangedFileRun, AMultiMonoSetOpensAnewWhenAMemberChangedAndStaysWhenNothingDid)
{
    SystemRun run (2, 180.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    const auto folder = run.app().getHome().getChildFile ("stems");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (changeStems (folder, "stem('set_L.wav', 440)\nstem('set_R.wav', 660)\n"));
    const auto opened = folder.getChildFile ("set_L.wav");

    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start ({ opened.getFullPathName().toStdString() }));
    int opens = 0;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, ++opens)) << run.app().readLog();
    expectTones (run, 0, { { 440 }, { 660 } });

    struct Step
    {
        const char* name;
        const char* change; // Python, in the folder
        int channels;       // 0: the set stays open
        std::vector<int> outputs[2];
        const char* told = ""; // what changed, as the log tells it
        const char* shot = nullptr; // a picture of the metadata panel for review, and the export checked
    };

    // The stereo device plays L on the left, R on the right, C on both, and a mono file on both.
    const Step steps[] = {
        { "unchanged", "", 0, {} },
        { "R rendered again and renamed over", "stem('set_R.wav', 880, how='renamed')", 2, { { 440 }, { 880 } }, "[set_R.wav] has changed" },
        { "R written anew in place", "stem('set_R.wav', 990, how='in place')", 2, { { 440 }, { 990 } }, "[set_R.wav] has changed" },
        { "C written beside them", "stem('set_C.wav', 1320)", 3, { { 440, 1320 }, { 990, 1320 } }, "[set_C.wav] joins it",
          "ChangedFileRun_set_joined" },
        { "R deleted", "os.remove('set_R.wav')", 2, { { 440, 1320 }, { 1320 } }, "[set_R.wav] is gone" },
        { "R written again", "stem('set_R.wav', 660)", 3, { { 440, 1320 }, { 660, 1320 } }, "[set_R.wav] joins it" },
        { "R replaced by a longer file", "stem('set_R.wav', 880, seconds=3, how='renamed')", 2, { { 440, 1320 }, { 1320 } },
          "[set_R.wav] is no longer in it: its length is 144000 samples, the set's 96000 samples" },
        // The mono file alone plays on both.
        { "C deleted, R still no member", "os.remove('set_C.wav')", 1, { { 440 }, { 440 } }, "[set_C.wav] is gone" },
        { "unchanged again", "", 0, {} },
        { "R written again beside L alone", "stem('set_R.wav', 660)", 2, { { 440 }, { 660 } }, "[set_R.wav] joins it" },
        { "R rendered again at 44.1 kHz", "stem('set_R.wav', 880, how='renamed', rate=44100)", 1, { { 440 }, { 440 } },
          "[set_R.wav] is no longer in it: its sample rate is 44100 Hz, the set's 48000 Hz" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        if (juce::String (step.change).isNotEmpty())
            ASSERT_TRUE (changeStems (folder, step.change));

        const int changedBefore = run.app().countInLog ("has changed since it was opened");
        const int keptBefore = run.app().countInLog ("File already opened [set_L.wav].");

        if (step.channels == 0)
        {
            const auto later = run.app().start ({ opened.getFullPathName().toStdString() })->wait (timeoutMs);
            EXPECT_EQ (later.exitCode, 0) << later.output;
            EXPECT_TRUE (run.app().waitForLog ("File already opened [set_L.wav].", timeoutMs, keptBefore + 1)) << run.app().readLog();
            EXPECT_EQ (run.app().countInLog ("GUI synchronised."), opens) << "no new open";
            EXPECT_EQ (run.app().countInLog ("has changed since it was opened"), changedBefore);
            continue;
        }

        const auto told = "The multi-mono set of [set_L.wav] has changed since it was opened (" + juce::String (step.told)
                          + "): it is opened anew.";
        const int toldBefore = run.app().countInLog (told);
        ASSERT_GE (handOverAndWait (run, opened, opens, timeoutMs), 0) << run.app().readLog();
        // The set played before stopped for the open: what sounds from here on is the new one.
        const int from = run.recorder().getNumFrames();
        const auto log = run.app().readLog();
        EXPECT_EQ (run.app().countInLog ("The multi-mono set of [set_L.wav] has changed since it was opened"), changedBefore + 1)
            << log.getLastCharacters (3000);
        EXPECT_EQ (run.app().countInLog (told), toldBefore + 1) << told;
        EXPECT_EQ (run.app().countInLog ("File already opened [set_L.wav]."), keptBefore);
        const auto meters = log.fromLastOccurrenceOf ("Creating input meters [", false, false).upToFirstOccurrenceOf ("]", false, false);
        EXPECT_TRUE (meters.endsWith (" - " + juce::String (step.channels) + " channels")) << meters;
        expectTones (run, from, step.outputs);

        if (step.shot != nullptr)
        {
            run.window().screenshotOnceSettled (step.shot);

            // The metadata panel names the member that feeds each channel (for review, once it has
            // slid open); the export describes the file opened as ffprobe and its bytes do.
            ASSERT_TRUE (run.window().pressKeys ({ "F7" }));
            run.window().screenshotOnceSettled (juce::String (step.shot) + "_metadata");
            ASSERT_TRUE (run.window().pressKeys ({ "F7" }));
            const auto xml = folder.getSiblingFile ("stems.xml");
            ASSERT_TRUE (run.showFileScreen ("shift+s"));
            ASSERT_TRUE (run.chooseOnFileScreen (xml));
            expectExportAgreesWithFfprobe (xml, opened);
        }
    }

    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
