#include "kor/core/Formatting.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/FormatSection.h"

#include "support/LogCapture.h"
#include "support/MetadataModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace
{
std::vector<int> typesOf (const juce::AudioChannelSet& set)
{
    std::vector<int> types;
    for (const auto type : set.getChannelTypes())
        types.push_back ((int) type);
    return types;
}

std::vector<int> recordTypesOf (kor::AudioMetadata& model)
{
    std::vector<int> types;
    for (int i = 0; i < model.getNumChannels(); ++i)
        types.push_back (model.gatherAudioTracks (i).channelType);
    return types;
}

juce::StringArray deducedLines (const qrvtest::LogCapture& log)
{
    juce::StringArray lines;
    for (const auto& line : log.getLines())
        if (line.contains ("Deduced file channel format"))
            lines.add (line);
    return lines;
}

const char* const trackList = R"(ixml('<TRACK_LIST><TRACK_COUNT>3</TRACK_COUNT>'
    '<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME></TRACK>'
    '<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><FUNCTION>LEFT</FUNCTION></TRACK>'
    '<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX></TRACK></TRACK_LIST>'))";

// A model whose tree holds only a "fmt" chunk with these properties, plus further chunk nodes.
kor::AudioMetadata modelWith (const juce::NamedValueSet& fmtProperties, std::vector<juce::ValueTree> chunks = {})
{
    kor::AudioMetadata model;
    juce::ValueTree list ("Chunks");
    juce::ValueTree fmt ("fmt");
    for (const auto& property : fmtProperties)
        fmt.setProperty (property.name, property.value, nullptr);
    list.appendChild (fmt, nullptr);
    for (auto& chunk : chunks)
        list.appendChild (chunk, nullptr);
    model.m_metadata.appendChild (list, nullptr);
    return model;
}

juce::ValueTree ixmlNode (const juce::String& body)
{
    juce::ValueTree ixml ("ixml");
    ixml.appendChild (qrvtest::convertXmlElement (*juce::parseXML ("<BWFXML>" + body + "</BWFXML>")), nullptr);
    return ixml;
}

juce::NamedValueSet channels (int count)
{
    juce::NamedValueSet set;
    set.set ("num_channels", count);
    return set;
}
} // namespace

TEST (AudioMetadataTracks, ChannelMaskGivesTheLayout)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.1:sample_rate=48000",
                               "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s24le", "surround.wav" }));
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, R"(
wav('four.wav', 4, fmtchunk=extensible(guid(1), 4, 16, 16, 0x3))
wav('narrow.wav', 2, fmtchunk=extensible(guid(1), 2, 16, 16, 0x3F))
wav('bit18.wav', 3, fmtchunk=extensible(guid(1), 3, 16, 16, 0x40000))
wav('nomask.wav', 6)
)"));

    struct Case { const char* file; std::vector<int> records; std::vector<int> layout; const char* logged; };
    const Case cases[] = {
        { "surround.wav", { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 }, "L R C Lfe Ls Rs" },
        // a mask for fewer channels than the file has: the rest become discrete
        { "four.wav", { 1, 2, 128, 129 }, { 1, 2, 128, 129 }, "L R 1 2" },
        // a mask for more: the layout shrinks to the channels there are
        { "narrow.wav", { 1, 2 }, { 1, 2 }, "L R" },
        // bits above 17 do not count
        { "bit18.wav", { 128, 129, 130 }, { 128, 129, 130 }, "1 2 3" },
        // no mask: the default layout for the count
        { "nomask.wav", { 1, 2, 3, 4, 5, 6 }, { 1, 2, 3, 4, 5, 6 }, "L R C Lfe Ls Rs" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        qrvtest::LogCapture log;
        auto model = qrvtest::readMetadataModel (folder.file (c.file));

        EXPECT_EQ (recordTypesOf (model), c.records);
        EXPECT_EQ (deducedLines (log), juce::StringArray (juce::String ("DEBUG| Deduced file channel format: ") + c.logged + "."));

        for (int i = 0; i < model.getNumChannels(); ++i)
        {
            const auto track = model.gatherAudioTracks (i);
            EXPECT_EQ (track.index, i);
            EXPECT_EQ (track.interleaveIndex, 0);
            EXPECT_TRUE (track.name.isEmpty());
            EXPECT_TRUE (track.fromLayout);
            EXPECT_EQ (typesOf (track.channelSet), c.layout);
        }

        // Gathered once: later calls are answered from the kept records.
        EXPECT_EQ (deducedLines (log).size(), 1);
    }
}

