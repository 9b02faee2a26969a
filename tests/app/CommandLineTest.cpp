/*
 * Checks the functions that turn a command line into the one audio file to open, without starting
 * the program. A later start makes its arguments absolute and joins them into a command line with
 * makeHandOffCommandLine or makeLaterStartHandOff, and findRequestedAudioFile reads such a line
 * back, so several tests send names through both directions. The rest covers the accepted
 * extensions, the text about arguments left out, and the display of names that are not UTF-8.
 */
#include "app/CommandLine.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

TEST (CommandLine, SupportedExtensions)
{
    struct Case { const char* name; bool supported; };
    // Upper and lower case count the same, and the last extension alone decides: archive.wav.gz is
    // refused for its .gz. Near misses such as .aif and .wave are refused although .aiff and .wav
    // are taken.
    const Case cases[] = {
        { "song.wav", true }, { "song.WAV", true }, { "take.Bwf", true }, { "take.BWF", true },
        { "a.mp3", true }, { "a.flac", true }, { "a.ogg", true }, { "a.aiff", true },
        { "song.wave", false }, { "song.aif", false }, { "noextension", false }, { "notes.txt", false },
        { "a.wma", false }, // not readable on this platform
        { "archive.wav.gz", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qrv::isSupportedAudioFile (juce::File ("/music").getChildFile (c.name)), c.supported);
    }
}

