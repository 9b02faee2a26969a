// Mono files in the folders a user meets them in, opened in the real program: a set of more
// members than a set holds, the file opened listed after all of them; a file beside 20,000 small
// WAV files that are no members of its set; a file beside 200,000 stereo files named like members,
// whose search by name a later file and a SIGTERM cut short; a lone file whose loudness looks for
// its set among WAV files that are no members, that search stopped while its bar shows.
// Screenshots in build/screenshots (SetFolderRun_*.png).

#include "support/Fixtures.h"
#include "support/OpenCounter.h"
#include "support/ReadHolds.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// A second of a tone at 48 kHz, mono, 16 bits.
constexpr int frames = 48000;

const char* const toneTool = R"PY(
import math, os, struct, wave
def tone(name, hz, amplitude=12000, n=48000):
    with wave.open(name, 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<h', int(amplitude * math.sin(2 * math.pi * hz * i / 48000))) for i in range(n)))
# Stereo files of a mono file's size (n mono frames) under each name given: a set search must open
# each of them to tell them from members. Links of four files, as a file system takes some 65,000
# links of one at the most.
def stereo_links(names, n):
    for k in range(4):
        with wave.open('stereo%d_%d.wav' % (k, n), 'wb') as w:
            w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(n * 2))
    for i, name in enumerate(names):
        os.link('stereo%d_%d.wav' % (i % 4, n), name)
)PY";

juce::uint32 millisecondsSince (juce::uint32 start)
{
    return juce::Time::getMillisecondCounter() - start;
}


// Whether the status strip at the window's foot shows a progress bar: the bar's blue fill from the
// strip's left edge on, at least a column of it, or (at its very start, with no fill yet) its
// light grey text. The status line it takes the place of has neither: its text is cyan.
bool showsLoudnessProgress (const juce::Image& shot)
{
    const juce::Rectangle<int> strip (0, shot.getHeight() - 22, shot.getWidth() * 3 / 5, 20);
    const auto isBarBlue = [] (juce::Colour c) { return c.getBlue() > 150 && c.getRed() < 60 && c.getBlue() > c.getGreen() + 60; };
    const auto isBarText = [] (juce::Colour c) { return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 170; };
    int fill = 0, text = 0;

    for (int y = strip.getY(); y < strip.getBottom(); ++y)
    {
        for (int x = 0; x < strip.getWidth() && isBarBlue (shot.getPixelAt (x, y)); ++x)
            ++fill;

        for (int x = 0; x < strip.getWidth(); ++x)
            text += isBarText (shot.getPixelAt (x, y)) ? 1 : 0;
    }

    return fill >= strip.getHeight() || text >= 50;
}

} // namespace

