// Files and starts made to hold the real program up: cue lists, label lists and iXML, ADM and
// XMP documents of millions of entries, ADM objects that name the track of every channel, a chna
// chunk of 65,535 rows, a FLAC comment of 16 MB, a settings file that is a device or a named
// pipe, a later start with thousands of paths, and WAV files the program refuses. In each case
// the window goes on answering (a probe file handed over afterwards opens at once), memory stays
// bounded, and what happened is said.
// Screenshots in build/screenshots (HostileInputRun_*.png).

#include "support/ChunkFixtures.h"
#include "support/CollidingTexts.h"
#include "support/MainThreadWatch.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"
#include "support/ToneLevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;
// What a user waits for the window at most, after a file is handed over.
constexpr juce::uint32 answerMs = 5000;
constexpr juce::int64 megabyte = 1024 * 1024;
} // namespace

TEST (HostileInputRun, HugeCueLabelAndXmlListsOpenWithTheWindowAnswering)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    // One second of stereo silence each; cue points spread over it, with labels.
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), R"PY(
import struct
audio = chunk(b'data', bytes(48000 * 4))
def cues(n):
    return chunk(b'cue ', struct.pack('<I', n) + b''.join(struct.pack('<II4sIII', i, 0, b'data', 0, 0, i * 48000 // n) for i in range(n)))
def labels(n, text):
    return chunk(b'LIST', b'adtl' + b''.join(chunk(b'labl', struct.pack('<I', i) + text(i)) for i in range(n)))
write('cues_100k.wav', riff(fmt() + cues(100000) + labels(100000, lambda i: b'Take %d\0' % i) + audio))
write('labels_1m.wav', riff(fmt() + labels(1000000, lambda i: b'Cue\0') + audio))
write('cues_1m.wav', riff(fmt() + cues(1000000) + labels(1000000, lambda i: b'Cue\0') + audio))
write('ixml_1m.wav', riff(fmt() + xml(b'iXML', '<BWFXML>' + '<A/>' * 1000000 + '</BWFXML>') + audio))
write('axml_4m.wav', riff(fmt() + xml(b'axml', '<ebuCoreMain>' + '<a/>' * 3999000 + '</ebuCoreMain>') + audio))
write('xmp_1m.wav', riff(fmt() + xml(b'_PMX', '<x:xmpmeta xmlns:x="adobe:ns:meta/">' + '<a/>' * 1000000 + '</x:xmpmeta>') + audio))
# Sixteen channels whose chna rows all carry one track UID (or none), beside an ADM document of
# many elements: one second of silence each.
def rows(uid):
    return chna([(i + 1, uid, b'AT_00031001_01', b'AP_00031001') for i in range(16)])
audio16 = chunk(b'data', bytes(48000 * 32))
write('adm_empty_uid_1m.wav', riff(fmt(channels=16) + rows(b'') + adm('<a/>' * 1000000) + audio16))
write('adm_empty_uid.wav', riff(fmt(channels=16) + rows(b'') + adm('<a/>' * 500000) + audio16))
objects = ''.join('<audioObject audioObjectID="AO_%06d" audioObjectName="Object %d"><audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>'
                  % (i, i) for i in range(120000))
write('adm_objects_120k.wav', riff(fmt(channels=16) + rows(b'ATU_00000001') + adm(objects) + audio16))
# 128 channels, each its own track and channel format, and 1,024 objects that each name every
# track: with one pack reference each, and with 170 (one pack per channel and 42 more).
write('adm_128ch_objects.wav', every_track(128, 1024, 1, 4800))
write('adm_128ch_objects_170_packs.wav', every_track(128, 1024, 170, 4800))
# A chna chunk of 65,535 rows, the most it counts, the highest track index first.
write('chna_65535.wav', riff(fmt() + chna([(i, b'ATU_%08d' % i, b'AT_00010001_01', b'AP_00010002') for i in range(65535, 0, -1)]) + audio))
# A tone in the first channel of many, the others silent; a tenth of a second, played in a loop.
import numpy as np
def many(n):
    data = np.zeros((4800, n), dtype='<i2')
    data[:, 0] = np.round(30000 * np.sin(2 * np.pi * 1000 * np.arange(4800) / 48000))
    return riff(fmt(channels=n) + chunk(b'data', data.tobytes()))
for n in (129, 257, 1024):
    write('channels_%d.wav' % n, many(n))
)PY"));
    // One comment of 16,000,000 characters (a FLAC metadata block holds up to 16 MiB), lines of
    // a few words: what a tag editor lets a user paste.
    ASSERT_TRUE (fixtures.getFolder().run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "comment_16m.flac", "synth", "1", "sine", "440" }));
    ASSERT_TRUE (fixtures.getFolder().python (R"PY(
from mutagen.flac import FLAC
f = FLAC('comment_16m.flac')
f['COMMENT'] = ('pasted words\n' * 1230770)[:16000000]
f.save()
)PY"));

    SystemRun run (2, 120.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;

    // What the file may take beyond what the program held before: a few times its size, and an
    // ADM document of half a million elements, which is read, its tree. A file that is one huge
    // text keeps the whole process under the larger of 1 GB and four times the file. Files of
    // more channels than a layout holds (128 without a speaker) play their first ones and say so
    // once; their first channel is heard.
    constexpr juce::int64 lists = 64 * megabyte, documents = 1024 * megabyte;
    const juce::String notParsed = "FAULT!|XML chunk not parsed: more than 524288 elements!";

    // Files under every bound, which a user may well meet: the window answers within 3 s of the
    // hand-over and the process stays under 1 GB.
    constexpr juce::uint32 answerSoonMs = 3000;
    constexpr juce::int64 gigabyte = 1024 * megabyte;
    juce::String discrete128 ("Deduced file channel format:");

    for (int channel = 1; channel <= 128; ++channel)
        discrete128 << " " << channel;

    discrete128 << ".";

    struct Case
    {
        const char* file;
        juce::String said;
        juce::int64 allowance;
        bool wholeText;
        bool playsItsFirstChannel;
        juce::uint32 answerWithinMs = answerMs;
        juce::int64 peakBelow = 0;
    };
    const Case cases[] = {
        { "cues_100k.wav", "FAULT!|Cue points not listed past the first 16384: 83616 left out!", lists, false, false },
        { "labels_1m.wav", "FAULT!|Cue texts of a list chunk not listed past the first 16384: 983616 left out!", lists, false, false },
        { "cues_1m.wav", "FAULT!|Cue points not listed past the first 16384: 983616 left out!", lists, false, false },
        { "ixml_1m.wav", "FAULT!|XML chunk not parsed: more than 16384 elements!", lists, false, false },
        { "axml_4m.wav", notParsed, lists, false, false },
        { "xmp_1m.wav", notParsed, lists, false, false },
        { "adm_empty_uid_1m.wav", notParsed, lists, false, false },
        // A track without a UID is played by no object: nothing is listed under its channels.
        { "adm_empty_uid.wav", "Deduced file channel format: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16.", documents, false, false },
        // Every channel lists the first 1024 of the objects that name its track, the first eight
        // in full and the others where they are listed: the rest are in no list.
        { "adm_objects_120k.wav", "FAULT!|ADM objects not listed past the first 1024 of a channel and 8192 of the file: 118976 left out!",
          documents, false, false },
        // Every object listed, under the first channel at least: none is left out.
        { "adm_128ch_objects.wav", discrete128, documents, false, false, answerSoonMs, gigabyte },
        { "adm_128ch_objects_170_packs.wav", discrete128, documents, false, false, answerSoonMs, gigabyte },
        { "chna_65535.wav", "FAULT!|ADM tracks of a chna chunk not listed past the first 16384: 49151 left out!", lists, false, false,
          answerSoonMs, gigabyte },
        { "comment_16m.flac", {}, 0, true, false },
        { "channels_129.wav", "FAULT!|Plays the first 128 of the file's 129 channels!", lists, false, true },
        { "channels_257.wav", "FAULT!|Plays the first 128 of the file's 257 channels!", lists, false, true },
        { "channels_1024.wav", "FAULT!|Plays the first 128 of the file's 1024 channels!", lists, false, true },
    };

    // How long the window could not answer while a file opened: the open itself may take longer.
    // What the program held the window for counts, less its waits for a core, which a busy
    // machine adds (both are recorded).
    MainThreadWatch watch (run.process().getPid());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = fixtures.file (c.file);
        ASSERT_TRUE (resetPeakMemory (run.process().getPid()));
        const auto before = peakMemory (run.process().getPid());
        ASSERT_GT (before, 0);

        // The huge text shows in the metadata panel, opened (F7) before the file comes.
        if (c.wholeText)
            ASSERT_TRUE (run.window().pressKeys ({ "F7" }));

        const auto saidBefore = c.said.isEmpty() ? 0 : run.app().countInLog (c.said);
        watch.restart();
        const auto openMs = handOverAndWait (run, file, opened);
        const auto heldMs = watch.getLongestBusyMs();
        const auto workMs = watch.getLongestWorkMs();
        ASSERT_GE (openMs, 0) << run.app().readLog();
        EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [" + file.getFileName() + "]..."));
        // A fault is said once for the file.
        if (c.said.startsWith ("FAULT!|"))
            EXPECT_EQ (run.app().countInLog (c.said), saidBefore + 1) << run.app().readLog();
        else if (c.said.isNotEmpty())
            EXPECT_GT (run.app().countInLog (c.said), saidBefore) << run.app().readLog();
        EXPECT_LT (workMs, c.answerWithinMs) << "the window was held " << workMs << " ms (" << heldMs << " ms with its waits for a core)";
        run.window().screenshot ("HostileInputRun_" + file.getFileNameWithoutExtension());

        if (c.playsItsFirstChannel)
        {
            EXPECT_EQ (run.app().countInLog (c.said), 1);
            const auto mark = run.recorder().getNumFrames();
            ASSERT_TRUE (waitForRecordedFrames (run, mark + 9600));
            EXPECT_GT (run.recorder().getRecording().getMagnitude (mark, 9600), 1.0e-3f) << "nothing plays";
        }

        // The window answers: the next file opens.
        watch.restart();
        const auto probeMs = handOverAndWait (run, fixtures.file ("tone.wav"), opened);
        ASSERT_GE (probeMs, 0) << run.app().readLog();
        EXPECT_LT (watch.getLongestWorkMs(), c.answerWithinMs) << "the probe held the window " << watch.getLongestWorkMs() << " ms ("
                                                                << watch.getLongestBusyMs() << " ms with its waits for a core)";

        // A few times the file's size at most, above what the program held before the file.
        const auto peak = peakMemory (run.process().getPid());
        RecordProperty (std::string ("open_ms_") + c.file, (int) openMs);
        RecordProperty (std::string ("held_ms_") + c.file, (int) heldMs);
        RecordProperty (std::string ("work_ms_") + c.file, (int) workMs);
        RecordProperty (std::string ("peak_mib_") + c.file, (int) (peak / megabyte));

        if (c.peakBelow > 0)
            EXPECT_LT (peak, c.peakBelow) << "peak " << peak / megabyte << " MiB";

        if (c.wholeText)
            EXPECT_LT (peak, juce::jmax ((juce::int64) 1024 * megabyte, 4 * file.getSize())) << "peak " << peak / megabyte << " MiB";
        else
            EXPECT_LT (peak - before, juce::jmax (c.allowance, 4 * file.getSize()))
                << "peak " << peak / megabyte << " MiB, before " << before / megabyte << " MiB";
    }

    // Every block of the many channels was mixed.
    EXPECT_EQ (run.app().countInLog ("Down-mixing failed"), 0);
    // Only the file of 120,000 objects on one track leaves objects out.
    EXPECT_EQ (run.app().countInLog ("ADM objects not listed"), 1);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

// ADM masters carry documents of many megabytes: 128 channels and thousands of objects that each
// name every track (16.5 MB of XML in a 38 MB file), and 1,024 objects that each name 170 packs.
// They are read while the window answers: its main thread is never held longer than for a twin of
// few objects, whose channels, meters and mixer rows are as many; a file handed over meanwhile
// replaces the one still being read, and a close request ends the program at once.
TEST (HostileInputRun, BigAdmDocumentsAreReadWhileTheWindowAnswers)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), R"PY(
write('adm_16mb.wav', every_track(128, 2600, 1, 82000))
write('adm_170_packs.wav', every_track(128, 1024, 170, 4800))
write('adm_twin.wav', every_track(128, 8, 1, 4800))
)PY"));

    SystemRun run (2, 120.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;
    const auto pid = run.process().getPid();
    MainThreadWatch watch (pid);
    constexpr juce::int64 gigabyte = 1024 * megabyte;

    // The longest the program held the window's thread while each file opened, less what the
    // thread waited for a core (the machine's share, not the program's).
    std::map<juce::String, juce::uint32> held;
    auto twinHeld = std::numeric_limits<juce::uint32>::max();

    for (const char* name : { "adm_twin.wav", "adm_16mb.wav", "adm_170_packs.wav", "adm_twin.wav" })
    {
        SCOPED_TRACE (name);
        // The twin again at the end: the first open of many channels sets up what later ones reuse,
        // and the quicker of its two opens counts.
        ASSERT_TRUE (resetPeakMemory (pid));
        watch.restart();
        ASSERT_GE (handOverAndWait (run, fixtures.file (name), opened), 0) << run.app().readLog();
        ASSERT_TRUE (watch.isWatching());
        const auto busyMs = watch.getLongestBusyMs();
        held[name] = watch.getLongestWorkMs();

        if (juce::String (name) == "adm_twin.wav")
            twinHeld = juce::jmin (twinHeld, held[name]);

        RecordProperty (std::string ("held_ms_") + name, (int) busyMs);
        RecordProperty (std::string ("work_ms_") + name, (int) held[name]);
        EXPECT_LT (held[name], 3000u) << "the window was held " << held[name] << " ms (" << busyMs << " ms with its waits for a core)";
        EXPECT_LT (peakMemory (pid), gigabyte) << "peak " << peakMemory (pid) / megabyte << " MiB";
    }

    run.window().screenshot ("HostileInputRun_adm_16mb");

    for (const char* name : { "adm_16mb.wav", "adm_170_packs.wav" })
    {
        // What the twin's interface takes is taken for every file of as many channels; what the
        // document costs beyond it is read off the window's thread.
        EXPECT_LT (held[name], 2 * twinHeld + 500) << name << " held the window " << held[name] << " ms, the twin " << twinHeld << " ms";
    }

    // The open file handed over again is turned away, and the log says so.
    {
        const auto later = run.app().start ({ fixtures.file ("adm_twin.wav").getFullPathName().toStdString() })->wait (timeoutMs);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        EXPECT_TRUE (run.app().waitForLog ("File already opened [adm_twin.wav].", timeoutMs)) << run.app().readLog();
    }

    // A file handed over while the big one is read replaces it: the big file never opens.
    {
        const auto big = fixtures.file ("adm_16mb.wav");
        const auto bigOpens = run.app().countInLog ("Opening audio file [adm_16mb.wav]...");
        const auto synchronised = run.app().countInLog ("GUI synchronised.");
        ASSERT_EQ (run.app().start ({ big.getFullPathName().toStdString() })->wait (timeoutMs).exitCode, 0);
        ASSERT_TRUE (run.app().waitForLog ("Opening audio file [adm_16mb.wav]...", timeoutMs, bigOpens + 1));
        ASSERT_EQ (run.app().start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() })->wait (timeoutMs).exitCode, 0);
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 4 * timeoutMs, synchronised + 1)) << run.app().readLog();
        EXPECT_TRUE (run.app().readLog().contains ("The file [adm_16mb.wav] gives way to [bwf.wav], asked for after it."));
        ++opened;
        // Nothing else opens after it.
        const auto probe = fixtures.file ("tone.wav");
        ASSERT_GE (handOverAndWait (run, probe, opened), 0);
        const auto log = run.app().readLog();
        const auto lastBig = log.lastIndexOf ("Opening audio file [adm_16mb.wav]...");
        EXPECT_EQ (log.substring (lastBig).indexOf ("Creating input meters [Discrete #128"), -1) << "the big file opened after all";
    }

    // A close request a second after the big file was handed over ends the program (in about half
    // a second; only a hang breaks the bound, and the program's own close deadline is 4 s).
    {
        const auto bigOpens = run.app().countInLog ("Opening audio file [adm_16mb.wav]...");
        ASSERT_EQ (run.app().start ({ fixtures.file ("adm_16mb.wav").getFullPathName().toStdString() })->wait (timeoutMs).exitCode, 0);
        ASSERT_TRUE (run.app().waitForLog ("Opening audio file [adm_16mb.wav]...", timeoutMs, bigOpens + 1));
        juce::Thread::sleep (1000);
        run.window().screenshot ("HostileInputRun_adm_16mb_opening");
        const auto asked = juce::Time::getMillisecondCounter();
        const auto result = run.close();
        const auto closingMs = juce::Time::getMillisecondCounter() - asked;
        RecordProperty ("close_ms", (int) closingMs);
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_LT (closingMs, 10000u) << "closing took " << closingMs << " ms";
    }
}

