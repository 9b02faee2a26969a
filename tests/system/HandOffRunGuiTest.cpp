// A later start of the real program with a file hands its command line to the running program
// and ends; the running program opens the file, and its play key plays it. A relative name is
// taken in the later start's folder.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qrvtest;

TEST (HandOffRun, ASecondStartHandsItsFileToTheRunningProgram)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    // A name with a blank: the hand-over must keep it one path.
    const auto second = fixtures.file ("second take.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (second));
    const auto later = run.app().start ({ second.getFullPathName().toStdString() })->wait (15000);
    EXPECT_FALSE (later.timedOut) << "the second start did not end";
    EXPECT_EQ (later.exitCode, 0) << later.output;

    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("Received the command line of a later start...")) << log;
    EXPECT_TRUE (log.contains ("Opening audio file [second take.wav]...")) << log;
    EXPECT_TRUE (run.process().isRunning());
    run.window().screenshot ("HandOffRun_second_file");

    // Space, the play command's key, plays what the hand-over opened.
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    const auto expected = readAudioFile (second);
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (expected.getNumSamples(), 15000))
        << run.recorder().getNumFrames() << " frames kept";
    const auto recording = run.recorder().getRecording();
    EXPECT_LT (largestDifference (expected, recording, alignRecording (expected, recording)), 1.0e-4f);
    run.window().screenshot ("HandOffRun_played");

    // A relative name typed in the file's folder: the later start makes it absolute against its
    // own folder, so the running program opens the file, not a name below its own folder. A name
    // that does not exist there is reported like any missing file.
    const auto handedAt = juce::Time::getMillisecondCounter();
    const auto relative = run.app().start ({ "tone.wav" }, fixtures.getFolder().getFolder())->wait (15000);
    const auto handedOverMs = juce::Time::getMillisecondCounter() - handedAt;
    EXPECT_EQ (relative.exitCode, 0) << relative.output;
    EXPECT_TRUE (run.app().waitForLog ("Opening audio file [tone.wav]...", 15000)) << run.app().readLog();
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 3));

    const auto missing = run.app().start ({ "missing take.wav" }, fixtures.getFolder().getFolder())->wait (15000);
    EXPECT_EQ (missing.exitCode, 0) << missing.output;
    EXPECT_TRUE (run.app().waitForLog ("missing take.wav does not exist", 15000)) << run.app().readLog();
    run.window().screenshot ("HandOffRun_missing_relative_name");

    // A name that is not UTF-8 text, which the program takes from no later start: the later start
    // says so at once and ends with 1 without a try to hand it over, and the program hears
    // nothing of it.
    const auto notUtf8 = fixtures.getFolder().getFolder().getFullPathName().toStdString() + "/take\xff.wav";
    const int made = ::open (notUtf8.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE (made, 0);
    ::close (made);
    const int faultsBefore = run.app().countInLog ("FAULT!|");
    const int receivedBefore = run.app().countInLog ("Received the command line of a later start...");
    const auto refusedAt = juce::Time::getMillisecondCounter();
    const auto refused = run.app().start ({ notUtf8 })->wait (15000);
    const auto refusedMs = juce::Time::getMillisecondCounter() - refusedAt;
    // The framework's names could not reach it to delete it with its folder.
    ::unlink (notUtf8.c_str());
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_TRUE (juce::String::fromUTF8 (refused.output.data(), (int) refused.output.size())
                     .contains ("FAULT!|The name " + fixtures.getFolder().getFolder().getFullPathName()
                                + "/take\\xFF.wav is not UTF-8 text: the running instance cannot open it!"))
        << refused.output;
    // Had it sent the name, the program would have said that it received it, and its refusal,
    // before answering.
    EXPECT_EQ (run.app().countInLog ("Received the command line of a later start..."), receivedBefore)
        << "it tried to hand the name over\n" << run.app().readLog();
    EXPECT_EQ (run.app().countInLog ("FAULT!|"), faultsBefore) << run.app().readLog();
    std::cout << "[ figures  ] a name that is not UTF-8: ended with " << refused.exitCode << " after " << refusedMs
              << " ms (the twin handed over: " << handedOverMs << " ms), " << run.app().countInLog ("FAULT!|") - faultsBefore
              << " FAULT lines in the running program" << std::endl;

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "missing take.wav does not exist" }).isEmpty())
        << run.unexpectedFaults ({ "missing take.wav does not exist" }).joinIntoString ("\n");
}

