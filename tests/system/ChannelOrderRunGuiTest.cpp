// Files whose channels do not stand in the WAVE order play every channel on its own speaker, as
// the same audio does as an extensible WAV: an immersive master written with the ADM common
// definitions, a 5.1 Ogg Vorbis file and 7.1 and 5.1 FLAC files; so do a 5.1.4 bed named by the
// common definitions only and a 5.1 bed in film order named by its chna chunk alone. The real
// program plays each on a JACK dummy server; every file channel is its own tone, so the recording
// of each output port tells which channels it carries and how loud.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/ToneLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace qrvtest;

namespace
{
// Per tone (the file's channel c plays tone c), the gain to each output.
using Gains = std::vector<std::vector<float>>;

// Starts the program with auto-play on and waits until its window updates.
::testing::AssertionResult startWithAutoPlay (SystemRun& run)
{
    if (! run.isReady())
        return ::testing::AssertionFailure() << "no display, jackd or recorder";

    run.writeSettings ({ { "auto_play", "1" } });

    if (! run.start())
        return ::testing::AssertionFailure() << "the program's window did not appear";

    if (! run.app().waitForLog ("Starting GUI updater...", 15000))
        return ::testing::AssertionFailure() << "the program did not start its updates\n" << run.app().readLog();

    return ::testing::AssertionSuccess();
}

// Hands the file to the running program (auto-play on) and measures one second from half a
// second after the first sound; waits until the file has played out, so the next starts in
// silence. `kept` takes the recording and `start` the frame of the first sound, when asked for.
Gains playedGains (SystemRun& run, const juce::File& file, int tones, int& opened, juce::AudioBuffer<float>* kept = nullptr,
                   int* start = nullptr, double level = SystemFixtures::toneLevel)
{
    const int rate = (int) SystemFixtures::sampleRate;
    const int mark = run.recorder().getNumFrames();
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
    EXPECT_EQ (later.exitCode, 0) << later.output;

    if (! run.app().waitForLog ("GUI synchronised.", 15000, ++opened))
    {
        ADD_FAILURE() << "not opened: " << file.getFileName();
        return {};
    }

    juce::AudioBuffer<float> recording;
    int first = -1;

    for (int kept = mark + 4 * rate; kept <= mark + 20 * rate && first < 0; kept += rate)
    {
        if (! waitForRecordedFrames (run, kept))
            break;

        recording = run.recorder().getRecording();

        for (int i = mark; first < 0 && i < recording.getNumSamples(); ++i)
            for (int output = 0; output < recording.getNumChannels(); ++output)
                if (std::abs (recording.getSample (output, i)) > 1.0e-4f)
                    first = i - mark;

        if (first >= 0 && mark + first + rate * 3 / 2 > recording.getNumSamples())
            first = -1;
    }

    if (first < 0)
    {
        ADD_FAILURE() << file.getFileName() << " did not play";
        return {};
    }

    Gains gains ((size_t) tones, std::vector<float> ((size_t) recording.getNumChannels()));

    for (int c = 0; c < tones; ++c)
        for (int output = 0; output < recording.getNumChannels(); ++output)
            gains[(size_t) c][(size_t) output] = toneLevel (recording, output, mark + first + rate / 2, SystemFixtures::toneFrequency (c), rate)
                                                 / (float) level;

    waitForRecordedFrames (run, mark + first + rate * 5 / 2);

    if (kept != nullptr)
        *kept = run.recorder().getRecording();

    if (start != nullptr)
        *start = mark + first;

    return gains;
}

juce::String describe (const Gains& gains)
{
    juce::StringArray rows;

    for (size_t c = 0; c < gains.size(); ++c)
    {
        juce::StringArray cells;

        for (const auto gain : gains[c])
            cells.add (juce::String (gain, 2));

        rows.add ("channel " + juce::String ((int) c + 1) + ": " + cells.joinIntoString (" "));
    }

    return rows.joinIntoString ("\n");
}

// The ports of each output count that mirror each other, the left one first.
const std::map<int, std::vector<std::pair<size_t, size_t>>>& mirroredPorts()
{
    static const std::map<int, std::vector<std::pair<size_t, size_t>>> mirrored = {
        { 2, { { 0, 1 } } },
        { 6, { { 0, 1 }, { 4, 5 } } },
        { 16, { { 0, 1 }, { 4, 5 }, { 6, 7 }, { 8, 9 }, { 10, 11 }, { 12, 13 }, { 14, 15 } } },
    };

    return mirrored;
}

// Each channel is heard, none full-range (a side other than F) on the LFE port (`lfePort`, on a
// device that has one), a channel left of the median line (L) at least 10 dB quieter on each right
// port than on the left one it mirrors, a right one (R) likewise, and any other alike (1 dB) on
// each mirrored pair where it is heard.
void expectChannelsKeepTheirSides (const Gains& played, const char* sides, int outputs, size_t lfePort)
{
    for (size_t c = 0; c < played.size(); ++c)
    {
        const auto side = sides[c];
        const auto& gains = played[c];
        EXPECT_GT (*std::max_element (gains.begin(), gains.end()), 0.125f) << "channel " << c + 1 << " unheard\n" << describe (played);

        if ((size_t) outputs > lfePort && side != 'F')
            EXPECT_LT (gains[lfePort], 0.02f) << "channel " << c + 1 << " on the LFE port\n" << describe (played);

        for (const auto& [left, right] : mirroredPorts().at (outputs))
        {
            // 10 dB: a tenth of the power, unless the channel is all but silent on both.
            if (side == 'L')
                EXPECT_LE (gains[right], 0.316f * gains[left] + 0.005f)
                    << "channel " << c + 1 << " on port " << right + 1 << " against " << left + 1 << "\n" << describe (played);
            else if (side == 'R')
                EXPECT_LE (gains[left], 0.316f * gains[right] + 0.005f)
                    << "channel " << c + 1 << " on port " << left + 1 << " against " << right + 1 << "\n" << describe (played);
            else if (std::max (gains[left], gains[right]) > 0.01f)
                EXPECT_LE (std::abs (juce::Decibels::gainToDecibels (gains[left], -200.0f) - juce::Decibels::gainToDecibels (gains[right], -200.0f)), 1.0f)
                    << "channel " << c + 1 << " on ports " << left + 1 << " and " << right + 1 << "\n" << describe (played);
        }
    }
}

// The names of the input meters and of the mixer's rows, as the log tells them last.
juce::String lastChannelNames (SystemRun& run)
{
    const auto log = run.app().readLog();
    juce::String names;

    for (const auto* of : { "Input meters: ", "Mixer inputs: " })
        if (const auto at = log.lastIndexOf (of); at >= 0)
            names << log.substring (at).upToFirstOccurrenceOf ("\n", false, false).trimEnd() << "\n";

    return names;
}

// Pixels of the status line's alert: red text and its red icon at the left of the window's
// bottom strip.
int alertPixels (const juce::Image& shot)
{
    int count = 0;

    for (int y = juce::jmax (0, shot.getHeight() - 24); y < shot.getHeight(); ++y)
    {
        for (int x = 0; x < shot.getWidth() * 6 / 10; ++x)
        {
            const auto c = shot.getPixelAt (x, y);

            if (c.getRed() > 40 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue())
                ++count;
        }
    }

    return count;
}

// Whether the status line shows an alert within 15 s; the screenshot is kept under `shot`.
bool showsStatusAlert (SystemRun& run, const juce::String& shot)
{
    const auto end = juce::Time::getMillisecondCounter() + 15000u;

    do
        if (alertPixels (juce::ImageFileFormat::loadFrom (run.window().screenshot (shot))) > 30)
            return true;
    while (juce::Time::getMillisecondCounter() < end);

    return false;
}

bool sameGains (const Gains& a, const Gains& b, float tolerance)
{
    if (a.size() != b.size())
        return false;

    for (size_t c = 0; c < a.size(); ++c)
        for (size_t output = 0; output < a[c].size(); ++output)
            if (output >= b[c].size() || std::abs (a[c][output] - b[c][output]) > tolerance)
                return false;

    return true;
}

// Each listed channel at full level on its own port, and no other listed channel on that port.
void expectOwnPorts (const Gains& gains, const std::vector<int>& ports, float tolerance)
{
    ASSERT_GE (gains.size(), ports.size());

    for (size_t c = 0; c < ports.size(); ++c)
    {
        const auto port = (size_t) ports[c];
        EXPECT_NEAR (gains[c][port], 1.0f, tolerance) << "channel " << c + 1 << " on port " << port + 1 << "\n" << describe (gains);

        for (size_t other = 0; other < ports.size(); ++other)
            if (other != c)
                EXPECT_LT (gains[other][port], 0.05f) << "channel " << other + 1 << " also on port " << port + 1 << "\n" << describe (gains);
    }
}

// Per tone, the ports it sounds on, each with its gain (of the tone's own level).
using PortGains = std::vector<std::vector<std::pair<size_t, float>>>;

// Each tone at its gain (within 0.05) on each of its ports, and below -40 dBFS (a tenth of its own
// level of -20 dBFS) on every other port.
void expectOnlyOnPorts (const Gains& played, const PortGains& ports)
{
    ASSERT_EQ (played.size(), ports.size());

    for (size_t c = 0; c < ports.size(); ++c)
    {
        for (size_t port = 0; port < played[c].size(); ++port)
        {
            const auto own = std::find_if (ports[c].begin(), ports[c].end(), [port] (const auto& p) { return p.first == port; });

            if (own != ports[c].end())
                EXPECT_NEAR (played[c][port], own->second, 0.05f) << "channel " << c + 1 << " on port " << port + 1 << "\n" << describe (played);
            else
                EXPECT_LT (played[c][port], 0.1f) << "channel " << c + 1 << " also on port " << port + 1 << "\n" << describe (played);
        }
    }
}

// The program quits in time, with exit code 0 and no fault line that the run did not expect.
void expectClosedCleanly (SystemRun& run)
{
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
} // namespace

// On 16 outputs (9.1.6: L R C LFE Lss Rss Tfl Tfr Trl Trr Lrs Rrs Wl Wr Tsl Tsr) each channel of
// the bed plays on its own speaker's port and the whole file as its control does; folded into two
// outputs the master plays as its control does. A chained Ogg stream plays its stereo link on the
// front pair and ends where a 5.1 link follows, saying so once in the status line and the log; an
// Ogg stream of nine channels, more than its format gives speakers, plays them as discrete
// channels, each alone on an output at its own level.
TEST (ChannelOrderRun, EveryChannelPlaysOnItsOwnSpeaker)
{
    SystemFixtures fixtures ("channel-order");
    ASSERT_TRUE (fixtures.isMade());

    struct Row
    {
        const char* file;
        const char* control;
        int tones;
        float tolerance; // Vorbis is lossy, and lowers even a low tone on its LFE channel
        std::vector<int> ports;
        bool namedAsControl = false; // the meters and the mixer name their channels as the control's
    };

    const Row rows[] = {
        // L R C LFE Lss Rss Lrs Rrs Tfl Tfr Trl Trr, then four object channels
        { "master714.wav", "master714_control.wav", 16, 0.02f, { 0, 1, 2, 3, 4, 5, 10, 11, 6, 7, 8, 9 } },
        // LFE R C L Ls Rs (Vorbis keeps only low tones on its LFE channel, which carries tone 0):
        // the surrounds on the rear ports
        { "surround51.ogg", "surround51.wav", 6, 0.1f, { 3, 1, 2, 0, 10, 11 } },
        // L R C LFE Ls Rs Lss Rss
        { "surround71.flac", "surround71.wav", 8, 0.02f, { 0, 1, 2, 3, 10, 11, 4, 5 } },
        { "surround71_mask.flac", "surround71.wav", 8, 0.02f, { 0, 1, 2, 3, 10, 11, 4, 5 } },
        // L R C LFE Lss Rss
        { "side51.flac", "side51.wav", 6, 0.02f, { 0, 1, 2, 3, 4, 5 } },
        // The stereo link: L R, as any stereo file plays (no control); the 5.1 link after it does
        // not play
        { "chain.ogg", nullptr, 2, 0.05f, { 0, 1 } },
        // Discrete channels, one to an output but the LFE's, as the WAV whose mask names no speaker
        { "discrete9.ogg", "discrete9.wav", 9, 0.05f, { 0, 1, 2, 4, 5, 6, 7, 8, 9 }, true },
    };
    const int rate = (int) SystemFixtures::sampleRate;

    for (const int outputs : { 16, 2 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 80.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));

        int opened = 0;
        std::map<juce::String, Gains> controls;
        std::map<juce::String, juce::String> controlNames;

        for (const auto& row : rows)
        {
            // Folded into two the master alone: the other files fold by the stored tables.
            if (outputs == 2 && row.tones != 16)
                continue;

            SCOPED_TRACE (row.file);

            if (row.control != nullptr && controls.count (row.control) == 0)
            {
                controls[row.control] = playedGains (run, fixtures.file (row.control), row.tones, opened);
                controlNames[row.control] = lastChannelNames (run);

                if (outputs == 16)
                    expectOwnPorts (controls[row.control], row.ports, 0.05f);
            }

            juce::AudioBuffer<float> recording;
            int start = 0;
            const auto played = playedGains (run, fixtures.file (row.file), row.tones, opened, &recording, &start);
            ASSERT_EQ (played.size(), (size_t) row.tones);

            if (row.namedAsControl)
                EXPECT_EQ (lastChannelNames (run), controlNames[row.control]);

            if (juce::String (row.file) == "chain.ogg")
            {
                // The file ends with its stereo link (two seconds): nothing of the 5.1 link sounds
                // on any port, and the user is told why, once.
                const auto after = start + 2 * rate + rate / 20;
                const auto end = juce::jmin (recording.getNumSamples(), start + rate * 5 / 2);
                ASSERT_GT (end, after + rate / 4);
                EXPECT_LT (recording.getMagnitude (after, end - after), 1.0e-4f) << "the 5.1 link plays";
                EXPECT_EQ (run.app().countInLog ("chain.ogg: Plays 2.000 s only: the Ogg file's next part has 6 channels, not 2"), 1)
                    << run.app().readLog();
                EXPECT_TRUE (showsStatusAlert (run, "ChannelOrderRun_chain_status")) << "the status line does not say it";
            }

            if (outputs == 16)
            {
                expectOwnPorts (played, row.ports, juce::jmax (0.05f, row.tolerance));
                run.window().screenshot (juce::String ("ChannelOrderRun_") + row.file);
            }

            // Folded into two, every channel is heard: the bed's on its own side of the pair (centre and
            // LFE on both), each object at 1/sqrt(9) of an output it shares with seven bed channels.
            for (int c = 0; c < row.tones; ++c)
                EXPECT_GT (*std::max_element (played[(size_t) c].begin(), played[(size_t) c].end()), 0.2f) << "channel " << c + 1 << " unheard\n"
                                                                                                            << describe (played);

            if (row.control != nullptr)
            {
                const auto& control = controls[row.control];
                EXPECT_TRUE (sameGains (played, control, row.tolerance)) << describe (played) << "\nwhere the control plays\n" << describe (control);
            }
        }

        expectClosedCleanly (run);
    }
}

