#include "kor/metadata/AdmTracks.h"

#include "kor/metadata/AdmLinks.h"

#include "support/MetadataModels.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
juce::ValueTree metadataWith (const juce::ValueTree& chna, const juce::String& admElements)
{
    juce::ValueTree chunks ("Chunks");

    if (chna.isValid())
        chunks.appendChild (chna, nullptr);

    if (admElements.isNotEmpty())
    {
        juce::ValueTree axml ("axml");
        const auto document = juce::parseXML ("<ebuCoreMain><coreMetadata><format><audioFormatExtended>" + admElements
                                              + "</audioFormatExtended></format></coreMetadata></ebuCoreMain>");
        axml.appendChild (qrvtest::convertXmlElement (*document), nullptr);
        chunks.appendChild (axml, nullptr);
    }

    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);
    return metadata;
}

// A chna chunk node with one row per (track index, uid, track format, pack format).
juce::ValueTree chnaNode (std::initializer_list<std::tuple<juce::var, const char*, const char*, const char*>> rows)
{
    juce::ValueTree chna ("chna");

    for (const auto& [index, uid, track, pack] : rows)
    {
        juce::ValueTree row ("ADM_Track_" + index.toString());
        row.setProperty ("track_index", index, nullptr);

        if (uid != nullptr)
            row.setProperty ("audiotrack_uid", uid, nullptr);

        row.setProperty ("audiotrack_format_id", track, nullptr);
        row.setProperty ("audiopack_format_id", pack, nullptr);
        chna.appendChild (row, nullptr);
    }

    return chna;
}

// The chain of one track: pack, track format, stream format and channel format. The default
// block's loudspeaker label (no layout's) places the channel on no speaker of this program.
juce::String chainOf (const char* channelFormatAttributes, const char* blockContent = "<speakerLabel>M+015</speakerLabel>")
{
    return juce::String (R"(<audioPackFormat audioPackFormatID="AP_1" audioPackFormatName="Main"><audioChannelFormatIDRef>AC_1</audioChannelFormatIDRef></audioPackFormat>
        <audioTrackFormat audioTrackFormatID="AT_1" formatDefinition="PCM"><audioStreamFormatIDRef>AS_1</audioStreamFormatIDRef></audioTrackFormat>
        <audioStreamFormat audioStreamFormatID="AS_1"><audioChannelFormatIDRef>AC_1</audioChannelFormatIDRef></audioStreamFormat>
        <audioChannelFormat audioChannelFormatID="AC_1" )")
         + channelFormatAttributes + "><audioBlockFormat audioBlockFormatID=\"AB_1\">" + blockContent
         + "</audioBlockFormat></audioChannelFormat>";
}

struct Filled
{
    juce::String name, formatDefinition, packFormatName, speakerLabel;
    int channelType, nonSpeakerType;
};

Filled fill (const juce::ValueTree& metadata, int channel, int channelTypeBefore = 7)
{
    kor::AudioTrackInfo track (channel);
    track.name = "before";
    track.speakerLabel = "before";
    track.channelType = channelTypeBefore;
    kor::fillTrackFromAdm (metadata, track);
    return { track.name, track.formatDefinition, track.packFormatName, track.speakerLabel, track.channelType, track.nonSpeakerType };
}

void expectFilled (const Filled& actual, const Filled& expected)
{
    EXPECT_EQ (actual.name, expected.name);
    EXPECT_EQ (actual.formatDefinition, expected.formatDefinition);
    EXPECT_EQ (actual.packFormatName, expected.packFormatName);
    EXPECT_EQ (actual.speakerLabel, expected.speakerLabel);
    EXPECT_EQ (actual.channelType, expected.channelType);
    EXPECT_EQ (actual.nonSpeakerType, expected.nonSpeakerType);
}
} // namespace

