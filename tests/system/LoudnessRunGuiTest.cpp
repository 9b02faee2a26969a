// The loudness view of the real program weighs each channel as the speaker it plays on: one 5.1
// programme measures the same in the default order and in film order (L C R Ls Rs LFE) named by a
// chna of the common definitions or by an iXML track list, and as libebur128 measures each file
// given its real channels. The figures are read from the log line of each result.

#include "support/LoudnessFixtures.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace qrvtest;

namespace
{
const char* const resultLine = "Loudness calculated [";

// The integrated loudness of the log's n-th result (from 1), NAN when there is none.
double loggedLoudness (const juce::String& log, int n)
{
    int from = 0;

    for (int i = 0; i < n; ++i)
    {
        const auto at = log.indexOf (from, resultLine);

        if (at < 0)
            return NAN;

        from = at + (int) std::strlen (resultLine);
    }

    return log.substring (from).upToFirstOccurrenceOf (" LUFS", false, false).trim().getDoubleValue();
}
} // namespace

TEST (LoudnessRun, FilmOrderMeasuresAsTheDefaultOrder)
{
    SystemFixtures fixtures ("loudness");
    ASSERT_TRUE (fixtures.isMade());

    const std::vector<int> defaultOrder { EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED,
                                          EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND };
    const std::vector<int> filmOrder { EBUR128_LEFT, EBUR128_CENTER, EBUR128_RIGHT, EBUR128_LEFT_SURROUND,
                                       EBUR128_RIGHT_SURROUND, EBUR128_UNUSED };
    struct Case { const char* file; const std::vector<int>& channels; };
    const Case cases[] = {
        { "programme51.wav", defaultOrder },
        { "programme51_chna.wav", filmOrder },
        { "programme51_ixml.wav", filmOrder },
    };

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file (cases[0].file).getFullPathName().toStdString() }));

    std::vector<double> figures;

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.file);

        // Each open clears the result before it and shows the waveform view, the stored mode
        // still saying loudness: F1 and then F5 show the loudness view again, which measures the
        // file, and the next result line is this file's.
        const auto results = run.app().countInLog (resultLine);

        if (i > 0)
        {
            const auto later = run.app().start ({ fixtures.file (c.file).getFullPathName().toStdString() })->wait (15000);
            EXPECT_EQ (later.exitCode, 0) << later.output;
        }

        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, (int) i + 1)) << run.app().readLog();
        ASSERT_TRUE (run.window().pressKeys ({ "F1", "F5" }));
        ASSERT_TRUE (run.app().waitForLog (resultLine, 15000, results + 1)) << run.app().readLog();
        const auto figure = loggedLoudness (run.app().readLog(), results + 1);
        figures.push_back (figure);

        // The log gives one decimal.
        const auto reference = referenceLoudness (readAudioFile (fixtures.file (c.file)), SystemFixtures::sampleRate, c.channels);
        EXPECT_NEAR (figure, reference, 0.06);
        EXPECT_NEAR (figure, figures.front(), 0.1);
    }

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults();
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// A 7.1.4 bed of speaker channels known by their position alone (its LFE by its low-pass
// frequency element) measures as its twin that holds the loudspeaker labels, within the log's
// 0.1 LU; both as libebur128 measures the samples with the weights BS.1770 gives the 7.1.4
// speakers: 1.0 for the front and top front channels, 1.41 for the side, back and top back
// channels, the LFE left out.
TEST (LoudnessRun, SpeakerChannelsKnownByPositionMeasureAsTheirLabelledTwin)
{
    SystemFixtures fixtures ("positions");
    ASSERT_TRUE (fixtures.isMade());

    // M+030 M-030 M+000 LFE1 M+090 M-090 M+135 M-135 U+045 U-045 U+135 U-135.
    const auto one = EBUR128_LEFT, surround = EBUR128_LEFT_SURROUND;
    const std::vector<int> weights { one, one, one, EBUR128_UNUSED, surround, surround, surround, surround, one, one, surround, surround };
    const char* const files[] = { "bed714_labels.wav", "bed714_positions.wav" };

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file (files[0]).getFullPathName().toStdString() }));

    std::vector<double> figures;

    for (size_t i = 0; i < std::size (files); ++i)
    {
        SCOPED_TRACE (files[i]);
        const auto results = run.app().countInLog (resultLine);

        if (i > 0)
        {
            const auto later = run.app().start ({ fixtures.file (files[i]).getFullPathName().toStdString() })->wait (15000);
            EXPECT_EQ (later.exitCode, 0) << later.output;
        }

        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, (int) i + 1)) << run.app().readLog();
        ASSERT_TRUE (run.window().pressKeys ({ "F1", "F5" }));
        ASSERT_TRUE (run.app().waitForLog (resultLine, 15000, results + 1)) << run.app().readLog();
        figures.push_back (loggedLoudness (run.app().readLog(), results + 1));

        const auto reference = referenceLoudness (readAudioFile (fixtures.file (files[i])), SystemFixtures::sampleRate, weights);
        EXPECT_NEAR (figures.back(), reference, 0.06);
    }

    EXPECT_NEAR (figures[1], figures[0], 0.1);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults();
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
