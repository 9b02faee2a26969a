/*
 * Builds multi-mono sets from small WAV files and checks which file ends up in which channel.
 * Member names are first turned into a layout, where each entry has a channel type and a list of
 * candidate members; opening the set then picks members that fit, drops the rest along with their
 * channels, and rewrites the model's file list in channel order. Since the files hold constant
 * levels, one played block shows the routing: a level of 0.2 can only come from "L". The files are
 * written once and shared by the fixture's tests, which only read them.
 */
#include "engine/MultiMonoSetOpener.h"
#include "kor/wave/WaveAudioFormatReader.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Mono (and one stereo) 16-bit files of constant level: member k's level tells which file feeds
// a channel. Files of "short" have 100 frames fewer.
const char* const memberFiles = R"PY(
import wave, struct

def write(name, level, frames=4800, channels=1):
    with wave.open(name, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(struct.pack('<h', int(level * 32767)) * frames * channels)

for i, name in enumerate(['R', 'L', 'C', 'Mix', 'X', 'Short', 'Stereo']):
    frames = 4700 if name == 'Short' else 4800
    write('Take1.%s.wav' % name, (i + 1) / 10, frames, 2 if name == 'Stereo' else 1)
)PY";

class MultiMonoOpening : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<qrvtest::FixtureFolder>();
        ASSERT_TRUE (folder->python (memberFiles));
    }

    // Releases the folder at the end of the suite instead of leaving it to static destruction at
    // program exit.
    static void TearDownTestSuite() { folder.reset(); }

    static juce::File member (const juce::String& name) { return folder->file ("Take1." + name + ".wav"); }

    // The level each file was written with.
    static float levelOf (const juce::String& name)
    {
        // Must keep the order of the name list in the Python script, which writes (i + 1) / 10.
        // "C" has index 2 in both, so its level is 0.3.
        const juce::StringArray order { "R", "L", "C", "Mix", "X", "Short", "Stereo" };
        return (float) (order.indexOf (name) + 1) / 10.0f;
    }

    // The opened file's processed model, with the set that the search would have found.
    static kor::AudioMetadata modelWithMembers (const std::vector<juce::String>& fileNames,
                                                const std::vector<juce::String>& memberNames)
    {
        kor::AudioMetadata model;
        kor::WaveAudioFormat format;
        const auto opened = member (fileNames.front());
        std::unique_ptr<kor::WaveAudioFormatReader> reader (
            format.createWaveReaderFor (new juce::FileInputStream (opened), true, false));
        EXPECT_NE (reader, nullptr);
        // The reader goes away at the end of this function, so its metadata is moved into the
        // model that is returned.
        model = std::move (reader->m_metadata);
        model.process (opened, 0, true, {});

        // The opened file is itself the first entry of the set, as in the tests' lists.
        for (const auto& name : fileNames)
            model.m_setFiles.push_back (member (name));

        // May be shorter than the file list; the "names missing" case relies on that.
        model.m_setChannelNames = memberNames;
        return model;
    }

    // One block of the set: the level of each channel.
    static std::vector<float> playedLevels (kor::MultiMonoAudioSource& set)
    {
        // The block takes its width from the layout, so a channel that nothing feeds would show up
        // as a wrong level in the result.
        juce::AudioBuffer<float> block (set.m_layout.size(), 64);
        set.prepareToPlay (64, 48000.0);
        set.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        std::vector<float> levels;

        // Rounding to tenths removes the 16-bit error: 0.3 is stored as 9830, plays as about
        // 0.29999 and becomes 3 / 10 again. levelOf does the same float division, so the vectors
        // can be compared exactly.
        for (int c = 0; c < block.getNumChannels(); ++c)
            levels.push_back (std::round (block.getSample (c, 10) * 10.0f) / 10.0f);

        return levels;
    }

    static inline std::unique_ptr<qrvtest::FixtureFolder> folder;
};

// Builds the expected set from JUCE channel type numbers. AudioChannelSet keeps its channels
// sorted by type, so the order of the arguments does not matter.
Set layoutOf (std::initializer_list<int> types)
{
    Set set;

    for (auto t : types)
        set.addChannel (static_cast<Set::ChannelType> (t));

    return set;
}
} // namespace