TEST (AdmTracks, ChainFromChnaRowToNameAndSpeakerOnAFile)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeAdmFixture (folder, "adm.wav"));
    const auto model = qrvtest::readMetadataModel (folder.file ("adm.wav"));

    struct Case { int channel; Filled expected; };
    const Case cases[] = {
        { 0, { "RoomCentricLeft", "PCM", "Stereo", "M+030", 1, 0 } },
        { 1, { "RoomCentricRight", "PCM", "Stereo", "M-030", 2, 0 } },
        // an object channel: its type and speaker label stay as they were
        { 2, { "Narrator", "ADPCM", "Dialogue pack", "before", 7, 1 } },
        // no chna row for a fourth track: nothing changes
        { 3, { "before", "", "", "before", 7, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        expectFilled (fill (model.m_metadata, c.channel), c.expected);
    }
}

TEST (AdmTracks, ObjectsTreeOnAFile)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeAdmFixture (folder, "adm.wav"));
    const auto model = qrvtest::readMetadataModel (folder.file ("adm.wav"));
    const auto& metadata = model.m_metadata;

    // Each row of an object, as name=value.
    const auto rowsOf = [] (const juce::ValueTree& object)
    {
        juce::StringArray rows;
        for (int i = 0; i < object.getNumProperties(); ++i)
            rows.add (object.getPropertyName (i).toString() + "=" + object.getProperty (object.getPropertyName (i)).toString());
        return rows.joinIntoString (" ");
    };

    // The music object references both stereo tracks: it is listed under both channels, placed
    // by each channel's own block format (polar: the ADM's default, and stated as such on the
    // right one). The programme starts at 10 s; the object at 5 s for 2 s.
    struct Case { int channel; double rate; const char* type; const char* rows; };
    const Case cases[] = {
        { 0, 0.0, "Music", "Start=00:00:15.000 Duration=00:00:02.000 Azimuth=30.0 Elevation=0.0 Distance=1.0" },
        { 1, 0.0, "Music", "Start=00:00:15.000 Duration=00:00:02.000 Azimuth=-30.0 Elevation=0.0 Distance=1.0" },
        // Two objects on the narrator's track, in document order; its block states no
        // "cartesian" but gives X: cartesian. The second object has no name and no duration, and
        // starts at 24000 samples at 48 kHz.
        { 2, 25.0, "Dialogue", "Start=00:00:11:00 Duration=00:00:03:12 X=0.5 Y=0.0 Z=0.0 Width=0.2 Height=0.1 Depth=0.3" },
        { 2, 25.0, "Object", "Start=00:00:10:12 Duration=00:00:00:00 X=0.5 Y=0.0 Z=0.0 Width=0.2 Height=0.1 Depth=0.3" },
    };

    std::map<int, int> seen;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + " " + c.type);
        const auto objects = kor::createAdmObjectsTree (metadata, c.channel, c.rate, {});
        ASSERT_TRUE (objects.isValid());
        EXPECT_EQ (objects.getType().toString(), "Objects");
        const auto index = seen[c.channel]++;
        ASSERT_LT (index, objects.getNumChildren());
        EXPECT_EQ (objects.getChild (index).getType().toString(), c.type);
        EXPECT_EQ (rowsOf (objects.getChild (index)), c.rows);
    }

    EXPECT_EQ (kor::createAdmObjectsTree (metadata, 0, 0.0, {}).getNumChildren(), 1);
    EXPECT_EQ (kor::createAdmObjectsTree (metadata, 2, 0.0, {}).getNumChildren(), 2);
    EXPECT_FALSE (kor::createAdmObjectsTree (metadata, 3, 0.0, {}).isValid());
    EXPECT_FALSE (kor::createAdmObjectsTree (metadata, -1, 0.0, {}).isValid());
}

TEST (AdmTracks, SpeakerFromLoudspeakerLabelThenChannelFormatName)
{
    const auto row = chnaNode ({ { 1, "ATU_1", "AT_1", "AP_1" } });

    struct Case { const char* name; const char* blockContent; int channelType; };
    const Case cases[] = {
        { "Whatever", "<speakerLabel>M+030</speakerLabel>", 1 },
        { "RoomCentricLeft", "<speakerLabel>M+110</speakerLabel>", 5 },  // the label decides
        { "TopBackRight", "<speakerLabel>urn:itu:bs:2051:0:speaker:U-110</speakerLabel>", 18 },
        { "", "<speakerLabel>lfe1</speakerLabel>", 4 },
        { "", "<speakerLabel>M+015</speakerLabel><speakerLabel>M-090</speakerLabel>", 11 },  // the first known of several
        { "FrontCentre", "<speakerLabel>M+015</speakerLabel>", 3 },
        { "FrontCenter", "", 3 },
        { "LowFrequencyEffects", "", 4 },
        { "SurroundRight", "", 6 },
        { "TopFrontLeft", "", 13 },
        { "roomcentricrightsidesurround", "", 11 },
        { "Left", "<speakerLabel>X+030</speakerLabel>", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.blockContent);
        const auto attributes = juce::String ("audioChannelFormatName=\"") + c.name + "\" typeDefinition=\"DirectSpeakers\"";
        EXPECT_EQ (fill (metadataWith (row, chainOf (attributes.toRawUTF8(), c.blockContent)), 0).channelType, c.channelType);
    }
}