// A later start whose file does not open leaves the screen in use as it was: over the export
// screen, with a name typed and not yet saved, a file of random bytes handed over shows its
// warning over the screen, which stays with the name as typed (the warning answered, Return saves
// under it); over the open screen likewise. A file that opens closes the screen, as it did.
TEST (HandOffRun, AFileThatDoesNotOpenLeavesTheScreenInUseAsItWas)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.writeSettings ({ { "main_window_size", "0 0 800 520" } });
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    const auto bad = fixtures.file ("bad.wav");
    {
        juce::MemoryBlock bytes (4096);
        juce::Random random (120);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (bad.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const juce::String mainLine ("Showing main panel..."), warning ("Not a valid wave file");
    const auto kept = fixtures.getFolder().getFolder().getChildFile ("keepme");

    // The export proposes its name selected: typed over, not saved.
    ASSERT_TRUE (run.showFileScreen ("shift+s"));
    const auto mainShown = run.app().countInLog (mainLine);
    ASSERT_TRUE (run.window().typeText ("keepme"));
    ASSERT_TRUE (handOverAndWaitForItsReading (run, bad));
    ASSERT_TRUE (run.app().waitForLog (warning, 15000)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "HandOffRun_bad_file_over_export").isValid()) << "no warning";
    EXPECT_EQ (run.app().countInLog (mainLine), mainShown) << "the export screen closed";

    ASSERT_TRUE (run.window().pressKeys ({ "Return" }));
    ASSERT_TRUE (run.waitForPopup (false, "HandOffRun_bad_file_answered").isValid()) << "Return did not answer the warning";
    EXPECT_EQ (run.app().countInLog (mainLine), mainShown) << "the export screen closed with the warning";
    EXPECT_FALSE (kept.exists());

    // The keys back on the screen, its name as typed: Return saves the export under it.
    ASSERT_TRUE (run.window().pressKeys ({ "Return" }));
    ASSERT_TRUE (run.app().waitForLog (mainLine, 15000, mainShown + 1)) << run.app().readLog();
    EXPECT_TRUE (kept.existsAsFile()) << "the name typed was not kept";
    EXPECT_TRUE (kept.loadFileAsString().contains ("bwf.wav"));

    // The open screen likewise; the file that was open stays open.
    ASSERT_TRUE (run.showFileScreen ("o"));
    const auto openShown = run.app().countInLog (mainLine);
    const auto warnings = run.app().countInLog (warning);
    ASSERT_TRUE (handOverAndWaitForItsReading (run, bad));
    ASSERT_TRUE (run.app().waitForLog (warning, 15000, warnings + 1)) << run.app().readLog();
    ASSERT_TRUE (run.waitForPopup (true, "HandOffRun_bad_file_over_open").isValid()) << "no warning";
    EXPECT_EQ (run.app().countInLog (mainLine), openShown) << "the open screen closed";
    ASSERT_TRUE (run.window().pressKeys ({ "Return" }));
    ASSERT_TRUE (run.waitForPopup (false, "HandOffRun_bad_file_over_open_answered").isValid());
    EXPECT_EQ (run.app().countInLog (mainLine), openShown) << "the open screen closed with the warning";

    // A file that opens closes the screen.
    const auto synchronised = run.app().countInLog ("GUI synchronised.");
    ASSERT_TRUE (handOverAndWaitForItsReading (run, fixtures.file ("tone.wav")));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, synchronised + 1)) << run.app().readLog();
    EXPECT_EQ (run.app().countInLog (mainLine), openShown + 1);

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults ({ "bad.wav", warning }).isEmpty()) << run.unexpectedFaults ({ "bad.wav", warning }).joinIntoString ("\n");
}

