/*
 * Drives the log's formatting functions with fixed times and texts, then runs whole loggers
 * against files in a fixture folder and reads back what they wrote. A logger set as JUCE's current
 * one receives the tagged messages through the kor helper functions and writes its end banner on
 * destruction, so a file has to be read after the logger's scope has closed. The stamp made for
 * signal handlers is held against the ordinary line, which makes the ordinary formatter the
 * reference for both.
 */
#include "kor/core/Logger.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The part of a line after the date and time: "(+...)| text".
juce::String afterTime (const juce::String& line)
{
    // The marker is kept by the search and its leading "| " is then cut off, so "10-12-26|
    // 07:01:30.045| (+005ms)| x" gives "(+005ms)| x". A line without the marker gives an empty
    // text.
    return line.fromFirstOccurrenceOf ("| (+", true, false).substring (2);
}

// Installs a logger for one test and removes it afterwards.
struct ScopedLogFile
{
    explicit ScopedLogFile (const juce::File& file)
    {
        // The file is set before the logger becomes the current one, so the first message sent
        // through JUCE already has somewhere to go.
        logger.setLogFile (file);
        juce::Logger::setCurrentLogger (&logger);
    }

    // This body runs before the member is destroyed, so JUCE no longer points at the logger while
    // that writes its end banner and goes away.
    ~ScopedLogFile() { juce::Logger::setCurrentLogger (nullptr); }

    kor::Logger logger;
};
} // namespace

