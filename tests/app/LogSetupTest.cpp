/*
 * Exercises the steps around a log's start: making the folder, pruning earlier logs, choosing a
 * file name, writing the banner and listing the start report. The file tests work on real files,
 * each in a fixture folder of its own, because age, existence and folder structure decide the
 * results. The report test passes in made-up displays instead, so those lines can be compared word
 * for word on whatever machine runs it.
 */
#include "app/LogSetup.h"

#include "app/ProductIdentity.h"
#include "kor/core/SystemReports.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace
{
// Collects the texts that reach the current logger.
struct CapturingLogger : juce::Logger
{
    // The current logger is process-wide and JUCE does not own it, so the destructor must clear it
    // before this object goes. It sets null and does not restore a logger that was current before.
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

// Builds a report line as expected: "DPI" gets 27 blanks to fill 30 columns, then the colon and
// the value.
juce::String row (const juce::String& label, const juce::String& value)
{
    return label.paddedRight (' ', 30) + ": " + value;
}
} // namespace

TEST (LogSetup, PruningKeepsTheNewestEarlierLogs)
{
    struct Case { const char* name; int pastLogs; int futureLogs; int deleted; };
    // Pruning brings the count down to 29, and future logs count towards it although they are not
    // deleted. With 26 past and 5 future logs, 31 - 29 = 2 past ones go. With 31 future logs two
    // are also too many, but none is older than now, so all stay.
    const Case cases[] = {
        { "29 earlier logs: nothing goes", 29, 0, 0 },
        { "30 earlier logs: the oldest goes", 30, 0, 1 },
        { "45 earlier logs: the 16 oldest go", 45, 0, 16 },
        { "logs dated in the future are never taken", 26, 5, 2 },
        { "no log older than now: the passes delete nothing", 0, 31, 0 },
    };

    const auto now = juce::Time::getCurrentTime();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        const auto& dir = folder.getFolder();

        // Names that sort differently from their ages, so that only the modification time can
        // choose. Past log i is i + 1 hours old.
        juce::StringArray expectedGone, expectedKept;

        for (int i = 0; i < c.pastLogs + c.futureLogs; ++i)
        {
            const bool future = i >= c.pastLogs;
            // i = 1 gives 7919 % 1000 = 919 and i = 2 gives 838, so an older file often has the
            // lower number. 7919 and 1000 share no factor, so no number repeats within a case. The
            // bracketed name must count as a log too: without it, the case of 30 would find 29 and
            // delete nothing.
            const juce::String name = i == 3 ? juce::String ("kor_log_x(2).txt")
                                             : "kor_log_" + juce::String ((i * 7919) % 1000).paddedLeft ('0', 3) + ".txt";
            const auto file = dir.getChildFile (name);
            ASSERT_TRUE (file.replaceWithText ("old run"));
            // A negative age puts the file ahead of now: i = 26 in the mixed case is dated 27
            // hours in the future.
            const auto age = future ? juce::RelativeTime::hours (-(i + 1)) : juce::RelativeTime::hours (i + 1);
            // Has to follow the write, which would set the modification time to the present again.
            ASSERT_TRUE (file.setLastModificationTime (now - age));

            // The oldest are the highest i among the past logs.
            (! future && i >= c.pastLogs - c.deleted ? expectedGone : expectedKept).add (name);
        }

        // Other names, another extension, a sub-folder that looks like a log and a log inside it.
        const juce::StringArray others { "notes.txt", "kor_log_old.log", "crash_kor_log.txt" };
        // At 400 days these are older than every log here, so a looser name match would delete
        // them first.
        for (const auto& name : others)
        {
            ASSERT_TRUE (dir.getChildFile (name).replaceWithText ("x"));
            dir.getChildFile (name).setLastModificationTime (now - juce::RelativeTime::days (400));
        }
        // The folder's name fits the log pattern, and the old file inside would be the first to go
        // if pruning searched sub-folders.
        ASSERT_TRUE (dir.getChildFile ("kor_log_dir.txt").createDirectory());
        ASSERT_TRUE (dir.getChildFile ("kor_log_dir.txt/kor_log_inner.txt").replaceWithText ("x"));
        dir.getChildFile ("kor_log_dir.txt/kor_log_inner.txt").setLastModificationTime (now - juce::RelativeTime::days (400));

        pruneLogFiles (dir);

        for (const auto& name : expectedGone)
            EXPECT_FALSE (dir.getChildFile (name).exists()) << name;
        for (const auto& name : expectedKept)
            EXPECT_TRUE (dir.getChildFile (name).existsAsFile()) << name;
        for (const auto& name : others)
            EXPECT_TRUE (dir.getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (dir.getChildFile ("kor_log_dir.txt/kor_log_inner.txt").existsAsFile());
    }
}

TEST (LogSetup, LogFileNameAndTakenName)
{
    qrvtest::FixtureFolder folder;
    // JUCE counts months from 0, so 11 is December and the name says 12. The 999 milliseconds must
    // not round 30 seconds up to 31.
    const juce::int64 start = juce::Time (2026, 11, 10, 7, 1, 30, 999, true).toMilliseconds();

    const auto first = chooseLogFile (folder.getFolder(), start, 45);
    EXPECT_EQ (first, folder.file ("kor_log_2026-12-10_07-01-30-45.txt"));
    // The last argument ends the name without padding: 7 gives "-7", not "-07".
    EXPECT_EQ (chooseLogFile (folder.getFolder(), start, 7).getFileName(), "kor_log_2026-12-10_07-01-30-7.txt");

    // Two starts in the same millisecond: a bracketed number before the extension.
    ASSERT_TRUE (first.replaceWithText ("first run"));
    // The arguments are unchanged, so only the file now on disk can alter the choice. Choosing a
    // name does not create its file.
    const auto second = chooseLogFile (folder.getFolder(), start, 45);
    EXPECT_NE (second, first);
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (second.getFileName().startsWith ("kor_log_2026-12-10_07-01-30-45"));
    EXPECT_TRUE (second.getFileName().matchesWildcard ("kor_log*(2).txt", false)) << second.getFileName();
}

TEST (LogSetup, LogFolderIsMadeWithoutWritingToTheLog)
{
    qrvtest::FixtureFolder folder;
    CapturingLogger logger;

    const auto nested = folder.file ("a/b/log");
    EXPECT_TRUE (prepareLogFolder (nested));
    EXPECT_TRUE (nested.isDirectory());
    // A folder that is already there counts as success.
    EXPECT_TRUE (prepareLogFolder (nested));

    // Below a plain file no folder can be made.
    ASSERT_TRUE (folder.file ("plain").replaceWithText ("x"));
    EXPECT_FALSE (prepareLogFolder (folder.file ("plain/log")));

    // Checked last, so that the silence covers the failed attempt as well.
    EXPECT_TRUE (logger.lines.isEmpty()) << logger.lines.joinIntoString ("\n");
}

TEST (LogSetup, StartBanner)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("run.txt");

    {
        // The inner block ends the logger before the file is read back.
        kor::Logger logger;
        logger.setLogFile (file);
        writeStartBanner (logger, getProductInfo());
    }

    juce::StringArray lines;
    // Log lines end in "\r\n"; splitting at "\n" leaves the "\r" on each line, which is why the
    // comparison below adds it.
    lines.addTokens (file.loadFileAsString(), "\n", {});
    ASSERT_GE (lines.size(), 6);

    const juce::String rule = juce::String::repeatedString ("=", 74);
    const juce::String expected[] = { rule, "|                        ---- START OF LOG ----                          |", rule,
                                      "", "Ferrant Audio Quorvel Log", "" };

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        // Drops the time prefix. A line without the marker yields an empty text, which fails even
        // for the blank rows, as those still expect "\r".
        const juce::String text = lines[i].fromFirstOccurrenceOf (")| ", false, false);
        EXPECT_EQ (text, expected[i] + "\r");
    }

    EXPECT_EQ (expected[1].length(), 74);
    // The first line of a new logger measures from zero: the machine has been up for long.
    EXPECT_TRUE (lines[0].contains ("| (+")) << lines[0];
}