TEST (CommandLine, RequestedFileOfALaterStart)
{
    qrvtest::FixtureFolder folder;
    const auto spaced = folder.file ("my take.wav");
    // One row passes this path without quotes and expects it back whole, blank included, on the
    // ground that the file exists; so it is created first.
    spaced.create();

    struct Case { const char* name; juce::String commandLine; juce::String expected; bool absolute; };
    // The flag is apart from the file found: /music/notes.txt gives no file but still counts as an
    // absolute path, while a.mp3 has a supported type and gives neither.
    const Case cases[] = {
        { "one absolute path", "/music/a.mp3", "/music/a.mp3", true },
        { "quoted absolute path", "\"/music/a b.mp3\"", "/music/a b.mp3", true },
        { "existing path with a blank, unquoted", spaced.getFullPathName(), spaced.getFullPathName(), true },
        { "two files open the first", "/music/a.mp3 /music/b.flac", "/music/a.mp3", true },
        { "first supported of several", "/music/notes.txt \"/music/c d.flac\" /music/e.wav", "/music/c d.flac", true },
        { "relative names are not resolved", "a.mp3", {}, false },
        { "options and nothing", "--verbose", {}, false },
        { "empty", {}, {}, false },
        { "absolute but unsupported", "/music/notes.txt", {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts as the opposite of the expected value, so the check below fails if the function
        // leaves the flag untouched.
        bool absolute = ! c.absolute;
        const auto file = qrv::findRequestedAudioFile (c.commandLine, absolute);
        EXPECT_EQ (file.getFullPathName(), c.expected);
        EXPECT_EQ (absolute, c.absolute);
    }
}

// The file to name when none of the command line is of a supported type: its first absolute path.
TEST (CommandLine, TheFirstPathIsKeptToNameARefusal)
{
    struct Case { const char* commandLine; const char* requested; const char* first; };
    // The two results do not depend on each other: in the third row /music/b.flac is requested,
    // while the .aifc file before it is still the first path. A relative name counts for neither.
    const Case cases[] = {
        { "\"/music/take.aifc\"", "", "/music/take.aifc" },
        { "--verbose notes.txt \"/music/take.aifc\" /music/b.txt", "", "/music/take.aifc" },
        { "/music/take.aifc /music/b.flac", "/music/b.flac", "/music/take.aifc" },
        { "relative.aifc", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandLine);
        bool absolute = false;
        juce::File first;
        EXPECT_EQ (qrv::findRequestedAudioFile (c.commandLine, absolute, first).getFullPathName(), c.requested);
        EXPECT_EQ (first.getFullPathName(), c.first);
    }
}

// What a later start sends: its arguments made absolute against its own folder, so that the
// running program, whose folder differs, finds the same file; what it sends reads back as the
// same path, blanks and quotes included.
TEST (CommandLine, HandOffMakesRelativeNamesAbsolute)
{
    const juce::File here ("/home/user/takes");

    struct Case { const char* name; juce::StringArray arguments; juce::String expected; bool absolute; };
    // With /home/user/takes as the folder, ../mix/a.wav becomes /home/user/mix/a.wav, so the step
    // upwards is resolved before sending. The option is not turned into a name inside the folder,
    // and so no absolute path is found in its row.
    const Case cases[] = {
        { "relative name", { "tagged.flac" }, "/home/user/takes/tagged.flac", true },
        { "relative path upwards", { "../mix/a.wav" }, "/home/user/mix/a.wav", true },
        { "absolute path unchanged", { "/music/a.mp3" }, "/music/a.mp3", true },
        { "blank in the name", { "second take.wav" }, "/home/user/takes/second take.wav", true },
        { "single quote in the name", { "it's.wav" }, "/home/user/takes/it's.wav", true },
        { "double quote in the name", { "the \"best\".wav" }, "/home/user/takes/the \"best\".wav", true },
        { "first supported of several", { "notes.txt", "b.flac" }, "/home/user/takes/b.flac", true },
        { "an option stays an option", { "--verbose" }, {}, false },
        { "nothing", {}, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto commandLine = qrv::makeHandOffCommandLine (c.arguments, here);
        bool absolute = ! c.absolute;
        EXPECT_EQ (qrv::findRequestedAudioFile (commandLine, absolute).getFullPathName(), c.expected) << commandLine;
        EXPECT_EQ (absolute, c.absolute) << commandLine;
    }
}

// What a later start says of the arguments it does not hand over, with its start's bound on them
// applied first, as the program applies it: after the audio file it sends, or past the bound when
// it sends none; the count is what the running program does not get.
TEST (CommandLine, ALaterStartSaysTrulyWhatItLeftOut)
{
    const juce::File here ("/home/user/takes");
    // Builds the names take 0, take 1 and so on. The one at index audioAt gets .wav in place of
    // the given extension; -1 matches no index, so nothing is replaced.
    const auto paths = [] (int count, const char* extension, int audioAt)
    {
        juce::StringArray list;

        for (int i = 0; i < count; ++i)
            list.add ("/home/user/takes/take " + juce::String (i) + (i == audioAt ? ".wav" : extension));

        return list;
    };

    // Begins with a blank because the number goes in front of it. That number depends on how many
    // names fit the bound, so it is worked out in the loop below and not written in the table.
    const juce::String pastTheBound = " arguments past the command line's bound of 60 KiB not handed over; none before it is an audio file.";
    struct Case { const char* name; juce::StringArray arguments; const char* requested; juce::String said; };
    // The 3000 names have 27 to 30 bytes, about 89 kB together, which is well past 60 KiB (61440
    // bytes); three names stay far within it. An audio file at index 2999 lies beyond the bound,
    // so the text is the same as with no audio file.
    const Case cases[] = {
        { "a selection of audio files", paths (3000, ".wav", -1), "/home/user/takes/take 0.wav",
          "2999 arguments after the first audio file not handed over." },
        { "text files only", paths (3000, ".txt", -1), "", pastTheBound },
        { "the audio file past the bound", paths (3000, ".txt", 2999), "", pastTheBound },
        { "one text file after the audio file", paths (2, ".txt", 0), "/home/user/takes/take 0.wav",
          "1 argument after the first audio file not handed over." },
        { "all within the bound", paths (3, ".txt", 2), "/home/user/takes/take 2.wav", "" },
        { "a few text files", paths (3, ".txt", -1), "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::string> bytes;
        std::vector<const char*> argv;

        for (const auto& argument : c.arguments)
            bytes.push_back (argument.toStdString());

        // The pointers refer to the strings in bytes, so that vector is filled completely first;
        // growing it afterwards could move the strings and leave the pointers dangling.
        for (const auto& argument : bytes)
            argv.push_back (argument.c_str());

        const int kept = qrv::countArgumentsKept ((int) argv.size(), argv.data(), here, qrv::maxHandOffBytes);
        juce::StringArray keptArguments;

        for (int i = 0; i < kept; ++i)
            keptArguments.add (c.arguments[i]);

        // Gets the number already cut off by the bound besides the kept arguments, as the text has
        // to count both: with 3000 audio files one is sent and 2999 are reported.
        const auto handOff = qrv::makeLaterStartHandOff (keptArguments, c.arguments.size() - kept, here, qrv::maxHandOffBytes);
        EXPECT_EQ (handOff.requestedFile.getFullPathName(), c.requested);
        EXPECT_LE (handOff.commandLine.getNumBytesAsUTF8(), (size_t) qrv::maxHandOffBytes);

        // Counts what was really sent. The names hold blanks, as in take 0.wav, so the line is
        // split at blanks outside quotes.
        const int sent = juce::StringArray::fromTokens (handOff.commandLine, " ", "\"'").size();
        const int leftOut = c.arguments.size() - sent;

        if (c.said.startsWith (" "))
            EXPECT_EQ (handOff.leftOutText, juce::String (leftOut) + c.said);
        else
            EXPECT_EQ (handOff.leftOutText, c.said);
    }
}

// A later start says which of its names are not UTF-8 text, the only text the running program
// takes: each stray byte, and each control character, is shown as \xNN, and what is UTF-8 stays.
TEST (CommandLine, NamesThatAreNotUtf8AreFoundAndShown)
{
    struct Case { const char* name; const char* bytes; const char* shown; };
    // C1 BA would decode to 7A, the letter z, which needs one byte. ED A0 80 would decode to D800,
    // a surrogate. E2 announces three bytes where two are left. The bytes of such a sequence are
    // shown one by one, while C3 A9 stays as it is.
    const Case cases[] = {
        { "a stray byte", "/music/take\xff.wav", "/music/take\\xFF.wav" },
        { "a longer form than UTF-8 allows", "/music/\xc1\xba.wav", "/music/\\xC1\\xBA.wav" },
        { "a surrogate", "/music/\xed\xa0\x80.wav", "/music/\\xED\\xA0\\x80.wav" },
        { "a sequence cut short at the end", "/music/take\xe2\x82", "/music/take\\xE2\\x82" },
        { "UTF-8 beside a stray byte", "/music/caf\xc3\xa9\xff.wav", "/music/caf\xc3\xa9\\xFF.wav" },
        { "a line break beside a stray byte", "/music/a\nb\xff.wav", "/music/a\\x0Ab\\xFF.wav" },
    };

    // These two are valid text and must not be reported. They stand in front of the cases, so a
    // wrong report of them would shift the list found.
    std::vector<const char*> arguments { "/music/caf\xc3\xa9.wav", "--verbose" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qrv::showNameBytes (c.bytes), juce::String::fromUTF8 (c.shown));
        arguments.push_back (c.bytes);
    }

    const auto found = qrv::findNamesNotUtf8 ((int) arguments.size(), arguments.data());
    // Stops at a wrong count, because the loop below uses the index into found for cases too.
    ASSERT_EQ (found.size(), (int) std::size (cases)) << found.joinIntoString ("\n");

    for (int i = 0; i < found.size(); ++i)
        EXPECT_EQ (found[i], juce::String::fromUTF8 (cases[i].shown));
}
