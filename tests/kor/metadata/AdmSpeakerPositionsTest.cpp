// ADM "DirectSpeakers" channels known by their position alone (no loudspeaker label): the speaker
// whose published place (ITU-R BS.2051) the position holds, else a channel placed at its position;
// an LFE channel by its low-pass frequency element or its name; cartesian positions as the ADM
// renderer maps them onto directions; positions that are no numbers, out of range or missing give
// no speaker.

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/FormatSection.h"
#include "kor/metadata/NameTables.h"

#include "support/MetadataModels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A one-channel model whose channel is a "DirectSpeakers" channel format of this name, with the
// given elements inside the channel format (before its block) and inside its block format.
kor::AudioMetadata modelOfChannel (const juce::String& name, const juce::String& formatElements, const juce::String& block)
{
    kor::AudioMetadata model;
    juce::ValueTree list ("Chunks");
    juce::ValueTree fmt ("fmt");
    fmt.setProperty ("num_channels", 1, nullptr);
    list.appendChild (fmt, nullptr);

    juce::ValueTree chna ("chna");
    juce::ValueTree row ("ADM_Track_1");
    row.setProperty ("track_index", 1, nullptr);
    row.setProperty ("audiotrack_uid", "ATU_00000001", nullptr);
    row.setProperty ("audiotrack_format_id", "AT_00011001_01", nullptr);
    row.setProperty ("audiopack_format_id", "AP_00011001", nullptr);
    chna.appendChild (row, nullptr);
    list.appendChild (chna, nullptr);

    const auto document = R"(<ebuCoreMain><coreMetadata><format><audioFormatExtended>
        <audioPackFormat audioPackFormatID="AP_00011001" audioPackFormatName="Bed" typeDefinition="DirectSpeakers">
          <audioChannelFormatIDRef>AC_00011001</audioChannelFormatIDRef></audioPackFormat>
        <audioTrackFormat audioTrackFormatID="AT_00011001_01" formatDefinition="PCM"><audioStreamFormatIDRef>AS_00011001</audioStreamFormatIDRef></audioTrackFormat>
        <audioStreamFormat audioStreamFormatID="AS_00011001"><audioChannelFormatIDRef>AC_00011001</audioChannelFormatIDRef></audioStreamFormat>
        <audioChannelFormat audioChannelFormatID="AC_00011001" audioChannelFormatName=")"
                          + name + R"(" typeDefinition="DirectSpeakers">)" + formatElements
                          + R"(<audioBlockFormat audioBlockFormatID="AB_00011001_00000001">)" + block
                          + "</audioBlockFormat></audioChannelFormat></audioFormatExtended></format></coreMetadata></ebuCoreMain>";

    juce::ValueTree axml ("axml");
    axml.appendChild (qrvtest::convertXmlElement (*juce::parseXML (document)), nullptr);
    list.appendChild (axml, nullptr);
    model.m_metadata.appendChild (list, nullptr);
    return model;
}

juce::String polar (const char* azimuth, const char* elevation)
{
    juce::String block;

    if (azimuth != nullptr)
        block << "<position coordinate=\"azimuth\">" << azimuth << "</position>";

    if (elevation != nullptr)
        block << "<position coordinate=\"elevation\">" << elevation << "</position>";

    return block + "<position coordinate=\"distance\">1.0</position>";
}

juce::String cartesian (const char* x, const char* y, const char* z, bool flag = true)
{
    juce::String block (flag ? "<cartesian>1</cartesian>" : "");

    for (const auto& [coordinate, value] : { std::pair { "X", x }, std::pair { "Y", y }, std::pair { "Z", z } })
        if (value != nullptr)
            block << "<position coordinate=\"" << coordinate << "\">" << value << "</position>";

    return block;
}

const juce::String lowPass120 = R"(<frequency typeDefinition="lowPass">120</frequency>)";

// Which side of the listener a placed channel plays on: the signs of its place's x (left < 0)
// and y (behind < 0).
enum class Side { none, leftFront, leftRear, rightRear };
} // namespace