TEST (AdmTracks, ChainEndsWhereALinkIsMissing)
{
    const auto row = chnaNode ({ { 1, "ATU_1", "AT_1", "AP_1" } });

    struct Case { const char* name; juce::String elements; Filled expected; };
    const Case cases[] = {
        { "type definition in any case", chainOf (R"(audioChannelFormatName="RoomCentricLeftTopSurround" typeDefinition="directspeakers")"),
          { "RoomCentricLeftTopSurround", "PCM", "Main", "M+015", 16, 0 } },
        { "type from the label", chainOf (R"(audioChannelFormatName="roomcentriclfe" typeLabel="0001")"),
          { "roomcentriclfe", "PCM", "Main", "M+015", 4, 0 } },
        { "a label that is not the ADM's", chainOf (R"(audioChannelFormatName="RoomCentricLeft" typeLabel="1")"),
          { "RoomCentricLeft", "PCM", "Main", "before", 7, 1 } },
        { "an object channel", chainOf (R"(audioChannelFormatName="Narrator" typeDefinition="Objects")"),
          { "Narrator", "PCM", "Main", "before", 7, 1 } },
        { "a speaker name that is not a room-centric one", chainOf (R"(audioChannelFormatName="Left" typeDefinition="DirectSpeakers")"),
          { "Left", "PCM", "Main", "M+015", 0, 0 } },
        { "no block format: the speaker label stays", chainOf (R"(audioChannelFormatName="RoomCentricRight" typeDefinition="DirectSpeakers")", "")
                                                          .replace ("<audioBlockFormat audioBlockFormatID=\"AB_1\"></audioBlockFormat>", ""),
          { "RoomCentricRight", "PCM", "Main", "before", 2, 0 } },
        { "a channel format without a name", chainOf (R"(typeDefinition="DirectSpeakers")"),
          { "", "PCM", "Main", "M+015", 0, 0 } },
        { "a pack but no track format", R"(<audioPackFormat audioPackFormatID="AP_1" audioPackFormatName="Main"/>)",
          { "before", "", "Main", "before", 7, 0 } },
        { "no stream format", chainOf (R"(audioChannelFormatName="RoomCentricLeft" typeDefinition="DirectSpeakers")").replace ("AS_1\"", "AS_2\""),
          { "before", "PCM", "Main", "before", 7, 0 } },
        { "no channel format", chainOf (R"(audioChannelFormatName="RoomCentricLeft" typeDefinition="DirectSpeakers")").replace ("AC_1\"", "AC_2\""),
          { "before", "PCM", "Main", "before", 7, 0 } },
        { "IDs compare with case", chainOf (R"(audioChannelFormatName="RoomCentricLeft" typeDefinition="DirectSpeakers")").replace ("AT_1\"", "at_1\""),
          { "before", "", "Main", "before", 7, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectFilled (fill (metadataWith (row, c.elements), 0), c.expected);
    }

    // No chna chunk, or no ADM description: nothing changes.
    const auto chain = chainOf (R"(audioChannelFormatName="RoomCentricLeft" typeDefinition="DirectSpeakers")");
    expectFilled (fill (metadataWith ({}, chain), 0), { "before", "", "", "before", 7, 0 });
    expectFilled (fill (metadataWith (row, {}), 0), { "before", "", "", "before", 7, 0 });
}

TEST (AdmTracks, ChnaRowsMatchTheirIndexAsTheFrameworkComparesValues)
{
    const auto chain = chainOf (R"(audioChannelFormatName="RoomCentricCenter" typeDefinition="DirectSpeakers")");

    // The text "3" is the integer 3 (channel 2); "03" is not.
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { "3", "ATU_1", "AT_1", "AP_1" } }), chain), 2).channelType, 3);
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { "03", "ATU_1", "AT_1", "AP_1" } }), chain), 2).channelType, 7);
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { 3, "ATU_1", "AT_1", "AP_1" } }), chain), 1).channelType, 7);

    // Of two rows for one track the first counts, whatever kinds their indices have.
    const auto other = chain + chainOf (R"(audioChannelFormatName="RoomCentricLFE" typeDefinition="DirectSpeakers")")
                                   .replace ("_1", "_2");
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { 1, "ATU_1", "AT_1", "AP_1" }, { 1, "ATU_2", "AT_2", "AP_2" } }), other), 0).channelType, 3);
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { 1, "ATU_2", "AT_2", "AP_2" }, { 1, "ATU_1", "AT_1", "AP_1" } }), other), 0).channelType, 4);
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { "1", "ATU_2", "AT_2", "AP_2" }, { 1, "ATU_1", "AT_1", "AP_1" } }), other), 0).channelType, 4);
    EXPECT_EQ (fill (metadataWith (chnaNode ({ { "01", "ATU_2", "AT_2", "AP_2" }, { 1, "ATU_1", "AT_1", "AP_1" } }), other), 0).channelType, 3);
}

