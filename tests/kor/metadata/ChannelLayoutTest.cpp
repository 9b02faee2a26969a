#include "kor/metadata/ChannelLayout.h"

#include "kor/metadata/AudioMetadata.h"
#include "kor/wave/ChunkReading.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// A model whose tree holds a "fmt" chunk node with the channel count and, when given, a mask.
kor::AudioMetadata modelWith (int numChannels, std::optional<int> channelMask = std::nullopt)
{
    kor::AudioMetadata model;
    juce::ValueTree chunks ("Chunks");
    auto fmt = kor::createChunkNode ("fmt", 12, 16);
    fmt.setProperty ("num_channels", numChannels, nullptr);

    if (channelMask.has_value())
        fmt.setProperty ("channel_mask", *channelMask, nullptr);

    chunks.appendChild (fmt, nullptr);
    model.m_metadata.appendChild (chunks, nullptr);
    return model;
}

// An "ixml" chunk node with a track list; each entry a list of property pairs.
void addTrackList (kor::AudioMetadata& model, const std::vector<std::vector<std::pair<const char*, juce::var>>>& entries)
{
    auto ixml = kor::createChunkNode ("ixml", 100, 400);
    juce::ValueTree bwf ("BWFXML");
    juce::ValueTree list ("TRACK_LIST");

    for (const auto& entry : entries)
    {
        juce::ValueTree track ("TRACK");
        for (const auto& [key, value] : entry)
            track.setProperty (key, value, nullptr);
        list.appendChild (track, nullptr);
    }

    bwf.appendChild (list, nullptr);
    ixml.appendChild (bwf, nullptr);
    model.m_metadata.getChildWithName ("Chunks").appendChild (ixml, nullptr);
}

std::vector<int> typesOf (const Set& layout)
{
    std::vector<int> types;
    for (const auto type : layout.getChannelTypes())
        types.push_back ((int) type);
    return types;
}
} // namespace

TEST (ChannelLayout, DefaultLayoutForACount)
{
    const std::pair<int, Set> cases[] = {
        { 1, Set::mono() },
        { 2, Set::stereo() },
        { 3, Set::createLCR() },
        { 4, Set::quadraphonic() },
        { 5, Set::create5point0() },
        { 6, Set::create5point1() },
        { 7, Set::create7point0() },
        { 8, Set::create7point1() },
        { 9, Set::create7point0point2() },
        { 10, Set::create7point1point2() },
        { 11, Set::create7point0point4() },
        { 12, Set::create7point1point4() },
        { 13, Set::discreteChannels (13) },
        { 14, Set::create7point1point6() },
        { 15, Set::discreteChannels (15) },
        { 16, Set::create9point1point6() },
        { 17, Set::discreteChannels (17) },
        { 0, Set() },
        { -3, Set() },
    };

    for (const auto& [count, layout] : cases)
        EXPECT_EQ (kor::channelSetForNumChannels (count), layout) << count;

    EXPECT_EQ (typesOf (kor::channelSetForNumChannels (1)), std::vector<int> { 3 });
    EXPECT_EQ (typesOf (kor::channelSetForNumChannels (13)).front(), 128);
}

TEST (ChannelLayout, NumChannels)
{
    EXPECT_EQ (kor::AudioMetadata().getNumChannels(), 0);
    EXPECT_EQ (modelWith (6).getNumChannels(), 6);

    // A mono file of a multi-mono set of six files plays six channels.
    auto member = modelWith (1);
    for (int i = 0; i < 6; ++i)
        member.m_setFiles.push_back (juce::File ("/audio/set." + juce::String (i) + ".wav"));
    EXPECT_EQ (member.getNumChannels(), 6);

    // Channel names left from an earlier set are not counted once the set is gone.
    member.reset();
    member.m_setChannelNames = { "L", "R", "C" };
    EXPECT_EQ (member.getNumChannels(), 0);
}

