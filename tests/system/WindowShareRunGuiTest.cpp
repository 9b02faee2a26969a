// The window's share of an open: what is left for the message thread once a file is read takes
// as long for a file whose ADM document runs to many megabytes as for a twin of as many channels
// with a document of a few objects. The channels make the window's work (meters, mixer rows,
// waveform lanes); the document's size must not. The share is what the program held the window
// for, less what the thread waited for a core: the same on a busy machine as on a quiet one.

#include "support/ChunkFixtures.h"
#include "support/MainThreadWatch.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

} // namespace

// The 16.5 MB document of 128 channels and 2,600 objects, and an 11 MB one of 32 channels and
// 5,000 objects, each against a twin of as many channels and 8 objects; the metadata panel shows
// the readable tree, every item opened.
TEST (WindowShareRun, BigDocumentsHoldTheWindowNoLongerThanTheirTwins)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), R"PY(
write('adm_128_big.wav', every_track(128, 2600, 1, 48000))
write('adm_128_twin.wav', every_track(128, 8, 1, 4800))
write('adm_32_big.wav', every_track(32, 5000, 12, 48000))
write('adm_32_twin.wav', every_track(32, 8, 12, 4800))
)PY"));
    ASSERT_GT (fixtures.file ("adm_128_big.wav").getSize(), 16 * 1024 * 1024);
    ASSERT_GT (fixtures.file ("adm_32_big.wav").getSize(), 11 * 1024 * 1024);

    SystemRun run (2, 120.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;
    MainThreadWatch watch (run.process().getPid());

    struct Pair { const char* big; const char* twin; };
    const Pair pairs[] = { { "adm_128_big.wav", "adm_128_twin.wav" }, { "adm_32_big.wav", "adm_32_twin.wav" } };

    for (const auto& pair : pairs)
    {
        SCOPED_TRACE (pair.big);
        // The twin before and after the big file: the quicker of its opens counts, as the first
        // open of as many channels sets up what later ones reuse.
        auto twinMs = std::numeric_limits<juce::uint32>::max();
        juce::uint32 bigMs = 0, bigHeldMs = 0;

        for (const char* name : { pair.twin, pair.big, pair.twin })
        {
            watch.restart();
            ASSERT_GE (handOverAndWait (run, fixtures.file (name), opened), 0) << run.app().readLog();
            // What the open left for later (the panel's tree, built in slices, the repaint)
            // is the window's share too.
            ASSERT_TRUE (watch.waitForQuiet (300, 30000));
            ASSERT_TRUE (watch.isWatching());
            const auto workMs = watch.getLongestWorkMs();

            if (name == pair.big)
            {
                bigMs = workMs;
                bigHeldMs = watch.getLongestBusyMs();
            }
            else
            {
                twinMs = juce::jmin (twinMs, workMs);
            }
        }

        RecordProperty (std::string ("work_ms_") + pair.big, (int) bigMs);
        RecordProperty (std::string ("work_ms_") + pair.twin, (int) twinMs);
        RecordProperty (std::string ("held_ms_") + pair.big, (int) bigHeldMs);
        std::cout << pair.big << ": work " << bigMs << " ms (held " << bigHeldMs << " ms), twin " << twinMs << " ms" << std::endl;
        // Within twice the twin and 600 ms: what the bound on listed objects leaves of the
        // document (the panel's rows of them, built in slices), where a walk of the whole
        // document per query held it for seconds.
        EXPECT_LT (bigMs, 2 * twinMs + 600) << "the big file held the window " << bigMs << " ms, its twin " << twinMs << " ms";
        EXPECT_LT (bigMs, 3000u);
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