TEST (AdmTracks, ManyChannelsAreLinkedInOnePass)
{
    // Every channel's lookups used to search the whole tree again: a file of 16000 channels took
    // about a minute. Here one pack lists all of them and one object plays them all.
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (qrvtest::makeMetadataFixtures (folder, R"(
n = 16000
rows = [(i + 1, 'ATU_%08d' % (i + 1), 'AT_%08d' % (i + 1), 'AP_1') for i in range(n)]
elements = ['<audioPackFormat audioPackFormatID="AP_1" audioPackFormatName="Pack">'
            + ''.join('<audioChannelFormatIDRef>AC_%08d</audioChannelFormatIDRef>' % i for i in range(1, n + 1)) + '</audioPackFormat>',
            '<audioObject audioObjectName="Scene"><audioPackFormatIDRef>AP_1</audioPackFormatIDRef>'
            + ''.join('<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef>' % i for i in range(1, n + 1)) + '</audioObject>']
for i in range(1, n + 1):
    elements.append('<audioTrackFormat audioTrackFormatID="AT_%08d"><audioStreamFormatIDRef>AS_%08d</audioStreamFormatIDRef></audioTrackFormat>' % (i, i))
    elements.append('<audioStreamFormat audioStreamFormatID="AS_%08d"><audioChannelFormatIDRef>AC_%08d</audioChannelFormatIDRef></audioStreamFormat>' % (i, i))
    elements.append('<audioChannelFormat audioChannelFormatID="AC_%08d" audioChannelFormatName="Ch %d" typeDefinition="Objects"/>' % (i, i))
adm = '<ebuCoreMain><audioFormatExtended>' + ''.join(elements) + '</audioFormatExtended></ebuCoreMain>'
wav('many.wav', n, chna(rows), xml(b'axml', adm), frames=1, rate=1000, bits=8)
)"));

    // The bounds are on this thread's CPU time, which a busy machine leaves as it is: a search of
    // the whole tree per channel takes about a minute of it.
    auto model = qrvtest::readMetadataModel (folder.file ("many.wav"));
    const auto start = qrvtest::threadCpuMs();
    const auto last = model.gatherAudioTracks (15999);
    const auto elapsed = qrvtest::threadCpuMs() - start;

    EXPECT_EQ (last.name, "Ch 16000");
    EXPECT_EQ (last.packFormatName, "Pack");
    // A layout holds the speakers and the first 128 discrete channels. Each record keeps a copy
    // of it, so the records of such a file stay small.
    EXPECT_EQ (last.channelSet.size(), 128);
    EXPECT_LT (elapsed, 10000.0);

    // One object plays every channel through the pack of all of them: each channel's objects
    // tree finds its place in the pack without reading the pack's list again. The object is
    // shown under as many channels as the file's bound holds; the others say where it is.
    const auto listStart = qrvtest::threadCpuMs();
    const kor::AdmLinks links (model.m_metadata);
    const auto trees = links.createObjectsTrees (16000, 0.0, {});
    int listed = 0;

    for (const auto& tree : trees.channels)
        listed += tree.getNumChildren();

    EXPECT_EQ (listed, kor::AdmLinks::maxObjectsPerFile);
    EXPECT_EQ (trees.channels[15999]["Objects listed under channel"].toString(), "1");
    EXPECT_EQ (trees.numNotListed, 0);
    EXPECT_LT (qrvtest::threadCpuMs() - listStart, 3000.0);
}

TEST (AdmTracks, ObjectsMatchTheTrackUidIgnoringCase)
{
    const juce::String objects = chainOf (R"(audioChannelFormatName="Narrator" typeDefinition="Objects")",
                                          "<cartesian>0</cartesian><position coordinate=\"azimuth\">7</position>")
                               + R"(<audioObject audioObjectName="A" start="00:00:01.00000"><audioPackFormatIDRef>AP_1</audioPackFormatIDRef><audioTrackUIDRef>atu_1</audioTrackUIDRef></audioObject>
                                    <audioObject audioObjectName="B"><audioTrackUIDRef>ATU_2</audioTrackUIDRef></audioObject>
                                    <audioObject audioObjectName="C"/>)";

    const auto objectsOf = [&objects] (const juce::ValueTree& chna)
    {
        juce::StringArray names;
        for (const auto& child : kor::createAdmObjectsTree (metadataWith (chna, objects), 0, 0.0, {}))
            names.add (child.getType().toString() + " " + child["Start"].toString() + " " + child["Azimuth"].toString()
                       + " " + juce::String (child.getNumProperties()));
        return names.joinIntoString (", ");
    };

    // "A" is found through its pack and channel format (polar); "B" lists no pack: no block
    // format places it, so it has no position rows.
    EXPECT_EQ (objectsOf (chnaNode ({ { 1, "ATU_1", "AT_1", "AP_1" } })), "A 00:00:01.000 7.0 5");
    EXPECT_EQ (objectsOf (chnaNode ({ { 1, "ATU_2", "AT_1", "AP_1" } })), "B 00:00:00.000  2");

    // A row without a uid names no track an object could play: neither "C" nor the formats,
    // which reference no track either, are listed.
    EXPECT_EQ (objectsOf (chnaNode ({ { 1, nullptr, "AT_1", "AP_1" } })), "");
    EXPECT_EQ (objectsOf (chnaNode ({ { 1, "", "AT_1", "AP_1" } })), "");
    EXPECT_EQ (objectsOf (chnaNode ({ { 1, "ATU_3", "AT_1", "AP_1" } })), "");
}