TEST (AudioMetadataTracks, IxmlTrackListNamesTheChannelsByPosition)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, std::string ("wav('list.wav', 3, ") + trackList + ")\n"
                                                        + "wav('listmask.wav', 3, " + trackList + ", fmtchunk=extensible(guid(1), 3, 16, 16, 0x7))\n"));

    struct FileCase { const char* file; std::vector<int> types; std::vector<int> layout; const char* logged; };
    const FileCase files[] = {
        // The names place the first two tracks; nothing names the third one's speaker: the next
        // discrete channel.
        { "list.wav", { 2, 1, 128 }, { 1, 2, 128 }, "L R 1" },
        // The channel mask places every channel: its speakers stand, the names only label them.
        { "listmask.wav", { 1, 2, 3 }, { 1, 2, 3 }, "L R C" },
    };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.file);
        qrvtest::LogCapture log;
        auto model = qrvtest::readMetadataModel (folder.file (f.file));

        struct Expected { const char* name; const char* function; int interleave; int type; };
        const Expected expected[] = {
            { "R", "", 2, f.types[0] },         // the first entry in the document, whatever its CHANNEL_INDEX
            { "LEFT", "LEFT", 1, f.types[1] },  // the function names a track without a name
            { "No Name", "", -1, f.types[2] },
        };

        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            const auto track = model.gatherAudioTracks (i);
            EXPECT_EQ (track.name, expected[i].name);
            EXPECT_EQ (track.function, expected[i].function);
            EXPECT_EQ (track.interleaveIndex, expected[i].interleave);
            EXPECT_EQ (track.channelType, expected[i].type);
            EXPECT_FALSE (track.fromLayout);
            EXPECT_EQ (typesOf (track.channelSet), f.layout);
        }

        ASSERT_EQ (model.m_ixmlTracks.size(), 3u);
        EXPECT_EQ (model.m_ixmlTracks[0].index, 2);
        EXPECT_EQ (model.m_ixmlTracks[1].index, 1);
        EXPECT_EQ (model.m_ixmlTracks[2].index, 3);
        EXPECT_EQ (deducedLines (log), juce::StringArray (juce::String ("DEBUG| Deduced file channel format: ") + f.logged + "."));

        EXPECT_EQ (model.getChannelNames (false), juce::StringArray ({ "R", "LEFT", "No Name" }));
    }
}

