// Named pipes where the real program expects files: opening one to read waits until a writer
// comes, so the program must never open one. A pipe in place of the waveform cache, a pipe named
// ".wav" on the command line, handed over by a later start and chosen on the open screen, and a
// pipe named like a member of a multi-mono set: each is passed over or refused with a status
// line, and the program then opens and plays a real file.

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qrvtest;

namespace
{
// Pipes the test made; a writer opened on each at the end lets a program that waits on one go
// on, so that a failing run still ends.
struct Pipes
{
    ~Pipes()
    {
        for (const auto& pipe : made)
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    }

    bool make (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        made.add (file);
        return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    juce::Array<juce::File> made;
};
} // namespace

TEST (PipeRun, NamedPipesAreNeverOpenedAndTheWindowGoesOn)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    Pipes pipes;

    // The waveform cache is read while the window is made.
    run.writeSettings();
    ASSERT_TRUE (pipes.make (run.app().getAppDataFolder().getChildFile ("Quorvel.cache")));

    const auto pipe = fixtures.file ("pipe.wav");
    ASSERT_TRUE (pipes.make (pipe));
    ASSERT_TRUE (run.start ({ pipe.getFullPathName().toStdString() })) << "no window: the program waits on a pipe";
    ASSERT_TRUE (run.app().waitForLog ("pipe.wav is not a regular file!", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains ("Waveform cache is not a regular file, starting empty")) << run.app().readLog();

    // The same pipe handed over by a later start, and chosen on the open screen.
    const auto later = run.app().start ({ pipe.getFullPathName().toStdString() })->wait (15000);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    ASSERT_TRUE (run.app().waitForLog ("pipe.wav is not a regular file!", 15000, 2)) << run.app().readLog();

    // Refused by the open screen, which stays for another choice.
    ASSERT_TRUE (run.showFileScreen ("o"));
    ASSERT_TRUE (run.enterOnFileScreen (pipe));
    ASSERT_TRUE (run.app().waitForLog ("Cannot open pipe.wav: it is not a regular file!", 15000)) << run.app().readLog();
    run.window().screenshot ("PipeRun_refused");

    // A set whose right channel is a pipe: the two real members open as a set.
    const auto left = fixtures.file ("pipeset/Take_L.wav");
    ASSERT_TRUE (left.getParentDirectory().createDirectory());
    ASSERT_TRUE (fixtures.file ("set/Scene_L.wav").copyFileTo (left));
    ASSERT_TRUE (fixtures.file ("set/Scene_C.wav").copyFileTo (fixtures.file ("pipeset/Take_C.wav")));
    ASSERT_TRUE (pipes.make (fixtures.file ("pipeset/Take_R.wav")));
    EXPECT_EQ (run.app().start ({ left.getFullPathName().toStdString() })->wait (15000).exitCode, 0);
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000)) << run.app().readLog();
    EXPECT_TRUE (run.app().readLog().contains (" - 2 channels]...")) << run.app().readLog();

    // The window still answers: a real file handed over opens and plays.
    const auto tone = fixtures.file ("tone.wav");
    EXPECT_EQ (run.app().start ({ tone.getFullPathName().toStdString() })->wait (15000).exitCode, 0);
    ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, 2)) << run.app().readLog();
    ASSERT_TRUE (run.window().pressKeys ({ "space" }));
    ASSERT_TRUE (run.recorder().waitForSoundingFrames (48000, 15000)) << "nothing played";

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    // The refusals of the files and of the waveform cache.
    const auto faults = run.unexpectedFaults ({ "is not a regular file" });
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
}
