#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/FormatSection.h"
#include "kor/metadata/NameTables.h"

#include "support/MetadataModels.h"

#include <gtest/gtest.h>

namespace
{
// An immersive master as the common definitions let it be written: chna rows of a 7.1.4 bed that
// refer to track formats and a pack the axml does not describe, in the order such masters list
// their speakers, then one object channel whose formats the axml describes.
const char* const bedTrackFormats[] = { "AT_00010001_01", "AT_00010002_01", "AT_00010003_01", "AT_00010004_01",
                                        "AT_0001000a_01", "AT_0001000b_01", "AT_0001001c_01", "AT_0001001d_01",
                                        "AT_00010022_01", "AT_00010023_01", "AT_0001001e_01", "AT_0001001f_01" };

kor::AudioMetadata commonDefinitionMaster()
{
    constexpr int bed = (int) std::size (bedTrackFormats);
    juce::ValueTree chna ("chna");

    for (int i = 0; i <= bed; ++i)
    {
        juce::ValueTree row ("ADM_Track_" + juce::String (i + 1));
        row.setProperty ("track_index", i + 1, nullptr);
        row.setProperty ("audiotrack_uid", "ATU_" + juce::String (i + 1), nullptr);
        row.setProperty ("audiotrack_format_id", i < bed ? bedTrackFormats[i] : "AT_00031001_01", nullptr);
        row.setProperty ("audiopack_format_id", i < bed ? "AP_00010017" : "AP_00031001", nullptr);
        chna.appendChild (row, nullptr);
    }

    const auto adm = juce::parseXML (R"(<ebuCoreMain><audioFormatExtended>
        <audioObject audioObjectID="AO_1002" audioObjectName="Voice"><audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>
          <audioTrackUIDRef>ATU_13</audioTrackUIDRef></audioObject>
        <audioPackFormat audioPackFormatID="AP_00031001" audioPackFormatName="Object_1" typeDefinition="Objects">
          <audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef></audioPackFormat>
        <audioChannelFormat audioChannelFormatID="AC_00031001" audioChannelFormatName="Voice" typeDefinition="Objects"/>
        <audioStreamFormat audioStreamFormatID="AS_00031001"><audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef></audioStreamFormat>
        <audioTrackFormat audioTrackFormatID="AT_00031001_01" formatDefinition="PCM"><audioStreamFormatIDRef>AS_00031001</audioStreamFormatIDRef></audioTrackFormat>
        </audioFormatExtended></ebuCoreMain>)");
    juce::ValueTree axml ("axml");
    axml.appendChild (qrvtest::convertXmlElement (*adm), nullptr);

    kor::AudioMetadata model;
    juce::ValueTree chunks ("Chunks");
    juce::ValueTree fmt ("fmt");
    fmt.setProperty ("num_channels", bed + 1, nullptr);
    fmt.setProperty ("sample_rate", 48000, nullptr);
    chunks.appendChild (fmt, nullptr);
    chunks.appendChild (chna, nullptr);
    chunks.appendChild (axml, nullptr);
    model.m_metadata.appendChild (chunks, nullptr);
    return model;
}
} // namespace

