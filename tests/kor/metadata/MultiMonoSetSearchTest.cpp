#include "kor/metadata/MultiMonoSetSearch.h"

#include "kor/metadata/AudioMetadata.h"
#include "support/LogCapture.h"
#include "support/OpenCounter.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace
{
// Python: mono(name, ...) writes a mono WAVE file of the set's format unless told otherwise.
const char* const monoTool = R"PY(
def mono(name, rate=48000, width=2, frames=1000, channels=1):
    canonical(name, frames=frames, channels=channels, width=width, rate=rate)
)PY";

bool makeFiles (const qrvtest::FixtureFolder& folder, const std::string& script)
{
    return qrvtest::makeWaveFixtures (folder, std::string (monoTool) + script);
}

// The model the engine holds for a file before processing.
kor::AudioMetadata modelOf (const juce::File& file)
{
    kor::AudioMetadata model;
    const auto reader = qrvtest::openWaveReader (file, 0);
    model = std::move (reader->m_metadata);
    model.m_display = juce::ValueTree (juce::Identifier (file.getFileName()));
    return model;
}

// What this process has read so far, as the system counts it: the read calls and their bytes.
struct ReadCounts
{
    juce::int64 calls = -1, bytes = -1;
};

ReadCounts readSoFar()
{
    ReadCounts counts;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/io").loadFileAsString());

    for (const auto& line : lines)
    {
        if (line.startsWith ("syscr:"))
            counts.calls = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        else if (line.startsWith ("rchar:"))
            counts.bytes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }

    return counts;
}

// "file name = channel name" per member, sorted: the folder's iteration order is the file system's.
juce::StringArray membersOf (const std::vector<juce::File>& files, const std::vector<juce::String>& names)
{
    juce::StringArray members;
    for (size_t i = 0; i < files.size(); ++i)
        members.add (files[i].getFileName() + " = " + (i < names.size() ? names[i] : juce::String ("?")));
    members.sort (false);
    return members;
}
} // namespace

TEST (MultiMonoSetSearch, SiblingsMustShareTheFormat)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
mono('same.wav')
mono('rate.wav', rate=44100)
mono('bits.wav', width=3)
mono('shorter.wav', frames=999)
mono('stereo.wav', channels=2, frames=500)
write('longer.wav', riff(fmt(1, 1, 48000, 16) + chunk(b'data', bytes(2001))))
write('text.wav', b'not a wave file at all')
)PY"));

    ASSERT_EQ (::mkfifo (folder.file ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // Why a file is not accepted, as a user who sees it leave its set is told.
    struct Case { const char* file; bool accepted; const char* why; };
    const Case cases[] = {
        { "same.wav", true, "" },
        { "rate.wav", false, "its sample rate is 44100 Hz, the set's 48000 Hz" },
        { "bits.wav", false, "its bit depth is 24 bits, the set's 16 bits" },
        { "shorter.wav", false, "its length is 999 samples, the set's 1000 samples" },
        { "longer.wav", false, "its audio is 2001 bytes, the set's 2000 bytes" }, // one byte more of audio
        { "stereo.wav", false, "it is not mono: 2 channels" }, // the same number of bytes, but two channels
        { "text.wav", false, "it is not a valid WAV file" },
        { "missing.wav", false, "it is not readable: No such file or directory" },
        { "pipe.wav", false, "it is not a regular file" }, // and not waited on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        EXPECT_EQ (kor::checkSiblingFile (folder.file (c.file), 16, 48000.0, 2000), c.accepted);
        EXPECT_EQ (kor::whyNoSiblingFile (folder.file (c.file), 16, 48000.0, 2000), c.why);
    }
}

TEST (MultiMonoSetSearch, ByName)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
import os
for name in ('Scene12_L.wav', 'Scene12_R.wav', 'Scene12_C.WAV', 'Scene13_L.wav', 'Scene12.wav.txt'):
    mono(name)
mono('Scene12_Ls.wav', rate=44100)
mono('Scene12_Rs.wav', channels=2, frames=500)
write('Scene12_LFE.wav', riff(fmt(1, 1, 48000, 16) + chunk(b'data', bytes(2001))))
os.mkdir('Scene12_dir.wav')
)PY"));

    auto model = modelOf (folder.file ("Scene12_L.wav"));
    model.addFileData (folder.file ("Scene12_L.wav"), kor::multiMonoSearchByName);

    EXPECT_EQ (membersOf (model.m_setFiles, model.m_setChannelNames),
               (juce::StringArray { "Scene12_C.WAV = C", "Scene12_L.wav = L", "Scene12_R.wav = R" }));
    EXPECT_EQ (model.m_setChannelNames.size(), model.m_setFiles.size());
    EXPECT_EQ (model.getNumChannels(), 3);
}