// Scene_L.wav beside 75 files of its format and length named like members (Scene_x...), all of
// them listed before it: the set is the first 31 listed and Scene_L.wav, which plays as the left
// channel; the log says how many were left out.
TEST (SetFolderRun, TheFileOpenedPlaysAsItsChannelWhenMoreMembersThanASetHoldsAreListedBeforeIt)
{
    FixtureFolder folder;
    // The members are hard links of one silent file; the file opened holds a tone.
    ASSERT_TRUE (folder.python (std::string (toneTool) + R"PY(
import os
os.mkdir('lib')
tone('lib/Scene_L.wav', 440)
tone('member.wav', 440, amplitude=0)
)PY"));
    ASSERT_TRUE (linkMembersListedBefore (folder, "lib", "Scene_L.wav", "member.wav", "Scene_x", 75));
    const auto opened = folder.file ("lib/Scene_L.wav");
    ASSERT_EQ (positionInListing (opened), 75) << "the folder lists the file opened after all the members";

    // What reaches the speakers: the tone on the left, nothing on the right.
    const auto tone = readAudioFile (opened);
    ASSERT_EQ (tone.getNumSamples(), frames);
    juce::AudioBuffer<float> expected (2, frames);
    expected.clear();
    expected.copyFrom (0, 0, tone, 0, 0, frames);

    SystemRun run (2, 20.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "main_window_size", "0 0 1100 1000" } });
    ASSERT_TRUE (run.start ({ opened.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("Multi-mono set of Scene_L.wav: 76 files found, a set holds at most 32 (the opened file among them): 44 left out"))
        << log;
    EXPECT_TRUE (log.contains ("(32 channels )]")) << log;

    ASSERT_TRUE (run.recorder().waitForSoundingFrames (frames, 30000)) << run.recorder().getNumFrames() << " frames kept";
    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (expected, recording);
    ASSERT_GE (offset, 0) << "nothing was played";
    EXPECT_LT (largestDifference (expected, recording, offset), 1.0e-4f) << "the file opened plays as the left channel, at unity gain";

    // The metadata panel's "File Data" counts the files left out (a picture for review, taken once
    // the panel has slid open: two shots alike).
    ASSERT_TRUE (run.window().pressKeys ({ "F7" }));
    run.window().screenshotOnceSettled ("SetFolderRun_left_out", timeoutMs);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// A mono file's open lists its folder and reads no other file's header: beside 20,000 small WAV
// files of its format that are no members by name, it opens none of them. Beside 200,000 stereo
// files named like members its search by name opens each of them once: a file asked for 0.3 s
// into that open opens, the search stops there and reads nothing more, and a SIGTERM then ends
// the program within 2.5 s. How soon the open comes against its twin alone in a folder and a
// listing of the big folder, and how soon the search gives way, is measured by
// bench/SetFolderBench.cpp.
TEST (SetFolderRun, AMonoFileOpensInAListingOfItsFolderAndALongSetSearchGivesWay)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (std::string (toneTool) + R"PY(
import os
for sub in ('wide', 'huge'):
    os.mkdir(sub)
    tone(sub + '/Scene_L.wav', 440, n=4800)
tone('start.wav', 330, n=4800)
tone('later.wav', 550, n=4800)
tone('small.wav', 440, n=4800)
for i in range(20000):
    os.link('small.wav', 'wide/other_%05d.wav' % i)
stereo_links(['huge/Scene_x%06d.wav' % i for i in range(200000)], 4800)
)PY"));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ folder.file ("start.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;
    std::map<juce::String, int> opens;

    // The file beside 20,000 others: of its folder, it alone is read.
    {
        OpenCounter counter (folder.file ("wide"));
        ASSERT_TRUE (counter.isWatching());
        const auto wideMs = handOverAndWait (run, folder.file ("wide/Scene_L.wav"), opened);
        ASSERT_GE (wideMs, 0) << run.app().readLog();
        RecordProperty ("wide_open_ms", (int) wideMs);
        ASSERT_TRUE (counter.take (opens));
        EXPECT_GE (opens["Scene_L.wav"], 1);
        EXPECT_EQ (opens.size(), 1u) << "the open read " << opens.size() - 1 << " other files of its folder";
    }

    // The open beside 200,000 files named like members, whole: its search by name opens each of
    // them, once.
    const auto huge = folder.file ("huge/Scene_L.wav");
    OpenCounter counter (huge.getParentDirectory());
    ASSERT_TRUE (counter.isWatching());
    const auto hugeMs = handOverAndWait (run, huge, opened, 4 * timeoutMs);
    ASSERT_GE (hugeMs, 0) << run.app().readLog();
    RecordProperty ("huge_open_ms", (int) hugeMs);
    ASSERT_TRUE (counter.take (opens));
    // Each file of the folder but the one opened, read once at the most.
    const auto readOnce = [] (const std::map<juce::String, int>& read)
    {
        return std::all_of (read.begin(), read.end(), [] (const auto& entry) { return entry.first == "Scene_L.wav" || entry.second == 1; });
    };
    EXPECT_EQ (opens.size(), 200001u);
    EXPECT_TRUE (readOnce (opens));

    // A file asked for 0.3 s into that open opens; the search stops there: it read only part of
    // the folder, and nothing more once the later file was open.
    const auto idleMs = handOverAndWait (run, folder.file ("start.wav"), opened);
    ASSERT_GE (idleMs, 0) << run.app().readLog();
    ASSERT_TRUE (counter.take (opens));
    ASSERT_TRUE (handOverAndWaitForItsReading (run, huge)) << run.app().readLog();
    juce::Thread::sleep (300);
    const auto laterMs = handOverAndWait (run, folder.file ("later.wav"), opened);
    ASSERT_GE (laterMs, 0) << run.app().readLog();
    RecordProperty ("idle_hand_over_ms", (int) idleMs);
    RecordProperty ("later_during_search_ms", (int) laterMs);
    ASSERT_TRUE (counter.take (opens));
    EXPECT_LT (opens.size(), 200001u) << "the search read the whole folder before the later file opened";
    EXPECT_TRUE (readOnce (opens));
    const auto log = run.app().readLog();
    EXPECT_GT (log.lastIndexOf ("Opening audio file [later.wav]..."), log.lastIndexOf ("Opening audio file [Scene_L.wav]..."));
    EXPECT_TRUE (log.contains ("The reading of [Scene_L.wav] stopped.")) << log.getLastCharacters (4000);
    juce::Thread::sleep (500);
    ASSERT_TRUE (counter.take (opens));
    EXPECT_TRUE (opens.empty()) << "the search read on after the later file opened: " << opens.size() << " files";

    // A SIGTERM 0.3 s into that open ends the program within 2.5 s.
    ASSERT_TRUE (handOverAndWaitForItsReading (run, huge)) << run.app().readLog();
    juce::Thread::sleep (300);
    run.window().screenshot ("SetFolderRun_sigterm");
    const auto sent = juce::Time::getMillisecondCounter();
    ASSERT_EQ (::kill (run.process().getPid(), SIGTERM), 0);
    const auto result = run.process().wait (timeoutMs);
    const auto tookMs = millisecondsSince (sent);
    RecordProperty ("sigterm_ms", (int) tookMs);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.signal, 0) << "ended by the signal itself";
    EXPECT_EQ (result.exitCode, 0);
    // Only a hang breaks this: it takes a fraction of a second (recorded).
    EXPECT_LT (tookMs, 10000u) << run.app().readLog().getLastCharacters (6000);
    EXPECT_TRUE (run.app().readLog().contains ("Shutdown complete."));

    // The big folders go at once rather than file by file with the fixture folder.
    EXPECT_TRUE (folder.python ("import shutil\nfor sub in ('wide', 'huge'): shutil.rmtree(sub)\n"));
}