TEST (AdmSpeakerPositions, SpeakerChannelsKnownByTheirPosition)
{
    using CT = juce::AudioChannelSet;
    constexpr int discrete = CT::discreteChannel0;

    struct Case
    {
        const char* name;
        juce::String channelName, formatElements, block;
        int speaker;       // the channel's type in the layout (discrete when it has no speaker)
        Side placed;       // where a discrete channel plays when its position places it
    };

    const Case cases[] = {
        // The published places of ITU-R BS.2051 (azimuth positive to the left).
        { "M+030", "Bed 1", "", polar ("30", "0"), CT::left, Side::none },
        { "M-030", "Bed 1", "", polar ("-30", "0"), CT::right, Side::none },
        { "M+000", "Bed 1", "", polar ("0", "0"), CT::centre, Side::none },
        { "M+110", "Bed 1", "", polar ("110", "0"), CT::leftSurround, Side::none },
        { "M-110", "Bed 1", "", polar ("-110", "0"), CT::rightSurround, Side::none },
        { "M+090", "Bed 1", "", polar ("90", "0"), CT::leftSurroundSide, Side::none },
        { "M-135", "Bed 1", "", polar ("-135", "0"), CT::rightSurroundRear, Side::none },
        { "M+180", "Bed 1", "", polar ("180", "0"), CT::centreSurround, Side::none },
        { "U+045", "Bed 1", "", polar ("45", "30"), CT::topFrontLeft, Side::none },
        { "U-135", "Bed 1", "", polar ("-135", "30"), CT::topRearRight, Side::none },
        { "T+000", "Bed 1", "", polar ("0", "90"), CT::topMiddle, Side::none },
        { "B+000", "Bed 1", "", polar ("0", "-30"), CT::bottomFrontCentre, Side::none },

        // A few degrees off: still the speaker.
        { "M+030 3 degrees out, 2 up", "Bed 1", "", polar ("33", "2"), CT::left, Side::none },
        { "M-110 4 degrees in, 4 up", "Bed 1", "", polar ("-106", "4"), CT::rightSurround, Side::none },
        { "U+045 at 45 degrees up", "Bed 1", "", polar ("48", "45"), CT::topFrontLeft, Side::none },
        { "M+180 written as -177", "Bed 1", "", polar ("-177", "0"), CT::centreSurround, Side::none },
        { "T+000 from another azimuth", "Bed 1", "", polar ("120", "85"), CT::topMiddle, Side::none },

        // Between speakers: a channel placed at its position.
        { "between M+135 and M+180", "Bed 1", "", polar ("160", "0"), discrete, Side::leftRear },
        { "between M+060 and M+090", "Bed 1", "", polar ("75", "0"), discrete, Side::leftFront },
        { "between M+030 and U+030", "Bed 1", "", polar ("30", "17"), discrete, Side::leftFront },
        { "between M-110 and M-135 off the layer", "Bed 1", "", polar ("-122", "-8"), discrete, Side::rightRear },

        // LFE channels: by the low-pass frequency element (at or below 200 Hz), by name.
        { "LFE by its frequency element", "Bed 1", lowPass120, polar ("0", "0"), CT::LFE, Side::none },
        { "LFE at 200 Hz, no position", "Bed 1", R"(<frequency typeDefinition="lowPass">200</frequency>)", "", CT::LFE, Side::none },
        { "a low-pass at 250 Hz is no LFE", "Bed 1", R"(<frequency typeDefinition="lowPass">250</frequency>)", polar ("0", "0"), CT::centre, Side::none },
        { "a high-pass is no LFE", "Bed 1", R"(<frequency typeDefinition="highPass">120</frequency>)", polar ("0", "0"), CT::centre, Side::none },
        { "a low-pass that is no number", "Bed 1", R"(<frequency typeDefinition="lowPass">low</frequency>)", polar ("0", "0"), CT::centre, Side::none },
        { "LFE by its name", "LFE1", "", polar ("0", "-30"), CT::LFE, Side::none },
        { "LFE2 by its name and frequency", "LFE2", lowPass120, "", CT::LFE2, Side::none },

        // Cartesian positions, mapped as the ADM renderer maps them onto directions.
        { "cartesian front left corner", "Bed 1", "", cartesian ("-1", "1", "0"), CT::left, Side::none },
        { "cartesian front middle", "Bed 1", "", cartesian ("0", "1", "0"), CT::centre, Side::none },
        { "cartesian rear right corner", "Bed 1", "", cartesian ("1", "-1", "0"), CT::rightSurround, Side::none },
        { "cartesian rear middle", "Bed 1", "", cartesian ("0", "-1", "0"), CT::centreSurround, Side::none },
        { "cartesian top front left", "Bed 1", "", cartesian ("-1", "1", "1"), CT::topFrontLeft, Side::none },
        { "cartesian straight up", "Bed 1", "", cartesian ("0", "0", "1"), CT::topMiddle, Side::none },
        { "cartesian without the flag", "Bed 1", "", cartesian ("1", "1", "0", false), CT::right, Side::none },
        { "cartesian between M+030 and U+030 (17.7 degrees up)", "Bed 1", "", cartesian ("-1", "1", "0.5"), discrete, Side::leftFront },

        // Positions that give no speaker: a discrete channel, as without any.
        { "azimuth no number", "Bed 1", "", polar ("thirty", "0"), discrete, Side::none },
        { "azimuth with a unit", "Bed 1", "", polar ("30deg", "0"), discrete, Side::none },
        { "azimuth not a number", "Bed 1", "", polar ("nan", "0"), discrete, Side::none },
        { "azimuth past the doubles", "Bed 1", "", polar ("1e400", "0"), discrete, Side::none },
        { "azimuth out of range", "Bed 1", "", polar ("200", "0"), discrete, Side::none },
        { "elevation out of range", "Bed 1", "", polar ("30", "95"), discrete, Side::none },
        { "elevation missing", "Bed 1", "", polar ("30", nullptr), discrete, Side::none },
        { "no position", "Bed 1", "", "", discrete, Side::none },
        { "cartesian X out of range", "Bed 1", "", cartesian ("-2", "1", "0"), discrete, Side::none },
        { "cartesian Z missing", "Bed 1", "", cartesian ("-1", "1", nullptr), discrete, Side::none },
        { "cartesian origin", "Bed 1", "", cartesian ("0", "0", "0"), discrete, Side::none },
        { "cartesian Y no number", "Bed 1", "", cartesian ("-1", "front", "0"), discrete, Side::none },

        // A loudspeaker label and a channel format name still decide before a position.
        { "label over position", "Bed 1", "", "<speakerLabel>M+030</speakerLabel>" + polar ("110", "0"), CT::left, Side::none },
        { "name over position", "FrontRight", "", polar ("110", "0"), CT::right, Side::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = modelOfChannel (c.channelName, c.formatElements, c.block);
        const auto track = model.gatherAudioTracks (0);
        EXPECT_EQ (track.channelType, c.speaker);
        EXPECT_EQ (track.channelSet.size(), 1);

        const auto placed = model.getPlacedChannels();

        if (c.placed == Side::none)
        {
            EXPECT_TRUE (placed.empty());
            EXPECT_EQ (track.placedSpeaker, 0);
            continue;
        }

        ASSERT_EQ (placed.size(), (size_t) 1);
        EXPECT_EQ (placed.front().channel, discrete);
        EXPECT_GT (track.placedSpeaker, 0);
        const auto& place = placed.front().place;
        EXPECT_EQ (place.x < -0.2f, c.placed != Side::rightRear) << place.x;
        EXPECT_EQ (place.x > 0.2f, c.placed == Side::rightRear) << place.x;
        EXPECT_EQ (place.y < 0.0f, c.placed != Side::leftFront) << place.y;
    }
}

TEST (AdmSpeakerPositions, CartesianPositionsAsDirections)
{
    // The ADM renderer's mapping: the square's corners are the 0+5+0 layout's speakers at 30 and
    // 110 degrees, its front middle 0 and rear middle 180; the middle of a side edge lies midway
    // (70 degrees); the square's edge one unit up is 30 degrees up, straight above 90.
    struct Case { double x, y, z, azimuth, elevation; };
    const Case cases[] = {
        { -1, 1, 0, 30, 0 },  { 1, 1, 0, -30, 0 },  { -1, -1, 0, 110, 0 }, { 1, -1, 0, -110, 0 }, { 0, 1, 0, 0, 0 },
        { -1, 0, 0, 70, 0 },  { -1, 1, 1, 30, 30 }, { 0, 0, 1, 0, 90 },     { 0, 0, -1, 0, -90 },   { -0.5, 0.5, 0.5, 30, 30 },
        { -0.5, 1, 0, 15, 0 }, { 1, -1, -1, -110, -30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y) + ", " + juce::String (c.z));
        const auto direction = kor::getAdmDirectionOfCartesian (c.x, c.y, c.z);
        ASSERT_TRUE (direction.has_value());
        EXPECT_NEAR (direction->azimuth, c.azimuth, 1.0e-6);
        EXPECT_NEAR (direction->elevation, c.elevation, 1.0e-6);
    }

    const auto behind = kor::getAdmDirectionOfCartesian (0, -1, 0);
    ASSERT_TRUE (behind.has_value());
    EXPECT_NEAR (std::abs (behind->azimuth), 180.0, 1.0e-6);
    EXPECT_FALSE (kor::getAdmDirectionOfCartesian (0, 0, 0).has_value());
}

TEST (AdmSpeakerPositions, NamedAfterTheirSpeakers)
{
    // The mixer, the meters and the metadata panel name a channel known by its position as they
    // name its labelled twin: after its speaker.
    struct Case { const char* name; juce::String formatElements, block; const char* shown; };
    const Case cases[] = {
        { "Bed 1", "", polar ("-30", "0"), "Right" },
        { "Bed 2", "", cartesian ("-1", "-1", "0"), "Left Surround" },
        { "Bed 3", lowPass120, "", "LFE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto byPosition = modelOfChannel (c.name, c.formatElements, c.block);
        EXPECT_EQ (kor::getChannelDisplayName (byPosition, 0), c.shown);
        EXPECT_EQ (byPosition.getChannelNames (true), juce::StringArray (c.name));
    }
}