TEST (MemberLayout, NamesGiveSpeakersThenDiscreteChannels)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> names;
        std::vector<int> types;
        // For each layout entry, the index into names of the member to try first. Entries are in
        // channel order, not in name order.
        std::vector<size_t> firstCandidates;
    };

    // Types are JUCE's channel numbers, with discrete channels starting at 128. In the first case
    // "L" is member 1 and has type 1, so the first candidate is 1; "R" is member 0 with type 2;
    // "Mix" names no speaker and gets 128. A second "L" also becomes discrete, as its speaker is
    // already taken.
    const Case cases[] = {
        { "speakers and a mix", { "R", "L", "C", "Mix" }, { 1, 2, 3, 128 }, { 1, 0, 2, 3 } },
        { "lenient numbers", { "1", "2", "3" }, { 128, 129, 130 }, { 0, 1, 2 } },
        { "one type named twice", { "L", "L" }, { 1, 128 }, { 0, 1 } },
        { "full names and aliases", { "Left Surround", "Center", "Lfe" }, { 3, 4, 5 }, { 1, 2, 0 } },
        { "ambisonic names are not speakers", { "W", "R" }, { 2, 128 }, { 1, 1 } },
        { "a mix ahead of the speakers", { "Mix", "L", "R" }, { 1, 2, 128 }, { 1, 2, 2 } },
        // Short names in any letter case; ambisonic letters stay no speaker in any case.
        { "lower case 5.1", { "l", "r", "c", "lfe", "ls", "rs" }, { 1, 2, 3, 4, 5, 6 }, { 0, 1, 2, 3, 4, 5 } },
        { "upper case, in folder order", { "LFE", "LS", "C", "R", "RS", "L" }, { 1, 2, 3, 4, 5, 6 }, { 5, 3, 2, 0, 1, 4 } },
        { "mixed case and a rear pair", { "rRS", "LRS", "lfe2", "w" }, { 19, 20, 21, 128 }, { 2, 1, 0, 3 } },
        // Beside rear surrounds of the set's own, Ls and Rs are the sides.
        { "7.1 with Ls Rs and Lsr Rsr", { "Rsr", "Lsr", "Rs", "Ls", "LFE", "C", "R", "L" }, { 1, 2, 3, 4, 10, 11, 20, 21 },
          { 7, 6, 5, 4, 3, 2, 1, 0 } },
        { "heights as stems name them", { "Rtr", "Ltf", "Rtf", "Ltr" }, { 13, 15, 16, 18 }, { 1, 2, 3, 0 } },
        { "wides as stems name them", { "Rw", "C", "Lw" }, { 3, 22, 23 }, { 1, 2, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = qrv::layoutFromMemberNames (c.names);
        // Stops the case on a mismatch, because the loop below indexes the expected vectors by
        // layout position.
        ASSERT_EQ (layout.size(), c.types.size());

        for (size_t k = 0; k < layout.size(); ++k)
        {
            EXPECT_EQ (layout[k].type, c.types[k]) << k;
            // Has to be an assertion that stops, since front() on an empty vector is undefined.
            ASSERT_FALSE (layout[k].candidates.empty());
            EXPECT_EQ (layout[k].candidates.front(), c.firstCandidates[k]) << k;
        }
    }

    // The discrete channel of "Mix" names no member and its own index is taken by "R": the
    // members without a speaker follow as candidates, so that "Mix" feeds it.
    const auto mixFirst = qrv::layoutFromMemberNames ({ "Mix", "L", "R" });
    EXPECT_EQ (mixFirst[2].candidates, (std::vector<size_t> { 2, 0 }));
}

TEST_F (MultiMonoOpening, SetPlaysEachMemberInItsChannel)
{
    // "R" is the file that was opened, yet it ends up second: the order follows the channels, not
    // the file that was opened.
    auto model = modelWithMembers ({ "R", "L", "C", "Mix" }, { "R", "L", "C", "Mix" });
    kor::MultiMonoAudioSource set;
    ASSERT_TRUE (qrv::openMultiMonoSet (model, set, true, false));

    const auto expected = layoutOf ({ 1, 2, 3, 128 });
    EXPECT_EQ (set.m_layout, expected);
    EXPECT_EQ (model.m_setFiles, (std::vector<juce::File> { member ("L"), member ("R"), member ("C"), member ("Mix") }));
    // The opened file is mono; after the set is opened the model reports the channels of the whole
    // set.
    EXPECT_EQ (model.getNumChannels(), 4);
    EXPECT_EQ (playedLevels (set), (std::vector<float> { levelOf ("L"), levelOf ("R"), levelOf ("C"), levelOf ("Mix") }));

    ASSERT_EQ (set.m_trackInfos.size(), 4u);
    ASSERT_EQ (model.m_setTracks.size(), 4u);

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (set.m_trackInfos[(size_t) k].index, k);
        EXPECT_EQ (set.m_trackInfos[(size_t) k].channelType, expected.getTypeOfChannel (k));
        // A track carries the layout of the whole set besides its own type, so the same value is
        // expected for all four.
        EXPECT_EQ (set.m_trackInfos[(size_t) k].channelSet, expected);
        EXPECT_EQ (model.gatherAudioTracks (k).channelType, expected.getTypeOfChannel (k));
    }
}

