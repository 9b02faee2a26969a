// Files whose channels a user expects each on a speaker of its own, played by the real program on
// a JACK dummy server and recorded per output: a recorder's poly take whose tracks are named but
// for two without a speaker, multi-mono sets with rear and height surrounds named as mixing
// rooms and stems name them, and a set beside a mixdown that only starts like it. Each channel is
// a tone of its own, so the recording tells which outputs carry it and how loud.

#include "support/Fixtures.h"
#include "support/PixelProbes.h"
#include "support/SettingsScreen.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/ToneLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qrvtest;

namespace
{
constexpr int rate = 48000;
constexpr int toneFrequency (int channel) { return 250 + 150 * channel; }

// poly.wav: an 8-track RF64 poly take, 24-bit, whose iXML names its tracks: a mix pair whose
// functions are L and R, then Boom, three lavaliers, the plant and the ambience (no function).
// Loud enough that eight of them folded into one output at full gain would pass the guard.
// numbered3.wav, numbered4.wav, numbered5.wav: tracks named by number beside tracks without a
// speaker (Boom Lav 1; Mix L, Mix R, 1, 2; the L R of a channel mask, then Boom Lav 1).
// Multi-mono sets, one tone per member in the order listed:
//   s71/Mix.{L,R,C,LFE,Ls,Rs,Lsr,Rsr}.wav          7.1 with sides called Ls/Rs beside the rears
//   s714/Stem_{L,R,C,LFE,Ls,Rs,Lsr,Rsr,Ltf,Rtf,Ltr,Rtr}.wav  7.1.4 with stem-style height names
//   s916/Stem_{...,Lts,Rts,Lw,Rw}.wav              9.1.6: the 7.1.4 set, top sides and stem-style wides
//   mixdown/Mix.{L,R,C,LFE,Ls,Rs}.wav + mixdown/Mixdown.wav (its own tone, one past the set's)
//   surround.wav: six tones with the 5.1 channel mask
const char* const makeFiles = R"PY(
import os, struct
import numpy as np
RATE, SECONDS = 48000, 2

def tone(c, level):
    t = np.arange(RATE * SECONDS) / RATE
    return level * np.sin(2.0 * np.pi * (250 + 150 * c) * t)

def chunk(cid, data):
    return cid.encode() + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')

def pcm(channels, bits):
    block = channels * bits // 8
    return struct.pack('<HHIIHH', 1, channels, RATE, RATE * block, block, bits)

def interleaved(signals, bits):
    data = np.stack(signals, axis=1)
    if bits == 16:
        return np.round(data * 32767).astype('<i2').tobytes()
    ints = np.round(data * 8388607).astype('<i4').tobytes()
    return b''.join(ints[i:i + 3] for i in range(0, len(ints), 4))

def mono(name, c, level=0.1):
    data = interleaved([tone(c, level)], 16)
    body = b'WAVE' + chunk('fmt ', pcm(1, 16)) + chunk('data', data)
    with open(name, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)

names = ['Mix L', 'Mix R', 'Boom', 'Lav 1', 'Lav 2', 'Lav 3', 'Plant', 'Amb']
functions = ['L', 'R', '', '', '', '', '', '']
tracks = ''.join('<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d</INTERLEAVE_INDEX><NAME>%s</NAME>%s</TRACK>'
                 % (i + 1, i + 1, n, ('<FUNCTION>%s</FUNCTION>' % f) if f else '') for i, (n, f) in enumerate(zip(names, functions)))
ixml = ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION><TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT>'
        + tracks + '</TRACK_LIST></BWFXML>').encode()
data = interleaved([tone(c, 0.4) for c in range(8)], 24)
rest = chunk('fmt ', pcm(8, 24)) + chunk('iXML', ixml)
riff_size = 4 + 36 + len(rest) + 8 + len(data)
ds64 = chunk('ds64', struct.pack('<QQQI', riff_size, len(data), RATE * SECONDS, 0))
with open('poly.wav', 'wb') as f:
    f.write(b'RF64' + struct.pack('<I', 0xFFFFFFFF) + b'WAVE' + ds64 + rest + b'data' + struct.pack('<I', 0xFFFFFFFF) + data)