TEST (AudioMetadataTracks, SpeakerFromNameThenFunctionThenChannelMask)
{
    // Each track: NAME, FUNCTION (empty: no element).
    using Tracks = std::vector<std::pair<const char*, const char*>>;
    struct Case { const char* name; int channels; std::optional<int> mask; Tracks tracks; std::vector<int> records; };

    const Case cases[] = {
        // Recorder files name their tracks after the microphone; the function names the speaker.
        { "named tracks, speakers in the function", 2, {}, { { "Boom", "L" }, { "Lav", "R" } }, { 1, 2 } },
        { "a name that names a speaker comes first", 2, {}, { { "R", "L" }, { "Lav", "Dialogue" } }, { 2, 128 } },
        { "nothing names a speaker, no mask: discrete", 2, {}, { { "Boom", "" }, { "Lav", "" } }, { 128, 129 } },
        // A 7.1 mask (side surrounds last): the function's rear surrounds are no speakers of the
        // file, so those channels keep the mask's; the layout stays the mask's.
        { "7.1 mask and functions", 8, 0x63F,
          { { "Boom", "L" }, { "Lav1", "R" }, { "Lav2", "C" }, { "Sub", "LFE" }, { "Amb1", "Ls" }, { "Amb2", "Rs" }, { "Amb3", "Lsr" }, { "Amb4", "Rsr" } },
          { 1, 2, 3, 4, 5, 6, 10, 11 } },
        { "7.1 mask and names of no speaker", 8, 0x63F,
          { { "Boom", "" }, { "Lav1", "" }, { "Lav2", "" }, { "Sub", "" }, { "Amb1", "" }, { "Amb2", "" }, { "Amb3", "" }, { "Amb4", "" } },
          { 1, 2, 3, 4, 5, 6, 10, 11 } },
        // Where the mask places a channel, a name of another channel's speaker moves nothing: the
        // mask's layout stands (a 7.1 whose "Ls" names the sides would otherwise give channel 7
        // the speaker of channel 5, and channel 5 would become discrete).
        { "a name of another channel's mask speaker", 2, 0x3, { { "Boom", "R" }, { "Lav", "" } }, { 1, 2 } },
        { "7.1 mask and functions that name the sides Ls and Rs", 8, 0x63F,
          { { "L", "" }, { "R", "" }, { "C", "" }, { "LFE", "" }, { "Lsr", "" }, { "Rsr", "" }, { "Ls", "" }, { "Rs", "" } },
          { 1, 2, 3, 4, 5, 6, 10, 11 } },
        // Without a mask, surrounds named beside rear surrounds are the sides: each its own speaker.
        { "no mask: Ls and Rs beside Lsr and Rsr", 8, {},
          { { "L", "" }, { "R", "" }, { "C", "" }, { "LFE", "" }, { "Ls", "" }, { "Rs", "" }, { "Lsr", "" }, { "Rsr", "" } },
          { 1, 2, 3, 4, 10, 11, 20, 21 } },
        // Past the channels the mask places, names and functions decide, but never take a
        // speaker the mask or an earlier track has.
        { "past the mask", 4, 0x3, { { "", "" }, { "", "" }, { "Lav", "C" }, { "Boom", "" } }, { 1, 2, 3, 128 } },
        { "past the mask, a mask speaker named", 4, 0x3, { { "", "" }, { "", "" }, { "R", "" }, { "Boom", "" } }, { 1, 2, 128, 129 } },
        { "no mask, one speaker named twice", 2, {}, { { "L", "" }, { "Left", "" } }, { 1, 128 } },
        // A number names a discrete channel; one that an earlier track took already becomes the
        // next free one, so that every channel keeps a channel of the layout.
        { "a number after tracks without a speaker", 3, {}, { { "Boom", "" }, { "Lav", "" }, { "1", "" } }, { 128, 129, 130 } },
        { "a poly take's numbered tracks", 4, {}, { { "Mix L", "" }, { "Mix R", "" }, { "1", "" }, { "2", "" } }, { 128, 129, 130, 131 } },
        { "numbered past the mask", 5, 0x3, { { "", "" }, { "", "" }, { "Boom", "" }, { "Lav", "" }, { "1", "" } }, { 1, 2, 128, 129, 130 } },
        { "numbers ahead of a track without one", 3, {}, { { "2", "" }, { "", "" }, { "1", "" } }, { 129, 130, 128 } },
        { "one number twice", 2, {}, { { "1", "" }, { "1", "" } }, { 128, 129 } },
        // Wide speakers as stems name them.
        { "Lw and Rw", 3, {}, { { "Rw", "" }, { "Lw", "" }, { "C", "" } }, { 23, 22, 3 } },
        // A recorder's functions in the EBU's terms, without names: each track on the speaker its
        // function names, here in film order.
        { "functions alone, film order", 6, {},
          { { "", "L-5.1" }, { "", "C-5.1" }, { "", "R-5.1" }, { "", "Ls-5.1" }, { "", "Rs-5.1" }, { "", "LFE-5.1" } },
          { 1, 3, 2, 5, 6, 4 } },
        { "functions alone, a mix pair", 2, {}, { { "", "R-MIX" }, { "", "L-MIX" } }, { 2, 1 } },
        // Numbered tracks: the function's speaker where it names one, the track's number where not.
        { "numbered tracks, a mix pair's functions", 4, {}, { { "1", "L-MIX" }, { "2", "R-MIX" }, { "3", "" }, { "4", "BOOM" } },
          { 1, 2, 130, 131 } },
        { "numbered tracks, functions in film order", 6, {},
          { { "1", "L" }, { "2", "C" }, { "3", "R" }, { "4", "Ls" }, { "5", "Rs" }, { "6", "LFE" } }, { 1, 3, 2, 5, 6, 4 } },
        { "numbered tracks, one speaker's function twice", 2, {}, { { "1", "L" }, { "2", "L-5.1" } }, { 1, 129 } },
        { "numbered tracks of a plain format chunk's mask 0", 3, 0, { { "1", "Rs-5.1" }, { "2", "Ls-5.1" }, { "3", "" } }, { 6, 5, 130 } },
        // A name of no speaker with the function "LS-5.1" in capitals, or a number only.
        { "a name of no speaker, functions in capitals", 2, {}, { { "Amb L", "LS-5.1" }, { "Amb R", "RS-5.1" } }, { 5, 6 } },
        { "a name of no speaker, a number in the function", 2, {}, { { "Boom", "2" }, { "Lav", "" } }, { 129, 130 } },
        // Names and functions are read trimmed, as every iXML value is.
        { "functions with blanks and in any case", 6, {},
          { { "1", "l" }, { "2", " r " }, { "3", "c" }, { "4", "lfe" }, { "5", "ls-5.1" }, { "6", "RS-5.1" } }, { 1, 2, 3, 4, 5, 6 } },
        { "a take's functions, one with blanks", 3, {}, { { "1", "L" }, { "2", " R " }, { "3", "C" } }, { 1, 2, 3 } },
        { "names with blanks", 3, {}, { { " R", "" }, { "L ", "" }, { " 2 ", "" } }, { 2, 1, 129 } },
        { "a name of blanks, the function decides", 1, {}, { { "   ", " C " } }, { 3 } },
        // A name that names a speaker decides, whatever the function says.
        { "a speaker's name beats the function", 3, {}, { { "R", "L-5.1" }, { "L", "R-MIX" }, { "Lfe", "C-5.1" } }, { 2, 1, 4 } },
        // Past the channels the mask places, the function names a speaker the mask has not; one
        // that names the mask's keeps the track's number.
        { "numbered past the mask, functions", 4, 0x3, { { "1", "L-5.1" }, { "2", "R-5.1" }, { "3", "C-5.1" }, { "4", "L-MIX" } },
          { 1, 2, 3, 131 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String body ("<TRACK_LIST>");

        for (const auto& [name, function] : c.tracks)
        {
            body << "<TRACK>";

            if (*name != 0)
                body << "<NAME>" << name << "</NAME>";

            if (*function != 0)
                body << "<FUNCTION>" << function << "</FUNCTION>";

            body << "</TRACK>";
        }

        body << "</TRACK_LIST>";

        auto fmt = channels (c.channels);

        if (c.mask.has_value())
            fmt.set ("channel_mask", *c.mask);

        auto model = modelWith (fmt, { ixmlNode (body) });
        EXPECT_EQ (recordTypesOf (model), c.records);

        // The layout is what the records name; a 7.1 file plays as the same file without its
        // track list.
        auto sorted = c.records;
        std::sort (sorted.begin(), sorted.end());
        EXPECT_EQ (typesOf (model.gatherAudioTracks (0).channelSet), sorted);

        if (c.records.size() == 8)
        {
            auto bare = modelWith (fmt);
            EXPECT_EQ (model.gatherAudioTracks (0).channelSet, bare.gatherAudioTracks (0).channelSet);
        }
    }
}

TEST (AudioMetadataTracks, NumberedTracksPlayOnTheSpeakersTheirFunctionsName)
{
    // A poly take as recorders write it: tracks named by their number, the speaker in the
    // function; the last two tracks have none and stay the discrete channels of their numbers.
    juce::String body ("<TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT>");
    const char* const functions[] = { "L", "R", "C", "LFE", "Ls", "Rs", "", "" };

    for (int i = 0; i < 8; ++i)
    {
        body << "<TRACK><CHANNEL_INDEX>" << i + 1 << "</CHANNEL_INDEX><INTERLEAVE_INDEX>" << i + 1 << "</INTERLEAVE_INDEX><NAME>" << i + 1 << "</NAME>";

        if (*functions[i] != 0)
            body << "<FUNCTION>" << functions[i] << "</FUNCTION>";

        body << "</TRACK>";
    }

    qrvtest::LogCapture log;
    auto model = modelWith (channels (8), { ixmlNode (body + "</TRACK_LIST>") });

    // left, right, centre, LFE, left and right surround, discrete channels 7 and 8
    EXPECT_EQ (recordTypesOf (model), (std::vector<int> { 1, 2, 3, 4, 5, 6, 134, 135 }));
    EXPECT_EQ (typesOf (model.gatherAudioTracks (0).channelSet), (std::vector<int> { 1, 2, 3, 4, 5, 6, 134, 135 }));
    EXPECT_EQ (deducedLines (log), juce::StringArray ("DEBUG| Deduced file channel format: L R C Lfe Ls Rs 7 8."));

    // The tracks keep their own names; the function goes beside them.
    EXPECT_EQ (model.getChannelNames (false), juce::StringArray ({ "1", "2", "3", "4", "5", "6", "7", "8" }));
    EXPECT_EQ (model.gatherAudioTracks (5).function, "Rs");

    // The file's channels stand in the layout's order: each plays on its own speaker.
    const auto order = model.getLayoutOrder();
    ASSERT_TRUE (order.has_value());
    EXPECT_EQ (order->fileChannels, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (AudioMetadataTracks, HundredsOfChannelsAreDiscreteAndBounded)
{
    // A layout holds channel types up to the last of the framework's enumeration's range (255):
    // the speakers and the first 128 discrete channels. The file's channels past those are left
    // out of it (no type), however many channels the format chunk counts; the layout holds the
    // file's first channels, in the order the engine reads them. Each is named after the layout's
    // channel it plays as: the last one the layout holds plays as its first discrete channel where
    // a named channel before it took the type it would have had.
    struct Case { int channels; const char* firstName; int layoutSize; const char* lastInLayout; };
    const Case cases[] = {
        { 129, "", 128, "Discrete 128" },
        { 300, "", 128, "Discrete 128" },
        { 300, "L", 129, "Discrete 1" },          // a named speaker among them
        { 5000, "", 128, "Discrete 128" },
        { 65535, "", 128, "Discrete 128" },       // the most a format chunk counts
        { 300, "65000 Mix", 128, "Discrete 128" }, // a discrete number past the layout names nothing
        { 300, "120", 128, "Discrete 1" },        // the free channels below a number are taken too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " " + c.firstName);
        std::vector<juce::ValueTree> chunks;

        if (*c.firstName != 0)
            chunks.push_back (ixmlNode (juce::String ("<TRACK_LIST><TRACK><NAME>") + c.firstName + "</NAME></TRACK></TRACK_LIST>"));

        auto model = modelWith (channels (c.channels), chunks);
        const auto layout = model.gatherAudioTracks (0).channelSet;
        EXPECT_EQ (layout.size(), c.layoutSize);
        EXPECT_TRUE (kor::holdsOnlyEnumeratedTypes (layout));

        // The channels the layout holds have types of their own; the rest none.
        const auto records = recordTypesOf (model);
        EXPECT_EQ (std::count (records.begin(), records.end(), -1), c.channels - c.layoutSize);
        EXPECT_EQ (std::count (records.begin(), records.begin() + c.layoutSize, -1), 0);

        const auto order = model.getLayoutOrder();
        ASSERT_TRUE (order.has_value());
        EXPECT_EQ (order->fileChannels.size(), (size_t) c.layoutSize);
        EXPECT_EQ (model.getChannelNames (true).size(), c.channels);
        EXPECT_EQ (model.getChannelNames (true)[c.layoutSize - 1], c.lastInLayout);
    }
}

TEST (AudioMetadataTracks, AdmDescriptionWinsOverTheTrackList)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeAdmFixture (folder, "adm.wav",
                                          "ixml('<TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK><TRACK><NAME>Mix</NAME></TRACK>"
                                          "<TRACK><NAME>Ls</NAME><FUNCTION>Voice</FUNCTION></TRACK></TRACK_LIST>')"));
    qrvtest::LogCapture log;
    auto model = qrvtest::readMetadataModel (folder.file ("adm.wav"));

    const auto left = model.gatherAudioTracks (0);
    EXPECT_EQ (left.name, "RoomCentricLeft");
    EXPECT_EQ (left.channelType, 1);
    EXPECT_EQ (left.speakerLabel, "M+030");
    EXPECT_EQ (left.packFormatName, "Stereo");
    EXPECT_FALSE (left.fromLayout);

    // The ADM names the object channel; it plays as a discrete channel, not on the speaker its
    // track name ("Ls") would give it, and its record says so.
    const auto narrator = model.gatherAudioTracks (2);
    EXPECT_EQ (narrator.name, "Narrator");
    EXPECT_EQ (narrator.function, "Voice");
    EXPECT_EQ (narrator.channelType, 128);
    EXPECT_EQ (narrator.nonSpeakerType, 1);
    EXPECT_EQ (narrator.formatDefinition, "ADPCM");

    // The layout is the ADM's own: its object channel is discrete, whatever the record says.
    EXPECT_EQ (typesOf (narrator.channelSet), (std::vector<int> { 1, 2, 128 }));
    EXPECT_EQ (deducedLines (log), juce::StringArray ("DEBUG| Deduced file channel format: L R 1."));
}

TEST (AudioMetadataTracks, AdmWithoutKnownSpeakersIsDiscrete)
{
    // An ADM description but no chna chunk: nothing links the channels to it. The channels play
    // as discrete ones, and their records and names say so rather than the speakers of the
    // default layout for their count.
    juce::ValueTree axml ("axml");
    axml.appendChild (juce::ValueTree ("audioFormatExtended"), nullptr);
    auto model = modelWith (channels (2), { axml });
    EXPECT_EQ (typesOf (model.gatherAudioTracks (0).channelSet), (std::vector<int> { 128, 129 }));
    EXPECT_EQ (recordTypesOf (model), (std::vector<int> { 128, 129 }));
    EXPECT_EQ (model.getChannelNames (true), juce::StringArray ({ "Discrete 1", "Discrete 2" }));

    // chna rows that name track formats the description does not hold (IDs of the file's own
    // range, none of the common definitions), on 16 channels (9.1.6 by default) and on 2.
    for (const int count : { 16, 2 })
    {
        SCOPED_TRACE (count);
        juce::ValueTree chna ("chna");
        std::vector<int> discrete;
        juce::StringArray names;

        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree row ("ADM_Track_" + juce::String (i + 1));
            row.setProperty ("track_index", i + 1, nullptr);
            row.setProperty ("audiotrack_uid", "ATU_" + juce::String (i + 1), nullptr);
            row.setProperty ("audiotrack_format_id", "AT_0001" + juce::String::toHexString (0x1001 + i) + "_01", nullptr);
            row.setProperty ("audiopack_format_id", "AP_00011001", nullptr);
            chna.appendChild (row, nullptr);
            discrete.push_back (128 + i);
            names.add ("Discrete " + juce::String (i + 1));
        }

        auto undescribed = modelWith (channels (count), { chna, axml.createCopy() });
        EXPECT_EQ (typesOf (undescribed.gatherAudioTracks (0).channelSet), discrete);
        EXPECT_EQ (recordTypesOf (undescribed), discrete);
        EXPECT_EQ (undescribed.getChannelNames (true), names);
    }
}

// A chna node and an ADM description of one "DirectSpeakers" pack whose channels have these
// channel format names and loudspeaker labels (no label element for an empty one).
std::vector<juce::ValueTree> admSpeakers (const std::vector<std::pair<const char*, const char*>>& speakers)
{
    juce::ValueTree chna ("chna");
    juce::String pack ("<audioPackFormat audioPackFormatID=\"AP_1\" audioPackFormatName=\"Bed\" typeDefinition=\"DirectSpeakers\">");
    juce::String formats;

    for (size_t i = 0; i < speakers.size(); ++i)
    {
        const auto n = juce::String ((int) i + 1);
        juce::ValueTree row ("ADM_Track_" + n);
        row.setProperty ("track_index", (int) i + 1, nullptr);
        row.setProperty ("audiotrack_uid", "ATU_" + n, nullptr);
        row.setProperty ("audiotrack_format_id", "AT_" + n, nullptr);
        row.setProperty ("audiopack_format_id", "AP_1", nullptr);
        chna.appendChild (row, nullptr);

        pack << "<audioChannelFormatIDRef>AC_" << n << "</audioChannelFormatIDRef>";
        formats << "<audioTrackFormat audioTrackFormatID=\"AT_" << n << "\"><audioStreamFormatIDRef>AS_" << n << "</audioStreamFormatIDRef></audioTrackFormat>"
                << "<audioStreamFormat audioStreamFormatID=\"AS_" << n << "\"><audioChannelFormatIDRef>AC_" << n << "</audioChannelFormatIDRef></audioStreamFormat>"
                << "<audioChannelFormat audioChannelFormatID=\"AC_" << n << "\" audioChannelFormatName=\"" << speakers[i].first
                << "\" typeDefinition=\"DirectSpeakers\"><audioBlockFormat>";

        if (*speakers[i].second != 0)
            formats << "<speakerLabel>" << speakers[i].second << "</speakerLabel>";

        formats << "</audioBlockFormat></audioChannelFormat>";
    }

    juce::ValueTree axml ("axml");
    axml.appendChild (qrvtest::convertXmlElement (*juce::parseXML ("<ebuCoreMain><audioFormatExtended>" + pack + "</audioPackFormat>" + formats
                                                                   + "</audioFormatExtended></ebuCoreMain>")),
                      nullptr);
    return { chna, axml };
}

TEST (AudioMetadataTracks, AdmSpeakersAndTheChannelMask)
{
    using Speakers = std::vector<std::pair<const char*, const char*>>;
    const Speakers labelled514 { { "FrontLeft", "M+030" }, { "FrontRight", "M-030" }, { "FrontCentre", "M+000" },
                                 { "LowFrequencyEffects", "LFE1" }, { "SurroundLeft", "M+110" }, { "SurroundRight", "M-110" },
                                 { "TopFrontLeft", "U+030" }, { "TopFrontRight", "U-030" }, { "TopBackLeft", "U+110" },
                                 { "TopBackRight", "U-110" } };
    const Speakers unknown { { "Speaker 1", "" }, { "Speaker 2", "" }, { "Speaker 3", "" }, { "Speaker 4", "" }, { "Speaker 5", "" },
                             { "Speaker 6", "" }, { "Speaker 7", "" }, { "Speaker 8", "" }, { "Speaker 9", "" }, { "Speaker 10", "" } };
    const std::vector<int> layout514 { 1, 2, 3, 4, 5, 6, 13, 15, 16, 18 };
    const std::vector<int> discrete10 { 128, 129, 130, 131, 132, 133, 134, 135, 136, 137 };
    constexpr int mask514 = 0x2D03F;

    struct Case { const char* name; Speakers speakers; std::optional<int> mask; std::vector<int> layout; std::vector<int> records; };
    const Case cases[] = {
        { "5.1.4 by loudspeaker labels", labelled514, {}, layout514, layout514 },
        { "5.1.4 by labels, with its mask", labelled514, mask514, layout514, layout514 },
        // Speakers the ADM does not name leave the mask's layout and the mask's speakers alone.
        { "no speaker known, with a mask", unknown, mask514, layout514, layout514 },
        { "no speaker known, no mask: discrete", unknown, {}, discrete10, discrete10 },
        // A speaker given twice: the second channel is discrete in the layout and in its record.
        { "one label twice", { { "A", "M+030" }, { "B", "M+030" } }, {}, { 1, 128 }, { 1, 128 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto fmt = channels ((int) c.speakers.size());

        if (c.mask.has_value())
            fmt.set ("channel_mask", *c.mask);

        auto model = modelWith (fmt, admSpeakers (c.speakers));
        EXPECT_EQ (typesOf (model.gatherAudioTracks (0).channelSet), c.layout);
        EXPECT_EQ (recordTypesOf (model), c.records);

        if (c.mask.has_value())
            EXPECT_EQ (model.gatherAudioTracks (0).channelSet, modelWith (fmt).gatherAudioTracks (0).channelSet) << "as without the ADM";
    }
}

TEST (AudioMetadataTracks, MultiMonoSetRecordsComeFirst)
{
    // A member of a set of six files without a channel mask: the default layout, kept as it is.
    {
        auto model = modelWith (channels (1), { ixmlNode ("<TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST>") });
        model.m_setFiles.assign (6, juce::File ("/tmp/member.wav"));
        // The named channel keeps the type of its name (none): no discrete channel is made for it.
        EXPECT_EQ (recordTypesOf (model), (std::vector<int> { 0, 2, 3, 4, 5, 6 }));
        EXPECT_EQ (model.gatherAudioTracks (0).name, "Boom");
        EXPECT_EQ (typesOf (model.gatherAudioTracks (5).channelSet), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    }

    // The engine's records of a set answer unchanged and stand in for the track list.
    auto model = modelWith (channels (1), { ixmlNode ("<TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK><TRACK><NAME>Mix</NAME></TRACK></TRACK_LIST>") });
    model.m_setFiles.assign (2, juce::File ("/tmp/member.wav"));

    kor::AudioTrackInfo first (0);
    first.name = "L";
    first.function = "Dialogue";
    first.channelType = 1;
    first.channelSet = juce::AudioChannelSet::stereo();
    first.fromLayout = true;
    model.m_setTracks.push_back (first);

    const auto answered = model.gatherAudioTracks (0);
    EXPECT_EQ (answered.name, "L");
    EXPECT_EQ (answered.function, "Dialogue");
    EXPECT_TRUE (answered.fromLayout);
    EXPECT_TRUE (model.m_tracks.empty());

    // Channel 1 has no set record: the gathering takes the set record of channel 0 as its entry
    // and the track list's second entry for channel 1.
    EXPECT_EQ (model.gatherAudioTracks (1).name, "Mix");
    ASSERT_EQ (model.m_tracks.size(), 2u);
    EXPECT_EQ (model.m_tracks[0].name, "L");
    EXPECT_EQ (model.m_tracks[0].channelType, 1);
    EXPECT_FALSE (model.m_tracks[0].fromLayout);
}

TEST (AudioMetadataTracks, ChannelsBeyondTheRecordsAndFilesWithoutChannels)
{
    auto model = modelWith (channels (2));

    for (const int channel : { 2, -1, 1000 })
    {
        SCOPED_TRACE (channel);
        const auto track = model.gatherAudioTracks (channel);
        EXPECT_EQ (track.index, channel);
        EXPECT_EQ (track.interleaveIndex, -1);
        EXPECT_EQ (track.channelType, 0);
        EXPECT_TRUE (track.channelSet.isDisabled());
        EXPECT_FALSE (track.fromLayout);
    }

    // Without channels nothing is kept: every call gathers and logs again.
    auto empty = modelWith (channels (0));
    qrvtest::LogCapture log;
    EXPECT_EQ (empty.gatherAudioTracks (0).index, 0);
    EXPECT_EQ (empty.gatherAudioTracks (0).index, 0);
    EXPECT_EQ (deducedLines (log), juce::StringArray ({ "DEBUG| Deduced file channel format: .", "DEBUG| Deduced file channel format: ." }));
}

TEST (AudioMetadataTracks, TrackNamesCannotMakeHugeLayouts)
{
    // Leading digits name discrete channels; a number far beyond any channel count names none,
    // so that a layout (one bit per type) stays small.
    auto model = modelWith (channels (3), { ixmlNode ("<TRACK_LIST><TRACK><NAME>2000000000</NAME></TRACK>"
                                                      "<TRACK><NAME>12 Mix</NAME></TRACK><TRACK><NAME>L</NAME></TRACK></TRACK_LIST>") });
    EXPECT_EQ (recordTypesOf (model), (std::vector<int> { 128, 139, 1 }));
    EXPECT_EQ (typesOf (model.gatherAudioTracks (0).channelSet), (std::vector<int> { 1, 128, 139 }));
}

TEST (AudioMetadataTracks, ChannelNames)
{
    // Names, else functions, else the speaker of the channel's position in the layout; channels
    // without a track-list entry only when all are asked for.
    auto model = modelWith (channels (4), { ixmlNode ("<TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK><TRACK><FUNCTION>Lav</FUNCTION></TRACK>"
                                                      "</TRACK_LIST>") });
    EXPECT_EQ (model.getChannelNames (false), juce::StringArray ({ "Boom", "Lav" }));
    // The unnamed channels are named after the speakers they play on, Ls and Rs of the default
    // 4-channel layout, though the layout's order ({Ls, Rs, 1, 2}: the named channels became
    // discrete) puts other channels at their positions.
    EXPECT_EQ (model.getChannelNames (true), juce::StringArray ({ "Boom", "Lav", "Left Surround", "Right Surround" }));

    // A channel that plays as a discrete channel is not named after a speaker it is not on: the
    // second track named "L" (the first has the speaker) nor one whose function alone names it.
    // An ambisonic component's name is no speaker's: it stays on a discrete channel too.
    auto twice = modelWith (channels (5), { ixmlNode ("<TRACK_LIST><TRACK><NAME>L</NAME></TRACK><TRACK><NAME>L</NAME></TRACK>"
                                                      "<TRACK><FUNCTION>L</FUNCTION></TRACK><TRACK><NAME>ACN1</NAME></TRACK>"
                                                      "<TRACK><NAME>ACN1</NAME></TRACK></TRACK_LIST>") });
    EXPECT_EQ (recordTypesOf (twice), (std::vector<int> { 1, 128, 129, 25, 130 }));
    EXPECT_EQ (twice.getChannelNames (true), juce::StringArray ({ "L", "Discrete 1", "Discrete 2", "ACN1", "ACN1" }));

    // Names and functions are read trimmed: blanks around them are not shown.
    auto blanks = modelWith (channels (2), { ixmlNode ("<TRACK_LIST><TRACK><NAME> 1 </NAME><FUNCTION> L </FUNCTION></TRACK>"
                                                       "<TRACK><FUNCTION> R </FUNCTION></TRACK></TRACK_LIST>") });
    EXPECT_EQ (recordTypesOf (blanks), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (blanks.getChannelNames (true), juce::StringArray ({ "1", "R" }));
    EXPECT_EQ (blanks.gatherAudioTracks (0).function, "L");

    auto stereo = modelWith (channels (2));
    EXPECT_EQ (stereo.getChannelNames (false), juce::StringArray());
    EXPECT_EQ (stereo.getChannelNames (true), juce::StringArray ({ "Left", "Right" }));

    // A set record whose layout has no channel at its position.
    auto set = modelWith (channels (1));
    set.m_setFiles.assign (2, juce::File ("/tmp/member.wav"));
    set.m_setTracks.assign (2, kor::AudioTrackInfo (0));
    EXPECT_EQ (set.getChannelNames (true), juce::StringArray ({ "Unknown", "Unknown" }));
}

// A name of a mebibyte (what a tag editor lets a user paste): the records, and the names the
// waveform, the meters, the mixer and the log take from them, keep its first characters only.
// The metadata tree keeps the whole text.
TEST (AudioMetadataTracks, HugeNamesAreCutInTheRecords)
{
    const auto huge = juce::String::repeatedString ("N", 1 << 20);
    auto model = modelWith (channels (3), { ixmlNode ("<TRACK_LIST><TRACK><NAME>" + huge + "</NAME></TRACK><TRACK><FUNCTION>" + huge
                                                      + "</FUNCTION></TRACK><TRACK><NAME>Boom</NAME><FUNCTION>" + huge
                                                      + "</FUNCTION></TRACK></TRACK_LIST>") });
    const auto cut = kor::cutText (huge, kor::maxTrackTextCharacters);
    ASSERT_EQ (cut.length(), kor::maxTrackTextCharacters);
    ASSERT_TRUE (cut.endsWith ("N..."));

    EXPECT_EQ (model.gatherAudioTracks (0).name, cut);
    EXPECT_EQ (model.gatherAudioTracks (1).name, cut);
    EXPECT_EQ (model.gatherAudioTracks (1).function, cut);
    EXPECT_EQ (model.gatherAudioTracks (2).name, "Boom");
    EXPECT_EQ (model.gatherAudioTracks (2).function, cut);
    EXPECT_EQ (model.getChannelNames (true), juce::StringArray (cut, cut, juce::String ("Boom")));

    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LE (kor::getChannelDisplayName (model, channel).length(), kor::maxTrackTextCharacters) << channel;

    const auto track = model.m_metadata.getChild (0).getChildWithName ("ixml").getChild (0).getChildWithName ("TRACK_LIST").getChild (0);
    EXPECT_EQ (track["NAME"].toString().length(), 1 << 20);

    // So are an ADM channel format's and pack's names.
    auto adm = modelWith (channels (1));
    juce::ValueTree chna ("chna");
    juce::ValueTree row ("ADM_Track_1");
    row.setProperty ("track_index", 1, nullptr);
    row.setProperty ("audiotrack_uid", "ATU_00000001", nullptr);
    row.setProperty ("audiotrack_format_id", "AT_1", nullptr);
    row.setProperty ("audiopack_format_id", "AP_1", nullptr);
    chna.appendChild (row, nullptr);
    juce::ValueTree axml ("axml");
    axml.appendChild (qrvtest::convertXmlElement (*juce::parseXML (
                          "<ebuCoreMain><coreMetadata><format><audioFormatExtended>"
                          "<audioPackFormat audioPackFormatID=\"AP_1\" audioPackFormatName=\"" + huge + "\"/>"
                          "<audioTrackFormat audioTrackFormatID=\"AT_1\"><audioStreamFormatIDRef>AS_1</audioStreamFormatIDRef></audioTrackFormat>"
                          "<audioStreamFormat audioStreamFormatID=\"AS_1\"><audioChannelFormatIDRef>AC_1</audioChannelFormatIDRef></audioStreamFormat>"
                          "<audioChannelFormat audioChannelFormatID=\"AC_1\" audioChannelFormatName=\"" + huge + "\" typeDefinition=\"Objects\"/>"
                          "</audioFormatExtended></format></coreMetadata></ebuCoreMain>")), nullptr);
    adm.m_metadata.getChild (0).appendChild (chna, nullptr);
    adm.m_metadata.getChild (0).appendChild (axml, nullptr);
    EXPECT_EQ (adm.gatherAudioTracks (0).name, cut);
    EXPECT_EQ (adm.gatherAudioTracks (0).packFormatName, cut);
    EXPECT_EQ (adm.getChannelNames (true), juce::StringArray (cut));
}