namespace
{
// Log lines that end with the text: a list of names that only begins a longer one is not counted.
int countLinesEndingWith (SystemRun& run, const juce::String& text)
{
    int found = 0;

    for (const auto& line : juce::StringArray::fromLines (run.app().readLog()))
        if (line.trimEnd().endsWith (text))
            ++found;

    return found;
}

// Stretches of silence in an output that sounds around them: the output guard clears a whole
// block of an output whose samples overload, where a sum of tones is never silent for long.
int mutedStretches (const juce::AudioBuffer<float>& recording, int output, int start, int frames)
{
    int stretches = 0, silent = 0;

    for (int i = start; i < start + frames && i < recording.getNumSamples(); ++i)
    {
        silent = recording.getSample (output, i) == 0.0f ? silent + 1 : 0;

        if (silent == 128)
            ++stretches;
    }

    return stretches;
}
} // namespace

// The master on 16 outputs: the engine reads its bed in layout order (the heights before the
// backs) and each object on a free output; every row of the mixer and every meter is named after
// the file channel it carries, and every output carries exactly that channel at its own level, none
// muted by the guard. On two outputs the fold of all sixteen stays below full scale, unmuted. A
// 7.1 FLAC, whose back pair stands before its sides, and beds named by the common definitions
// alone (a 5.1.4 one, a 5.1 one in film order without axml) name their rows as they play them.
TEST (ChannelOrderRun, EachRowNamesAndPlaysTheChannelItCarries)
{
    SystemFixtures fixtures ("channel-order");
    ASSERT_TRUE (fixtures.isMade());
    const int rate = (int) SystemFixtures::sampleRate;

    struct Row
    {
        const char* file;
        int tones;
        // Per mixer row: the file channel it carries, its port on 16 outputs, and its name.
        std::vector<int> carried, ports;
        const char* names;
    };

    const Row rows[] = {
        // The heights stand after the backs in the file, before them in the layout; the objects
        // take the four outputs the bed leaves free.
        { "master714.wav", 16, { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 6, 7, 12, 13, 14, 15 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
          "Left, Right, Centre, LFE, Left Surround Side, Right Surround Side, Top Front Left, Top Front Right, Top Rear Left, "
          "Top Rear Right, Left Surround Rear, Right Surround Rear, Object_1, Object_2, Object_3, Object_4" },
        // FLAC's back pair (the WAVE mask's back speakers, the layout's surrounds) before its sides.
        { "surround71.flac", 8, { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2, 3, 10, 11, 4, 5 },
          "Left, Right, Centre, LFE, Left Surround, Right Surround, Left Surround Side, Right Surround Side" },
        // L C R Ls Rs LFE in film order, named by a chna chunk without axml.
        { "film51.wav", 6, { 0, 2, 1, 5, 3, 4 }, { 0, 1, 2, 3, 10, 11 }, "Left, Right, Centre, LFE, Left Surround, Right Surround" },
        // A 5.1.4 bed named by common IDs only (the pack AP_00010005 and its track formats, none
        // described): the surrounds on the rear ports, the top fronts and top surrounds on the top ones.
        { "common514.wav", 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 0, 1, 2, 3, 10, 11, 6, 7, 8, 9 },
          "Left, Right, Centre, LFE, Left Surround, Right Surround, Top Front Left, Top Front Right, Top Rear Left, Top Rear Right" },
    };

    for (const int outputs : { 16, 2 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 40.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));

        int opened = 0;

        for (const auto& row : rows)
        {
            // The FLAC's names do not depend on the outputs.
            if (outputs == 2 && row.tones != 16)
                continue;

            SCOPED_TRACE (row.file);
            juce::AudioBuffer<float> recording;
            int start = 0;
            const auto played = playedGains (run, fixtures.file (row.file), row.tones, opened, &recording, &start);
            ASSERT_EQ (played.size(), (size_t) row.tones);

            EXPECT_TRUE (run.app().waitForLog (juce::String ("Mixer inputs: ") + row.names, 15000)) << run.app().readLog();
            EXPECT_EQ (countLinesEndingWith (run, juce::String ("Input meters: ") + row.names), 1) << run.app().readLog();

            if (outputs == 16)
            {
                for (size_t input = 0; input < row.carried.size(); ++input)
                {
                    const auto port = (size_t) row.ports[input];
                    const auto channel = (size_t) row.carried[input];
                    EXPECT_NEAR (played[channel][port], 1.0f, 0.05f) << "row " << input + 1 << " on port " << port + 1 << "\n" << describe (played);

                    for (size_t other = 0; other < played.size(); ++other)
                        if (other != channel)
                            EXPECT_LT (played[other][port], 0.05f) << "channel " << other + 1 << " also on port " << port + 1 << "\n" << describe (played);
                }

                run.window().screenshot (juce::String ("ChannelOrderRun_rows_") + row.file);
            }
            else
            {
                for (int c = 0; c < row.tones; ++c)
                    EXPECT_GT (*std::max_element (played[(size_t) c].begin(), played[(size_t) c].end()), 0.1f) << "channel " << c + 1 << " unheard\n"
                                                                                                                << describe (played);

                EXPECT_LT (recording.getMagnitude (start, juce::jmin (2 * rate, recording.getNumSamples() - start)), 1.0f);
            }

            // The whole file, but for a block at each end, where it may start or end mid-block.
            for (int output = 0; output < outputs; ++output)
                if (std::any_of (played.begin(), played.end(), [output] (const auto& tone) { return tone[(size_t) output] > 0.1f; }))
                    EXPECT_EQ (mutedStretches (recording, output, start + 1024, 2 * rate - 2048), 0) << "output " << output + 1 << " muted";
        }

        expectClosedCleanly (run);
    }
}