namespace
{
// The rows of each object of a channel, as "name: row=value ...", objects joined by " | ".
juce::String objectRowsOf (const juce::ValueTree& metadata, int channel)
{
    juce::StringArray objects;

    for (const auto& object : kor::createAdmObjectsTree (metadata, channel, 0.0, {}))
    {
        juce::StringArray rows;

        for (int i = 0; i < object.getNumProperties(); ++i)
        {
            const auto name = object.getPropertyName (i);

            if (name.toString() != "Start" && name.toString() != "Duration")
                rows.add (name.toString() + "=" + object[name].toString());
        }

        objects.add (object.getType().toString() + ": " + rows.joinIntoString (" "));
    }

    return objects.joinIntoString (" | ");
}

// chna rows for the channels of one pack, each track with its own UID, and one object that plays
// them all through that pack.
std::pair<juce::ValueTree, juce::String> packPlayedByOneObject (const char* pack, const std::vector<const char*>& trackFormats)
{
    juce::ValueTree chna ("chna");
    juce::String object ("<audioObject audioObjectID=\"AO_1001\" audioObjectName=\"Bed\"><audioPackFormatIDRef>");
    object << pack << "</audioPackFormatIDRef>";

    for (size_t i = 0; i < trackFormats.size(); ++i)
    {
        const auto uid = "ATU_" + juce::String ((int) i + 1);
        juce::ValueTree row ("ADM_Track_" + juce::String ((int) i + 1));
        row.setProperty ("track_index", (int) i + 1, nullptr);
        row.setProperty ("audiotrack_uid", uid, nullptr);
        row.setProperty ("audiotrack_format_id", trackFormats[i], nullptr);
        row.setProperty ("audiopack_format_id", pack, nullptr);
        chna.appendChild (row, nullptr);
        object << "<audioTrackUIDRef>" << uid << "</audioTrackUIDRef>";
    }

    return { chna, object + "</audioObject>" };
}
} // namespace