// The published "DirectSpeakers" channel formats AC_000100nn of the common definitions, written
// out here from the published list: the name, the loudspeaker label and where the label places
// the speaker (azimuth positive to the left; none for a screen edge; no place for an LFE).
TEST (AdmCommonDefinitions, ChannelsAsPublished)
{
    constexpr double none = 999.0;
    struct Case { int number; const char* name; const char* label; double azimuth, elevation; };
    const Case published[] = {
        { 0x01, "FrontLeft", "M+030", 30, 0 },              { 0x02, "FrontRight", "M-030", -30, 0 },
        { 0x03, "FrontCentre", "M+000", 0, 0 },             { 0x04, "LowFrequencyEffects", "LFE1", none, none },
        { 0x05, "SurroundLeft", "M+110", 110, 0 },          { 0x06, "SurroundRight", "M-110", -110, 0 },
        { 0x07, "FrontLeftOfCentre", "M+022", 22, 0 },      { 0x08, "FrontRightOfCentre", "M-022", -22, 0 },
        { 0x09, "BackCentre", "M+180", 180, 0 },            { 0x0a, "SideLeft", "M+090", 90, 0 },
        { 0x0b, "SideRight", "M-090", -90, 0 },             { 0x0c, "TopCentre", "T+000", 0, 90 },
        { 0x0d, "TopFrontLeft", "U+030", 30, 30 },          { 0x0e, "TopFrontCentre", "U+000", 0, 30 },
        { 0x0f, "TopFrontRight", "U-030", -30, 30 },        { 0x10, "TopSurroundLeft", "U+110", 110, 30 },
        { 0x11, "TopBackCentre", "U+180", 180, 30 },        { 0x12, "TopSurroundRight", "U-110", -110, 30 },
        { 0x13, "TopSideLeft", "U+090", 90, 30 },           { 0x14, "TopSideRight", "U-090", -90, 30 },
        { 0x15, "BottomFrontCentre", "B+000", 0, -30 },     { 0x16, "BottomFrontLeftMid", "B+045", 45, -30 },
        { 0x17, "BottomFrontRightMid", "B-045", -45, -30 }, { 0x18, "FrontLeftWide", "M+060", 60, 0 },
        { 0x19, "FrontRightWide", "M-060", -60, 0 },        { 0x1a, "BackLeftMidDiffuse", "M+135_Diff", 135, 0 },
        { 0x1b, "BackRightMidDiffuse", "M-135_Diff", -135, 0 }, { 0x1c, "BackLeft", "M+135", 135, 0 },
        { 0x1d, "BackRight", "M-135", -135, 0 },            { 0x1e, "TopBackLeft", "U+135", 135, 30 },
        { 0x1f, "TopBackRight", "U-135", -135, 30 },        { 0x20, "LowFrequencyEffectsL", "LFEL", none, none },
        { 0x21, "LowFrequencyEffectsR", "LFER", none, none }, { 0x22, "TopFrontLeft", "U+045", 45, 30 },
        { 0x23, "TopFrontRight", "U-045", -45, 30 },        { 0x24, "FrontLeftScreen", "M+SC", none, 0 },
        { 0x25, "FrontRightScreen", "M-SC", none, 0 },      { 0x26, "FrontLeftMid", "M+045", 45, 0 },
        { 0x27, "FrontRightMid", "M-045", -45, 0 },         { 0x28, "UpperTopBackCentre", "UH+180", 180, 45 },
    };

    for (const auto& c : published)
    {
        const auto hex = juce::String::toHexString (c.number).paddedLeft ('0', 4);
        SCOPED_TRACE (hex);

        // Each of the three IDs of the channel leads to it, the hexadecimal digits in either case.
        for (const auto& id : { "AT_0001" + hex + "_01", "AS_0001" + hex, "AC_0001" + hex, "AC_0001" + hex.toUpperCase() })
        {
            const auto* channel = kor::findAdmCommonChannel (id);
            ASSERT_NE (channel, nullptr) << id;
            EXPECT_STREQ (channel->name, c.name);
            EXPECT_STREQ (channel->speakerLabel, c.label);
        }

        const auto position = kor::findAdmSpeakerPosition (c.label);
        ASSERT_EQ (position.has_value(), c.elevation != none);

        if (position.has_value())
        {
            EXPECT_EQ (position->azimuth.has_value(), c.azimuth != none);
            EXPECT_EQ (position->azimuth.value_or (none), c.azimuth);
            EXPECT_EQ (position->elevation, c.elevation);
        }

        // Every published channel is a speaker of this program.
        EXPECT_GT (kor::channelTypeFromAdmSpeakerLabel (c.label), 0);
        EXPECT_EQ (kor::channelTypeFromAdmChannelFormatName (c.name), kor::channelTypeFromAdmSpeakerLabel (c.label));
    }

    // IDs that are not those of a common speaker channel.
    for (const auto* id : { "AT_0001000a_02",  // no second track format of a common channel
                            "AT_00011001_01",  // a file's own range
                            "AT_0003000a_01",  // an Objects channel
                            "AC_00010029", "AC_00010000", "AP_00010001", "AT_0001000a", "" })
        EXPECT_EQ (kor::findAdmCommonChannel (id), nullptr) << id;
}