// Files with more channels than the device has outputs fold into them within full scale: no block
// muted by the output guard and no sample past full scale. On two outputs each left channel plays
// louder on the left output and each right one on the right, the front pair the loudest on its own
// side, and every channel well above the noise (at most 18 dB below its own level); a poly take
// whose slate clap sounds on all sixteen tracks at once plays on through the clap. On 16 outputs
// (9.1.6) a 22.2 file plays each channel that has its speaker there on that speaker's port at its
// own level, its second LFE on the LFE port, the rest folded onto the others and nothing
// full-range on the LFE port.
TEST (ChannelOrderRun, FoldsStayWithinFullScaleAndKeepTheirImage)
{
    SystemFixtures fixtures ("folds");
    ASSERT_TRUE (fixtures.isMade());
    const int rate = (int) SystemFixtures::sampleRate;
    constexpr int lfePort = 3;

    struct Row
    {
        const char* file;
        int outputs;
        int tones;
        double level;
        std::vector<int> sides; // per tone on two outputs: -1 a left channel, 1 a right one, 0 neither
        std::vector<int> ports; // per tone on 16 outputs: its speaker's port, -1 where it has none
    };

    const Row rows[] = {
        // L R C LFE BL BR SL SR
        { "fold71.wav", 2, 8, 0.5, { -1, 1, 0, 0, -1, 1, -1, 1 }, {} },
        // L R C LFE BL BR TFL TFR TBL TBR
        { "fold514.wav", 2, 10, 0.5, { -1, 1, 0, 0, -1, 1, -1, 1, -1, 1 }, {} },
        { "poly16_clap.wav", 2, 16, 0.1, {}, {} },
        // M+060 M-060 M+000 LFE1 M+135 M-135 M+030 M-030 M+180 LFE2 M+090 M-090 U+045 U-045 U+000
        // T+000 U+135 U-135 U+090 U-090 U+180 B+000 B+045 B-045 on L R C LFE Lss Rss Tfl Tfr Trl Trr
        // Lrs Rrs Wl Wr Tsl Tsr
        { "bed222.wav", 16, 24, 0.1, {}, { 12, 13, 2, 3, 10, 11, 0, 1, -1, 3, 4, 5, 6, 7, -1, -1, 8, 9, 14, 15, -1, -1, -1, -1 } },
    };

    for (const int outputs : { 2, 16 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 40.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));
        int opened = 0;

        for (const auto& row : rows)
        {
            if (row.outputs != outputs)
                continue;

            SCOPED_TRACE (row.file);
            juce::AudioBuffer<float> recording;
            int start = 0;
            const auto played = playedGains (run, fixtures.file (row.file), row.tones, opened, &recording, &start, row.level);
            ASSERT_EQ (played.size(), (size_t) row.tones);
            const int frames = juce::jmin (2 * rate - 2048, recording.getNumSamples() - start - 1024);

            for (int output = 0; output < outputs; ++output)
                if (std::any_of (played.begin(), played.end(), [output] (const auto& tone) { return tone[(size_t) output] > 0.05f; }))
                    EXPECT_EQ (mutedStretches (recording, output, start + 1024, frames), 0) << "output " << output + 1 << " muted";

            EXPECT_LE (recording.getMagnitude (start, frames + 1024), 1.0f) << "past full scale";

            for (int c = 0; c < row.tones; ++c)
                EXPECT_GT (*std::max_element (played[(size_t) c].begin(), played[(size_t) c].end()), 0.125f) << "channel " << c + 1 << " unheard\n"
                                                                                                              << describe (played);

            for (size_t c = 0; c < row.sides.size(); ++c)
            {
                const auto near = (size_t) (row.sides[c] < 0 ? 0 : 1);

                if (row.sides[c] != 0)
                    EXPECT_GT (played[c][near], 1.1f * played[c][1 - near]) << "channel " << c + 1 << " not on its side\n" << describe (played);

                // The front pair is the loudest on its own side.
                EXPECT_GE (played[0][0] + 0.02f, played[c][0]) << "channel " << c + 1 << " louder than L\n" << describe (played);
                EXPECT_GE (played[1][1] + 0.02f, played[c][1]) << "channel " << c + 1 << " louder than R\n" << describe (played);
            }

            for (size_t c = 0; c < row.ports.size(); ++c)
            {
                if (row.ports[c] >= 0)
                    EXPECT_NEAR (played[c][(size_t) row.ports[c]], 1.0f, 0.05f) << "channel " << c + 1 << " on port " << row.ports[c] + 1 << "\n"
                                                                                   << describe (played);
                // The LFE port carries the two LFE channels and nothing else.
                else
                    EXPECT_LT (played[c][lfePort], 0.02f) << "channel " << c + 1 << " on the LFE port\n" << describe (played);
            }

            if (! row.ports.empty())
                run.window().screenshot (juce::String ("ChannelOrderRun_fold_") + row.file);
        }

        expectClosedCleanly (run);
    }
}