guid = struct.pack('<IHH', 1, 0, 0x10) + bytes.fromhex('800000aa00389b71')

def named(name, track_names, mask=None):
    n = len(track_names)
    data = interleaved([tone(c, 0.1) for c in range(n)], 16)
    fmt = pcm(n, 16) if mask is None else struct.pack('<HHIIHHHHI', 0xFFFE, n, RATE, RATE * 2 * n, 2 * n, 16, 22, 16, mask) + guid
    tracks = ''.join('<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d</INTERLEAVE_INDEX><NAME>%s</NAME></TRACK>'
                     % (i + 1, i + 1, t) for i, t in enumerate(track_names))
    ixml = ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION><TRACK_LIST><TRACK_COUNT>%d</TRACK_COUNT>' % n
            + tracks + '</TRACK_LIST></BWFXML>').encode()
    body = b'WAVE' + chunk('fmt ', fmt) + chunk('iXML', ixml) + chunk('data', data)
    with open(name, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)

named('numbered3.wav', ['Boom', 'Lav', '1'])
named('numbered4.wav', ['Mix L', 'Mix R', '1', '2'])
named('numbered5.wav', ['L', 'R', 'Boom', 'Lav', '1'], mask=0x3)

for folder, pattern, speakers in (('s71', 'Mix.%s.wav', 'L R C LFE Ls Rs Lsr Rsr'),
                                  ('s714', 'Stem_%s.wav', 'L R C LFE Ls Rs Lsr Rsr Ltf Rtf Ltr Rtr'),
                                  ('s916', 'Stem_%s.wav', 'L R C LFE Ls Rs Lsr Rsr Ltf Rtf Ltr Rtr Lts Rts Lw Rw'),
                                  ('mixdown', 'Mix.%s.wav', 'L R C LFE Ls Rs')):
    os.makedirs(folder)
    for c, speaker in enumerate(speakers.split()):
        mono(os.path.join(folder, pattern % speaker), c)
mono('mixdown/Mixdown.wav', 6)

data = interleaved([tone(c, 0.1) for c in range(6)], 16)
fmt = struct.pack('<HHIIHHHHI', 0xFFFE, 6, RATE, RATE * 12, 12, 16, 22, 16, 0x3F) + guid
body = b'WAVE' + chunk('fmt ', fmt) + chunk('data', data)
with open('surround.wav', 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', len(body)) + body)
)PY";

using Gains = std::vector<std::vector<float>>;

struct Played
{
    Gains gains;       // per tone, per output: the level heard relative to the tone's own
    int mutedBlocks = 0; // blocks of 512 frames of an output fed by a tone that are wholly silent
    float peak = 0.0f; // the largest sample of the measured second and a half
};

// Hands the file over to the running program (auto-play on) and measures, from one second of what
// it plays half a second into the file, the gain from each tone to each output. Waits until the
// file has played to its end, so that the next file starts in silence.
Played play (SystemRun& run, const juce::File& file, int tones, float level, int& opened)
{
    Played played;
    const int mark = run.recorder().getNumFrames();
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
    EXPECT_EQ (later.exitCode, 0) << later.output;

    if (! run.app().waitForLog ("GUI synchronised.", 15000, ++opened))
    {
        ADD_FAILURE() << "not opened: " << file.getFileName();
        return played;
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
        return played;
    }

    const int start = mark + first + rate / 2;
    played.gains.assign ((size_t) tones, std::vector<float> ((size_t) recording.getNumChannels()));

    for (int c = 0; c < tones; ++c)
        for (int output = 0; output < recording.getNumChannels(); ++output)
            played.gains[(size_t) c][(size_t) output] = toneLevel (recording, output, start, toneFrequency (c), rate) / level;

    // The output guard silences a whole block of an output it finds too loud.
    for (int output = 0; output < recording.getNumChannels(); ++output)
    {
        played.peak = std::max (played.peak, recording.getMagnitude (output, mark + first, rate * 3 / 2));

        if (recording.getMagnitude (output, start, rate) < 1.0e-3f)
            continue;

        for (int block = mark + first; block + 512 <= mark + first + rate * 3 / 2; block += 512)
            if (recording.getMagnitude (output, block, 512) == 0.0f)
                ++played.mutedBlocks;
    }

    waitForRecordedFrames (run, mark + first + rate * 5 / 2);
    return played;
}