TEST (MultiMonoSetSearch, HeadOfTheName)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
for name in ('a.b_L.wav', 'a.b_R.wav', 'a.c.wav', 'ab_L.wav',
             'mix-L.wav', 'mix-R.wav', '_L.wav', '_R.wav', 'x_.wav', 'x_1.wav',
             'Take.L.wav', 'Take_R.wav', 'Take-C.wav', 'Takedown.wav', 'Take.wav', 'Take..wav'):
    mono(name)
)PY"));

    struct Case { const char* file; juce::StringArray members; };
    const Case cases[] = {
        // The last "." comes first: head "a", so "a.c.wav" belongs too; "ab_L.wav" only starts like it.
        { "a.b_L.wav", { "a.b_L.wav = b_L", "a.b_R.wav = b_R", "a.c.wav = c" } },
        // A member is the head, any of the separators and a channel: not "Takedown", nor the head alone.
        { "Take.L.wav", { "Take-C.wav = C", "Take.L.wav = L", "Take_R.wav = R" } },
        { "Takedown.wav", {} },
        { "mix-L.wav", { "mix-L.wav = L", "mix-R.wav = R" } },
        // Nothing before "_", no "-": no pass by name.
        { "_L.wav", {} },
        // Nothing after the last "_": no head either.
        { "x_.wav", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        std::vector<juce::File> files;
        std::vector<juce::String> names;
        kor::findMultiMonoSet (folder.file (c.file), kor::multiMonoSearchByName, files, names);
        EXPECT_EQ (membersOf (files, names), c.members);
    }
}

TEST (MultiMonoSetSearch, WildcardCharactersInTheNameMatchLiterally)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
for name in ('a*_L.wav', 'a*_R.wav', 'abc_L.wav',
             'b?_L.wav', 'b?_R.wav', 'bx_L.wav',
             'take[1]_L.wav', 'take[1]_R.wav', 'take1_L.wav',
             'c;d_L.wav', 'c;d_R.wav', 'd_X.wav', 'c_X.wav',
             'e,f_L.wav', 'e,f_R.wav', 'f_X.wav'):
    mono(name)
)PY"));

    struct Case { const char* file; juce::StringArray members; };
    const Case cases[] = {
        { "a*_L.wav", { "a*_L.wav = L", "a*_R.wav = R" } },
        { "b?_L.wav", { "b?_L.wav = L", "b?_R.wav = R" } },
        { "take[1]_L.wav", { "take[1]_L.wav = L", "take[1]_R.wav = R" } },
        // A list separator of the framework's wildcards must not split the name either.
        { "c;d_L.wav", { "c;d_L.wav = L", "c;d_R.wav = R" } },
        { "e,f_L.wav", { "e,f_L.wav = L", "e,f_R.wav = R" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        std::vector<juce::File> files;
        std::vector<juce::String> names;
        kor::findMultiMonoSet (folder.file (c.file), kor::multiMonoSearchLenient, files, names);
        EXPECT_EQ (membersOf (files, names), c.members);
    }
}

TEST (MultiMonoSetSearch, Lenient)
{
    struct Case
    {
        const char* name;
        const char* files;  // Python list of mono files of the set's format
        const char* search; // the file searched from
        int mode;
        juce::StringArray members;
    };
    const Case cases[] = {
        { "alone, by name", "['take.wav']", "take.wav", 1, {} },
        { "alone, lenient: the file alone is no set", "['take.wav']", "take.wav", 2, {} },
        { "one member by name is kept", "['take_1.wav']", "take_1.wav", 1, { "take_1.wav = 1" } },
        { "one member by name, lenient", "['take_1.wav']", "take_1.wav", 2, {} },
        { "first six characters", "['interview.wav', 'interviewer.wav', 'other.wav']", "interview.wav", 2,
          { "interview.wav = ?", "interviewer.wav = ?" } },
        { "every WAVE file", "['alpha.wav', 'beta.wav', 'gamma.txt']", "alpha.wav", 2, { "alpha.wav = ?", "beta.wav = ?" } },
        { "a set by name needs no lenient pass", "['x_L.wav', 'x_R.wav', 'y.wav']", "x_L.wav", 2, { "x_L.wav = L", "x_R.wav = R" } },
        { "by name only", "['alpha.wav', 'beta.wav']", "alpha.wav", 1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        ASSERT_TRUE (makeFiles (folder, "for n in " + std::string (c.files) + ": mono(n)\nmono('stereo.wav', channels=2, frames=500)\n"));

        std::vector<juce::File> files;
        std::vector<juce::String> names;
        kor::findMultiMonoSet (folder.file (c.search), c.mode, files, names);

        // The lenient passes number their members in the order found.
        juce::StringArray members;
        for (size_t i = 0; i < files.size(); ++i)
        {
            const auto numbered = c.members.size() > 0 && c.members[0].endsWith ("?");
            members.add (files[i].getFileName() + " = " + (numbered ? juce::String ("?") : names[i]));
            if (numbered)
                EXPECT_EQ (names[i], juce::String ((int) i + 1));
        }
        members.sort (false);
        EXPECT_EQ (members, c.members);
    }
}

TEST (MultiMonoSetSearch, AtMostThirtyTwoFiles)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, "for i in range(1, 41): mono('big_%02d.wav' % i, frames=10)\n"));

    auto model = modelOf (folder.file ("big_07.wav"));
    model.addFileData (folder.file ("big_07.wav"), kor::multiMonoSearchByName);

    ASSERT_EQ (model.m_setFiles.size(), 32u);
    ASSERT_EQ (model.m_setChannelNames.size(), 40u);
    EXPECT_EQ (model.getNumChannels(), 32);

    // Names and files stay paired: the first 32 names belong to the 32 files kept.
    for (size_t i = 0; i < model.m_setFiles.size(); ++i)
        EXPECT_EQ ("big_" + model.m_setChannelNames[i] + ".wav", model.m_setFiles[i].getFileName());
}