// On a 5.1 device (6 outputs) a 5.1 file with side surrounds, as ffmpeg writes it and as a FLAC
// whose mask comment names them, plays each channel alone on its own speaker at its level, and a
// 7.1 WAV plays its side and back surrounds both on the surround of their side and nowhere else.
// Folded into fewer outputs (a 22.2 bed on 16 and 6, a 5.1.4 WAV on 2), every channel left of the
// median line plays at least 10 dB louder on each left output than on its mirror (right ones the
// other way round), every channel on the line alike (within 1 dB) on each mirrored pair, and no
// full-range channel on the LFE output.
TEST (ChannelOrderRun, FewerSpeakersKeepEachChannelOnItsSide)
{
    const SystemFixtures order ("channel-order");
    const SystemFixtures folds ("folds");
    ASSERT_TRUE (order.isMade() && folds.isMade());
    constexpr int lfePort = 3;

    struct Row
    {
        const SystemFixtures& fixtures;
        const char* file;
        int outputs;
        int tones;
        double level;
        std::vector<int> ports; // per tone: the one port it plays on, at its level
        const char* sides;      // per tone: L left of the median line, R right of it, M on it, F an LFE channel
    };

    // 22.2 by loudspeaker label: M+060 M-060 M+000 LFE1 M+135 M-135 M+030 M-030 M+180 LFE2 M+090
    // M-090 U+045 U-045 U+000 T+000 U+135 U-135 U+090 U-090 U+180 B+000 B+045 B-045.
    const char* sides222 = "LRMFLRLRMFLRLRMMLRLRMMLR";
    const Row rows[] = {
        // L R C LFE Lss Rss
        { order, "side51_ffmpeg.wav", 6, 6, SystemFixtures::toneLevel, { 0, 1, 2, 3, 4, 5 }, nullptr },
        { order, "side51.flac", 6, 6, SystemFixtures::toneLevel, { 0, 1, 2, 3, 4, 5 }, nullptr },
        // L R C LFE, the back pair, the side pair
        { order, "surround71.wav", 6, 8, SystemFixtures::toneLevel, { 0, 1, 2, 3, 4, 5, 4, 5 }, nullptr },
        { folds, "bed222.wav", 6, 24, SystemFixtures::toneLevel, {}, sides222 },
        { folds, "bed222.wav", 16, 24, SystemFixtures::toneLevel, {}, sides222 },
        // L R C LFE BL BR TFL TFR TBL TBR
        { folds, "fold514.wav", 2, 10, 0.5, {}, "LRMFLRLRLR" },
    };

    for (const int outputs : { 6, 16, 2 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 40.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));
        int opened = 0;

        for (const auto& row : rows)
        {
            if (row.outputs != outputs)
                continue;

            SCOPED_TRACE (row.file);
            const auto played = playedGains (run, row.fixtures.file (row.file), row.tones, opened, nullptr, nullptr, row.level);
            ASSERT_EQ (played.size(), (size_t) row.tones);

            for (size_t c = 0; c < row.ports.size(); ++c)
                for (size_t port = 0; port < (size_t) outputs; ++port)
                    if (port == (size_t) row.ports[c])
                        EXPECT_NEAR (played[c][port], 1.0f, 0.05f) << "channel " << c + 1 << " on port " << port + 1 << "\n" << describe (played);
                    else
                        EXPECT_LT (played[c][port], 0.02f) << "channel " << c + 1 << " also on port " << port + 1 << "\n" << describe (played);

            if (row.sides != nullptr)
                expectChannelsKeepTheirSides (played, row.sides, outputs, lfePort);

            run.window().screenshot (juce::String ("ChannelOrderRun_sides_") + juce::String (outputs) + "_" + row.file);
        }

        expectClosedCleanly (run);
    }
}