// A settings file that is a link to a device (bytes without end) or a named pipe (waits for a
// writer for ever) is set aside unread: the program starts with its defaults, says so, and
// answers a later start.
TEST (HostileInputRun, ASettingsFileThatIsNotAFileIsSetAside)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());

    struct Case { const char* name; std::function<bool (const juce::File&)> make; };
    const Case cases[] = {
        { "link_to_dev_zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
        { "named_pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        run.writeSettings();
        const auto settings = run.app().getAppDataFolder().getChildFile ("Quorvel.settings");
        ASSERT_TRUE (settings.deleteFile());
        ASSERT_TRUE (c.make (settings));

        ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() })) << run.process().readOutput();
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
        const auto aside = settings.getSiblingFile ("Quorvel.settings.unreadable");
        EXPECT_TRUE (run.app().readLog().contains ("FAULT!|Settings file could not be read (not a regular file), using defaults; it was kept as ["
                                                   + aside.getFullPathName() + "]!"))
            << run.app().readLog();
        EXPECT_TRUE (aside.isSymbolicLink() || aside.exists());
        EXPECT_LT (peakMemory (run.process().getPid()), 1024 * megabyte);
        run.window().screenshot ("HostileInputRun_settings_" + juce::String (c.name));

        int opened = 1;
        const auto probeMs = handOverAndWait (run, fixtures.file ("bwf.wav"), opened);
        EXPECT_GE (probeMs, 0) << run.app().readLog();
        EXPECT_LT (probeMs, (juce::int64) answerMs);

        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        // The defaults are saved in the file's place.
        EXPECT_TRUE (settings.existsAsFile() && ! settings.isSymbolicLink());
    }
}

