// A multi-mono set named in lower case, as mixing rooms write it, opened in the real program on a
// JACK dummy server with six outputs: it plays as 5.1, each member to its own speaker's output,
// whatever order the folder lists the members in.

#include "support/Fixtures.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// The members in 5.1 order, written in another order; each holds a tone of its own (a different
// frequency per speaker), two seconds at 48 kHz.
const char* const speakers[] = { "l", "r", "c", "lfe", "ls", "rs" };

const char* const makeSet = R"PY(
import math, os, struct, wave
os.makedirs('mix', exist_ok=True)
for k, speaker in sorted(enumerate(['l', 'r', 'c', 'lfe', 'ls', 'rs']), key=lambda e: e[1][::-1]):
    with wave.open('mix/mix_%s.wav' % speaker, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 200 * (k + 1) * i / 48000)))
                               for i in range(96000)))
)PY";
} // namespace

TEST (MultiMonoRun, ALowerCaseSetPlaysAsFiveOneEachMemberToItsOutput)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeSet));

    // The members as one 5.1 buffer, in speaker order.
    juce::AudioBuffer<float> expected (6, 96000);

    for (int k = 0; k < 6; ++k)
    {
        const auto member = readAudioFile (folder.file (juce::String ("mix/mix_") + speakers[k] + ".wav"));
        ASSERT_EQ (member.getNumSamples(), 96000) << speakers[k];
        expected.copyFrom (k, 0, member, 0, 0, 96000);
    }

    SystemRun run (6, 20.0, { 6, 512 });
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "main_window_size", "0 0 1100 1000" } });
    ASSERT_TRUE (run.start ({ folder.file ("mix/mix_c.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Creating input meters [5.1 Surround - 6 channels]")) << run.app().readLog();

    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples(), 30000))
        << run.recorder().getNumFrames() << " frames kept\n" << run.server().listPorts();
    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (expected, recording);
    ASSERT_GE (offset, 0) << "nothing was played";
    EXPECT_LT (largestDifference (expected, recording, offset), 1.0e-4f) << "each member on its own output, at unity gain";

    // The metadata panel lists which member feeds which channel (a picture for review, taken
    // once the panel has slid open and the meters have come to rest: two shots alike).
    ASSERT_TRUE (run.window().pressKeys ({ "F7" }));
    run.window().screenshotOnceSettled ("MultiMonoRun_metadata");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