// Names are compared as the file system compares them: a file whose name differs from the open
// one's only in letter case is another file, and a later start that hands it over opens it.
TEST (HandOffRun, ANameInOtherLetterCaseIsAnotherFile)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto upper = fixtures.file ("Take.wav");
    const auto lower = fixtures.file ("take.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (upper));
    ASSERT_TRUE (fixtures.file ("surround.wav").copyFileTo (lower));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";

    ASSERT_TRUE (run.start ({ upper.getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    const auto later = run.app().start ({ lower.getFullPathName().toStdString() })->wait (15000);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    const auto log = run.app().readLog();
    EXPECT_TRUE (log.contains ("Opening audio file [take.wav]...")) << log;
    // The six channels of the other file reach the meters.
    EXPECT_TRUE (log.contains (" - 6 channels]...")) << log;
    run.window().screenshot ("HandOffRun_other_letter_case");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

// Clients of the same user that send a byte every 1.5 s must not keep a real second start from
// getting through: the second start reports no failure, ends, and its file opens at once; the slow
// clients are turned away when their time is up. Five of them, each given 2 s to send its message:
// were they served one after another, the second start would wait 10 s for its turn, twice as long
// as its own hand-over waits before it gives up.
TEST (HandOffRun, ASlowClientDoesNotHoldUpASecondStart)
{
    constexpr int slowClients = 5;
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    // The socket in the runtime folder the program was given.
    const auto socketFile = run.app().getHome().getChildFile ("run/Quorvel/instance.sock");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    std::vector<int> slow;

    for (int i = 0; i < slowClients; ++i)
    {
        slow.push_back (::socket (AF_UNIX, SOCK_STREAM, 0));
        ASSERT_EQ (::connect (slow.back(), reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0) << socketFile.getFullPathName();
    }

    std::atomic<bool> done { false };
    std::thread trickle ([&]
    {
        const std::string message = "Quorvel/" + fixtures.file ("tone.wav").getFullPathName().toStdString();

        for (size_t i = 0; i < message.size() && ! done; ++i)
        {
            for (const int client : slow)
                ::send (client, message.data() + i, 1, MSG_NOSIGNAL);

            for (int wait = 0; wait < 150 && ! done; ++wait)
                juce::Thread::sleep (10);
        }
    });

    juce::Thread::sleep (200);
    const auto second = fixtures.file ("second take.wav");
    ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (second));
    const auto started = juce::Time::getMillisecondCounter();
    const auto later = run.app().start ({ second.getFullPathName().toStdString() })->wait (15000);
    const auto opened = run.app().waitForLog ("Opening audio file [second take.wav]...", 15000);
    RecordProperty ("second_start_opened_after_ms", (int) (juce::Time::getMillisecondCounter() - started));
    // The slow clients' own time runs on meanwhile, and ends in their refusal.
    const auto refused = run.app().waitForLog ("Refused a later start that did not send its message in time", 15000, slowClients);
    done = true;
    trickle.join();

    for (const int client : slow)
        ::close (client);

    EXPECT_FALSE (later.timedOut);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    EXPECT_FALSE (juce::String (later.output).contains ("Could not reach the running instance")) << later.output;
    ASSERT_TRUE (opened) << run.app().readLog();
    EXPECT_TRUE (refused) << run.app().readLog();

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    const auto faults = run.unexpectedFaults ({ "Refused a later start that did not send its message in time" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}

// Later starts hand files over to a program that has one open: 10 and 32 channels between stereo
// ones. Each later start says on its console only that it handed its file over (it opened no
// settings and no audio engine, so it saves and shuts down nothing). Every open first resets the
// engine, which frees the old file's read-ahead ring under the engine's lock while the device
// plays on (a few milliseconds for 32 channels): no block of the audio thread that meets that
// lock counts as one that could not get at the engine.
TEST (HandOffRun, LaterStartsOnlyHandTheirFilesOver)
{
    FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "10", "-b", "16", "ten.wav", "synth", "3", "sine", "440" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "two.wav", "synth", "3", "sine", "440" }));
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-r", "48000", "-c", "32", "-b", "16", "many.wav", "synth", "1", "sine", "440" }));
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ folder.file ("two.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    const char* const handedOver[] = { "ten.wav", "many.wav", "two.wav", "many.wav", "ten.wav", "many.wav",
                                       "two.wav", "many.wav", "ten.wav", "many.wav", "two.wav", "many.wav" };
    int opened = 1;

    for (const auto* name : handedOver)
    {
        SCOPED_TRACE (name);
        const auto file = folder.file (name);
        const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
        EXPECT_FALSE (later.timedOut);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        EXPECT_EQ (juce::String (later.output).trim(), "DEBUG| Handed " + file.getFullPathName() + " over to the running instance.");
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, ++opened)) << run.app().readLog();
    }

    EXPECT_TRUE (run.app().readLog().contains ("Creating input meters [Discrete #10 - 10 channels]...")) << run.app().readLog();
    run.window().screenshot ("HandOffRun_many_channels");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (run.app().countInLog ("Cannot lock audio thread"), 0) << run.app().readLog();
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}

// A later start that comes while the first start is still starting (it listens, its window is
// not up yet, its own file not opened) or right after its window shows: the later start's file
// is the one open in the end, never replaced by the first start's own file.
TEST (HandOffRun, AFileHandedOverWhileTheFirstStartsIsTheOneLeftOpen)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    const auto own = fixtures.file ("bwf.wav");
    const auto later = fixtures.file ("tone.wav");

    struct Case { const char* name; bool afterTheWindow; };
    const Case cases[] = { { "while it starts", false }, { "once its window shows", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SystemRun run;
        ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
        const auto socketFile = run.app().getHome().getChildFile ("run/Quorvel/instance.sock");
        std::atomic<bool> windowShown { false };
        ProcessResult laterResult;

        // The later start goes as soon as the first listens (or shows its window).
        std::thread laterStart ([&]
        {
            const auto end = juce::Time::getMillisecondCounter() + 20000u;

            while (! (c.afterTheWindow ? windowShown.load() : socketFile.exists()) && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (1);

            laterResult = run.app().start ({ later.getFullPathName().toStdString() })->wait (15000);
        });

        const bool started = run.start ({ own.getFullPathName().toStdString() });
        windowShown = true;
        laterStart.join();
        ASSERT_TRUE (started);
        EXPECT_EQ (laterResult.exitCode, 0) << laterResult.output;
        EXPECT_TRUE (juce::String (laterResult.output).contains ("Handed " + later.getFullPathName() + " over to the running instance."))
            << laterResult.output;

        const juce::String openedLater = "Opening audio file [" + later.getFileName() + "]...";
        const juce::String openedOwn = "Opening audio file [" + own.getFileName() + "]...";
        ASSERT_TRUE (run.app().waitForLog (openedLater, 15000)) << run.app().readLog();
        const auto log = run.app().readLog();
        const auto ownAt = log.indexOf (openedOwn);
        const auto laterAt = log.indexOf (openedLater);

        // The first start's own file opened before, or gave way: nothing of it is still to come.
        if (ownAt < 0)
            EXPECT_TRUE (log.contains ("The command line's file [" + own.getFileName() + "] gives way to the file of a later start.")) << log;
        else
            EXPECT_LT (ownAt, laterAt) << log;

        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, ownAt < 0 ? 1 : 2)) << run.app().readLog();
        EXPECT_EQ (run.app().readLog().lastIndexOf ("Opening audio file ["), laterAt) << "a file opened after the later one\n" << run.app().readLog();
        run.window().screenshot ("HandOffRun_early_" + juce::String (c.afterTheWindow ? "after_window" : "while_starting"));

        const auto result = run.close();
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
    }
}

