#include "support/MetadataModels.h"

#include "support/WaveFixtures.h"

namespace qrvtest
{

const char* const metadataFixtureTools = R"PY(
def chna(rows):
    body = struct.pack('<HH', len(rows), len(rows))
    for index, uid, track, pack in rows:
        body += struct.pack('<H12s14s11sx', index, uid.encode(), track.encode(), pack.encode())
    return chunk(b'chna', body)

def xml(cid, text):
    return chunk(cid, text.encode('utf-8'))

def ixml(body):
    return xml(b'iXML', '<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>' + body + '</BWFXML>')

def wav(name, channels, *chunks, frames=4800, bits=16, rate=48000, fmtchunk=None):
    head = fmtchunk if fmtchunk is not None else fmt(1, channels, rate, bits)
    write(name, riff(head + b''.join(chunks) + chunk(b'data', bytes(frames * channels * bits // 8))))
)PY";

bool makeMetadataFixtures (const FixtureFolder& folder, const std::string& script)
{
    return makeWaveFixtures (folder, std::string (metadataFixtureTools) + "\n" + script);
}

namespace
{
const char* const admDocument = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2015">
  <coreMetadata><format><audioFormatExtended>
    <audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Main" start="00:00:10.00000">
      <audioContentIDRef>ACO_1001</audioContentIDRef>
    </audioProgramme>
    <audioContent audioContentID="ACO_1001" audioContentName="Main">
      <audioObjectIDRef>AO_1001</audioObjectIDRef>
      <audioObjectIDRef>AO_1002</audioObjectIDRef>
    </audioContent>
    <audioObject audioObjectID="AO_1001" audioObjectName="Music" start="00:00:05.00000" duration="00:00:02.00000">
      <audioPackFormatIDRef>AP_00010002</audioPackFormatIDRef>
      <audioTrackUIDRef>ATU_00000001</audioTrackUIDRef>
      <audioTrackUIDRef>ATU_00000002</audioTrackUIDRef>
    </audioObject>
    <audioObject audioObjectID="AO_1002" audioObjectName="Dialogue" start="00:00:01.00000" duration="00:00:03.50000">
      <audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>
      <audioTrackUIDRef>ATU_00000003</audioTrackUIDRef>
    </audioObject>
    <audioObject audioObjectID="AO_1003" start="00:00:00.24000S48000">
      <audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>
      <audioTrackUIDRef>ATU_00000003</audioTrackUIDRef>
    </audioObject>
    <audioPackFormat audioPackFormatID="AP_00010002" audioPackFormatName="Stereo" typeLabel="0001" typeDefinition="DirectSpeakers">
      <audioChannelFormatIDRef>AC_00010001</audioChannelFormatIDRef>
      <audioChannelFormatIDRef>AC_00010002</audioChannelFormatIDRef>
    </audioPackFormat>
    <audioPackFormat audioPackFormatID="AP_00031001" audioPackFormatName="Dialogue pack" typeLabel="0003" typeDefinition="Objects">
      <audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef>
    </audioPackFormat>
    <audioChannelFormat audioChannelFormatID="AC_00010001" audioChannelFormatName="RoomCentricLeft" typeLabel="0001" typeDefinition="DirectSpeakers">
      <audioBlockFormat audioBlockFormatID="AB_00010001_00000001">
        <speakerLabel>M+030</speakerLabel>
        <position coordinate="azimuth">30.0</position>
        <position coordinate="elevation">0.0</position>
      </audioBlockFormat>
    </audioChannelFormat>
    <audioChannelFormat audioChannelFormatID="AC_00010002" audioChannelFormatName="RoomCentricRight" typeLabel="0001" typeDefinition="DirectSpeakers">
      <audioBlockFormat audioBlockFormatID="AB_00010002_00000001">
        <speakerLabel>M-030</speakerLabel>
        <cartesian>0</cartesian>
        <position coordinate="azimuth">-30.0</position>
        <position coordinate="distance">1.0</position>
      </audioBlockFormat>
    </audioChannelFormat>
    <audioChannelFormat audioChannelFormatID="AC_00031001" audioChannelFormatName="Narrator" typeLabel="0003">
      <audioBlockFormat audioBlockFormatID="AB_00031001_00000001">
        <position coordinate="X">0.5</position>
        <width>0.2</width>
        <height>0.1</height>
        <depth>0.3</depth>
      </audioBlockFormat>
    </audioChannelFormat>
    <audioStreamFormat audioStreamFormatID="AS_00010001" formatLabel="0001" formatDefinition="PCM">
      <audioChannelFormatIDRef>AC_00010001</audioChannelFormatIDRef>
      <audioTrackFormatIDRef>AT_00010001_01</audioTrackFormatIDRef>
    </audioStreamFormat>
    <audioStreamFormat audioStreamFormatID="AS_00010002" formatLabel="0001" formatDefinition="PCM">
      <audioChannelFormatIDRef>AC_00010002</audioChannelFormatIDRef>
      <audioTrackFormatIDRef>AT_00010002_01</audioTrackFormatIDRef>
    </audioStreamFormat>
    <audioStreamFormat audioStreamFormatID="AS_00031001" formatLabel="0001" formatDefinition="PCM">
      <audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef>
      <audioTrackFormatIDRef>AT_00031001_01</audioTrackFormatIDRef>
    </audioStreamFormat>
    <audioTrackFormat audioTrackFormatID="AT_00010001_01" formatLabel="0001" formatDefinition="PCM">
      <audioStreamFormatIDRef>AS_00010001</audioStreamFormatIDRef>
    </audioTrackFormat>
    <audioTrackFormat audioTrackFormatID="AT_00010002_01" formatLabel="0001" formatDefinition="PCM">
      <audioStreamFormatIDRef>AS_00010002</audioStreamFormatIDRef>
    </audioTrackFormat>
    <audioTrackFormat audioTrackFormatID="AT_00031001_01" formatLabel="0002" formatDefinition="ADPCM">
      <audioStreamFormatIDRef>AS_00031001</audioStreamFormatIDRef>
    </audioTrackFormat>
    <audioTrackUID UID="ATU_00000001" sampleRate="48000" bitDepth="16"/>
    <audioTrackUID UID="ATU_00000002" sampleRate="48000" bitDepth="16"/>
    <audioTrackUID UID="ATU_00000003" sampleRate="48000" bitDepth="16"/>
  </audioFormatExtended></format></coreMetadata>
</ebuCoreMain>
)XML";
} // namespace

bool makeAdmFixture (const FixtureFolder& folder, const std::string& fileName, const std::string& extraChunks)
{
    return makeMetadataFixtures (folder, std::string ("ADM = r'''") + admDocument + "'''\n"
        + std::string ("rows = [(1, 'ATU_00000001', 'AT_00010001_01', 'AP_00010002'),\n"
          "        (2, 'ATU_00000002', 'AT_00010002_01', 'AP_00010002'),\n"
          "        (3, 'ATU_00000003', 'AT_00031001_01', 'AP_00031001')]\n")
        + "wav('" + fileName + "', 3, chna(rows), xml(b'axml', ADM), " + extraChunks + ")\n");
}

namespace
{
const juce::Identifier chunkStart { "chunk_start" }, chunkSize { "chunk_size" };

bool isBare (const juce::ValueTree& node)
{
    if (node.getNumChildren() > 0)
        return false;

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);

        if (name != chunkStart && name != chunkSize)
            return false;
    }

    return true;
}

juce::MemoryBlock chunkBytes (const juce::File& file, const juce::ValueTree& node)
{
    juce::MemoryBlock bytes;
    juce::FileInputStream in (file);

    const auto start = (juce::int64) node[chunkStart];
    const auto size = (juce::int64) node[chunkSize];

    if (in.openedOk() && in.setPosition (start) && size > 0 && size < (1 << 24))
        in.readIntoMemoryBlock (bytes, (ssize_t) size);

    return bytes;
}

// Latin-1 characters up to the first zero byte.
juce::String fixedText (const char* data, int width)
{
    juce::String text;

    for (int i = 0; i < width && data[i] != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) data[i]);

    return text;
}

// Two 16-bit counts, then records of 40 bytes: index (16 bits), UID (12), track format (14),
// pack format (11) and one byte of padding.
void fillChna (juce::ValueTree node, const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() < 4)
        return;

