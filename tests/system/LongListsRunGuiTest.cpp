// The longest lists the metadata panel keeps, as a user meets them in the started program: a
// session's export with a cue point and label for every marker, and a file of twenty thousand
// small chunks. The panel is shown (F7), a row clicked, and End and Home pressed: the window
// answers each key as soon as at the start of the list, and the program still ends cleanly.

#include "support/ChunkFixtures.h"
#include "support/MainThreadWatch.h"
#include "support/PixelProbes.h"
#include "support/Process.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace qrvtest;

namespace
{
// Only a hang breaks this: a key at the end of the longest list is answered within a frame or
// two on a quiet machine (the figures are recorded); the framework's own tree view held the
// window for minutes there.
constexpr juce::uint32 hangMs = 10000;

// Places in the default window (800 wide) with the metadata panel open: the tree's first row,
// clear of the open/close boxes on its left, and the header's type and collapse buttons.
const juce::Point<int> firstRow { 300, 117 };
const juce::Point<int> typeButton { 685, 89 };
const juce::Point<int> collapseButton { 718, 89 };
// The panel's header and rows, left of the meters and above the status line.
const juce::Rectangle<int> panelArea { 0, 80, 730, 266 };

// The metadata panel in pictures of the window (its header and rows, left of the meters, above
// the status line), taken until two in a row are alike: the panel has slid open, the keys' picture
// is drawn. The meters and the time beside it move while the file plays.
juce::Image settledPanel (SystemRun& run, const juce::String& name)
{
    juce::Image last;

    for (const auto end = juce::Time::getMillisecondCounter() + 15000; juce::Time::getMillisecondCounter() < end;)
    {
        const auto window = juce::ImageFileFormat::loadFrom (run.window().screenshot ("LongListsRun_" + name));
        const auto panel = window.isValid() ? window.getClippedImage (panelArea).createCopy() : juce::Image();

        if (panel.isValid() && last.isValid() && sameImage (panel, last))
            return panel;

        last = panel;
    }

    return last;
}

// Presses the key and waits for the picture it asks for: the window thread's longest stretch away
// from its event loop meanwhile, and the panel's picture.
std::pair<juce::uint32, juce::Image> pressAndWatch (SystemRun& run, MainThreadWatch& watch, const std::string& key,
                                                   const juce::String& picture)
{
    watch.restart();
    EXPECT_TRUE (run.window().pressKeys ({ key }));
    auto panel = settledPanel (run, picture);
    EXPECT_TRUE (panel.isValid()) << key << " was not answered";
    return { watch.getLongestAwayMs(), panel };
}

} // namespace