TEST (Logger, ElapsedTimeForms)
{
    struct Case { const char* name; double elapsed; const char* expected; };
    // Elapsed times are in milliseconds. The unit is chosen before rounding: 999.6 is still below
    // a second and becomes 1000ms, one character wider than the other forms, while 1500 rounds to
    // 002s. Zero, and 1000 seconds or more, show dots in place of a number.
    const Case cases[] = {
        { "same moment as the previous line", 0.0, "(+.... )| x" },
        { "a few milliseconds", 5.0, "(+005ms)| x" },
        { "rounded milliseconds", 12.4, "(+012ms)| x" },
        { "just below a second rounds up", 999.6, "(+1000ms)| x" },
        { "seconds", 1500.0, "(+002s )| x" },
        { "twelve seconds", 12400.0, "(+012s )| x" },
        { "just below 1000 s", 999000.0, "(+999s )| x" },
        { "1000 s and more", 1000000.0, "(+.... )| x" },
        { "long after start", 5.0e9, "(+.... )| x" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The wall time of 0 has no influence here, since afterTime cuts the date and time off.
        EXPECT_EQ (afterTime (kor::Logger::formatLine ("x", c.elapsed, 0)), c.expected);
    }
}

TEST (Logger, DateTimeAndMillisecondsPrefix)
{
    // JUCE counts months from 0, so 11 is December and the line shows day 10, month 12. The last
    // argument makes the time a local one, which keeps the expected text the same in every time
    // zone.
    const juce::int64 wall = juce::Time (2026, 11, 10, 7, 1, 30, 45, true).toMilliseconds();
    EXPECT_EQ (kor::Logger::formatLine ("DEBUG| Creating main window...", 5.0, wall),
               "10-12-26| 07:01:30.045| (+005ms)| DEBUG| Creating main window...");
    EXPECT_EQ (kor::Logger::formatLine ({}, 5.0, wall), "10-12-26| 07:01:30.045| (+005ms)| ");
}

TEST (Logger, TaggedLinesEndInCrLfAndKeepUtf8)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("run.log");

    {
        // The inner scope ends the logger before the file is read; without it the banner lines
        // checked below would not be there yet.
        ScopedLogFile scoped (file);
        kor::logDebug ("Opening audio file [");
        kor::logFault ("Could not open");
        kor::log ("Fault tag", "Fault", 4);
        kor::log ("System report", kor::logTagInfo, 1);
        kor::logDebug (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 line\nsecond line")));
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const juce::String text = bytes.toString();
    juce::StringArray lines;
    // Splitting at the line feed alone leaves each carriage return at the end of its line, which
    // is how the checks below see that every line ends in CR LF.
    lines.addTokens (text, "\n", {});

    ASSERT_TRUE (text.endsWith ("\r\n"));
    EXPECT_TRUE (afterTime (lines[0]).endsWith ("| DEBUG| Opening audio file [\r"));
    // logFault adds an exclamation mark to the message as well as to the tag; the custom "Fault"
    // tag in the next line gets one on the tag alone.
    EXPECT_TRUE (afterTime (lines[1]).endsWith ("| FAULT!|Could not open!\r"));
    EXPECT_TRUE (afterTime (lines[2]).endsWith ("| Fault!|Fault tag\r"));
    EXPECT_TRUE (afterTime (lines[3]).endsWith ("| LOG  | System report\r"));
    // A line break inside a message is written as an escape: one message, one line.
    EXPECT_TRUE (afterTime (lines[4]).endsWith (juce::String (juce::CharPointer_UTF8 ("| DEBUG| Caf\xc3\xa9 line\\nsecond line\r"))));

    // The end banner, written by the logger's destruction.
    EXPECT_TRUE (afterTime (lines[5]).endsWith ("| \r"));
    EXPECT_TRUE (lines[6].endsWith (juce::String::repeatedString ("=", 74) + "\r"));
    EXPECT_TRUE (lines[7].endsWith ("|                        ---- END OF LOG ----                            |\r"));
    EXPECT_EQ (juce::String ("|                        ---- END OF LOG ----                            |").length(), 74);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
}

// What a message brings from outside (a file's name, a tag) cannot start a line of its own or
// steer a terminal: control characters, the tab among them, are written as escapes. Every other
// character stays as it is.
TEST (Logger, ControlCharactersAreWrittenEscaped)
{
    // Builds the text from code points, so that 0x85 or 0x9b goes in as one character and not as a
    // stray byte of UTF-8.
    const auto text = [] (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String s;
        for (const auto c : characters)
            s += juce::String::charToString (c);
        return s;
    };

    struct Case { const char* name; juce::String message; juce::String written; };
    const Case cases[] = {
        { "ordinary text", "Opening audio file [/home/a b/take 1.wav]...", "Opening audio file [/home/a b/take 1.wav]..." },
        { "a tab", "a\tb.wav", "a\\tb.wav" },
        { "a name with a line feed", "Opening audio file [x\n10-12-26| 07:01:30.045| (+005ms)| DEBUG| forged.wav]...",
          "Opening audio file [x\\n10-12-26| 07:01:30.045| (+005ms)| DEBUG| forged.wav]..." },
        { "carriage return and line feed", "a\r\nb", "a\\r\\nb" },
        { "other C0 controls and DEL", text ({ 'a', 0x1b, '[', '2', 'J', 0x01, 0x7f, 'z' }), "a\\x1b[2J\\x01\\x7fz" },
        { "C1 controls, the next-line character among them", text ({ 0x85, 0x9b, 0xa0 }), "\\x85\\x9b" + text ({ 0xa0 }) },
        { "line and paragraph separators", text ({ 'a', 0x2028, 'b', 0x2029 }), "a\\u2028b\\u2029" },
        { "other characters stay", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe4\xb8\x80 \\n")),
          juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe4\xb8\x80 \\n")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::escapeLogText (c.message), c.written);
        // The same cases go through formatLine too, which shows that the escaping is part of
        // making a line and not left to the caller.
        EXPECT_EQ (afterTime (kor::Logger::formatLine ("DEBUG| " + c.message, 5.0, 0)), "(+005ms)| DEBUG| " + c.written);
    }

    // In the file: each message one line, whatever it holds.
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("run.log");
    {
        ScopedLogFile scoped (file);
        kor::logDebug ("Opening audio file [x\nforged.wav]...");
        kor::logFault ("a\r\nb");
    }

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    // Two messages and four banner lines make six; a line break that got through unescaped would
    // raise the count.
    ASSERT_EQ (lines.size(), 6) << file.loadFileAsString();
    EXPECT_TRUE (lines[0].endsWith ("| DEBUG| Opening audio file [x\\nforged.wav]..."));
    EXPECT_TRUE (lines[1].endsWith ("| FAULT!|a\\r\\nb!"));
}

TEST (Logger, UnopenableFileLosesTheLineQuietly)
{
    // Declared before the logger and so destroyed after it: the folder object is still there when
    // the logger's destructor runs.
    qrvtest::FixtureFolder folder;
    kor::Logger logger;
    logger.setLogFile (folder.file ("missing/folder/run.log"));
    logger.logMessage ("lost");
    // Setting the file and logging to it must not create the folders that are absent from its
    // path.
    EXPECT_FALSE (folder.file ("missing").exists());
}

TEST (Logger, ReportHeadings)
{
    struct Case { const char* name; juce::String title; juce::String expected; };
    const juce::String eighty = juce::String::repeatedString ("t", 80);
    // A heading is "==", the title, and "=" up to 74 columns: 2 + 7 + 65 for PRODUCT. A title of
    // 72 characters fills the line exactly; a longer one is kept whole, so the line grows to 82
    // for 80 characters.
    const Case cases[] = {
        { "short title", "PRODUCT", "==PRODUCT" + juce::String::repeatedString ("=", 65) },
        { "empty title", {}, juce::String::repeatedString ("=", 74) },
        { "72 characters", juce::String::repeatedString ("a", 72), "==" + juce::String::repeatedString ("a", 72) },
        { "longer than the line", eighty, "==" + eighty },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::formatReportHeading (c.title), c.expected);
    }

    EXPECT_EQ (kor::formatReportHeading ("PRODUCT").length(), 74);
    // Code points, not bytes, count.
    EXPECT_EQ (kor::formatReportHeading (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"))).length(), 74);
}

TEST (Logger, ReportRowsAndSetBits)
{
    // The label is padded to 30 characters, so the separator starts at index 30 and the values at
    // 32. Values are joined by a blank, and a value that is itself blank is left out.
    EXPECT_EQ (kor::formatReportRow ("Name", { "Quorvel" }, ": "), "Name" + juce::String::repeatedString (" ", 26) + ": Quorvel");
    EXPECT_EQ (kor::formatReportRow ("Rates", { "44100", " ", "48000" }, ": "),
               "Rates" + juce::String::repeatedString (" ", 25) + ": 44100 48000");

    const juce::String longLabel = juce::String::repeatedString ("x", 40);
    // A label that is too long is cut to 29 characters, which keeps one blank before the colon and
    // the column in place.
    EXPECT_EQ (kor::formatReportRow (longLabel, {}, ": "), juce::String::repeatedString ("x", 29) + " : ");
    EXPECT_EQ (kor::formatReportRow ("Name", { "v" }, ": ").indexOf (":"), 30);

    juce::BigInteger bits;
    EXPECT_EQ (kor::formatSetBits (bits), "");
    bits.setBit (0);
    bits.setBit (1);
    bits.setBit (5);
    EXPECT_EQ (kor::formatSetBits (bits), "0, 1, 5");
}

TEST (Logger, SignalSafeStampMatchesTheLine)
{
    // Months count from 0 here as well: the second time is 29 February 2024, the last one 1 March
    // 2100, in a century year without a leap day. These dates are given in UTC.
    const juce::Time times[] = {
        juce::Time (2026, 11, 10, 7, 1, 30, 45, false),
        juce::Time (2024, 1, 29, 23, 59, 59, 999, false), // a leap day
        juce::Time (1999, 11, 31, 0, 0, 0, 0, false),
        juce::Time (2100, 2, 1, 12, 0, 0, 7, false),
    };
    // The halves 0.5 and 2.5 test that both formatters round ties alike, and the negative values
    // that they agree when the clock has gone backwards.
    const double elapsed[] = { 0.0, 0.5, 2.5, 5.0, 999.6, 1500.0, 999000.0, 1000000.0, -3.0, -3000.0 };

    for (const auto& time : times)
    {
        for (const double e : elapsed)
        {
            SCOPED_TRACE (time.toString (true, true) + " elapsed " + juce::String (e));
            const juce::int64 wall = time.toMilliseconds();
            char stamp[64];
            // formatStamp does no time zone conversion, so the caller adds the offset: at one hour
            // ahead of UTC, 3600000 ms go on top of the wall time.
            const size_t length = kor::Logger::formatStamp (stamp, sizeof (stamp), wall + time.getUTCOffsetSeconds() * 1000LL, e);
            EXPECT_EQ (length, std::strlen (stamp));
            EXPECT_EQ (juce::String (stamp) + "x", kor::Logger::formatLine ("x", e, wall));
        }
    }

    // A short buffer takes what fits and stays terminated.
    char shortBuffer[10];
    // Ten bytes hold nine characters and the terminating zero. The result counts what was written,
    // not the length the full stamp would have had.
    EXPECT_EQ (kor::Logger::formatStamp (shortBuffer, sizeof (shortBuffer), 0, 5.0), 9u);
    EXPECT_STREQ (shortBuffer, "01-01-70|");
}

TEST (Logger, SignalSafeStampContinuesTheElapsedTime)
{
    qrvtest::FixtureFolder folder;
    kor::Logger logger;
    logger.setLogFile (folder.file ("run.log"));
    EXPECT_STREQ (logger.getLogFilePathForSignalHandler(), folder.file ("run.log").getFullPathName().toRawUTF8());

    // Gives the stamp an earlier line to measure its elapsed time from.
    logger.logMessage ("first");
    char stamp[64];
    logger.stampLineForSignalHandler (stamp, sizeof (stamp));
    EXPECT_TRUE (juce::String (stamp).endsWith ("ms)| ")) << stamp;

    // Its own date and time agree with the logger's within a second or two.
    const juce::String expected = kor::Logger::formatLine ({}, 5.0, juce::Time::currentTimeMillis());
    // Sixteen characters reach through the minutes, as in "10-12-26| 07:01:", and leave out the
    // seconds, which may differ between the two calls.
    EXPECT_EQ (juce::String (stamp).substring (0, 16), expected.substring (0, 16));

    logger.setLogFile (juce::File());
    // With no log file the path is an empty string and not a null pointer, so it can be read
    // without a check.
    EXPECT_STREQ (logger.getLogFilePathForSignalHandler(), "");
    logger.setLogFile (folder.file ("run.log"));
}