// A picture of the window once two shots in a row are alike (the page has drawn); invalid after
// the time-out.
juce::Image steadyScreenshot (SystemRun& run, const juce::String& name)
{
    juce::Image previous;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000; juce::Time::getMillisecondCounter() < end;)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (run.window().screenshot (name));

        if (previous.isValid() && shot.isValid() && sameImage (shot, previous))
            return shot;

        previous = shot;
    }

    return {};
}

juce::String describe (const Gains& gains)
{
    juce::StringArray rows;

    for (size_t c = 0; c < gains.size(); ++c)
    {
        juce::StringArray cells;

        for (const auto gain : gains[c])
            cells.add (juce::String (gain, 2));

        rows.add ("tone " + juce::String ((int) c + 1) + ": " + cells.joinIntoString (" "));
    }

    return rows.joinIntoString ("\n");
}

// The outputs that carry a tone audibly.
std::vector<int> outputsOf (const std::vector<float>& gains)
{
    std::vector<int> outputs;

    for (size_t o = 0; o < gains.size(); ++o)
        if (gains[o] > 0.05f)
            outputs.push_back ((int) o);

    return outputs;
}

// Whether a line of the log past its first `from` characters ends with the text within 15 s: a
// list of names is not taken for the start of a longer one.
bool waitForLineEndingWith (SystemRun& run, int from, const juce::String& text)
{
    for (const auto end = juce::Time::getMillisecondCounter() + 15000u;; juce::Thread::sleep (50))
    {
        for (const auto& line : juce::StringArray::fromLines (run.app().readLog().substring (from)))
            if (line.trimEnd().endsWith (text))
                return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;
    }
}

} // namespace