TEST (ChannelLayout, TracksFromTheChannelMask)
{
    qrvtest::LogCapture log;

    struct Case
    {
        const char* name;
        int channels;
        std::optional<int> mask;
        std::vector<int> recordTypes;
        std::vector<int> layoutTypes;
        const char* logLine;
    };
    const Case cases[] = {
        { "5.1 mask", 6, 0x3f, { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 }, "DEBUG| Deduced file channel format: L R C Lfe Ls Rs." },
        { "mask shorter than the channels", 4, 0x3, { 1, 2, 128, 129 }, { 1, 2, 128, 129 }, nullptr },
        { "mask longer than the channels", 2, 0x3f, { 1, 2 }, { 1, 2 }, nullptr },
        { "bit 18 only", 2, 0x40000, { 128, 129 }, { 128, 129 }, nullptr },
        { "no mask: the default layout", 3, std::nullopt, { 1, 2, 3 }, { 1, 2, 3 }, nullptr },
        { "a mask of 0: every channel discrete", 4, 0, { 128, 129, 130, 131 }, { 128, 129, 130, 131 }, "DEBUG| Deduced file channel format: 1 2 3 4." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = modelWith (c.channels, c.mask);

        for (int i = 0; i < c.channels; ++i)
        {
            const auto track = model.gatherAudioTracks (i);
            EXPECT_EQ (track.index, i);
            EXPECT_EQ (track.channelType, c.recordTypes[(size_t) i]);
            EXPECT_EQ (track.interleaveIndex, 0);
            EXPECT_TRUE (track.fromLayout);
            EXPECT_TRUE (track.name.isEmpty());
            EXPECT_EQ (typesOf (track.channelSet), c.layoutTypes);
        }

        if (c.logLine != nullptr)
            EXPECT_TRUE (log.contains (c.logLine));

        // Beyond the channels, and below 0: the default record.
        for (const int beyond : { c.channels, -1 })
        {
            const auto track = model.gatherAudioTracks (beyond);
            EXPECT_EQ (track.index, beyond);
            EXPECT_EQ (track.interleaveIndex, -1);
            EXPECT_TRUE (track.channelSet.isDisabled());
        }
    }
}

TEST (ChannelLayout, TracksFromTheIxmlTrackList)
{
    auto model = modelWith (4);
    // Entries go by position, whatever their CHANNEL_INDEX says.
    addTrackList (model, { { { "CHANNEL_INDEX", "2" }, { "INTERLEAVE_INDEX", "2" }, { "NAME", "Boom" } },
                           { { "CHANNEL_INDEX", "1" }, { "FUNCTION", "LEFT" } },
                           { { "NAME", "" } } });

    const auto boom = model.gatherAudioTracks (0);
    EXPECT_EQ (boom.name, "Boom");
    EXPECT_EQ (boom.interleaveIndex, 2);
    EXPECT_EQ (boom.channelType, 128); // no speaker name: the first discrete channel
    EXPECT_FALSE (boom.fromLayout);

    const auto left = model.gatherAudioTracks (1);
    EXPECT_EQ (left.name, "LEFT");
    EXPECT_EQ (left.function, "LEFT");
    EXPECT_EQ (left.channelType, 1);
    EXPECT_EQ (left.interleaveIndex, -1);

    const auto unnamed = model.gatherAudioTracks (2);
    EXPECT_EQ (unnamed.name, "No Name");
    EXPECT_EQ (unnamed.channelType, 129);

    // The fourth channel has no entry: its type from the default layout (quadraphonic: 6).
    const auto fourth = model.gatherAudioTracks (3);
    EXPECT_TRUE (fourth.fromLayout);
    EXPECT_EQ (fourth.channelType, 6);
    EXPECT_EQ (typesOf (fourth.channelSet), (std::vector<int> { 1, 6, 128, 129 }));

    ASSERT_EQ (model.m_ixmlTracks.size(), 3u);
    EXPECT_EQ (model.m_ixmlTracks[0].index, 2);
    EXPECT_EQ (model.m_ixmlTracks[2].index, 2); // its position
}

TEST (ChannelLayout, TracksOfAMultiMonoSet)
{
    auto model = modelWith (1);

    for (int i = 0; i < 6; ++i)
        model.m_setFiles.push_back (juce::File ("/audio/set." + juce::String (i) + ".wav"));

    // The set's layout stays the default for its count.
    EXPECT_EQ (model.gatherAudioTracks (5).channelSet, Set::create5point1());

    // Records the engine stored for the set come back unchanged, before any other.
    kor::AudioTrackInfo member (0);
    member.name = "Dialogue";
    member.channelSet = Set::stereo();
    model.m_setTracks.push_back (member);
    EXPECT_EQ (model.gatherAudioTracks (0).name, "Dialogue");
    EXPECT_EQ (model.gatherAudioTracks (0).channelSet, Set::stereo());
}

TEST (ChannelLayout, AbsurdDiscreteNamesMakeNoHugeLayout)
{
    auto model = modelWith (2);
    addTrackList (model, { { { "NAME", "2000000000" } }, { { "NAME", "R" } } });

    const auto track = model.gatherAudioTracks (0);
    EXPECT_EQ (track.name, "2000000000");
    EXPECT_EQ (track.channelType, 128);
    EXPECT_EQ (typesOf (track.channelSet), (std::vector<int> { 2, 128 }));
}

TEST (ChannelLayout, ChannelNames)
{
    {
        SCOPED_TRACE ("records without names: the speakers of the layout");
        auto model = modelWith (2);
        EXPECT_EQ (model.getChannelNames (true), (juce::StringArray { "Left", "Right" }));
        // Channels known only from the layout are left out unless all are asked for.
        EXPECT_EQ (model.getChannelNames (false), juce::StringArray());
    }
    {
        SCOPED_TRACE ("names, functions and the layout");
        auto model = modelWith (3, 0x7);
        addTrackList (model, { { { "NAME", "Dialogue" }, { "FUNCTION", "C" } }, { { "FUNCTION", "Music" } } });
        // The layout is a set, ordered by type: {C, 128, 129}. Its third channel is the second
        // discrete one, which names the third channel.
        EXPECT_EQ (model.getChannelNames (true), (juce::StringArray { "Dialogue", "Music", "Discrete 2" }));
        EXPECT_EQ (model.getChannelNames (false), (juce::StringArray { "Dialogue", "Music" }));
    }
    {
        SCOPED_TRACE ("a set record with an empty layout");
        auto model = modelWith (1);
        model.m_setFiles = { juce::File ("/audio/a.wav"), juce::File ("/audio/b.wav") };
        model.m_setTracks = { kor::AudioTrackInfo (0), kor::AudioTrackInfo (1) };
        model.m_setTracks[1].function = "Right";
        EXPECT_EQ (model.getChannelNames (false), (juce::StringArray { "Unknown", "Right" }));
    }
    {
        SCOPED_TRACE ("a file of many channels");
        auto model = modelWith (2000);
        const auto names = model.getChannelNames (true);
        ASSERT_EQ (names.size(), 2000);
        EXPECT_EQ (names[0], "Discrete 1");
        EXPECT_EQ (names[1999], "Discrete 2000");
    }
}
