// The real program started where there is no display to show its window on: a remote login
// without a forwarded display (DISPLAY not set) and a DISPLAY that names no server. It says so on
// its error output, naming the display, and ends with its own exit status, without a crash and
// without touching the settings it found.

#include "support/AppRun.h"
#include "support/Fixtures.h"
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qrvtest;

namespace
{
// A display number that no server on this machine answers: no socket and no lock file of an X
// server for it.
juce::String unusedDisplay()
{
    for (int number = 239; number < 400; ++number)
    {
        struct stat info {};
        const auto socket = "/tmp/.X11-unix/X" + juce::String (number);
        const auto lock = "/tmp/.X" + juce::String (number) + "-lock";

        if (::stat (socket.toRawUTF8(), &info) != 0 && ::stat (lock.toRawUTF8(), &info) != 0)
            return ":" + juce::String (number);
    }

    return {};
}
} // namespace

TEST (NoDisplayRun, AStartWithoutADisplaySaysSoAndEndsWithItsOwnStatus)
{
    FixtureFolder fixtures;
    ASSERT_TRUE (fixtures.python ("import wave\n"
                                  "w = wave.open('tone.wav', 'wb')\n"
                                  "w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)\n"
                                  "w.writeframes(b'\\x00\\x10' * 4800)\n"
                                  "w.close()\n"));

    const auto display = unusedDisplay();
    ASSERT_TRUE (display.isNotEmpty());

    struct Case
    {
        const char* name;
        std::vector<std::string> environmentPrefix;
        const char* named;
    };

    const Case cases[] = {
        { "DISPLAY not set", { "env", "-u", "DISPLAY" }, "DISPLAY" },
        { "DISPLAY naming no server", { "env", "DISPLAY=" + display.toStdString() }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool withFile : { false, true })
        {
            SCOPED_TRACE (withFile ? "with a file" : "without arguments");

            AppRun app;
            const auto settings = app.getAppDataFolder().getChildFile ("Quorvel.settings");
            writeSettingsFile (settings, { { "analyzer_mode", "4" }, { "last_file", fixtures.file ("tone.wav").getFullPathName() } });
            const auto settingsBefore = settings.loadFileAsString();

            auto argv = c.environmentPrefix;
            argv.push_back (appPath());

            if (withFile)
                argv.push_back (fixtures.file ("tone.wav").getFullPathName().toStdString());

            const auto result = runProcess (argv, app.environment(), 10000);

            ASSERT_TRUE (result.started);
            EXPECT_FALSE (result.timedOut);
            EXPECT_EQ (result.signal, 0);
            EXPECT_GE (result.exitCode, 1);
            EXPECT_LE (result.exitCode, 127);

            const juce::String output (result.output);
            const auto named = c.named != nullptr ? juce::String (c.named) : display;
            EXPECT_TRUE (output.contains ("display") && output.contains (named)) << output;

            const auto log = app.collectLog (result).joinIntoString ("\n");
            EXPECT_FALSE (log.contains ("CRASHED")) << log;
            EXPECT_FALSE (log.contains ("Stack trace")) << log;
            EXPECT_TRUE (log.contains (named)) << log;
            EXPECT_EQ (settings.loadFileAsString(), settingsBefore);
        }
    }
}