TEST_F (MultiMonoOpening, EachChannelGetsOneMemberAndEveryMemberAtMostOneChannel)
{
    // Spoken for by index, "R" would feed the discrete channel as well and "Mix" nothing.
    auto model = modelWithMembers ({ "Mix", "L", "R" }, { "Mix", "L", "R" });
    kor::MultiMonoAudioSource set;
    ASSERT_TRUE (qrv::openMultiMonoSet (model, set, true, false));
    EXPECT_EQ (set.m_layout, layoutOf ({ 1, 2, 128 }));
    EXPECT_EQ (playedLevels (set), (std::vector<float> { levelOf ("L"), levelOf ("R"), levelOf ("Mix") }));
    EXPECT_EQ (model.m_setFiles, (std::vector<juce::File> { member ("L"), member ("R"), member ("Mix") }));
}

TEST_F (MultiMonoOpening, MembersThatDoNotFitAreDroppedWithTheirChannel)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> files;
        std::vector<juce::String> names;
        Set layout;
        std::vector<juce::String> used;
    };

    // The first file is the opened one, and the others have to match it. "Short" has 4700 frames
    // against 4800, so it goes and the centre channel with it. "Stereo" was named R, so the layout
    // keeps 1 and 3 without closing the gap. With two names for three files, the given names still
    // apply and "X" gets the first discrete channel.
    const Case cases[] = {
        { "another length", { "L", "R", "Short" }, { "L", "R", "C" }, layoutOf ({ 1, 2 }), { "L", "R" } },
        { "two channels", { "L", "Stereo", "C" }, { "L", "R", "C" }, layoutOf ({ 1, 3 }), { "L", "C" } },
        { "missing file", { "L", "Gone", "R" }, { "L", "Ls", "R" }, layoutOf ({ 1, 2 }), { "L", "R" } },
        { "names missing", { "R", "L", "X" }, { "R", "L" }, layoutOf ({ 1, 2, 128 }), { "L", "R", "X" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = modelWithMembers (c.files, c.names);
        kor::MultiMonoAudioSource set;
        ASSERT_TRUE (qrv::openMultiMonoSet (model, set, false, false));

        EXPECT_EQ (set.m_layout, c.layout) << set.m_layout.getDescription();
        // Sources, model channels and layout must agree in number, so that no channel is left
        // without a source after members are dropped.
        EXPECT_EQ (set.getNumSources(), c.layout.size());
        EXPECT_EQ (model.getNumChannels(), c.layout.size());
        std::vector<juce::File> used;
        std::vector<float> levels;

        for (const auto& name : c.used)
        {
            used.push_back (member (name));
            levels.push_back (levelOf (name));
        }

        EXPECT_EQ (model.m_setFiles, used);
        EXPECT_EQ (playedLevels (set), levels) << "every channel of the layout is fed";
    }
}

TEST_F (MultiMonoOpening, FewerThanTwoMembersLeaveTheFileAlone)
{
    // In the second and third lists two members are offered but only "L" fits, so these end like
    // the list that has one member from the start.
    for (const auto& files : { std::vector<juce::String> { "L" }, std::vector<juce::String> { "L", "Short" },
                               std::vector<juce::String> { "L", "Stereo" } })
    {
        auto model = modelWithMembers (files, files);
        kor::MultiMonoAudioSource set;
        EXPECT_FALSE (qrv::openMultiMonoSet (model, set, true, false));
        // On refusal the model's set lists are emptied, not left as the search filled them, and
        // the model stays the single mono file it was.
        EXPECT_TRUE (model.m_setFiles.empty());
        EXPECT_TRUE (model.m_setTracks.empty());
        EXPECT_EQ (set.getNumSources(), 0);
        EXPECT_EQ (model.getNumChannels(), 1);
    }
}