    const auto* data = static_cast<const char*> (bytes.getData());
    node.setProperty ("num_adm_tracks", (int) juce::ByteOrder::littleEndianShort (data), nullptr);
    node.setProperty ("num_adm_uids", (int) juce::ByteOrder::littleEndianShort (data + 2), nullptr);

    for (size_t offset = 4; offset + 40 <= bytes.getSize(); offset += 40)
    {
        const auto* record = data + offset;
        const auto index = (int) (juce::int16) juce::ByteOrder::littleEndianShort (record);

        juce::ValueTree track ("ADM_Track_" + juce::String (index));
        track.setProperty ("track_index", index, nullptr);
        track.setProperty ("audiotrack_uid", fixedText (record + 2, 12), nullptr);
        track.setProperty ("audiotrack_format_id", fixedText (record + 14, 14), nullptr);
        track.setProperty ("audiopack_format_id", fixedText (record + 28, 11), nullptr);
        node.appendChild (track, nullptr);
    }
}

void fillXml (juce::ValueTree node, const juce::MemoryBlock& bytes)
{
    if (const auto root = juce::parseXML (bytes.toString()))
        node.appendChild (convertXmlElement (*root), nullptr);
}
} // namespace

juce::ValueTree convertXmlElement (const juce::XmlElement& element)
{
    juce::ValueTree node (element.getTagName());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        node.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);

    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue; // text beside child elements is dropped

        const auto* first = child->getFirstChildElement();

        if (first != nullptr && first->isTextElement() && first->getNextElement() == nullptr)
            node.setProperty (child->getTagName(), first->getText(), nullptr);
        else
            node.appendChild (convertXmlElement (*child), nullptr);
    }

    return node;
}

void completeBareChunkNodes (juce::ValueTree chunks, const juce::File& file)
{
    for (auto node : chunks)
    {
        const auto type = node.getType().toString().toLowerCase();

        if (! isBare (node))
            continue;

        if (type == "chna")
            fillChna (node, chunkBytes (file, node));
        else if (type == "axml" || type == "ixml" || type == "_pmx")
            fillXml (node, chunkBytes (file, node));
    }
}

kor::AudioMetadata readMetadataModel (const juce::File& file)
{
    kor::AudioMetadata model;
    {
        const auto reader = openWaveReader (file);
        model = reader->m_metadata;
    }

    completeBareChunkNodes (model.m_metadata.getChildWithName ("Chunks"), file);
    return model;
}

} // namespace qrvtest