// On sixteen outputs every channel of each file is heard on one output of its own at its own
// level: the poly take's six unplaced tracks on outputs its mix pair leaves free, every track of
// the files with numbered tracks, the 7.1 set's sides and rears on their own speakers, the stem
// heights on the height speakers, the stem wides on the wide speakers (left on the left), and
// the mixdown beside a set not at all. ADM files of 16 and 2 channels whose track formats their
// axml does not describe play as discrete channels, and their mixer rows and meters say so.
TEST (DiscreteChannelsRun, EveryChannelOnAnOutputOfItsOwnOnSixteen)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeFiles));

    SystemRun run (16, 90.0, { 16, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    struct Case
    {
        const char* file;
        int channels;   // each its own tone, the first ones
        int tones;      // tones in the folder (a tone past the channels belongs to no member)
        float level;
        std::vector<std::pair<int, int>> placed; // tones on the output of their speaker
    };

    // The outputs of a 9.1.6 device, in the order of their speakers' channel types: L R C LFE,
    // the sides, four heights, the rears, then the wides (12, 13) and the top sides.
    const Case cases[] = {
        { "poly.wav", 8, 8, 0.4f, {} },
        { "numbered3.wav", 3, 3, 0.1f, {} },
        { "numbered4.wav", 4, 4, 0.1f, {} },
        { "numbered5.wav", 5, 5, 0.1f, { { 0, 0 }, { 1, 1 } } },
        { "s71/Mix.C.wav", 8, 8, 0.1f, {} },
        { "s714/Stem_Ltf.wav", 12, 12, 0.1f, {} },
        { "s916/Stem_Lw.wav", 16, 16, 0.1f, { { 14, 12 }, { 15, 13 } } },
        { "mixdown/Mix.L.wav", 6, 7, 0.1f, {} },
    };

    int opened = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto played = play (run, folder.file (c.file), c.tones, c.level, opened);
        ASSERT_EQ (played.gains.size(), (size_t) c.tones);
        std::vector<int> taken;

        for (int k = 0; k < c.channels; ++k)
        {
            const auto outputs = outputsOf (played.gains[(size_t) k]);
            ASSERT_EQ (outputs.size(), 1u) << "tone " << k + 1 << "\n" << describe (played.gains);
            EXPECT_NEAR (played.gains[(size_t) k][(size_t) outputs[0]], 1.0f, 0.05f) << "tone " << k + 1 << "\n" << describe (played.gains);
            EXPECT_EQ (std::count (taken.begin(), taken.end(), outputs[0]), 0) << "tone " << k + 1 << " shares an output\n" << describe (played.gains);
            taken.push_back (outputs[0]);
        }

        for (int k = c.channels; k < c.tones; ++k)
            EXPECT_TRUE (outputsOf (played.gains[(size_t) k]).empty()) << "a file that is no member plays\n" << describe (played.gains);

        for (const auto& [tone, output] : c.placed)
            EXPECT_EQ (outputsOf (played.gains[(size_t) tone]), std::vector<int> { output }) << "tone " << tone + 1 << "\n" << describe (played.gains);

        EXPECT_EQ (played.mutedBlocks, 0);
    }

    run.window().screenshot ("DiscreteChannelsRun_sixteen");

    // ADM files whose chna rows name track formats that their axml does not describe play as
    // discrete channels: the mixer's rows and the meters name them so, not after the speakers of
    // the default layout for their channel count, which they do not play on.
    SystemFixtures adm ("undescribed-adm");
    ASSERT_TRUE (adm.isMade());

    for (const int channels : { 16, 2 })
    {
        const auto file = "undescribed" + juce::String (channels) + ".wav";
        SCOPED_TRACE (file);
        const auto from = run.app().readLog().length();
        const auto later = run.app().start ({ adm.file (file).getFullPathName().toStdString() })->wait (15000);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, ++opened)) << run.app().readLog();

        juce::StringArray names;

        for (int k = 1; k <= channels; ++k)
            names.add ("Discrete " + juce::String (k));

        const auto sinceOpen = run.app().readLog().substring (from);
        EXPECT_TRUE (sinceOpen.contains ("Setting source channel format to [Discrete #" + juce::String (channels) + " (")) << sinceOpen;
        EXPECT_TRUE (waitForLineEndingWith (run, from, "Mixer inputs: " + names.joinIntoString (", "))) << run.app().readLog().substring (from);
        EXPECT_TRUE (waitForLineEndingWith (run, from, "Input meters: " + names.joinIntoString (", "))) << run.app().readLog().substring (from);
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// On two outputs the poly take's eight loud tracks share the pair: every one is heard, the mix
// pair on its own side, and no block of either output is muted by the guard. A 9.1.6 set whose
// wides are named as stems name them folds as its speakers stand: every member heard, those on
// the left louder on the left output, those on the right on the right.
TEST (DiscreteChannelsRun, APolyTakeSharesTwoOutputsWithoutTrippingTheGuard)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeFiles));

    SystemRun run (2, 60.0, { 2, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    int opened = 0;
    const auto played = play (run, folder.file ("poly.wav"), 8, 0.4f, opened);
    ASSERT_EQ (played.gains.size(), 8u);

    for (size_t k = 0; k < 8; ++k)
    {
        const auto& gains = played.gains[k];
        EXPECT_GT (*std::max_element (gains.begin(), gains.end()), 0.3f) << "tone " << k + 1 << "\n" << describe (played.gains);
    }

    EXPECT_GT (played.gains[0][0], played.gains[0][1] + 0.3f) << describe (played.gains);
    EXPECT_GT (played.gains[1][1], played.gains[1][0] + 0.3f) << describe (played.gains);
    EXPECT_EQ (played.mutedBlocks, 0) << describe (played.gains);
    EXPECT_LT (played.peak, 1.0f);

    // The meters name the tracks as the metadata panel does (a picture for review).
    ASSERT_TRUE (run.window().pressKeys ({ "F8" }));
    EXPECT_TRUE (steadyScreenshot (run, "DiscreteChannelsRun_two").isValid());

    // The set's members in the order made: L R C LFE Ls Rs Lsr Rsr Ltf Rtf Ltr Rtr Lts Rts Lw Rw.
    const auto set = play (run, folder.file ("s916/Stem_Lw.wav"), 16, 0.1f, opened);
    ASSERT_EQ (set.gains.size(), 16u);
    const float audible = juce::Decibels::decibelsToGain (-30.0f);

    for (size_t k = 0; k < 16; ++k)
        EXPECT_GT (std::max (set.gains[k][0], set.gains[k][1]), audible) << "tone " << k + 1 << "\n" << describe (set.gains);

    for (const size_t left : { 0, 4, 6, 8, 10, 12, 14 })
    {
        EXPECT_GT (set.gains[left][0], set.gains[left][1]) << "tone " << left + 1 << "\n" << describe (set.gains);
        EXPECT_GT (set.gains[left + 1][1], set.gains[left + 1][0]) << "tone " << left + 2 << "\n" << describe (set.gains);
    }

    // The wides fold as speakers beside the front pair, within 6 dB of it on their side; not as
    // members without a speaker, which share what the outputs leave.
    EXPECT_GT (set.gains[14][0], 0.5f * set.gains[0][0]) << describe (set.gains);
    EXPECT_GT (set.gains[15][1], 0.5f * set.gains[1][1]) << describe (set.gains);
    EXPECT_EQ (set.mutedBlocks, 0) << describe (set.gains);
    EXPECT_LT (set.peak, 1.0f);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// A JACK server with six playback ports; the Audio page opens two of them and the user ticks
// outputs 3+4 and then 5+6 in its list. The speaker map follows each new layout, so a 5.1 file
// then plays every channel on its own output: the centre and the LFE included, no surround twice.
TEST (DiscreteChannelsRun, OutputsTickedPairByPairGetTheNewLayoutsSpeakers)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeFiles));

    SystemRun run (6, 30.0, { 6, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // The stored device opens the first two of its outputs.
    const auto twoOutputs = run.recorder().deviceSetupXml().replace ("audioDeviceOutChans=\"111111\"", "audioDeviceOutChans=\"11\"");
    ASSERT_NE (twoOutputs, run.recorder().deviceSetupXml());
    run.writeSettings ({ { "auto_play", "1" }, { "audio_device_state", twoOutputs } });
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Output channel format set to: Stereo", 15000)) << run.app().readLog();

    AudioPage page (run);
    ASSERT_TRUE (page.open());
    ASSERT_TRUE (steadyScreenshot (run, "DiscreteChannelsRun_audio_page").isValid()) << "the Audio page did not settle";
    ASSERT_TRUE (page.tickOutputPair (1));
    ASSERT_TRUE (run.app().waitForLog ("( 4 channels).", 15000)) << run.app().readLog();
    ASSERT_TRUE (page.tickOutputPair (2));
    ASSERT_TRUE (run.app().waitForLog ("( 6 channels).", 15000)) << run.app().readLog();
    run.window().screenshot ("DiscreteChannelsRun_outputs_ticked");
    ASSERT_TRUE (page.close());

    int opened = 0;
    const auto played = play (run, folder.file ("surround.wav"), 6, 0.1f, opened);
    ASSERT_EQ (played.gains.size(), 6u);

    for (size_t k = 0; k < 6; ++k)
    {
        const auto outputs = outputsOf (played.gains[k]);
        ASSERT_EQ (outputs, std::vector<int> { (int) k }) << "tone " << k + 1 << "\n" << describe (played.gains);
        EXPECT_NEAR (played.gains[k][k], 1.0f, 0.05f) << describe (played.gains);
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