TEST (MultiMonoSetSearch, NoSearchOrNoMonoWaveFile)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
mono('take_L.wav')
mono('take_R.wav')
mono('take_S.wav', channels=2, frames=500)
mono('take_X.bwf')
)PY"));
    const std::vector<juce::File> previousFiles { juce::File ("/old/a_L.wav"), juce::File ("/old/a_R.wav") };
    const std::vector<juce::String> previousNames { "L", "R" };

    {
        SCOPED_TRACE ("search off: the set stays as it was");
        auto model = modelOf (folder.file ("take_L.wav"));
        model.m_setChannelNames = previousNames;
        model.addFileData (folder.file ("take_L.wav"), kor::multiMonoSearchOff);
        EXPECT_TRUE (model.m_setFiles.empty());
        EXPECT_EQ (model.m_setChannelNames, previousNames);
    }
    {
        SCOPED_TRACE ("a stereo file gets no search");
        auto model = modelOf (folder.file ("take_S.wav"));
        model.m_setFiles = previousFiles; // two set files: two channels as well
        model.m_setChannelNames = previousNames;
        model.m_metadata.getChildWithName ("Chunks").getChildWithName ("fmt").setProperty ("num_channels", 2, nullptr);
        model.addFileData (folder.file ("take_S.wav"), kor::multiMonoSearchLenient);
        EXPECT_EQ (model.m_setFiles, previousFiles);
        EXPECT_EQ (model.m_setChannelNames, previousNames);
    }

    // Searched from a file that is no readable mono WAVE file: an empty set, the names untouched.
    for (const auto* name : { "take_S.wav", "take_X.bwf", "missing_L.wav" })
    {
        SCOPED_TRACE (name);
        auto files = previousFiles;
        auto names = previousNames;
        kor::findMultiMonoSet (folder.file (name), kor::multiMonoSearchLenient, files, names);
        EXPECT_TRUE (files.empty());
        EXPECT_EQ (names, previousNames);
    }

    // A folder is not searched from either.
    auto files = previousFiles;
    auto names = previousNames;
    kor::findMultiMonoSet (folder.getFolder(), kor::multiMonoSearchByName, files, names);
    EXPECT_TRUE (files.empty());
}