TEST (LongListsRun, KeysAtTheEndOfTheMetadataPanelsLongestListsAnswerAtOnce)
{
    FixtureFolder folder;
    // Twenty seconds of a stereo tone with 16,500 cue points and labels (the panel lists 16,384 of
    // them), and the same audio followed by 20,000 small chunks of an unknown id.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
import math, struct
import numpy as np
frames = 48000 * 20
tone = np.round(8000 * np.sin(2 * np.pi * 440 * np.arange(frames) / 48000)).astype('<i2')
audio = chunk(b'data', np.repeat(tone, 2).tobytes())
n = 16500
cues = chunk(b'cue ', struct.pack('<I', n) + b''.join(struct.pack('<II4sIII', i + 1, 0, b'data', 0, 0, i * frames // n) for i in range(n)))
labels = chunk(b'LIST', b'adtl' + b''.join(chunk(b'labl', struct.pack('<I', i + 1) + b'Marker %d\0' % (i + 1)) for i in range(n)))
write('markers.wav', riff(fmt() + cues + labels + audio))
write('chunks.wav', riff(fmt() + audio + b''.join(chunk(b'zzzz', struct.pack('<I', i)) for i in range(20000))))
)PY"));

    SystemRun run (2, 60.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start ({ folder.file ("markers.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 30000)) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("Cue points not listed past the first 16384: 116 left out!", 5000)) << run.app().readLog();

    MainThreadWatch watch (run.process().getPid());
    ASSERT_TRUE (run.window().pressKeys ({ "F7" }));
    int opened = 1, openings = 0;

    struct Case
    {
        juce::String name;
        // What the user does first: hands over another file, or clicks a header button.
        const char* file;
        juce::Point<int> button;
        bool opensAll;
    };
    const Case cases[] = {
        // The readable tree, everything open: the cue list's 16,384 points.
        { "markers_readable", nullptr, {}, true },
        // The raw tree (the header's type button), then everything opened (the collapse button):
        // each cue point and label with its values.
        { "markers_raw", nullptr, typeButton, false },
        { "markers_raw_all_open", nullptr, collapseButton, true },
        // A file of 20,000 small chunks in the raw tree: its list of 16,384 chunks.
        { "chunks_raw", "chunks.wav", {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.file != nullptr)
            ASSERT_GE (handOverAndWait (run, folder.file (c.file), opened, 30000), 0) << run.app().readLog();

        if (! c.button.isOrigin())
            ASSERT_TRUE (run.window().click (c.button.x, c.button.y));

        // Whatever the panel builds for the tree is done before the keys come: a tree opened
        // throughout says when it is, and its picture no longer changes.
        if (c.opensAll)
            ASSERT_TRUE (run.app().waitForLog ("Metadata tree opened [", 30000, ++openings)) << run.app().readLog();

        ASSERT_TRUE (settledPanel (run, c.name + "_shown").isValid());
        ASSERT_TRUE (run.window().click (firstRow.x, firstRow.y));
        const auto atStart = pressAndWatch (run, watch, "Home", c.name + "_clicked").second;

        // End shows the last row, Home brings back the first as the click left it, and End again.
        struct Step { const char* key; juce::String picture; };
        const Step steps[] = { { "End", "_end" }, { "Home", "_home" }, { "End", "_end_again" } };
        juce::Image pictures[3];

        for (int i = 0; i < 3; ++i)
        {
            const auto [awayMs, picture] = pressAndWatch (run, watch, steps[i].key, c.name + steps[i].picture);
            RecordProperty (("away_ms_" + c.name + steps[i].picture).toStdString(), (int) awayMs);
            EXPECT_LT (awayMs, hangMs) << steps[i].key;
            pictures[i] = picture;
        }

        EXPECT_GT (differingPixels (atStart, pictures[0]), 0) << "End did not move the list";
        EXPECT_EQ (differingPixels (atStart, pictures[1]), 0) << "Home did not bring the first row back";
        EXPECT_EQ (differingPixels (pictures[0], pictures[2]), 0) << "End again showed another picture";
    }

    ASSERT_TRUE (watch.canSeeEventLoop());

    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto result = run.process().wait (10000);
    EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program";
    EXPECT_EQ (result.exitCode, 0);
}

namespace
{
// An object-based master as a user meets one: sixteen channels, 20,000 objects, each with its pack
// format, channel format and track UID, and a chna chunk of 20,000 rows (a thousand and more UIDs
// on each track, of which the reader lists the first 16,384). Its raw tree opened throughout holds
// more than half a million rows.
const char* const objectMasterPython = R"PY(
n, channels = 20000, 16
body = ['<audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Master"></audioProgramme>']
for k in range(1, n + 1):
    body.append('<audioObject audioObjectID="AO_%04X%04X" audioObjectName="Object %d" start="00:00:00.00000">'
                '<audioPackFormatIDRef>AP_0003%04X</audioPackFormatIDRef><audioTrackUIDRef>ATU_%08X</audioTrackUIDRef></audioObject>'
                % (k >> 16, k & 0xffff, k, k & 0xffff, k))
    body.append('<audioPackFormat audioPackFormatID="AP_0003%04X" audioPackFormatName="Pack %d" typeLabel="0003">'
                '<audioChannelFormatIDRef>AC_0003%04X</audioChannelFormatIDRef></audioPackFormat>' % (k & 0xffff, k, k & 0xffff))
    body.append('<audioChannelFormat audioChannelFormatID="AC_0003%04X" audioChannelFormatName="Channel %d" typeLabel="0003">'
                '<audioBlockFormat audioBlockFormatID="AB_0003%04X_00000001"><cartesian>0</cartesian><gain>1</gain></audioBlockFormat>'
                '</audioChannelFormat>' % (k & 0xffff, k, k & 0xffff))
    body.append('<audioTrackUID UID="ATU_%08X" bitDepth="16"><audioTrackFormatIDRef>AT_0003%04X_01</audioTrackFormatIDRef>'
                '<audioPackFormatIDRef>AP_0003%04X</audioPackFormatIDRef></audioTrackUID>' % (k, k & 0xffff, k & 0xffff))
tracks = chna([((k - 1) % channels + 1, b'ATU_%08X' % k, b'AT_0003%04X_01' % (k & 0xffff), b'AP_0003%04X' % (k & 0xffff))
               for k in range(1, n + 1)], tracks=channels)
audio = chunk(b'data', bytes(48000 * channels * 2))
write('master.wav', riff(fmt(channels=channels) + bext(description=b'Object-based master') + tracks + adm(''.join(body)) + audio))
)PY";

int countOpenings (SystemRun& run)
{
    return run.app().countInLog ("Metadata tree opened [");
}

// The rows the last opening logged, or -1.
int rowsOfLastOpening (SystemRun& run)
{
    const auto log = run.app().readLog();
    const auto at = log.lastIndexOf ("Metadata tree opened [");
    return at < 0 ? -1 : log.substring (at).fromFirstOccurrenceOf ("[", false, false).getIntValue();
}

// The started program on the master, its metadata panel shown (F7) in the raw form (the header's
// type button), with a watch of its window thread; null when it did not come so far.
std::unique_ptr<MainThreadWatch> showRawTree (SystemRun& run, const juce::File& master)
{
    // The readable tree is filled when the file opens, and again when the panel is shown.
    if (! run.start ({ master.getFullPathName().toStdString() }) || ! run.app().waitForLog ("GUI synchronised.", 30000))
        return {};

    auto watch = std::make_unique<MainThreadWatch> (run.process().getPid());

    if (! run.window().pressKeys ({ "F7" }) || ! run.app().waitForLog ("Metadata tree opened [", 30000, 2)
        || ! settledPanel (run, "master_readable").isValid()
        || ! run.window().click (typeButton.x, typeButton.y) || ! settledPanel (run, "master_raw").isValid())
        return {};

    return watch;
}
} // namespace

// The whole raw tree of an object-based master opens with the header's open/close button in about
// a second, the window thread going back to its event loop between the slices of the opening; the
// button again closes it and gives its memory back; a SIGTERM then, or one while it opens, ends
// the program with status 0.
TEST (LongListsRun, AnObjectBasedMastersWholeTreeOpensInSlicesAndClosesToItsFormerSize)
{
    FixtureFolder folder;
    ASSERT_TRUE (makeChunkFixtures (folder, objectMasterPython));
    const auto master = folder.file ("master.wav");

    {
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        const auto watch = showRawTree (run, master);
        ASSERT_NE (watch, nullptr) << run.app().readLog();
        ASSERT_TRUE (watch->waitForQuiet (500, 15000));
        const auto before = residentMemory (run.process().getPid());

        const auto openings = countOpenings (run);
        watch->restart();
        const auto clicked = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (run.window().click (collapseButton.x, collapseButton.y));
        ASSERT_TRUE (run.app().waitForLog ("Metadata tree opened [", hangMs, openings + 1)) << run.app().readLog().getLastCharacters (3000);
        const auto openMs = juce::Time::getMillisecondCounter() - clicked;
        const auto awayMs = watch->getLongestAwayMs();
        settledPanel (run, "master_all_open");
        const auto open = residentMemory (run.process().getPid());
        const auto rows = rowsOfLastOpening (run);

        RecordProperty ("rows", rows);
        RecordProperty ("open_ms", (int) openMs);
        RecordProperty ("away_ms", (int) awayMs);
        EXPECT_GT (rows, 500000);
        // Only a hang breaks these: the opening takes about a second here, in slices of tens of
        // milliseconds (the figures are recorded).
        EXPECT_LT (openMs, (juce::uint32) hangMs);
        EXPECT_LT (awayMs, (juce::uint32) hangMs);
        ASSERT_TRUE (watch->canSeeEventLoop());

        // Closed again: the memory the rows held is given back (they held more than 100 MB).
        ASSERT_TRUE (run.window().click (collapseButton.x, collapseButton.y));
        ASSERT_TRUE (settledPanel (run, "master_closed").isValid());
        ASSERT_TRUE (watch->waitForQuiet (500, 15000));
        const auto closed = residentMemory (run.process().getPid());
        constexpr juce::int64 megabyte = 1024 * 1024;
        RecordProperty ("before_mib", (int) (before / megabyte));
        RecordProperty ("open_mib", (int) (open / megabyte));
        RecordProperty ("closed_mib", (int) (closed / megabyte));
        EXPECT_GT (open - before, 100 * megabyte);
        EXPECT_LT (closed - before, 20 * megabyte) << "before " << before / megabyte << " MiB, open " << open / megabyte << " MiB";

        ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
        const auto result = run.process().wait (hangMs);
        EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program";
        EXPECT_EQ (result.exitCode, 0);
    }

    // A new start, the same clicks, and a SIGTERM as soon as the opening begins.
    {
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        ASSERT_NE (showRawTree (run, master), nullptr) << run.app().readLog();
        ASSERT_TRUE (run.window().click (collapseButton.x, collapseButton.y));

        const auto sent = juce::Time::getMillisecondCounter();
        ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
        const auto result = run.process().wait (hangMs);
        RecordProperty ("sigterm_while_opening_ms", (int) (juce::Time::getMillisecondCounter() - sent));
        EXPECT_FALSE (result.timedOut) << "SIGTERM did not end the program";
        EXPECT_EQ (result.signal, 0) << "ended by the signal itself";
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_TRUE (run.app().readLog().contains ("Received SIGTERM...")) << run.app().readLog().getLastCharacters (3000);
    }
}