// An object shows where the channel it plays on stands: the channel's own channel format, found
// through the file's own formats or the common definitions; an HOA component its order, degree
// and normalisation; a binaural channel its ear. Never the position of another channel.
TEST (AdmTracks, ObjectsShowTheirChannelsOwnPlace)
{
    {
        SCOPED_TRACE ("common track formats; the pack and its channels described with their blocks");
        const auto [chna, object] = packPlayedByOneObject ("AP_00010005", { "AT_00010001_01", "AT_0001000d_01", "AT_00010012_01" });
        juce::String elements = object + R"(<audioPackFormat audioPackFormatID="AP_00010005" audioPackFormatName="4+5+0" typeDefinition="DirectSpeakers">
            <audioChannelFormatIDRef>AC_00010001</audioChannelFormatIDRef><audioChannelFormatIDRef>AC_0001000d</audioChannelFormatIDRef>
            <audioChannelFormatIDRef>AC_00010012</audioChannelFormatIDRef></audioPackFormat>)";

        for (const auto& [id, azimuth, elevation] : { std::tuple { "00010001", "30", "0" }, { "0001000d", "30", "30" }, { "00010012", "-110", "30" } })
            elements << "<audioChannelFormat audioChannelFormatID=\"AC_" << id << "\" typeDefinition=\"DirectSpeakers\"><audioBlockFormat>"
                     << "<position coordinate=\"azimuth\">" << azimuth << "</position><position coordinate=\"elevation\">" << elevation
                     << "</position></audioBlockFormat></audioChannelFormat>";

        const auto metadata = metadataWith (chna, elements);
        EXPECT_EQ (objectRowsOf (metadata, 0), "Bed: Azimuth=30.0 Elevation=0.0 Distance=1.0");
        EXPECT_EQ (objectRowsOf (metadata, 1), "Bed: Azimuth=30.0 Elevation=30.0 Distance=1.0");
        EXPECT_EQ (objectRowsOf (metadata, 2), "Bed: Azimuth=-110.0 Elevation=30.0 Distance=1.0");
    }
    {
        SCOPED_TRACE ("common track formats and pack, none of them described");
        const auto [chna, object] = packPlayedByOneObject ("AP_00010008", { "AT_00010012_01", "AT_00010024_01", "AT_00010028_01",
                                                                             "AT_00010004_01" });
        const auto metadata = metadataWith (chna, object);
        EXPECT_EQ (objectRowsOf (metadata, 0), "Bed: Azimuth=-110.0 Elevation=30.0 Distance=1.0");
        // A screen edge has no azimuth of its own; an LFE channel no place at all.
        EXPECT_EQ (objectRowsOf (metadata, 1), "Bed: Elevation=0.0 Distance=1.0");
        EXPECT_EQ (objectRowsOf (metadata, 2), "Bed: Azimuth=180.0 Elevation=45.0 Distance=1.0");
        EXPECT_EQ (objectRowsOf (metadata, 3), "Bed: ");
    }
    {
        SCOPED_TRACE ("first-order HOA: the normalisation of the block, else of the pack");
        const auto [chna, object] = packPlayedByOneObject ("AP_00041001", { "AT_00041001_01", "AT_00041002_01", "AT_00041003_01", "AT_00041004_01" });
        juce::String elements = object + R"(<audioPackFormat audioPackFormatID="AP_00041001" audioPackFormatName="FOA" typeDefinition="HOA">
            <audioChannelFormatIDRef>AC_00041001</audioChannelFormatIDRef><audioChannelFormatIDRef>AC_00041002</audioChannelFormatIDRef>
            <audioChannelFormatIDRef>AC_00041003</audioChannelFormatIDRef><audioChannelFormatIDRef>AC_00041004</audioChannelFormatIDRef>
            <normalization>N3D</normalization></audioPackFormat>)";
        const std::pair<int, int> components[] = { { 0, 0 }, { 1, -1 }, { 1, 0 }, { 1, 1 } };

        for (int i = 0; i < 4; ++i)
        {
            const auto n = juce::String (i + 1);
            elements << "<audioTrackFormat audioTrackFormatID=\"AT_0004100" << n << "_01\"><audioStreamFormatIDRef>AS_0004100" << n
                     << "</audioStreamFormatIDRef></audioTrackFormat><audioStreamFormat audioStreamFormatID=\"AS_0004100" << n
                     << "\"><audioChannelFormatIDRef>AC_0004100" << n << "</audioChannelFormatIDRef></audioStreamFormat>"
                     << "<audioChannelFormat audioChannelFormatID=\"AC_0004100" << n << "\" audioChannelFormatName=\"ACN" << i
                     << "\" typeLabel=\"0004\"><audioBlockFormat><order>" << components[i].first << "</order><degree>"
                     << components[i].second << "</degree>" << (i == 0 ? "<normalization>SN3D</normalization>" : "")
                     << "</audioBlockFormat></audioChannelFormat>";
        }

        const auto metadata = metadataWith (chna, elements);
        EXPECT_EQ (objectRowsOf (metadata, 0), "Bed: Order=0 Degree=0 Normalisation=SN3D");
        EXPECT_EQ (objectRowsOf (metadata, 1), "Bed: Order=1 Degree=-1 Normalisation=N3D");
        EXPECT_EQ (objectRowsOf (metadata, 3), "Bed: Order=1 Degree=1 Normalisation=N3D");
    }
    {
        SCOPED_TRACE ("binaural: the ear by the channel's name, else by its place in the pack");
        const auto [chna, object] = packPlayedByOneObject ("AP_00051001", { "AT_00051001_01", "AT_00051002_01" });
        juce::String elements = object + R"(<audioPackFormat audioPackFormatID="AP_00051001" audioPackFormatName="Ears" typeDefinition="Binaural">
            <audioChannelFormatIDRef>AC_00051001</audioChannelFormatIDRef><audioChannelFormatIDRef>AC_00051002</audioChannelFormatIDRef></audioPackFormat>)";

        for (const auto& [n, name] : { std::pair { "1", "leftEar" }, { "2", "Ear B" } })
            elements << "<audioTrackFormat audioTrackFormatID=\"AT_0005100" << n << "_01\"><audioStreamFormatIDRef>AS_0005100" << n
                     << "</audioStreamFormatIDRef></audioTrackFormat><audioStreamFormat audioStreamFormatID=\"AS_0005100" << n
                     << "\"><audioChannelFormatIDRef>AC_0005100" << n << "</audioChannelFormatIDRef></audioStreamFormat>"
                     << "<audioChannelFormat audioChannelFormatID=\"AC_0005100" << n << "\" audioChannelFormatName=\"" << name
                     << "\" typeDefinition=\"Binaural\"><audioBlockFormat/></audioChannelFormat>";

        const auto metadata = metadataWith (chna, elements);
        EXPECT_EQ (objectRowsOf (metadata, 0), "Bed: Ear=Left");
        EXPECT_EQ (objectRowsOf (metadata, 1), "Bed: Ear=Right");
    }
}