// A folder of more files named like members than a set holds, the file searched from listed after
// all of them (a sample library cut to one length): the set keeps the first files listed and the
// file itself, in the last place with its own channel name, and counts those left out.
TEST (MultiMonoSetSearch, TheFileSearchedFromIsKeptWhenMoreFilesThanASetHoldsAreListedBeforeIt)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
import os
os.mkdir('named'); os.mkdir('loose')
mono('member.wav', frames=10)
mono('named/Scene_L.wav', frames=10)
mono('loose/alone.wav', frames=10)
)PY"));

    struct Case
    {
        const char* name;
        const char* opened; // listed after 75 members "Scene_x..."
        int mode;
        const char* channelName; // of the file searched from
        bool numbered;
    };
    const Case cases[] = {
        { "by name", "named/Scene_L.wav", kor::multiMonoSearchByName, "L", false },
        // No separator and no other file of its first six characters: every WAVE file of the folder.
        { "lenient, every WAVE file", "loose/alone.wav", kor::multiMonoSearchLenient, "32", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto opened = folder.file (c.opened);
        ASSERT_TRUE (qrvtest::linkMembersListedBefore (folder, opened.getParentDirectory().getFileName(), opened.getFileName(),
                                                       "member.wav", "Scene_x", 75));
        ASSERT_EQ (qrvtest::positionInListing (opened), 75);

        std::vector<juce::File> files;
        std::vector<juce::String> names;
        const auto outcome = kor::findMultiMonoSet (opened, c.mode, files, names);

        EXPECT_FALSE (outcome.stopped);
        EXPECT_EQ (outcome.filesLeftOut, 44u);
        ASSERT_EQ (files.size(), kor::maxMultiMonoSetFiles);
        ASSERT_EQ (names.size(), 76u);
        EXPECT_EQ (files.back(), opened);
        EXPECT_EQ (names[31], c.channelName);

        // The others are the first 31 listed, in the folder's order, their names paired with them.
        for (size_t i = 0; i + 1 < files.size(); ++i)
        {
            EXPECT_EQ (qrvtest::positionInListing (files[i]), (int) i);
            EXPECT_EQ (names[i], c.numbered ? juce::String ((int) i + 1) : files[i].getFileNameWithoutExtension().fromFirstOccurrenceOf ("_", false, false));
        }
    }

    // The model shows the count beside the set's size, and the log says it.
    qrvtest::LogCapture log;
    const auto opened = folder.file ("named/Scene_L.wav");
    auto model = modelOf (opened);
    model.addFileData (opened, kor::multiMonoSearchByName);
    ASSERT_EQ (model.getNumChannels(), 32);
    EXPECT_EQ (model.m_display.getChildWithName ("File Data")["Set Files Left Out"].toString(), "44");
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains (
        "Multi-mono set of Scene_L.wav: 76 files found, a set holds at most 32 (the opened file among them): 44 left out"))
        << log.getLines().joinIntoString ("\n");

    // No row where nothing is left out.
    auto single = modelOf (folder.file ("member.wav"));
    single.addFileData (folder.file ("member.wav"), kor::multiMonoSearchLenient);
    EXPECT_FALSE (single.m_display.getChildWithName ("File Data").hasProperty ("Set Files Left Out"));
}

// On a thread asked to stop (a later file asked for, the program closing, a newer loudness
// measurement), the search gives up between the files of the folder and finds no set.
TEST (MultiMonoSetSearch, AThreadAskedToStopGivesUpTheSearch)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, "mono('take_L.wav')\nmono('take_R.wav')\n"));

    struct Search : juce::Thread
    {
        Search (juce::File f, bool stop) : juce::Thread ("set search"), file (std::move (f)), stopFirst (stop) {}

        void run() override
        {
            if (stopFirst)
                signalThreadShouldExit();

            outcome = kor::findMultiMonoSet (file, kor::multiMonoSearchLenient, files, names);
        }

        juce::File file;
        bool stopFirst;
        kor::MultiMonoSearchOutcome outcome;
        std::vector<juce::File> files { juce::File ("/old/a_L.wav") };
        std::vector<juce::String> names;
    };

    for (const bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "asked to stop" : "not asked to stop");
        Search search (folder.file ("take_L.wav"), stop);
        ASSERT_TRUE (search.startThread());
        ASSERT_TRUE (search.waitForThreadToExit (10000));
        EXPECT_EQ (search.outcome.stopped, stop);
        EXPECT_EQ (search.files.size(), stop ? 0u : 2u);
    }
}

// A lenient search that ends in its last pass meets most files in each of its three passes: each
// file is read once all the same, and a file too short to hold the set's audio not at all. A
// search given what an earlier one learnt reads only the files that are new or changed since.
TEST (MultiMonoSetSearch, EachFileIsReadOnceAndWhatIsKnownNotAgain)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
import os
os.mkdir('lib')
mono('lib/Scene_L.wav')
for i in range(1, 5):
    mono('lib/Scene_x%d.wav' % i, channels=2, frames=500)