// Later starts from several processes at once, as a script or a file manager sends a batch of
// files: each hands its file over and ends within its bound (none says it failed and ends with 0),
// and the running program opens every file handed over or says which later one it gave way to.
TEST (HandOffRun, ManyLaterStartsAtOnceAllHandTheirFilesOver)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    constexpr size_t processes = 6, startsEach = 10;
    std::vector<juce::File> files;

    for (size_t i = 0; i < processes * startsEach; ++i)
    {
        files.push_back (fixtures.file ("load " + juce::String ((int) i) + ".wav"));
        ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (files.back()));
    }

    std::vector<ProcessResult> results (files.size());
    std::vector<std::thread> senders;

    for (size_t p = 0; p < processes; ++p)
        senders.emplace_back ([&, p]
        {
            for (auto i = p; i < files.size(); i += processes)
                results[i] = run.app().start ({ files[i].getFullPathName().toStdString() })->wait (20000);
        });

    for (auto& sender : senders)
        sender.join();

    std::vector<juce::File> handedOver;

    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (files[i].getFileName());
        const juce::String output (results[i].output);
        EXPECT_FALSE (results[i].timedOut) << "still running after 20 s";
        EXPECT_EQ (results[i].exitCode, 0) << output;
        EXPECT_EQ (output.contains ("FAULT!|"), results[i].exitCode != 0) << output;

        if (results[i].exitCode == 0 && output.contains ("Handed " + files[i].getFullPathName() + " over to the running instance."))
            handedOver.push_back (files[i]);
    }

    // Each file handed over is opened, or gives way to one asked for after it.
    const auto notAccountedFor = [&]
    {
        const auto log = run.app().readLog();
        juce::StringArray missing;

        for (const auto& file : handedOver)
            if (! log.contains ("Opening audio file [" + file.getFileName() + "]...")
                && ! log.contains ("The file [" + file.getFileName() + "] gives way to ["))
                missing.add (file.getFileName());

        return missing;
    };

    for (const auto end = juce::Time::getMillisecondCounter() + 30000; ! notAccountedFor().isEmpty() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (100);

    EXPECT_TRUE (notAccountedFor().isEmpty()) << notAccountedFor().joinIntoString (", ") << "\n" << run.app().readLog();
    EXPECT_EQ (handedOver.size(), files.size());
    run.window().screenshot ("HandOffRun_many_at_once");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    // Under load a try may be turned away; the later start then tries again.
    const juce::StringArray expected { "Refused a later start that did not send its message in time" };
    EXPECT_TRUE (run.unexpectedFaults (expected).isEmpty()) << run.unexpectedFaults (expected).joinIntoString ("\n");
}

