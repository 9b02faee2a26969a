// What the real program says about files it opens, and does not open: a failure's popup and red
// status line go when a later file opens; a WAV whose sizes were never filled in plays the length
// it holds; a file of a type it does not open, handed over by a later start, is named with the
// reason, and one that no reader takes is told in the program's warning popup; refused WAV files
// are logged with the reason they have; a metadata export that cannot be written gives the
// system's reason. Screenshots in build/screenshots (OpenMessagesRun_*.png).

#include "support/PixelProbes.h"
#include "support/SettingsScreen.h"
#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 15000;

// Pixels of the status line's alert: red text and its red icon at the left of the window's
// bottom strip (dimmed under a popup, still red).
int alertPixels (const juce::Image& shot)
{
    if (! shot.isValid())
        return 0;

    int count = 0;

    for (int y = shot.getHeight() - 24; y < shot.getHeight(); ++y)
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

// Takes screenshots named `shot` until the status line shows an alert (or none); the last one.
juce::Image waitForAlert (SystemRun& run, bool shown, const juce::String& shot)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    juce::Image image;

    do
        image = juce::ImageFileFormat::loadFrom (run.window().screenshot ("OpenMessagesRun_" + shot));
    while ((alertPixels (image) > 30) != shown && juce::Time::getMillisecondCounter() < end);

    return image;
}

// Hands a file to the running program as a later start does.
void handOver (SystemRun& run, const juce::File& file)
{
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (later.exitCode, 0) << later.output;
}
} // namespace

TEST (OpenMessagesRun, AFailuresPopupAndStatusAlertGoWhenALaterFileOpens)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", timeoutMs));

    // A file that cannot be decoded: a popup and the alert.
    handOver (run, fixtures.file ("damaged_format.wav"));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Not a valid wave file! [No audio channels.]", timeoutMs)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "OpenMessagesRun_failed").isValid());
    EXPECT_GT (alertPixels (waitForAlert (run, true, "failed")), 30);

    // A good file opens: both go.
    handOver (run, fixtures.file ("tone.wav"));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();
    EXPECT_TRUE (run.waitForPopup (false, "OpenMessagesRun_opened_after_failure").isValid()) << "the popup stayed";
    EXPECT_EQ (alertPixels (waitForAlert (run, false, "opened_after_failure")), 0) << "the alert stayed";

    // A missing file: the alert only; the next file that opens takes it away too.
    handOver (run, fixtures.file ("missing.wav"));
    ASSERT_TRUE (run.app().waitForLog ("missing.wav does not exist", timeoutMs));
    EXPECT_GT (alertPixels (waitForAlert (run, true, "missing")), 30);
    handOver (run, fixtures.file ("bwf.wav"));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs, 2)) << run.app().readLog();
    EXPECT_EQ (alertPixels (waitForAlert (run, false, "opened_after_missing")), 0) << "the alert stayed";

    // A file of a type the program does not open: said, with the types it opens.
    handOver (run, fixtures.file ("tone.aifc"));
    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Invalid audio file as command line parameter [" + fixtures.file ("tone.aifc").getFullPathName()
                                       + "]!", timeoutMs)) << run.app().readLog();
    EXPECT_GT (alertPixels (waitForAlert (run, true, "unsupported_type")), 30);

    // A file no reader takes (random bytes named as an MP3): the program's warning, its triangle
    // in the look's red, with an "OK" that closes it.
    handOver (run, fixtures.file ("bad.mp3"));
    const auto warning = run.waitForPopup (true, "OpenMessagesRun_no_reader");
    ASSERT_TRUE (warning.isValid()) << run.app().readLog();
    const auto panel = SystemRun::popupPanel (warning);
    EXPECT_GT (countNear (warning, panel, juce::Colour (0xfffc4445), 24), 1000) << "no warning triangle";
    ASSERT_TRUE (clickPopupButton (run, 0, 1));
    EXPECT_TRUE (run.waitForPopup (false, "OpenMessagesRun_no_reader_ok").isValid()) << "\"OK\" did not close the warning";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