for i in range(1, 4):
    mono('lib/other_%d.wav' % i, channels=2, frames=500)
mono('lib/Scene_short.wav', frames=10)
open('lib/Scene_empty.wav', 'wb').close()
)PY"));

    const auto opened = folder.file ("lib/Scene_L.wav");
    qrvtest::OpenCounter counter (opened.getParentDirectory());
    ASSERT_TRUE (counter.isWatching());
    std::map<juce::String, int> opens;

    std::vector<double> progress;
    kor::SetSearchOptions options;
    options.keepMemo = true;
    options.progress = [&progress] (double fraction) { progress.push_back (fraction); };
    std::vector<juce::File> files;
    std::vector<juce::String> names;
    const auto first = kor::findMultiMonoSet (opened, kor::multiMonoSearchLenient, files, names, options);

    EXPECT_TRUE (files.empty());
    ASSERT_NE (first.memo, nullptr);
    ASSERT_TRUE (counter.take (opens));
    const std::map<juce::String, int> eachOnce { { "Scene_L.wav", 1 }, { "Scene_x1.wav", 1 }, { "Scene_x2.wav", 1 },
                                                 { "Scene_x3.wav", 1 }, { "Scene_x4.wav", 1 }, { "other_1.wav", 1 },
                                                 { "other_2.wav", 1 }, { "other_3.wav", 1 } };
    EXPECT_EQ (opens, eachOnce);
    ASSERT_FALSE (progress.empty());
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    EXPECT_EQ (progress.back(), 1.0) << "the last pass looks at every file of the folder";

    // The same folder again: only the file searched from is read.
    kor::SetSearchOptions again;
    again.known = first.memo.get();
    kor::findMultiMonoSet (opened, kor::multiMonoSearchLenient, files, names, again);
    EXPECT_TRUE (files.empty());
    ASSERT_TRUE (counter.take (opens));
    EXPECT_EQ (opens, (std::map<juce::String, int> { { "Scene_L.wav", 1 } }));

    // A file written anew as a member and a new member beside it: those two are read, and found.
    ASSERT_TRUE (makeFiles (folder, "mono('lib/Scene_x2.wav')\nmono('lib/Scene_R.wav')\n"));
    ASSERT_TRUE (counter.take (opens));
    kor::findMultiMonoSet (opened, kor::multiMonoSearchLenient, files, names, again);
    EXPECT_EQ (membersOf (files, names), (juce::StringArray { "Scene_L.wav = L", "Scene_R.wav = R", "Scene_x2.wav = x2" }));
    ASSERT_TRUE (counter.take (opens));
    EXPECT_EQ (opens, (std::map<juce::String, int> { { "Scene_L.wav", 1 }, { "Scene_R.wav", 1 }, { "Scene_x2.wav", 1 } }));
}

// A file the lenient search judges costs what its headers need, however much audio follows them:
// one read of its first page, and one more where a long chunk comes before its audio.
TEST (MultiMonoSetSearch, AFileIsJudgedByWhatItsHeadersNeed)
{
    constexpr int others = 40;
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (makeFiles (folder, R"PY(
import os
os.mkdir('lib')
mono('lib/Scene_L.wav', frames=24000)
for i in range(40):
    mono('lib/other_%02d.wav' % i, channels=2, frames=12000)
write('lib/padded.wav', riff(fmt(1, 1, 48000, 16) + chunk(b'JUNK', bytes(10000)) + chunk(b'data', bytes(48000))))
)PY"));

    const auto before = readSoFar();
    ASSERT_GE (before.calls, 0) << "the system does not count this process's reads";
    std::vector<juce::File> files;
    std::vector<juce::String> names;
    kor::findMultiMonoSet (folder.file ("lib/Scene_L.wav"), kor::multiMonoSearchLenient, files, names);
    const auto after = readSoFar();

    EXPECT_EQ (membersOf (files, names), (juce::StringArray { "Scene_L.wav = 1", "padded.wav = 2" }));
    // The file searched from, each other file, the padded one twice; and the count itself, a
    // read of a few hundred bytes and one that finds its end.
    RecordProperty ("reads", (int) (after.calls - before.calls));
    RecordProperty ("bytes", (int) (after.bytes - before.bytes));
    EXPECT_LE (after.calls - before.calls, others + 3 + 2);
    EXPECT_LE (after.bytes - before.bytes, (others + 3) * 4096 + 512);
}