TEST (LogSetup, StartReportWithTwoDisplays)
{
    juce::Displays::Display main {}, second {};
    main.isMain = true;
    main.totalArea = { 0, 0, 1920, 1080 };
    main.dpi = 96.0;
    main.scale = 1.0;
    second.isMain = false;
    second.totalArea = { 1920, -200, 2560, 1440 };
    second.dpi = 108.5;
    second.scale = 1.25;

    const auto product = getProductInfo();
    const auto lines = getStartReport (product, { main, second }, juce::Desktop::upright);

    // Product 5 lines, system 10, two displays of 4 each, then orientation and closing rule: 25 in
    // all, which fixes the indices used below.
    ASSERT_EQ (lines.size(), 5 + 10 + 8 + 2);
    EXPECT_EQ (lines[0], "==PRODUCT" + juce::String::repeatedString ("=", 65));
    EXPECT_EQ (lines[1], row ("Name", "Quorvel"));
    EXPECT_EQ (lines[2], row ("Version", "1.0.0"));
    EXPECT_EQ (lines[3], row ("Build hash/date", juce::String (product.buildHash) + " - "
                                                   + juce::Time::getCompilationDate().toString (true, true, true, true)));
    EXPECT_EQ (lines[4], row ("Host", "Unknown"));

    // The machine's own values cannot be written down here, so a fresh report supplies them. Its
    // first and tenth lines pin the block to indices 5 to 14.
    const auto system = kor::getSystemReport();
    EXPECT_EQ (lines[5], system[0]);
    EXPECT_EQ (lines[14], system[9]);

    // Headings fill 74 columns: 10 + 58 + 6 with the MAIN mark, 10 + 64 without it.
    const juce::StringArray displays { "==DISPLAY1" + juce::String::repeatedString ("=", 58) + "MAIN==",
                                       row ("Total area", "0 0 1920 1080"),
                                       row ("DPI", "96 DPI"),
                                       row ("Scale", "1"),
                                       "==DISPLAY2" + juce::String::repeatedString ("=", 64),
                                       row ("Total area", "1920 -200 2560 1440"),
                                       row ("DPI", "108.5 DPI"),
                                       row ("Scale", "1.25") };

    for (int i = 0; i < displays.size(); ++i)
        EXPECT_EQ (lines[15 + i], displays[i]);

    EXPECT_EQ (lines[15].length(), 74);
    EXPECT_EQ (lines[19].length(), 74);
    EXPECT_EQ (lines[23], row ("Orientation", "Upright"));
    EXPECT_EQ (lines[24], juce::String::repeatedString ("=", 74));
}