// Poly takes whose tracks say their speaker only in the iXML FUNCTION: one whose tracks are named
// by their number (1 to 8, L R C LFE Ls Rs, the last two without a function) and one without
// names whose functions are the EBU's, in film order (L-5.1 C-5.1 Ls-5.1 Rs-5.1 LFE-5.1). On
// 6 outputs (5.1: L R C LFE Ls Rs) and on 16 (9.1.6, surrounds on the rear ports 11 and 12) each
// track with a function plays alone on its speaker's port at its level and on no other port; the
// numbered tracks without one play as discrete channels, on outputs of their own where the device
// has some free and never on the LFE port. Functions with blanks around them and in any letter
// case name their speakers alike: "l", " r ", "c", "lfe", "ls-5.1", "RS-5.1" each alone on outputs
// 1 to 6, and of a take whose functions are "L", " R ", "C" on two outputs the second plays on
// the right. The mixer rows keep the tracks' own names, each on the row that carries its track.
TEST (ChannelOrderRun, TracksPlayOnTheSpeakersTheirFunctionsName)
{
    SystemFixtures fixtures ("functions");
    ASSERT_TRUE (fixtures.isMade());
    constexpr int lfePort = 3;

    struct Row
    {
        const char* file;
        int outputs;
        int tones;
        std::vector<int> ports; // per track with a function: its speaker's port
        std::vector<int> discretePorts; // per later track without one: its own port, -1 where it shares
        const char* names; // the mixer's rows
    };

    const Row rows[] = {
        { "numbered_take.wav", 6, 8, { 0, 1, 2, 3, 4, 5 }, { -1, -1 }, "1, 2, 3, 4, 5, 6, 7, 8" },
        { "numbered_take.wav", 16, 8, { 0, 1, 2, 3, 10, 11 }, { 4, 5 }, "1, 2, 3, 4, 5, 6, 7, 8" },
        { "functions_take.wav", 6, 6, { 0, 2, 1, 4, 5, 3 }, {}, "L-5.1, R-5.1, C-5.1, LFE-5.1, Ls-5.1, Rs-5.1" },
        { "functions_take.wav", 16, 6, { 0, 2, 1, 10, 11, 3 }, {}, "L-5.1, R-5.1, C-5.1, LFE-5.1, Ls-5.1, Rs-5.1" },
        { "blank_functions_take.wav", 6, 6, { 0, 1, 2, 3, 4, 5 }, {}, "1, 2, 3, 4, 5, 6" },
        // L and " R " each alone on its side; C on both.
        { "blank_r_take.wav", 2, 3, { 0, 1 }, {}, "1, 2, 3" },
    };

    for (const int outputs : { 6, 16, 2 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 40.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));
        int opened = 0;

        for (const auto& row : rows)
        {
            if (row.outputs != outputs)
                continue;

            SCOPED_TRACE (row.file);
            const auto played = playedGains (run, fixtures.file (row.file), row.tones, opened);
            ASSERT_EQ (played.size(), (size_t) row.tones);

            for (size_t c = 0; c < row.ports.size(); ++c)
            {
                for (int port = 0; port < outputs; ++port)
                {
                    if (port == row.ports[c])
                        EXPECT_NEAR (played[c][(size_t) port], 1.0f, 0.05f) << "track " << c + 1 << " on port " << port + 1 << "\n" << describe (played);
                    else
                        EXPECT_LT (played[c][(size_t) port], 0.05f) << "track " << c + 1 << " also on port " << port + 1 << "\n" << describe (played);
                }
            }

            for (size_t k = 0; k < row.discretePorts.size(); ++k)
            {
                const auto c = row.ports.size() + k;
                const auto own = row.discretePorts[k];

                if (own >= 0)
                    EXPECT_NEAR (played[c][(size_t) own], 1.0f, 0.05f) << "track " << c + 1 << " on port " << own + 1 << "\n" << describe (played);
                else
                    EXPECT_GT (*std::max_element (played[c].begin(), played[c].end()), 0.5f) << "track " << c + 1 << " unheard\n" << describe (played);

                EXPECT_LT (played[c][lfePort], 0.02f) << "track " << c + 1 << " on the LFE port\n" << describe (played);
            }

            EXPECT_TRUE (run.app().waitForLog (juce::String ("Mixer inputs: ") + row.names, 15000)) << run.app().readLog();
            run.window().screenshot (juce::String ("ChannelOrderRun_functions_") + juce::String (outputs) + "_" + row.file);
        }

        expectClosedCleanly (run);
    }
}