// A file manager's "open with" on a selection of 3,000 files: the later start sends what the
// running program needs (the first file, within the message's bound), says what it left out,
// ends at once, and the first file opens.
TEST (HostileInputRun, ALaterStartWithThousandsOfPathsHandsOverTheFirst)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    struct Case { const char* name; std::vector<std::string> paths; const char* opens; const char* said; };
    std::vector<std::string> selection { fixtures.file ("tone.wav").getFullPathName().toStdString() };
    std::vector<std::string> notesFirst, notesOnly;

    for (int i = 1; i < 3000; ++i)
    {
        selection.push_back (fixtures.file ("take " + juce::String (i) + ".wav").getFullPathName().toStdString());
        notesFirst.push_back (fixtures.file ("notes " + juce::String (i) + ".txt").getFullPathName().toStdString());
    }

    notesOnly = notesFirst;
    notesOnly.push_back (fixtures.file ("notes 3000.txt").getFullPathName().toStdString());
    notesFirst.push_back (fixtures.file ("surround.wav").getFullPathName().toStdString());

    // With no audio file within the bound, what is left out is what lies past the bound.
    const char* pastTheBound = " arguments past the command line's bound of 60 KiB not handed over; none before it is an audio file.";
    const Case cases[] = {
        { "audio files", selection, "tone.wav", "2999 arguments after the first audio file not handed over." },
        // The first audio file lies past the bound: what fits is sent, the rest said left out.
        { "text files first", notesFirst, nullptr, pastTheBound },
        { "text files only", notesOnly, nullptr, pastTheBound },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto started = juce::Time::getMillisecondCounter();
        const auto later = run.app().start (c.paths)->wait (timeoutMs);
        const auto tookMs = juce::Time::getMillisecondCounter() - started;
        EXPECT_FALSE (later.timedOut);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        EXPECT_LT (tookMs, answerMs);
        const juce::String output (later.output);
        EXPECT_TRUE (output.contains (c.said)) << output;
        EXPECT_EQ (output.contains ("after the first audio file"), c.opens != nullptr) << output;
        EXPECT_FALSE (output.contains ("Could not reach the running instance")) << output;
        EXPECT_FALSE (output.contains ("refused")) << output;

        if (c.opens != nullptr)
            EXPECT_TRUE (run.app().waitForLog ("Opening audio file [" + juce::String (c.opens) + "]...", timeoutMs)) << run.app().readLog();
        else
            EXPECT_TRUE (run.app().waitForLog ("FAULT!|Invalid audio file as command line parameter [" + juce::String (c.paths.front()) + "]!",
                                               timeoutMs)) << run.app().readLog();
    }

    run.window().screenshot ("HostileInputRun_many_paths");
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