namespace
{
// Rows of channels whose tracks are the given UIDs, all of one track format.
juce::ValueTree chnaOfUids (const std::vector<juce::String>& uids)
{
    juce::ValueTree chna ("chna");

    for (size_t i = 0; i < uids.size(); ++i)
    {
        juce::ValueTree row ("ADM_Track_" + juce::String ((int) i + 1));
        row.setProperty ("track_index", (int) i + 1, nullptr);
        row.setProperty ("audiotrack_uid", uids[i], nullptr);
        row.setProperty ("audiotrack_format_id", "AT_1", nullptr);
        row.setProperty ("audiopack_format_id", "AP_1", nullptr);
        chna.appendChild (row, nullptr);
    }

    return chna;
}

// `count` objects named prefix + number that play the track of the UID.
juce::String objectsOf (const juce::String& uid, int count, const juce::String& prefix)
{
    juce::String elements;

    for (int i = 0; i < count; ++i)
        elements << "<audioObject audioObjectName=\"" << prefix << i << "\"><audioTrackUIDRef>" << uid << "</audioTrackUIDRef></audioObject>";

    return elements;
}

// What a channel's tree shows: the objects listed, the first, where the others are listed and
// how many no channel lists.
struct Listing
{
    int listed;
    const char* first;
    const char* elsewhere;
    juce::var notListed;
};

void expectListing (const juce::ValueTree& tree, const Listing& expected)
{
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getNumChildren(), expected.listed);
    EXPECT_EQ (tree.getChild (0).getType().toString(), juce::String (expected.first));
    EXPECT_EQ (tree["Objects listed under channel"].toString(), juce::String (expected.elsewhere));
    EXPECT_EQ (tree["Objects not listed"], expected.notListed);
}
} // namespace