// Beds whose top backs (U+135, U-135) stand beside top surrounds (U+110, U-110), the program's one
// top rear speaker for both: L R U+110 U-110 U+135 U-135 in a pack the file describes, on 16, 6
// and 2 outputs, and the 16 channels of the common pack AP_00010011 on 16 and 6. Each top back
// keeps its place: on 16 outputs (9.1.6) it is loudest on a rear or top output of its side and
// below -40 dBFS on L, R, C and the wide pair; on 6 (5.1) loudest on the surround of its side,
// the front at least 6 dB lower. On every device no channel of these beds plays on the far side
// (10 dB), a median channel alike on each mirrored pair (1 dB) and nothing full-range on the LFE
// output. The mixer and the meters name the top backs by their labels.
TEST (ChannelOrderRun, TopBacksBesideTopSurroundsKeepTheirPlaces)
{
    SystemFixtures fixtures ("top-backs");
    ASSERT_TRUE (fixtures.isMade());
    constexpr int lfePort = 3;

    struct Row
    {
        const char* file;
        int tones;
        const char* sides;  // per tone: L left of the median line, R right of it, M on it, F an LFE channel
        size_t topBacks[2]; // the left and the right top back
        std::vector<int> devices;
        const char* names;  // the mixer's rows and the meters, in layout order
    };

    const Row rows[] = {
        { "top_backs_bed.wav", 6, "LRLRLR", { 4, 5 }, { 16, 6, 2 }, "Left, Right, Top Rear Left, Top Rear Right, U+135, U-135" },
        { "top_backs_pack.wav", 16, "LRMFLRLRLRLRLRLR", { 14, 15 }, { 16, 6 },
          "Left, Right, Centre, LFE, Left Surround Side, Right Surround Side, Top Front Left, Top Front Right, Top Rear Left, "
          "Top Rear Right, Left Surround Rear, Right Surround Rear, Top Side Left, Top Side Right, U+135, U-135" },
    };

    // 9.1.6: L R C LFE Lss Rss Tfl Tfr Trl Trr Lrs Rrs Wl Wr Tsl Tsr. Per side the rear and top
    // ports a top back may be loudest on, and the front ports it must keep off.
    const std::vector<size_t> rearAndTop16[2] = { { 8, 10, 14 }, { 9, 11, 15 } };
    const std::vector<size_t> front16 = { 0, 1, 2, 12, 13 };

    for (const int outputs : { 16, 6, 2 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 40.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));
        int opened = 0;

        for (const auto& row : rows)
        {
            if (std::find (row.devices.begin(), row.devices.end(), outputs) == row.devices.end())
                continue;

            SCOPED_TRACE (row.file);
            const auto played = playedGains (run, fixtures.file (row.file), row.tones, opened);
            ASSERT_EQ (played.size(), (size_t) row.tones);

            for (size_t side = 0; side < 2; ++side)
            {
                const auto& gains = played[row.topBacks[side]];
                const auto loudest = (size_t) std::distance (gains.begin(), std::max_element (gains.begin(), gains.end()));
                SCOPED_TRACE (side == 0 ? "the left top back" : "the right top back");

                if (outputs == 16)
                {
                    const auto& allowed = rearAndTop16[side];
                    EXPECT_NE (std::find (allowed.begin(), allowed.end(), loudest), allowed.end())
                        << "loudest on port " << loudest + 1 << "\n" << describe (played);

                    // -40 dBFS: a tenth of the tone's own level of -20 dBFS.
                    for (const auto port : front16)
                        EXPECT_LT (gains[port], 0.1f) << "on port " << port + 1 << "\n" << describe (played);
                }
                else if (outputs == 6)
                {
                    EXPECT_EQ (loudest, 4 + side) << describe (played);

                    // 6 dB: half the surround's gain.
                    for (const size_t port : { 0, 1, 2 })
                        EXPECT_LE (gains[port], 0.501f * gains[4 + side]) << "on port " << port + 1 << "\n" << describe (played);
                }
            }

            expectChannelsKeepTheirSides (played, row.sides, outputs, lfePort);

            EXPECT_TRUE (run.app().waitForLog (juce::String ("Mixer inputs: ") + row.names, 15000)) << run.app().readLog();
            EXPECT_GE (countLinesEndingWith (run, juce::String ("Input meters: ") + row.names), 1) << run.app().readLog();
            run.window().screenshot (juce::String ("ChannelOrderRun_top_backs_") + juce::String (outputs) + "_" + row.file);
        }

        expectClosedCleanly (run);
    }
}