// A WAV file the program's own reader refuses, and that no other format reads, keeps the
// reader's reason on the screen; a format the program knows but does not read is named, under
// an extension the program opens or under its own (a ".caf" file). The file
// that was playing plays on through every refusal: among them a data chunk of no bytes, which
// the framework's WAV reader takes, but which has nothing to play.
TEST (HostileInputRun, ARefusedFileShowsWhyItDoesNotOpen)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto& folder = fixtures.getFolder();
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
write('empty.wav', b'')
write('header_only.wav', riff(fmt() + chunk(b'data')))
write('zero_size_data.wav', riff(fmt() + chunk(b'data', bytes(48000), size=0)))
write('no_rate.wav', riff(fmt(rate=0, bps=0) + chunk(b'data', bytes(400))))
)PY"));

    const auto tone = fixtures.file ("tone.wav").getFullPathName().toStdString();
    const auto ffmpeg = [&] (const char* name, std::vector<std::string> options)
    {
        std::vector<std::string> argv { "ffmpeg", "-v", "error", "-y", "-i", tone, "-t", "0.5" };
        argv.insert (argv.end(), options.begin(), options.end());
        argv.push_back (name);
        return folder.run (argv);
    };

    ASSERT_TRUE (ffmpeg ("wave64.wav", { "-f", "w64" }));
    ASSERT_TRUE (ffmpeg ("caf.wav", { "-f", "caf" }));
    ASSERT_TRUE (ffmpeg ("core_audio.caf", { "-f", "caf" }));
    ASSERT_TRUE (ffmpeg ("mp2.wav", { "-c:a", "mp2", "-f", "wav" }));
    ASSERT_TRUE (ffmpeg ("alaw.wav", { "-c:a", "pcm_alaw" }));
    ASSERT_TRUE (ffmpeg ("mulaw.wav", { "-c:a", "pcm_mulaw" }));
    ASSERT_TRUE (ffmpeg ("opus.ogg", { "-c:a", "libopus", "-ar", "48000" }));

    SystemRun run (2, 120.0);
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" }, { "loop", "1" } });
    ASSERT_TRUE (run.start ({ tone }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (4800, timeoutMs)) << "tone.wav did not play";

    const juce::String notRead = ", which the program does not read.";
    struct Case { const char* file; juce::String shown; };
    const Case cases[] = {
        { "empty.wav", "Not a valid wave file! [Empty file.]" },
        { "header_only.wav", "Not a valid wave file! [Data chunk holds no audio (0 bytes).]" },
        { "zero_size_data.wav", "Not a valid wave file! [Data chunk declares 0 bytes (a recording still in progress, or not closed).]" },
        { "no_rate.wav", "Not a valid wave file! [Sample-rate is invalid: 0.]" },
        { "wave64.wav", "Problem opening file! [The file holds Wave64 audio" + notRead + "]" },
        { "caf.wav", "Problem opening file! [The file holds Core Audio Format (CAF) audio" + notRead + "]" },
        { "core_audio.caf", "Problem opening file! [The file holds Core Audio Format (CAF) audio" + notRead + "]" },
        { "mp2.wav", "Problem opening file! [The file holds MPEG audio (Layer I or II) in a WAV file" + notRead + "]" },
        { "alaw.wav", "Problem opening file! [The file holds A-law audio in a WAV file" + notRead + "]" },
        { "mulaw.wav", "Problem opening file! [The file holds " + juce::String::fromUTF8 ("\xc2\xb5") + "-law audio in a WAV file" + notRead + "]" },
        { "opus.ogg", "Problem opening file! [The file holds Opus audio in an Ogg file" + notRead + "]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto faults = run.app().countInLog ("FAULT!|");
        const auto later = run.app().start ({ folder.file (c.file).getFullPathName().toStdString() })->wait (timeoutMs);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        EXPECT_TRUE (run.app().waitForLog ("FAULT!|" + c.shown + "!", timeoutMs)) << run.app().readLog();

        // The warning on the screen is the last one logged: nothing replaces it with less.
        juce::String last;

        for (const auto& line : juce::StringArray::fromLines (run.app().readLog()))
            if (line.contains ("FAULT!|Not a valid wave file!") || line.contains ("FAULT!|Problem opening file!"))
                last = line.fromFirstOccurrenceOf ("FAULT!|", false, false).trim();

        EXPECT_EQ (last, c.shown + "!");
        EXPECT_GT (run.app().countInLog ("FAULT!|"), faults);
        EXPECT_TRUE (run.waitForPopup (true, "HostileInputRun_refused_" + folder.file (c.file).getFileNameWithoutExtension()).isValid());
        ASSERT_TRUE (run.window().pressKeys ({ "Escape" }));

        // The open file was not closed: nothing else opened, and it goes on playing.
        const auto mark = run.recorder().getNumFrames();
        ASSERT_TRUE (waitForRecordedFrames (run, mark + 24000));
        EXPECT_GT (run.recorder().getRecording().getMagnitude (mark, 24000), 0.1f) << "the open file stopped";
    }

    EXPECT_EQ (run.app().countInLog ("GUI synchronised."), 1);
    EXPECT_FALSE (run.app().readLog().contains ("Invalid metadata read")) << run.app().readLog();
    // Not one of them is turned away by its extension alone.
    EXPECT_FALSE (run.app().readLog().contains ("Invalid audio file as command line parameter")) << run.app().readLog();

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

// Texts that the framework's string hash maps to one value where a file names its tracks, its
// packs and its tags, a track name of a mebibyte, and a later start whose file name holds a line
// feed. Each file opens with the window answering within 3 s of its hand-over (and a probe handed
// over after it opens), the process stays under 1 GB, no log line is longer than 16,384
// characters, and none begins with what follows the line feed of a name. How soon each opens
// against its twin of texts that hash apart is measured by bench/CollidingTextsBench.cpp.
TEST (HostileInputRun, CollidingTextsHugeNamesAndLineFeedsInNames)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    ASSERT_TRUE (makeChunkFixtures (fixtures.getFolder(), std::string (collidingTextsPython) + R"PY(
audio = chunk(b'data', bytes(48000 * 4))
# Track 1 of the file, its UID and a track format of the common definitions.
track = chna([(1, b'ATU_00000001', b'AT_00010001_01', b'AP_00010002')])
def uids(n):
    names = ['ATU_00000001'] + colliding(n - 1, 'ATU_')
    return ''.join('<audioObject audioObjectID="AO_%d" audioObjectName="O%d"><audioTrackUIDRef>%s</audioTrackUIDRef></audioObject>'
                   % (i, i, name) for i, name in enumerate(names))
def packs(n):
    ids = colliding(n, 'AP_')
    return (''.join('<audioPackFormat audioPackFormatID="%s"><audioChannelFormatIDRef>AC_00010001</audioChannelFormatIDRef></audioPackFormat>'
                    % i for i in ids)
            + '<audioObject audioObjectID="AO_1"><audioPackFormatIDRef>%s</audioPackFormatIDRef>'
              '<audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>' % ids[-1])
def references(n):
    ids = colliding(n, '')
    return (''.join('<audioPackFormat audioPackFormatID="AP_%s"><audioChannelFormatIDRef>AC_%s</audioChannelFormatIDRef></audioPackFormat>'
                    % (i, i) for i in ids)
            + '<audioObject audioObjectID="AO_1">' + ''.join('<audioPackFormatIDRef>AP_%s</audioPackFormatIDRef>' % i for i in ids)
            + '<audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>')
def tags(n):
    return ''.join('<%s>1</%s>' % (t, t) for t in colliding(n, 'T'))
write('uids_8192.wav', riff(fmt() + track + adm(uids(8192)) + audio))
write('uids_32768.wav', riff(fmt() + track + adm(uids(32768)) + audio))
write('packs_32768.wav', riff(fmt() + track + adm(packs(32768)) + audio))
write('pack_references_8192.wav', riff(fmt() + track + adm(references(8192)) + audio))
write('tags_axml_20000.wav', riff(fmt() + xml(b'axml', '<ebuCoreMain><coreMetadata>' + tags(20000) + '</coreMetadata></ebuCoreMain>') + audio))
write('tags_ixml_16382.wav', riff(fmt() + xml(b'iXML', '<BWFXML>' + tags(16382) + '</BWFXML>') + audio))
# A track named with a mebibyte of text, its function the left speaker.
write('name_1mib.wav', riff(fmt() + xml(b'iXML', '<BWFXML><TRACK_LIST><TRACK><NAME>' + 'N' * (1 << 20)
                                        + '</NAME><FUNCTION>L</FUNCTION></TRACK></TRACK_LIST></BWFXML>') + audio))
)PY"));
    // A name whose line feed is followed by what would pass for a line of the log.
    const juce::String forged ("10-12-26| 07:01:30.045| (+005ms)| DEBUG| forged.wav");
    const auto lineFeedName = fixtures.getFolder().file ("take\n" + forged);
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (lineFeedName));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    int opened = 1;

    constexpr juce::uint32 answerSoonMs = 3000;
    constexpr juce::int64 gigabyte = 1024 * megabyte;
    MainThreadWatch watch (run.process().getPid());
    const char* const files[] = {
        "uids_8192", "uids_32768", "packs_32768", "pack_references_8192", "tags_axml_20000", "tags_ixml_16382", "name_1mib",
    };

    for (const juce::String name : files)
    {
        SCOPED_TRACE (name);
        const auto file = fixtures.file (name + ".wav");
        watch.restart();
        const auto openMs = handOverAndWait (run, file, opened);
        ASSERT_GE (openMs, 0) << run.app().readLog();
        EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [" + file.getFileName() + "]..."));
        // What the program held the window for, less its waits for a core, which a busy machine adds.
        RecordProperty (("held_ms_" + name).toStdString(), (int) watch.getLongestBusyMs());
        EXPECT_LT (watch.getLongestWorkMs(), answerSoonMs) << "the window was held " << watch.getLongestWorkMs() << " ms ("
                                                            << watch.getLongestBusyMs() << " ms with its waits for a core)";
        run.window().screenshot ("HostileInputRun_" + file.getFileNameWithoutExtension());

        // The window answers: the next file opens.
        watch.restart();
        const auto probeMs = handOverAndWait (run, fixtures.file ("tone.wav"), opened);
        ASSERT_GE (probeMs, 0) << run.app().readLog();
        EXPECT_LT (watch.getLongestWorkMs(), answerSoonMs) << "the probe held the window " << watch.getLongestWorkMs() << " ms ("
                                                            << watch.getLongestBusyMs() << " ms with its waits for a core)";

        const auto peak = peakMemory (run.process().getPid());
        RecordProperty (("open_ms_" + name).toStdString(), (int) openMs);
        RecordProperty (("peak_mib_" + name).toStdString(), (int) (peak / megabyte));
        EXPECT_LT (peak, gigabyte) << "peak " << peak / megabyte << " MiB";
    }

    // The named track's name, cut, on the meters; the speaker its function names.
    EXPECT_TRUE (run.app().readLog().contains ("Input meters: " + juce::String::repeatedString ("N", 253) + "..., ")) << "no cut name";

    // The later start with the line feed in its file's name: the file opens, and its name stays
    // on the line that opens it.
    const auto openMs = handOverAndWait (run, lineFeedName, opened);
    ASSERT_GE (openMs, 0) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Opening audio file [take\\n" + forged + "]...")) << run.app().readLog();

    int longest = 0;

    for (const auto& line : juce::StringArray::fromLines (run.app().readLog()))
    {
        longest = juce::jmax (longest, line.length());
        EXPECT_FALSE (line.startsWith (forged)) << "a line of its own: " << line;
    }

    RecordProperty ("longest_log_line", longest);
    EXPECT_LE (longest, 16384);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
