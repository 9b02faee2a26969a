/*
 * Builds WAV files with metadata chunks for tests and reads back the model parsed from them. The
 * Python helpers here run after the general WAV helpers and before a test's own script, so the
 * script may call both sets. makeAdmFixture generates such a script from an ADM document and the
 * chna rows that tie the file's tracks to it. readMetadataModel then opens a finished file through
 * openWaveReader and copies its metadata out.
 */
#include "support/MetadataModels.h"

#include "kor/wave/ChunkParsers.h"

#include "support/WaveFixtures.h"

namespace qrvtest
{

// struct, chunk, fmt, riff and write are not defined in this text and must come from the WAV
// helpers run before it. chna stores the number of distinct track indices and then the number of
// rows, so two rows on one track give 1 and 2. Each row packs into 2 + 12 + 14 + 11 + 1 = 40
// bytes; struct fills short texts with zero bytes and cuts long ones. In wav, fmtchunk replaces
// only the format chunk: the data size still follows channels and bits, 4800 × 3 × 16 / 8 = 28800
// bytes for three channels at the defaults.
const char* const metadataFixtureTools = R"PY(
def chna(rows):
    body = struct.pack('<HH', len(set(r[0] for r in rows)), len(rows))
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
    // The script follows the helpers as top-level Python, so its lines must start without
    // indentation.
    return makeWaveFixtures (folder, std::string (metadataFixtureTools) + "\n" + script);
}

namespace
{
// IDs link the parts: the programme names the content, the content its objects, and an object its
// pack and track UIDs. Changing one means changing its references here and, for track UIDs, track
// formats and packs, the rows in makeAdmFixture. AO_1003 is listed by no content, and its start is
// given in samples: 24000 at 48000 Hz is 0.5 s. The blocks differ in what they state: left has
// azimuth and elevation, right has azimuth, distance and an explicit cartesian 0, and the third
// has only X and a size. The text starts right at the delimiter because an XML declaration must
// come first.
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
    // The document sits in a raw Python string, so it must not contain three single quotes in a
    // row, and fileName goes between single quotes unescaped. extraChunks is pasted in as code
    // after the axml chunk, so it may hold several expressions separated by commas; the default
    // b'' adds no bytes. The three rows have different track indices, so chna counts 3 tracks and
    // 3 UIDs in a body of 4 + 3 × 40 = 124 bytes.
    return makeMetadataFixtures (folder, std::string ("ADM = r'''") + admDocument + "'''\n"
        + std::string ("rows = [(1, 'ATU_00000001', 'AT_00010001_01', 'AP_00010002'),\n"
          "        (2, 'ATU_00000002', 'AT_00010002_01', 'AP_00010002'),\n"
          "        (3, 'ATU_00000003', 'AT_00031001_01', 'AP_00031001')]\n")
        + "wav('" + fileName + "', 3, chna(rows), xml(b'axml', ADM), " + extraChunks + ")\n");
}

juce::ValueTree convertXmlElement (const juce::XmlElement& element)
{
    // Nothing is added here, so tests see a change in kor::xmlToValueTree directly.
    return kor::xmlToValueTree (element);
}

kor::AudioMetadata readMetadataModel (const juce::File& file)
{
    kor::AudioMetadata model;
    {
        // The file must be one that openWaveReader can open, since the reader is used at once. The
        // inner scope ends the reader's variable before the model is returned.
        const auto reader = openWaveReader (file);
        model = reader->m_metadata;
    }

    return model;
}

} // namespace qrvtest
