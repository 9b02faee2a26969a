#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/FormatSection.h"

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

TEST (AdmCommonDefinitions, IdsLeadToTheirLoudspeakerChannel)
{
    struct Case { const char* id; const char* name; const char* label; };
    const Case cases[] = {
        { "AT_00010001_01", "FrontLeft", "M+030" },
        { "AT_0001000a_01", "SideLeft", "M+090" },
        { "AT_0001000A_01", "SideLeft", "M+090" },      // hexadecimal digits in either case
        { "AS_0001001c", "BackLeft", "M+135" },
        { "AC_00010022", "TopFrontLeft", "U+045" },
        { "AT_0001001f_01", "TopBackRight", "U-135" },
        { "AC_00010004", "LowFrequencyEffects", "LFE1" },
        { "AT_0001000a_02", nullptr, nullptr },        // no second track format of a common channel
        { "AT_00011001_01", nullptr, nullptr },        // a file's own range
        { "AT_0003000a_01", nullptr, nullptr },        // an Objects channel
        { "AC_0001001a", nullptr, nullptr },           // a number the definitions leave out
        { "AP_00010001", nullptr, nullptr },
        { "AT_0001000a", nullptr, nullptr },
        { "", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto* channel = kor::findAdmCommonChannel (c.id);
        ASSERT_EQ (channel != nullptr, c.name != nullptr);

        if (channel != nullptr)
        {
            EXPECT_STREQ (channel->name, c.name);
            EXPECT_STREQ (channel->speakerLabel, c.label);
        }
    }

    EXPECT_EQ (kor::findAdmCommonPackName ("AP_00010017"), "4+7+0");
    EXPECT_EQ (kor::findAdmCommonPackName ("AP_0001000c"), "0+5+0");
    EXPECT_EQ (kor::findAdmCommonPackName ("AP_00011001"), "");
    EXPECT_EQ (kor::findAdmCommonPackName ("AT_00010017_01"), "");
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