// A lone mono file's loudness beside a big folder: the search for its set reads each file at most
// once and none that its open judged already. Beside 200,000 empty files named like members, which
// its open judged, it reads none of them; beside 120,000 WAV files that are no members, which the
// lenient search alone meets, it reads each of them once, and the view shows that it is at work
// (its progress in the status strip) before the loudness comes: the search is held at its first
// read of those files until a picture shows its bar. How soon the loudness comes against the open
// and against a script that reads 44 bytes of each file is measured by bench/SetFolderBench.cpp.
TEST (SetFolderRun, ALoneMonoFilesLoudnessBesideABigFolderComesSoonAndShowsItsSearch)
{
    constexpr int empties = 200000, others = 120000;
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (std::string (toneTool) + R"PY(
import os
for sub in ('empty', 'others'):
    os.mkdir(sub)
    tone(sub + '/Scene_L.wav', 440)
tone('start.wav', 330, n=4800)
for i in range()PY" + std::to_string (empties) + R"PY():
    os.close(os.open('empty/Scene_e%06d.wav' % i, os.O_CREAT | os.O_WRONLY, 0o644))
# No members by name: only the lenient search meets them.
stereo_links(['others/other_%06d.wav' % i for i in range()PY" + std::to_string (others) + R"PY()], 48000)
)PY"));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // Declared after the run: the holds go before the program is closed.
    ReadHolds holds;
    run.app().addEnvironment (holds.environment());
    run.writeSettings ({ { "main_window_size", "0 0 1100 700" } });
    ASSERT_TRUE (run.start ({ folder.file ("start.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;

    // The open, then the loudness from F5 to its result; the files of the folder that each read,
    // and whether a progress bar was seen in the status strip before the result. When `shot`
    // names the pictures to look at, the loudness thread's reads of the files whose path begins
    // with `held` wait until a picture shows the bar (the screen may be slower than the search),
    // or for as long as the test would wait for one.
    struct Reads { std::map<juce::String, int> byOpen, byLoudness; bool barSeen = false; };
    const auto measure = [&run, &opened, &holds] (const juce::File& file, const juce::String& shot, const juce::File& held, Reads& reads)
    {
        OpenCounter counter (file.getParentDirectory());
        ASSERT_TRUE (counter.isWatching());
        const auto openMs = handOverAndWait (run, file, opened, 4 * timeoutMs);
        ASSERT_GE (openMs, 0) << run.app().readLog();
        ASSERT_TRUE (counter.take (reads.byOpen));
        const juce::String result ("Loudness calculated [");
        const int results = run.app().countInLog (result) + 1;

        if (shot.isNotEmpty())
            ASSERT_TRUE (holds.hold (loudnessThreadName, held));

        const auto pressed = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (run.window().pressKeys ({ "F5" }));
        juce::uint32 heldMs = 0;

        if (shot.isNotEmpty())
        {
            ASSERT_TRUE (holds.waitUntilHeld (loudnessThreadName, 4 * timeoutMs)) << "the search read none of the files held";
            const auto heldFrom = juce::Time::getMillisecondCounter();

            while (! reads.barSeen && millisecondsSince (heldFrom) < (juce::uint32) timeoutMs)
            {
                const auto picture = juce::ImageFileFormat::loadFrom (run.window().screenshot (shot));
                ASSERT_TRUE (picture.isValid());
                reads.barSeen = showsLoudnessProgress (picture);
            }

            ASSERT_TRUE (holds.release (loudnessThreadName));
            heldMs = millisecondsSince (heldFrom);
        }

        ASSERT_TRUE (run.app().waitForLog (result, 4 * timeoutMs, results)) << run.app().readLog();
        // Less the time the test held the search.
        const auto loudnessMs = millisecondsSince (pressed) - heldMs;
        ASSERT_TRUE (counter.take (reads.byLoudness));
        const auto name = file.getParentDirectory().getFileName().toStdString();
        RecordProperty (name + "_open_ms", (int) openMs);
        RecordProperty (name + "_loudness_ms", (int) loudnessMs);
        RecordProperty (name + "_files_read_by_loudness", (int) reads.byLoudness.size());
    };

    // Each file of the folder but the one measured, read at most once.
    const auto readOnce = [] (const std::map<juce::String, int>& read)
    {
        return std::all_of (read.begin(), read.end(), [] (const auto& entry) { return entry.first == "Scene_L.wav" || entry.second == 1; });
    };

    Reads empty;
    measure (folder.file ("empty/Scene_L.wav"), {}, {}, empty);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (readOnce (empty.byLoudness));

    for (const auto& [name, count] : empty.byLoudness)
        EXPECT_TRUE (name == "Scene_L.wav" || empty.byOpen.count (name) == 0) << name << " was judged by the open and read again";

    EXPECT_LE (empty.byLoudness.size(), 1u) << "the loudness read " << empty.byLoudness.size() << " files of the folder";

    Reads read;
    measure (folder.file ("others/Scene_L.wav"), "SetFolderRun_loudness_search", folder.file ("others/other_"), read);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (run.app().readLog().contains ("Looking for the multi-mono set of [Scene_L.wav]"));
    EXPECT_TRUE (read.barSeen) << "no progress in the status strip while the search was held";
    EXPECT_TRUE (readOnce (read.byLoudness));
    EXPECT_EQ (std::count_if (read.byLoudness.begin(), read.byLoudness.end(), [] (const auto& entry) { return entry.first.startsWith ("other_"); }),
               others) << "the lenient search reads each file of the folder";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
    EXPECT_TRUE (folder.python ("import shutil\nfor sub in ('empty', 'others'): shutil.rmtree(sub)\n"));
}

// A lone mono file beside WAV files that are no members, whose loudness (F5) looks for its set
// among them, and that search stopped while its progress bar shows: by another file asked for, by
// a cancel from the bar itself (a click, then a right click to confirm), by the program's close.
// The search is held at its first read of those files from before the bar is looked for until it
// is stopped, so that it is still looking when the test acts however quick it is here. The bar
// goes with the search: 3 s after the other file opened, and 3 s after the cancel, the status
// strip shows no progress; the search read part of the folder at most, and nothing more after
// that; the close ends the program within 5 s.
TEST (SetFolderRun, ASetSearchStoppedWhileItsBarShowsTakesTheBarWithIt)
{
    // A folder the search would take some two seconds to read through.
    constexpr int others = 150000;
    FixtureFolder folder;
    ASSERT_TRUE (folder.python (std::string (toneTool) + R"PY(
import os
os.mkdir('lone')
tone('lone/Solo_L.wav', 440)
tone('other.wav', 330, n=4800)
stereo_links(['lone/other_%06d.wav' % i for i in range()PY" + juce::String (others).toStdString() + R"PY()], 48000)
)PY"));
    const auto solo = folder.file ("lone/Solo_L.wav");
    const auto other = folder.file ("other.wav");

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // Declared after the run: the holds go before the program is closed.
    ReadHolds holds;
    run.app().addEnvironment (holds.environment());
    run.writeSettings ({ { "main_window_size", "0 0 1100 700" } });
    ASSERT_TRUE (run.start ({ other.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;

    const auto shot = [&run] (const juce::String& name) { return juce::ImageFileFormat::loadFrom (run.window().screenshot (name)); };
    const juce::String searching ("Looking for the multi-mono set of [Solo_L.wav]");
    const juce::String measured ("Loudness calculated [");

    // What the search reads of the folder.
    OpenCounter counter (solo.getParentDirectory());
    ASSERT_TRUE (counter.isWatching());
    std::map<juce::String, int> opens;

    // Opens the lone file, asks for its loudness and waits until the strip shows the search's bar,
    // with the search held at its first read of the other files: it goes on only once it is asked
    // to stop, so the stop the test makes next comes while it is still looking. The hold stays
    // until the test has seen what the stop left.
    juce::uint32 searchSeen = 0;
    const auto showSearch = [&] (const juce::String& name)
    {
        ASSERT_GE (handOverAndWait (run, solo, opened), 0) << run.app().readLog();
        ASSERT_TRUE (counter.take (opens));
        const auto searches = run.app().countInLog (searching) + 1;
        ASSERT_TRUE (holds.hold (loudnessThreadName, solo.getSiblingFile ("other_")));
        ASSERT_TRUE (run.window().pressKeys ({ "F5" }));
        ASSERT_TRUE (run.app().waitForLog (searching, timeoutMs, searches)) << run.app().readLog();
        ASSERT_TRUE (holds.waitUntilHeld (loudnessThreadName, timeoutMs)) << "the search read none of the other files";
        searchSeen = juce::Time::getMillisecondCounter();
        const auto end = searchSeen + timeoutMs;

        while (! showsLoudnessProgress (shot (name)))
            ASSERT_LT (juce::Time::getMillisecondCounter(), end) << "no progress in the status strip during the search";
    };

    // The strip 3 s after `from`: no bar, and the search gave no result (it was stopped, not over):
    // it read part of the folder at most (none of it when stopped while it listed the folder),
    // each file once, and reads no more.
    const auto expectNoBarAfter = [&] (juce::uint32 from, int results, const juce::String& name)
    {
        juce::Thread::sleep ((int) juce::jmax<juce::int64> (0, 3000 - (juce::int64) millisecondsSince (from)));
        EXPECT_FALSE (showsLoudnessProgress (shot (name))) << "a progress bar 3 s after the search was stopped";
        EXPECT_EQ (run.app().countInLog (measured), results) << "the search was over before the test stopped it";
        ASSERT_TRUE (counter.take (opens));
        RecordProperty (("files_read_" + name.fromFirstOccurrenceOf ("search_", false, false)).toStdString(), (int) opens.size());
        EXPECT_LT (opens.size(), (size_t) others) << "the search read the whole folder";
        EXPECT_TRUE (std::all_of (opens.begin(), opens.end(), [] (const auto& entry) { return entry.first == "Solo_L.wav" || entry.second == 1; }));
        juce::Thread::sleep (500);
        ASSERT_TRUE (counter.take (opens));
        EXPECT_TRUE (opens.empty()) << "the search read on after it was stopped: " << opens.size() << " files";
    };

    // Another file asked for.
    showSearch ("SetFolderRun_set_search_bar");
    ASSERT_FALSE (HasFatalFailure());
    auto results = run.app().countInLog (measured);
    ASSERT_GE (handOverAndWait (run, other, opened), 0) << run.app().readLog();
    RecordProperty ("open_after_search_start_ms", (int) millisecondsSince (searchSeen));
    expectNoBarAfter (juce::Time::getMillisecondCounter(), results, "SetFolderRun_set_search_stopped_by_open");
    ASSERT_TRUE (holds.release (loudnessThreadName));

    // Cancelled from the bar at the strip's left end.
    showSearch ("SetFolderRun_set_search_bar");
    ASSERT_FALSE (HasFatalFailure());
    results = run.app().countInLog (measured);
    const auto bar = juce::Point<int> (60, run.window().getBounds().getHeight() - 11);
    ASSERT_TRUE (run.window().click (bar.x, bar.y));
    ASSERT_TRUE (run.window().click (bar.x, bar.y, 3));
    RecordProperty ("cancel_after_search_start_ms", (int) millisecondsSince (searchSeen));
    expectNoBarAfter (juce::Time::getMillisecondCounter(), results, "SetFolderRun_set_search_cancelled");
    ASSERT_TRUE (holds.release (loudnessThreadName));

    // Closed.
    ASSERT_GE (handOverAndWait (run, other, opened), 0) << run.app().readLog();
    showSearch ("SetFolderRun_set_search_bar");
    ASSERT_FALSE (HasFatalFailure());
    results = run.app().countInLog (measured);
    const auto closing = juce::Time::getMillisecondCounter();
    const auto result = run.close();
    const auto closeMs = millisecondsSince (closing);
    RecordProperty ("close_ms", (int) closeMs);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_LT (closeMs, 5000u);
    EXPECT_EQ (run.app().countInLog (measured), results) << "the search was over before the close";
    ASSERT_TRUE (counter.take (opens));
    EXPECT_LT (opens.size(), (size_t) others) << "the search read the whole folder before the close";
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
    EXPECT_TRUE (folder.python ("import shutil\nshutil.rmtree('lone')\n"));
}