// Beds of the file's own speaker channel formats known by their position alone, with no
// loudspeaker label: a quad by polar positions (M+030, M-030, M+110, M-110) and by cartesian
// ones, and a 7.1.4 bed whose LFE says it is one by its low-pass frequency element (its position
// at B+000 notwithstanding). On 16 outputs (9.1.6) and on 6 (5.1) each plays as its twin that
// holds the labels: every channel on every output within 1.5 dB of the twin's level, nothing
// where the twin plays nothing, the LFE alone on the LFE output, and the meters and the mixer name
// the channels as the twin's. Channels whose positions lie between speakers play above -40 dBFS
// only on the speakers around their azimuth on their side, or on the last one they lie past: on
// 5.1 never on the centre; the labelled 5.1 plays each channel alone on its speaker, and on 5.1 the
// labelled 7.1.4's top fronts play on the front pair and its top rears on the surrounds. A 5.1
// WAV whose iXML names its tracks in film order over its mask plays by the mask, and the log
// names the channels that disagree, once.
TEST (ChannelOrderRun, SpeakerChannelsKnownByPositionPlayAsTheirLabelledTwins)
{
    SystemFixtures fixtures ("positions");
    ASSERT_TRUE (fixtures.isMade());
    constexpr size_t lfePort = 3;

    struct Row
    {
        const char* file;
        const char* twin;
        int tones;
        int lfeTone; // -1: none
    };

    const Row rows[] = {
        { "quad_polar.wav", "quad_labels.wav", 4, -1 },
        { "quad_cartesian.wav", "quad_labels.wav", 4, -1 },
        { "bed714_positions.wav", "bed714_labels.wav", 12, 3 },
    };

    // Below this a tone is not on an output (-34 dB under its level).
    constexpr float silent = 0.02f;

    for (const int outputs : { 16, 6 })
    {
        SCOPED_TRACE (juce::String (outputs) + " outputs");
        SystemRun run (outputs, 80.0, { outputs, 512 });
        ASSERT_TRUE (startWithAutoPlay (run));
        int opened = 0;
        std::map<juce::String, Gains> twins;
        std::map<juce::String, juce::String> twinNames;

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.file);

            if (twins.count (row.twin) == 0)
            {
                twins[row.twin] = playedGains (run, fixtures.file (row.twin), row.tones, opened);
                twinNames[row.twin] = lastChannelNames (run);
            }

            const auto played = playedGains (run, fixtures.file (row.file), row.tones, opened);
            const auto& twin = twins[row.twin];
            ASSERT_EQ (played.size(), (size_t) row.tones);
            ASSERT_EQ (twin.size(), (size_t) row.tones);

            for (size_t c = 0; c < played.size(); ++c)
            {
                EXPECT_GT (*std::max_element (twin[c].begin(), twin[c].end()), 0.2f) << "the twin's channel " << c + 1 << " unheard";

                for (size_t port = 0; port < (size_t) outputs; ++port)
                {
                    if (twin[c][port] < silent)
                        EXPECT_LT (played[c][port], silent) << "channel " << c + 1 << " on port " << port + 1 << "\n"
                                                            << describe (played) << "\nwhere the twin plays\n" << describe (twin);
                    else
                        EXPECT_LE (std::abs (juce::Decibels::gainToDecibels (played[c][port], -200.0f) - juce::Decibels::gainToDecibels (twin[c][port])), 1.5f)
                            << "channel " << c + 1 << " on port " << port + 1 << "\n" << describe (played) << "\nwhere the twin plays\n" << describe (twin);
                }
            }

            if (row.lfeTone >= 0)
            {
                const auto& lfe = played[(size_t) row.lfeTone];
                EXPECT_NEAR (lfe[lfePort], 1.0f, 0.05f) << describe (played);

                for (size_t port = 0; port < (size_t) outputs; ++port)
                    if (port != lfePort)
                        EXPECT_LT (lfe[port], silent) << "the LFE on port " << port + 1 << "\n" << describe (played);
            }

            EXPECT_EQ (lastChannelNames (run), twinNames[row.twin]);
            run.window().screenshot (juce::String ("ChannelOrderRun_positions_") + juce::String (outputs) + "_" + row.file);
        }

        // Channels between speakers: 48 and -48 degrees (the wide pair, within 10 degrees of
        // M+045), 75, 122, 160 and 70 degrees 30 up on each side. On 5.1 each between the front
        // and the surround of its side, or past the surround on it alone, never on the centre; on
        // 9.1.6 on the wide, between the wide and the side, on the back at the rear corner and
        // past it, and at 30 degrees up on the nearest tops.
        const PortGains between = outputs == 6 ? PortGains { { { 0, 0.625f }, { 4, 0.375f } }, { { 1, 0.625f }, { 5, 0.375f } },
                                                             { { 0, 0.4375f }, { 4, 0.5625f } }, { { 1, 0.4375f }, { 5, 0.5625f } },
                                                             { { 4, 1.0f } }, { { 5, 1.0f } }, { { 4, 1.0f } }, { { 5, 1.0f } },
                                                             { { 0, 0.5f }, { 4, 0.5f } }, { { 1, 0.5f }, { 5, 0.5f } } }
                                               : PortGains { { { 12, 1.0f } }, { { 13, 1.0f } },
                                                             { { 12, 0.5f }, { 4, 0.5f } }, { { 13, 0.5f }, { 5, 0.5f } },
                                                             { { 10, 1.0f } }, { { 11, 1.0f } }, { { 10, 1.0f } }, { { 11, 1.0f } },
                                                             { { 14, 0.667f }, { 6, 0.333f } }, { { 15, 0.667f }, { 7, 0.333f } } };
        {
            SCOPED_TRACE ("between_speakers.wav");
            expectOnlyOnPorts (playedGains (run, fixtures.file ("between_speakers.wav"), 10, opened), between);
        }

        // The labelled 5.1, each channel alone on its speaker (the surrounds on the backs of 9.1.6).
        {
            SCOPED_TRACE ("bed51_labels.wav");
            const std::vector<size_t> own = outputs == 6 ? std::vector<size_t> { 0, 1, 2, 3, 4, 5 } : std::vector<size_t> { 0, 1, 2, 3, 10, 11 };
            PortGains alone;

            for (const auto port : own)
                alone.push_back ({ { port, 1.0f } });

            expectOnlyOnPorts (playedGains (run, fixtures.file ("bed51_labels.wav"), 6, opened), alone);
        }

        if (outputs == 6)
        {
            // The labelled 7.1.4 on 5.1: the sides and backs on the surrounds, the top fronts
            // (U+045, U-045) on the front pair and the top rears (U+135, U-135) on the surrounds,
            // each alone there.
            SCOPED_TRACE ("bed714_labels.wav");
            PortGains alone;

            for (const size_t port : { 0, 1, 2, 3, 4, 5, 4, 5, 0, 1, 4, 5 })
                alone.push_back ({ { port, 1.0f } });

            expectOnlyOnPorts (twins["bed714_labels.wav"], alone);
        }

        if (outputs == 6)
        {
            // Mask 0x3F (L R C LFE Ls Rs) under tracks named L C R Ls Rs LFE: each track on the
            // mask's speaker, and the disagreement said once for this open.
            const auto played = playedGains (run, fixtures.file ("masked_film_names.wav"), 6, opened);
            expectOwnPorts (played, { 0, 1, 2, 3, 4, 5 }, 0.05f);
            EXPECT_EQ (run.app().countInLog ("masked_film_names.wav: the channel mask and the iXML track names disagree; the mask places the "
                                             "channels: channel 2 \"C\" plays as R, channel 3 \"R\" plays as C, channel 4 \"Ls\" plays as "
                                             "Lfe, channel 5 \"Rs\" plays as Ls, channel 6 \"LFE\" plays as Rs"),
                       1)
                << run.app().readLog();
            EXPECT_EQ (run.app().countInLog ("the channel mask and the iXML track names disagree"), 1) << "said for another file";
        }

        expectClosedCleanly (run);
    }
}