// Channels whose chna rows name one track each list the objects that play it; an object is left
// out only when no channel lists it, and counted once however many channels it plays.
TEST (AdmTracks, ChannelsThatShareATrackEachListItsObjects)
{
    const auto chain = chainOf (R"(audioChannelFormatName="Narrator" typeDefinition="Objects")");

    struct Case { int objects; Listing each; juce::int64 leftOut; };
    const Case cases[] = {
        { 2, { 2, "Take0", "", {} }, 0 },
        { 1024, { 1024, "Take0", "", {} }, 0 },
        // Both list the first 1024: the last is in no list, and counted once.
        { 1025, { 1024, "Take0", "", 1 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.objects);
        const kor::AdmLinks links (metadataWith (chnaOfUids ({ "ATU_1", "ATU_1" }), chain + objectsOf ("ATU_1", c.objects, "Take")));
        const auto trees = links.createObjectsTrees (2, 0.0, {});
        ASSERT_EQ (trees.channels.size(), 2u);

        for (const auto& tree : trees.channels)
            expectListing (tree, c.each);

        EXPECT_EQ (trees.numNotListed, c.leftOut);
    }
}

// The file's bound: objects that no channel lists yet come first, then channels that would only
// show objects listed already (which name the channel that lists them once the room is gone).
// A channel's tree counts its objects that no channel lists; the file counts each once.
TEST (AdmTracks, ObjectsListedInAFileAreBounded)
{
    const auto chain = chainOf (R"(audioChannelFormatName="Narrator" typeDefinition="Objects")");

    {
        SCOPED_TRACE ("twelve channels of one track of 1500 objects, then a track of one");
        std::vector<juce::String> uids (12, "ATU_1");
        uids.push_back ("ATU_2");
        const kor::AdmLinks links (metadataWith (chnaOfUids (uids), chain + objectsOf ("ATU_1", 1500, "Take") + objectsOf ("ATU_2", 1, "Other")));
        const auto trees = links.createObjectsTrees (13, 0.0, {});

        // 1024 + 1 new ones, then six repeats of 1024 fill 7,169 of 8,192; the 1,023 left hold
        // no further channel's 1024.
        for (int channel = 0; channel < 12; ++channel)
        {
            SCOPED_TRACE (channel);
            expectListing (trees.channels[(size_t) channel], channel < 7 ? Listing { 1024, "Take0", "", 476 } : Listing { 0, "", "1", 476 });
        }

        expectListing (trees.channels[12], { 1, "Other0", "", {} });
        EXPECT_EQ (trees.numNotListed, 476);
    }
    {
        SCOPED_TRACE ("ten channels of 1000 objects each, every track its own");
        std::vector<juce::String> uids;
        juce::String elements = chain;

        for (int i = 0; i < 10; ++i)
        {
            uids.push_back ("ATU_" + juce::String (i + 1));
            elements << objectsOf (uids.back(), 1000, "T" + juce::String (i + 1) + "-");
        }

        const kor::AdmLinks links (metadataWith (chnaOfUids (uids), elements));
        const auto trees = links.createObjectsTrees (10, 0.0, {});
        int listed = 0;

        for (const auto& tree : trees.channels)
            listed += tree.getNumChildren();

        EXPECT_EQ (listed, kor::AdmLinks::maxObjectsPerFile);
        expectListing (trees.channels[7], { 1000, "T8-0", "", {} });
        expectListing (trees.channels[8], { 192, "T9-0", "", 808 });
        expectListing (trees.channels[9], { 0, "", "", 1000 });
        EXPECT_EQ (trees.numNotListed, 808 + 1000);
    }
    {
        SCOPED_TRACE ("a channel that lists the first 1024 names the channel that lists the rest");
        // The second channel's track is played by the last 100 of the first one's 1100.
        juce::String elements = chain;

        for (int i = 0; i < 1100; ++i)
            elements << "<audioObject audioObjectName=\"Take" << i << "\"><audioTrackUIDRef>ATU_1</audioTrackUIDRef>"
                     << (i >= 1000 ? "<audioTrackUIDRef>ATU_2</audioTrackUIDRef>" : "") << "</audioObject>";

        const kor::AdmLinks links (metadataWith (chnaOfUids ({ "ATU_1", "ATU_2" }), elements));
        const auto trees = links.createObjectsTrees (2, 0.0, {});
        expectListing (trees.channels[0], { 1024, "Take0", "2", {} });
        expectListing (trees.channels[1], { 100, "Take1000", "", {} });
        EXPECT_EQ (trees.numNotListed, 0);
    }

    // A channel alone lists its first 1024.
    const auto metadata = metadataWith (chnaOfUids ({ "ATU_1" }), chain + objectsOf ("ATU_1", 1500, "Take"));
    expectListing (kor::createAdmObjectsTree (metadata, 0, 0.0, {}), { 1024, "Take0", "", 476 });
}

// A track that carries several UIDs (objects that follow one another on it: chna rows of one
// track index) is listed by its first row; the channel counts its other tracks, and the objects
// of those that no channel lists.
TEST (AdmTracks, AChannelCountsItsOtherTracksAndTheirObjects)
{
    const auto chain = chainOf (R"(audioChannelFormatName="Narrator" typeDefinition="Objects")");
    // Channel 1: ATU_1 (two objects), then ATU_2 (three) and ATU_3 (one, which also plays
    // channel 2's ATU_4 and is listed there); channel 2: ATU_4; channel 3: ATU_5, which no
    // object plays, then ATU_6 (one).
    const auto chna = chnaNode ({ { 1, "ATU_1", "AT_1", "AP_1" }, { 1, "ATU_2", "AT_1", "AP_1" }, { 2, "ATU_4", "AT_1", "AP_1" },
                                  { 1, "ATU_3", "AT_1", "AP_1" }, { 3, "ATU_5", "AT_1", "AP_1" }, { 3, "ATU_6", "AT_1", "AP_1" } });
    const auto elements = chain + objectsOf ("ATU_1", 2, "First") + objectsOf ("ATU_2", 3, "Second")
                          + "<audioObject audioObjectName=\"Both\"><audioTrackUIDRef>ATU_3</audioTrackUIDRef>"
                            "<audioTrackUIDRef>ATU_4</audioTrackUIDRef></audioObject>"
                          + objectsOf ("ATU_6", 1, "Sixth");
    const kor::AdmLinks links (metadataWith (chna, elements));
    const auto trees = links.createObjectsTrees (3, 0.0, {});
    ASSERT_EQ (trees.channels.size(), 3u);

    struct Expected { int listed; juce::var otherTracks, otherObjects; };
    const Expected expected[] = { { 2, 2, 3 }, { 1, {}, {} }, { 0, 1, 1 } };

    for (size_t channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE (channel);
        const auto& tree = trees.channels[channel];
        ASSERT_TRUE (tree.isValid());
        EXPECT_EQ (tree.getNumChildren(), expected[channel].listed);
        EXPECT_EQ (tree["Other tracks not listed"], expected[channel].otherTracks);
        EXPECT_EQ (tree["Objects of other tracks not listed"], expected[channel].otherObjects);
    }

    // The file's count is that of the bounds, which left nothing out.
    EXPECT_EQ (trees.numNotListed, 0);
}