TEST (AdmCommonDefinitions, PacksAsPublished)
{
    struct Case { const char* id; const char* name; };
    const Case cases[] = {
        { "AP_00010001", "0+1+0" }, { "AP_00010002", "0+2+0" }, { "AP_00010003", "5.1" },      { "AP_00010004", "2+5+0" },
        { "AP_00010005", "4+5+0" }, { "AP_00010007", "3+7+0" }, { "AP_00010008", "4+9+0" },    { "AP_00010009", "9+10+3" },
        { "AP_0001000a", "3.0" },   { "AP_0001000B", "4.0" },   { "AP_0001000c", "0+5+0" },    { "AP_0001000d", "6.1" },
        { "AP_0001000e", "7.1front" }, { "AP_0001000f", "0+7+0" }, { "AP_00010010", "4+5+1" }, { "AP_00010017", "4+7+0" },
        // Common packs whose names are not known here stay unnamed.
        { "AP_00010006", "" }, { "AP_00010012", "" }, { "AP_00010016", "" },
        { "AP_00011001", "" }, { "AT_00010017_01", "" }, { "AC_00010017", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kor::findAdmCommonPackName (c.id), c.name) << c.id;
}

// The bed takes the speakers of its labels and reads in the layout's order, the object channel
// beside it stays discrete, and the panel's heading names the bed's pack.
TEST (AdmCommonDefinitions, BedOfCommonIdsPlaysOnItsSpeakers)
{
    auto model = commonDefinitionMaster();

    struct Case { int channel; const char* name; const char* label; int type; };
    const Case cases[] = {
        { 0, "FrontLeft", "M+030", 1 },       { 3, "LowFrequencyEffects", "LFE1", 4 }, { 4, "SideLeft", "M+090", 10 },
        { 6, "BackLeft", "M+135", 20 },       { 8, "TopFrontLeft", "U+045", 13 },      { 11, "TopBackRight", "U-135", 18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        const auto track = model.gatherAudioTracks (c.channel);
        EXPECT_EQ (track.name, c.name);
        EXPECT_EQ (track.speakerLabel, c.label);
        EXPECT_EQ (track.channelType, c.type);
        EXPECT_EQ (track.nonSpeakerType, 0);
        EXPECT_EQ (track.packFormatName, "4+7+0");
    }

    const auto voice = model.gatherAudioTracks (12);
    EXPECT_EQ (voice.name, "Voice");
    EXPECT_EQ (voice.nonSpeakerType, 1);

    auto expected = juce::AudioChannelSet::create7point1point4();
    expected.addChannel (juce::AudioChannelSet::discreteChannel0);
    EXPECT_EQ (voice.channelSet, expected);

    // Sides and backs are listed before the heights in the file, after them in the layout.
    const auto order = model.getLayoutOrder();
    ASSERT_TRUE (order.has_value());
    EXPECT_EQ (order->fileChannels, (std::vector<int> { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 6, 7, 12 }));

    // The engine plays the bed in that order: each of its inputs is named after the file channel
    // it carries, not after the file channel of the same number.
    const struct { int input; int channel; const char* name; } inputs[] = {
        { 0, 0, "Left" },            { 5, 5, "Right Surround Side" },  { 6, 8, "Top Front Left" },
        { 9, 11, "Top Rear Right" }, { 10, 6, "Left Surround Rear" },  { 11, 7, "Right Surround Rear" },
        { 12, 12, "Voice" },         { 13, 13, "" },                   { -1, -1, "" },
    };

    for (const auto& in : inputs)
    {
        SCOPED_TRACE (in.input);
        EXPECT_EQ (model.getFileChannelOfInput (in.input), in.channel);

        if (in.channel >= 0 && in.channel < 13)
            EXPECT_EQ (kor::getChannelDisplayName (model, model.getFileChannelOfInput (in.input)), juce::String (in.name));
    }

    model.m_display = juce::ValueTree ("master.wav");
    kor::addFormatAndTimeInfo (model);
    juce::String heading;

    for (const auto& child : model.m_display.getChildWithName ("Format"))
        if (child.getType().toString().startsWith ("Track Format"))
            heading = child.getType().toString();

    EXPECT_TRUE (heading.startsWith ("Track Format: 4+7+0: ")) << heading;
}

namespace
{
// A model of a WAV file whose chna rows name these track formats (one row per channel, each with
// its own UID, all of one pack), without an axml chunk unless one is given.
kor::AudioMetadata chnaModel (const std::vector<juce::String>& trackFormats, const juce::String& pack, std::optional<int> mask = {},
                              const juce::String& admElements = {})
{
    juce::ValueTree chunks ("Chunks");
    juce::ValueTree fmt ("fmt");
    fmt.setProperty ("num_channels", (int) trackFormats.size(), nullptr);
    fmt.setProperty ("sample_rate", 48000, nullptr);

    if (mask.has_value())
        fmt.setProperty ("channel_mask", *mask, nullptr);

    chunks.appendChild (fmt, nullptr);
    juce::ValueTree chna ("chna");

    for (size_t i = 0; i < trackFormats.size(); ++i)
    {
        const auto index = (int) i + 1;
        juce::ValueTree row ("ADM_Track_" + juce::String (index));
        row.setProperty ("track_index", index, nullptr);
        row.setProperty ("audiotrack_uid", "ATU_" + juce::String (index).paddedLeft ('0', 8), nullptr);
        row.setProperty ("audiotrack_format_id", trackFormats[i], nullptr);
        row.setProperty ("audiopack_format_id", pack, nullptr);
        chna.appendChild (row, nullptr);
    }

    chunks.appendChild (chna, nullptr);

    if (admElements.isNotEmpty())
    {
        juce::ValueTree axml ("axml");
        axml.appendChild (qrvtest::convertXmlElement (*juce::parseXML ("<ebuCoreMain><audioFormatExtended>" + admElements
                                                                       + "</audioFormatExtended></ebuCoreMain>")),
                          nullptr);
        chunks.appendChild (axml, nullptr);
    }

    kor::AudioMetadata model;
    model.m_metadata.appendChild (chunks, nullptr);
    return model;
}

std::vector<juce::String> commonTrackFormats (std::initializer_list<int> numbers)
{
    std::vector<juce::String> ids;

    for (const auto number : numbers)
        ids.push_back ("AT_0001" + juce::String::toHexString (number).paddedLeft ('0', 4) + "_01");

    return ids;
}

std::vector<int> recordTypes (kor::AudioMetadata& model)
{
    std::vector<int> types;

    for (int i = 0; i < model.getNumChannels(); ++i)
        types.push_back (model.gatherAudioTracks (i).channelType);

    return types;
}

std::vector<int> layoutTypes (kor::AudioMetadata& model)
{
    std::vector<int> types;

    for (const auto type : model.gatherAudioTracks (0).channelSet.getChannelTypes())
        types.push_back ((int) type);

    return types;
}
} // namespace

// The common packs of beds with heights, named by the chna rows alone: every channel on a speaker
// of its own, as the pack lists them (L R C LFE Ls Rs, then the heights and the bottom).
TEST (AdmCommonDefinitions, HeightPacksPlayEachChannelOnItsOwnSpeaker)
{
    struct Case { const char* pack; std::vector<juce::String> trackFormats; const char* name; std::vector<int> types; };
    const Case cases[] = {
        { "AP_00010004", commonTrackFormats ({ 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0d, 0x0f }), "2+5+0",
          { 1, 2, 3, 4, 5, 6, 13, 15 } },
        { "AP_00010005", commonTrackFormats ({ 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0d, 0x0f, 0x10, 0x12 }), "4+5+0",
          { 1, 2, 3, 4, 5, 6, 13, 15, 16, 18 } },
        { "AP_00010010", commonTrackFormats ({ 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0d, 0x0f, 0x10, 0x12, 0x15 }), "4+5+1",
          { 1, 2, 3, 4, 5, 6, 13, 15, 16, 18, 63 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pack);
        auto model = chnaModel (c.trackFormats, c.pack);
        EXPECT_EQ (recordTypes (model), c.types);
        EXPECT_EQ (model.gatherAudioTracks (0).packFormatName, c.name);

        // The layout holds each channel's own speaker: none shares one, none is discrete.
        auto sorted = c.types;
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (layoutTypes (model), sorted);
    }
}

// A chna chunk without axml whose rows name common track formats gives the layout by itself: a
// 5.1 file in film order (L C R Ls Rs LFE) plays each channel on its own speaker, with or without
// a channel mask. Rows of other IDs say nothing without a document.
TEST (AdmCommonDefinitions, ChnaAloneGivesTheLayoutOfCommonChannels)
{
    const auto film = commonTrackFormats ({ 0x01, 0x03, 0x02, 0x05, 0x06, 0x04 });
    const std::vector<int> surround51 { 1, 2, 3, 4, 5, 6 };

    struct Case
    {
        const char* name;
        std::vector<juce::String> trackFormats;
        std::optional<int> mask;
        std::vector<int> records, layout, fileChannelOfInput;
    };

    const Case cases[] = {
        { "film order", film, {}, { 1, 3, 2, 5, 6, 4 }, surround51, { 0, 2, 1, 5, 3, 4 } },
        { "film order with the mask of 5.1", film, 0x3F, { 1, 3, 2, 5, 6, 4 }, surround51, { 0, 2, 1, 5, 3, 4 } },
        { "a file's own IDs", { "AT_00011001_01", "AT_00011002_01", "AT_00011003_01", "AT_00011004_01", "AT_00011005_01", "AT_00011006_01" },
          {}, surround51, surround51, { 0, 1, 2, 3, 4, 5 } },
        { "a file's own ID beside common ones", { "AT_00010002_01", "AT_00010001_01", "AT_00011001_01" }, {}, { 2, 1, 128 }, { 1, 2, 128 },
          { 1, 0, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = chnaModel (c.trackFormats, "AP_00010003", c.mask);
        EXPECT_EQ (recordTypes (model), c.records);
        EXPECT_EQ (layoutTypes (model), c.layout);

        std::vector<int> fileChannels;

        for (int input = 0; input < (int) c.trackFormats.size(); ++input)
            fileChannels.push_back (model.getFileChannelOfInput (input));

        EXPECT_EQ (fileChannels, c.fileChannelOfInput);
    }

    // The mixer names each film-order channel by its speaker, as it does a described bed.
    auto model = chnaModel (film, "AP_00010003");
    juce::StringArray names;

    for (int input = 0; input < 6; ++input)
        names.add (kor::getChannelDisplayName (model, model.getFileChannelOfInput (input)));

    EXPECT_EQ (names.joinIntoString (", "), "Left, Right, Centre, LFE, Left Surround, Right Surround");
    EXPECT_EQ (model.gatherAudioTracks (1).speakerLabel, "M+000");
    EXPECT_EQ (model.gatherAudioTracks (1).packFormatName, "5.1");
}