TEST (OpenMessagesRun, AWavWhoseSizesWereNeverFilledInPlaysTheLengthItHolds)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "auto_play", "1" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("unsized.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    // Two seconds, every frame of them, then silence.
    const auto tone = readAudioFile (fixtures.file ("tone.wav"));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (tone.getNumSamples() + 4800, timeoutMs)) << "the file did not play";
    const auto recording = run.recorder().getRecording();
    const int offset = alignRecording (tone, recording);
    EXPECT_LT (largestDifference (tone, recording, offset), 1.0e-4f);
    EXPECT_EQ (recording.getMagnitude (offset + tone.getNumSamples(), 4800), 0.0f) << "nothing past the file's end";
    run.window().screenshot ("OpenMessagesRun_unsized");

    // One message, which says what was done; no warning that the file is not one.
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("FAULT!|Data chunk size not set (0xFFFFFFFF): the audio was taken to the end of the file, "
                               "384000 bytes (2.000 s)!")) << log;
    EXPECT_FALSE (log.contains ("Not a valid wave file"));

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Data chunk size not set" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Each refusal is said once, with its reason: one FAULT line, and with it one popup, for each
// distinct warning of an open.
TEST (OpenMessagesRun, RefusedWavFilesAreLoggedWithTheReasonTheyHave)
{
    FixtureFolder folder;
    // A 48 kHz stereo header, cut or with absurd fields; random bytes; the start of a Wave64 file,
    // which the program knows but does not read.
    ASSERT_TRUE (folder.python (R"PY(
import random, struct
def fmt(channels=2, rate=48000):
    return b'fmt ' + struct.pack('<IHHIIHH', 16, 1, channels, rate, (rate * 4) & 0xffffffff, 4, 16)
def riff(body):
    return b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body
audio = b'data' + struct.pack('<I', 4800) + bytes(4800)
open('empty.wav', 'wb').close()
open('thirty.wav', 'wb').write(riff(fmt())[:30])
open('channels.wav', 'wb').write(riff(fmt(channels=65535) + audio))
open('rate.wav', 'wb').write(riff(fmt(rate=4000000000) + audio))
open('bad.wav', 'wb').write(b'qrv!' + random.Random(91).randbytes(3996))
open('wave64.wav', 'wb').write(b'riff' + bytes([0x2e, 0x91, 0xcf, 0x11]) + bytes(4800))
)PY"));

    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", timeoutMs));

    struct Case
    {
        const char* file;
        const char* reason;
        const char* otherFormats = nullptr; // a second warning, of the other formats, which tells more
    };
    const Case cases[] = {
        { "empty.wav", "Empty file" },
        { "thirty.wav", "No data chunk" },
        { "channels.wav", "Too many channels: 65535" },
        { "rate.wav", "Sample-rate is invalid: 4000000000" },
        { "bad.wav", "Invalid RIFF file: qrv! (should be 'RIFF')" },
        { "wave64.wav", "Invalid RIFF file: riff (should be 'RIFF')",
          "FAULT!|Problem opening file! [The file holds Wave64 audio, which the program does not read.]!" },
    };

    juce::StringArray faults;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        handOver (run, folder.file (c.file));
        EXPECT_TRUE (run.app().waitForLog ("The WAV reader refused " + juce::String (c.file) + ": " + c.reason + "\r\n", timeoutMs))
            << run.app().readLog();
        faults.add ("FAULT!|Not a valid wave file! [" + juce::String (c.reason) + ".]!");

        if (c.otherFormats != nullptr)
            faults.add (c.otherFormats);

        EXPECT_TRUE (run.app().waitForLog (faults[faults.size() - 1], timeoutMs));
    }

    // Once the program has ended, every line is written: each warning once.
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);

    for (const auto& fault : faults)
        EXPECT_EQ (run.app().countInLog (fault), 1) << fault;

    EXPECT_EQ (run.app().countInLog ("FAULT!|Not a valid wave file!") + run.app().countInLog ("FAULT!|Problem opening file!"), faults.size())
        << run.app().readLog();

    const auto log = run.app().readLog();
    EXPECT_FALSE (log.contains ("declares 0 bytes")) << "none of them has a data chunk that declares 0 bytes";
    EXPECT_FALSE (log.contains ("4294967295")) << log;
    EXPECT_FALSE (log.contains ("e+0")) << log;
}

// An export into a folder the user may not write is refused on the screen with the reason, and
// nothing is written.
TEST (OpenMessagesRun, AMetadataExportIntoAFolderThatCannotBeWrittenIsRefused)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    // Folder modes apply to the program as to any user's process (tests run as root).
    run.app().startWithFileModesApplied();
    const auto locked = fixtures.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);

    ASSERT_TRUE (run.start ({ fixtures.file ("tone.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", timeoutMs)) << run.app().readLog();

    const auto target = locked.getChildFile ("tone.xml");
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    ASSERT_TRUE (run.enterOnFileScreen (target));
    EXPECT_TRUE (run.app().waitForLog ("FAULT!|Cannot save to tone.xml: its folder " + locked.getFullPathName() + " is not writable!", timeoutMs))
        << run.app().readLog();
    EXPECT_FALSE (target.exists());
    run.window().screenshot ("OpenMessagesRun_export_refused");

    const auto result = run.close();
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