// Later starts of distinct files begin 20 ms apart around a close request (SIGTERM) to the playing
// program. None is told that its file was handed over unless a log opens that file or says that it
// gave way to one asked for after it: from its close request on, the closing program turns later
// starts away, those it had read but not taken up included, and they try again; one of them takes
// its place once it has ended, and the others hand their files over to that one, or say that they
// could not and end with 1.
TEST (HandOffRun, LaterStartsAroundACloseAreNeverFalselyToldTheirFilesWereHandedOver)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start ({ fixtures.file ("bwf.wav").getFullPathName().toStdString() }));
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();

    // The close request comes once the program has taken a few later starts up: some files are
    // handed over before it, most begin while the program closes.
    constexpr int starts = 31, takenBeforeTheClose = 3;
    const juce::String received = "Received the command line of a later start...";
    std::vector<juce::File> files;

    for (int i = 0; i < starts; ++i)
    {
        files.push_back (fixtures.file ("s" + juce::String (i).paddedLeft ('0', 3) + ".wav"));
        ASSERT_TRUE (fixtures.file ("tone.wav").copyFileTo (files.back()));
    }

    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (4800, 15000)) << "not playing";

    std::vector<std::unique_ptr<ChildProcess>> laterStarts;
    bool closeRequested = false;
    const auto requestTheClose = [&]
    {
        closeRequested = true;
        return ::kill (run.process().getPid(), SIGTERM) == 0;
    };

    for (int i = 0; i < starts; ++i)
    {
        laterStarts.push_back (run.app().start ({ files[(size_t) i].getFullPathName().toStdString() }));

        if (! closeRequested && run.app().countInLog (received) >= takenBeforeTheClose)
            ASSERT_TRUE (requestTheClose());

        juce::Thread::sleep (20);
    }

    if (! closeRequested)
    {
        EXPECT_TRUE (run.app().waitForLog (received, 15000, takenBeforeTheClose)) << run.app().readLog();
        ASSERT_TRUE (requestTheClose());
    }

    const auto closed = run.process().wait (20000);
    EXPECT_FALSE (closed.timedOut);
    EXPECT_EQ (closed.exitCode, 0);

    // Every later start ends, but one that took the program's place, which runs on with a log of
    // its own (a later start whose claim came only after the program had ended is the first
    // start there is then).
    const auto logFolder = run.app().getAppDataFolder().getChildFile ("log");
    const auto countLogs = [&] { return logFolder.getNumberOfChildFiles (juce::File::findFiles, "kor_log_2*.txt"); };
    ChildProcess* newInstance = nullptr;
    juce::StringArray stillRunning;
    const auto settled = [&]
    {
        newInstance = nullptr;
        stillRunning.clear();

        for (size_t i = 0; i < laterStarts.size(); ++i)
        {
            if (laterStarts[i]->isRunning())
            {
                newInstance = laterStarts[i].get();
                stillRunning.add (files[i].getFileName() + ": " + laterStarts[i]->readOutput());
            }
        }

        if (stillRunning.size() == 1 && countLogs() < 2)
            newInstance = nullptr;

        return stillRunning.isEmpty() || (stillRunning.size() == 1 && newInstance != nullptr);
    };

    const auto end = juce::Time::getMillisecondCounter() + 30000;

    while (! settled() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (50);

    ASSERT_TRUE (settled()) << "later starts still running after 30 s:\n" << stillRunning.joinIntoString ("\n") << "\n"
                            << run.app().readLog();

    std::vector<juce::File> handedOver;
    int failed = 0;

    for (size_t i = 0; i < laterStarts.size(); ++i)
    {
        if (laterStarts[i].get() == newInstance)
            continue;

        SCOPED_TRACE (files[i].getFileName());
        const auto result = laterStarts[i]->wait (1000);
        const juce::String output (result.output);
        EXPECT_FALSE (result.timedOut);

        if (result.exitCode == 0)
        {
            EXPECT_TRUE (output.contains ("Handed " + files[i].getFullPathName() + " over to the running instance.")) << output;
            handedOver.push_back (files[i]);
        }
        else
        {
            EXPECT_EQ (result.exitCode, 1) << output;
            EXPECT_TRUE (output.contains ("FAULT!|")) << output;
            ++failed;
        }
    }

    // What became of each file handed over: in the closing program's log, or in the log of the
    // instance that took its place.
    const auto notAccountedFor = [&]
    {
        const auto log = run.app().readLog();
        juce::StringArray missing;

        for (const auto& file : handedOver)
            if (! log.contains ("Opening audio file [" + file.getFileName() + "]...")
                && ! log.contains ("The file [" + file.getFileName() + "] gives way to ["))
                missing.add (file.getFileName());

        return missing;
    };

    for (const auto waitEnd = juce::Time::getMillisecondCounter() + 15000;
         ! notAccountedFor().isEmpty() && juce::Time::getMillisecondCounter() < waitEnd;)
        juce::Thread::sleep (100);

    EXPECT_TRUE (notAccountedFor().isEmpty()) << "handed over, never opened: " << notAccountedFor().joinIntoString (", ") << "\n"
                                              << run.app().readLog();

    if (newInstance != nullptr)
    {
        ASSERT_EQ (::kill (newInstance->getPid(), SIGTERM), 0);
        const auto result = newInstance->wait (20000);
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 0);
    }

    // The closing program takes no later start up once it was asked to close.
    auto logs = logFolder.findChildFiles (juce::File::findFiles, false, "kor_log_2*.txt");
    logs.sort();
    ASSERT_FALSE (logs.isEmpty());
    const auto closingLog = logs.getFirst().loadFileAsString();
    const auto closeAt = closingLog.indexOf ("System requested quit....");
    ASSERT_GE (closeAt, 0) << closingLog;
    EXPECT_LT (closingLog.indexOf (closeAt, "Received the command line of a later start..."), 0) << closingLog;
    EXPECT_EQ (logs.size(), newInstance != nullptr ? 2 : 1);

    const auto countIn = [] (const juce::String& log, const juce::String& text)
    {
        int found = 0;

        for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + text.length(), text))
            ++found;

        return found;
    };
    const juce::String figures = juce::String ((int) handedOver.size()) + " handed over (" + juce::String (countIn (closingLog, received))
                                 + " taken up by the closing program, "
                                 + juce::String (logs.size() > 1 ? countIn (logs[1].loadFileAsString(), received) : 0)
                                 + " by the next), " + juce::String (failed) + " said they could not, "
                                 + (newInstance != nullptr ? "1 took the place" : "none took the place");
    std::cout << "[ figures  ] " << figures << std::endl;
    const juce::StringArray expected { "Dropped the command line of a later start that no longer waits" };
    EXPECT_TRUE (run.unexpectedFaults (expected).isEmpty()) << run.unexpectedFaults (expected).joinIntoString ("\n");
}
