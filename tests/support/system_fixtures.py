"""Makes the system tests' fixtures in the current folder with sox, ffmpeg and Python.

Every audio file is short (two seconds or less) so that making the whole set takes well under a
second or two. The expected facts the tests check (tags, channel counts, chunk content) are the
constants at the top of this file and of SystemFixtures.h; keep both in step.
"""

import math
import os
import random
import struct
import subprocess
import sys

RATE = 48000
SECONDS = 2

TITLE = "Quorvel System Title"
ARTIST = "Quorvel System Artist"
ALBUM = "Quorvel System Album"

BEXT_DESCRIPTION = "System test take"
BEXT_ORIGINATOR = "Quorvel tests"
BEXT_REFERENCE = "QRVSYS0001"
IXML_PROJECT = "QuorvelSystem"
IXML_SCENE = "12A"
IXML_TAKE = "3"
CUES = [(24000, "Intro"), (72000, "Chorus")]


def run(*argv):
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def chunk(cid, data):
    body = cid.encode("ascii") + struct.pack("<I", len(data)) + data
    return body + (b"\0" if len(data) % 2 else b"")


def padded(text, size):
    return text.encode("ascii")[:size].ljust(size, b"\0")


def pcm16(frames, channels):
    """Two tones that start sounding at the first frame's successor, distinct per channel."""
    out = bytearray()
    for i in range(frames):
        for c in range(channels):
            value = 0.5 * math.sin(2.0 * math.pi * (440.0 * (c + 1)) * i / RATE)
            out += struct.pack("<h", int(round(value * 32767)))
    return bytes(out)


def plain(name):
    channels = 2
    data = pcm16(RATE * SECONDS, channels)
    fmt = struct.pack("<HHIIHH", 1, channels, RATE, RATE * channels * 2, channels * 2, 16)
    body = b"WAVE" + chunk("fmt ", fmt) + chunk("data", data)
    with open(name, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def bwf(name):
    channels = 2
    frames = RATE * SECONDS
    fmt = struct.pack("<HHIIHH", 1, channels, RATE, RATE * channels * 2, channels * 2, 16)
    history = b"A=PCM,F=48000,W=16,M=stereo,T=Quorvel tests\r\n"
    bext = (padded(BEXT_DESCRIPTION, 256) + padded(BEXT_ORIGINATOR, 32) + padded(BEXT_REFERENCE, 32)
            + padded("2026-01-02", 10) + padded("03:04:05", 8)
            + struct.pack("<II", RATE * 3600, 0)   # time reference: one hour after midnight, in samples
            + struct.pack("<H", 1) + bytes(64) + bytes(10) + bytes(180) + history)
    # The project as plain text followed by CDATA, the scene as two CDATA sections: the texts are
    # IXML_PROJECT and IXML_SCENE whole. The chunk has an odd size (a pad byte follows it).
    ixml = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION>"
            "<PROJECT>%s<![CDATA[%s]]></PROJECT><SCENE><![CDATA[%s]]><![CDATA[%s]]></SCENE><TAKE>%s</TAKE><TAPE>T01</TAPE>"
            "<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
            "<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>"
            "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Lav</NAME></TRACK>"
            "</TRACK_LIST></BWFXML>" % (IXML_PROJECT[:4], IXML_PROJECT[4:], IXML_SCENE[:2], IXML_SCENE[2:], IXML_TAKE)).encode("utf-8")
    if len(ixml) % 2 == 0:
        ixml += b" "
    cue = struct.pack("<I", len(CUES))
    labels = b""
    for index, (position, label) in enumerate(CUES, 1):
        cue += struct.pack("<II4sIII", index, position, b"data", 0, 0, position)
        labels += chunk("labl", struct.pack("<I", index) + label.encode("ascii") + b"\0")
    body = (b"WAVE" + chunk("fmt ", fmt) + chunk("bext", bext) + chunk("iXML", ixml)
            + chunk("data", pcm16(frames, channels)) + chunk("cue ", cue) + chunk("LIST", b"adtl" + labels))
    with open(name, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# A 5.1.4 bed as an ADM description names it: channel format name, loudspeaker label, azimuth and
# elevation in degrees.
SPEAKERS_514 = [("FrontLeft", "M+030", 30.0, 0.0), ("FrontRight", "M-030", -30.0, 0.0), ("FrontCentre", "M+000", 0.0, 0.0),
                ("LowFrequencyEffects", "LFE1", 0.0, -30.0), ("SurroundLeft", "M+110", 110.0, 0.0),
                ("SurroundRight", "M-110", -110.0, 0.0), ("TopFrontLeft", "U+030", 30.0, 30.0),
                ("TopFrontRight", "U-030", -30.0, 30.0), ("TopSurroundLeft", "U+110", 110.0, 30.0),
                ("TopSurroundRight", "U-110", -110.0, 30.0)]
MASK_514 = 0x2D03F   # L R C LFE BL BR TFL TFR TBL TBR
MASK_71 = 0x63F      # L R C LFE BL BR SL SR
# A 7.1 recorder's track functions that call the side surrounds Ls and Rs.
FUNCTIONS_71 = ["L", "R", "C", "LFE", "Lsr", "Rsr", "Ls", "Rs"]
TONE_AMPLITUDE = 0.1
PCM_GUID = struct.pack("<IHH", 1, 0, 0x10) + bytes.fromhex("800000aa00389b71")


def tone_frequency(channel):
    """The tone of each channel of the routing files, in Hz: a whole number of periods per second."""
    return 250 + 150 * channel


def tones(frames, channels, order=None):
    """Each channel its own tone at TONE_AMPLITUDE, 16-bit: a recording tells which output carries it.
    Channel k carries the tone of channel order[k] (its own by default)."""
    import numpy as np
    order = order if order is not None else list(range(channels))
    t = np.arange(frames) / RATE
    data = np.stack([TONE_AMPLITUDE * np.sin(2.0 * np.pi * tone_frequency(order[c]) * t) for c in range(channels)], axis=1)
    return np.round(data * 32767).astype("<i2").tobytes()


def pcm_format(channels, mask=None):
    block = channels * 2
    if mask is None:
        return chunk("fmt ", struct.pack("<HHIIHH", 1, channels, RATE, RATE * block, block, 16))
    return chunk("fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, channels, RATE, RATE * block, block, 16, 22, 16, mask) + PCM_GUID)


def wave(name, format_chunk, chunks, data):
    body = b"WAVE" + format_chunk + b"".join(chunks) + chunk("data", data)
    with open(name, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def adm_bed(channels, first_id, pack_name, programme, object_name, content_extra="", object_extra=""):
    """The axml and chna chunks of a DirectSpeakers bed described in the file itself: one
    programme, content and object; the object references the pack and every track UID, the pack
    every channel format; each channel format has one block format, whose inner elements come with
    its channel as (name, block) pairs, or (name, block, elements) with further elements of the
    channel format before its block."""
    n = len(channels)
    ids = ["%04X" % (first_id + i) for i in range(n)]
    pack = "AP_0001%04X" % first_id
    x = ['<?xml version="1.0" encoding="UTF-8"?>',
         '<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2016" xml:lang="en">',
         '<coreMetadata><format><audioFormatExtended version="ITU-R_BS.2076-2">',
         '<audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="%s" start="00:00:00.00000S48000">' % programme,
         '<audioContentIDRef>ACO_1001</audioContentIDRef></audioProgramme>',
         '<audioContent audioContentID="ACO_1001" audioContentName="Bed">',
         '<audioObjectIDRef>AO_1001</audioObjectIDRef>%s</audioContent>' % content_extra,
         '<audioObject audioObjectID="AO_1001" audioObjectName="%s" start="00:00:00.00000S48000">' % object_name,
         '<audioPackFormatIDRef>%s</audioPackFormatIDRef>%s' % (pack, object_extra)]
    x += ['<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef>' % (i + 1) for i in range(n)]
    x += ['</audioObject>',
          '<audioPackFormat audioPackFormatID="%s" audioPackFormatName="%s" typeLabel="0001" typeDefinition="DirectSpeakers">' % (pack, pack_name)]
    x += ['<audioChannelFormatIDRef>AC_0001%s</audioChannelFormatIDRef>' % ids[i] for i in range(n)]
    x += ['</audioPackFormat>']
    for i, channel in enumerate(channels):
        name, block = channel[0], channel[1]
        elements = channel[2] if len(channel) > 2 else ""
        x += ['<audioChannelFormat audioChannelFormatID="AC_0001%s" audioChannelFormatName="%s" typeLabel="0001" typeDefinition="DirectSpeakers">%s' % (ids[i], name, elements),
              '<audioBlockFormat audioBlockFormatID="AB_0001%s_00000001">%s</audioBlockFormat></audioChannelFormat>' % (ids[i], block),
              '<audioStreamFormat audioStreamFormatID="AS_0001%s" formatLabel="0001" formatDefinition="PCM">' % ids[i],
              '<audioChannelFormatIDRef>AC_0001%s</audioChannelFormatIDRef>' % ids[i],
              '<audioTrackFormatIDRef>AT_0001%s_01</audioTrackFormatIDRef></audioStreamFormat>' % ids[i],
              '<audioTrackFormat audioTrackFormatID="AT_0001%s_01" formatLabel="0001" formatDefinition="PCM">' % ids[i],
              '<audioStreamFormatIDRef>AS_0001%s</audioStreamFormatIDRef></audioTrackFormat>' % ids[i],
              '<audioTrackUID UID="ATU_%08d" sampleRate="%d" bitDepth="16">' % (i + 1, RATE),
              '<audioTrackFormatIDRef>AT_0001%s_01</audioTrackFormatIDRef>' % ids[i],
              '<audioPackFormatIDRef>%s</audioPackFormatIDRef></audioTrackUID>' % pack]
    x += ['</audioFormatExtended></format></coreMetadata></ebuCoreMain>']
    chna = struct.pack("<HH", n, n) + b"".join(
        struct.pack("<H12s14s11sx", i + 1, b"ATU_%08d" % (i + 1), ("AT_0001%s_01" % ids[i]).encode(), pack.encode()) for i in range(n))
    return chunk("axml", "\n".join(x).encode("utf-8")), chunk("chna", chna)


def adm_514():
    """The axml and chna chunks of a 5.1.4 bed, each block format with its loudspeaker label and a
    polar position (three position elements told apart by their coordinate attribute)."""
    channels = [(name, '<speakerLabel>%s</speakerLabel><position coordinate="azimuth">%.1f</position>'
                       '<position coordinate="elevation">%.1f</position><position coordinate="distance">1.0</position>'
                 % (label, azimuth, elevation)) for name, label, azimuth, elevation in SPEAKERS_514]
    return adm_bed(channels, 0x1001, "5.1.4", "Harbour Mix", "Bed 5.1.4",
                   content_extra='<dialogue nonDialogueContentKind="1">0</dialogue>', object_extra='<gain gainUnit="dB">0.0</gain>')


def routing_files():
    """The 5.1.4 ADM file with a plain PCM format chunk and with the extensible one and its mask,
    and its control: the same audio with the mask and without the ADM chunks. A 7.1 file whose
    iXML track functions disagree with its mask, and the same audio without the iXML."""
    axml, chna = adm_514()
    audio = tones(RATE * SECONDS, 10)
    wave("adm514_pcm.wav", pcm_format(10), [chna, axml], audio)
    wave("adm514_ext.wav", pcm_format(10, MASK_514), [chna, axml], audio)
    wave("control514.wav", pcm_format(10, MASK_514), [], audio)
    tracks = "".join("<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><NAME>Mic %d</NAME><FUNCTION>%s</FUNCTION></TRACK>" % (i + 1, i + 1, f)
                     for i, f in enumerate(FUNCTIONS_71))
    ixml = ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION><TRACK_LIST><TRACK_COUNT>8</TRACK_COUNT>'
            + tracks + "</TRACK_LIST></BWFXML>").encode("utf-8")
    audio = tones(RATE * SECONDS, 8)
    wave("named71.wav", pcm_format(8, MASK_71), [chunk("iXML", ixml)], audio)
    wave("bare71.wav", pcm_format(8, MASK_71), [], audio)


# A 7.1.4 bed written with the common definitions only, in the order an immersive master lists
# it: track format number and loudspeaker label, and where that speaker's channel stands in a
# WAVE file with MASK_714 (L R C LFE BL BR SL SR TFL TFR TBL TBR).
COMMON_BED_714 = [(0x01, "M+030", 0), (0x02, "M-030", 1), (0x03, "M+000", 2), (0x04, "LFE1", 3), (0x0a, "M+090", 6),
                  (0x0b, "M-090", 7), (0x1c, "M+135", 4), (0x1d, "M-135", 5), (0x22, "U+045", 8), (0x23, "U-045", 9),
                  (0x1e, "U+135", 10), (0x1f, "U-135", 11)]
MASK_714 = 0x2D63F
MASK_51 = 0x3F       # L R C LFE BL BR
MASK_51_SIDE = 0x60F  # L R C LFE SL SR
MASTER_OBJECTS = 4


def tones24(frames, channels, order=None):
    """tones() at 24 bits; channel k carries the tone of channel order[k] (its own by default)."""
    import numpy as np
    order = order if order is not None else list(range(channels))
    t = np.arange(frames) / RATE
    data = np.stack([TONE_AMPLITUDE * np.sin(2.0 * np.pi * tone_frequency(order[k]) * t) for k in range(channels)], axis=1)
    values = np.round(data * 8388607).astype("<i4").reshape(-1)
    return values.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()


def pcm24_format(channels, mask=None):
    block = channels * 3
    if mask is None:
        return chunk("fmt ", struct.pack("<HHIIHH", 1, channels, RATE, RATE * block, block, 24))
    return chunk("fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, channels, RATE, RATE * block, block, 24, 22, 24, mask) + PCM_GUID)


def common_definition_master():
    """The axml and chna chunks of a master whose 7.1.4 bed refers only to common-definition IDs
    (pack AP_00010017, track formats AT_0001nnnn_01; none of them described in the axml), beside
    MASTER_OBJECTS object channels, each with its own Objects pack, channel, stream and track format."""
    bed = len(COMMON_BED_714)
    x = ['<?xml version="1.0" encoding="UTF-8"?>',
         '<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2016" xml:lang="en">',
         '<coreMetadata><format><audioFormatExtended version="ITU-R_BS.2076-2">',
         '<audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Immersive Master" start="00:00:00.00000S48000">',
         '<audioContentIDRef>ACO_1001</audioContentIDRef></audioProgramme>',
         '<audioContent audioContentID="ACO_1001" audioContentName="Master">',
         '<audioObjectIDRef>AO_1001</audioObjectIDRef>']
    x += ['<audioObjectIDRef>AO_%04X</audioObjectIDRef>' % (0x1002 + i) for i in range(MASTER_OBJECTS)]
    x += ['</audioContent>',
          '<audioObject audioObjectID="AO_1001" audioObjectName="Bed" start="00:00:00.00000S48000">',
          '<audioPackFormatIDRef>AP_00010017</audioPackFormatIDRef>']
    x += ['<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef>' % (i + 1) for i in range(bed)]
    x += ['</audioObject>']
    for i in range(MASTER_OBJECTS):
        n = 0x1001 + i
        x += ['<audioObject audioObjectID="AO_%04X" audioObjectName="Object %d" start="00:00:00.00000S48000">' % (n + 1, i + 1),
              '<audioPackFormatIDRef>AP_0003%04X</audioPackFormatIDRef>' % n,
              '<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef></audioObject>' % (bed + i + 1),
              '<audioPackFormat audioPackFormatID="AP_0003%04X" audioPackFormatName="Object_%d" typeLabel="0003" typeDefinition="Objects">' % (n, i + 1),
              '<audioChannelFormatIDRef>AC_0003%04X</audioChannelFormatIDRef></audioPackFormat>' % n,
              '<audioChannelFormat audioChannelFormatID="AC_0003%04X" audioChannelFormatName="Object_%d" typeLabel="0003" typeDefinition="Objects">' % (n, i + 1),
              '<audioBlockFormat audioBlockFormatID="AB_0003%04X_00000001">' % n,
              '<position coordinate="azimuth">%.1f</position><position coordinate="elevation">0.0</position>' % (60.0 - 40.0 * i),
              '<position coordinate="distance">1.0</position></audioBlockFormat></audioChannelFormat>',
              '<audioStreamFormat audioStreamFormatID="AS_0003%04X" formatLabel="0001" formatDefinition="PCM">' % n,
              '<audioChannelFormatIDRef>AC_0003%04X</audioChannelFormatIDRef>' % n,
              '<audioTrackFormatIDRef>AT_0003%04X_01</audioTrackFormatIDRef></audioStreamFormat>' % n,
              '<audioTrackFormat audioTrackFormatID="AT_0003%04X_01" formatLabel="0001" formatDefinition="PCM">' % n,
              '<audioStreamFormatIDRef>AS_0003%04X</audioStreamFormatIDRef></audioTrackFormat>' % n]
    rows = []
    for i, (number, _, _) in enumerate(COMMON_BED_714):
        x += ['<audioTrackUID UID="ATU_%08d" sampleRate="%d" bitDepth="24">' % (i + 1, RATE),
              '<audioTrackFormatIDRef>AT_0001%04x_01</audioTrackFormatIDRef>' % number,
              '<audioPackFormatIDRef>AP_00010017</audioPackFormatIDRef></audioTrackUID>']
        rows.append((i + 1, "AT_0001%04x_01" % number, "AP_00010017"))
    for i in range(MASTER_OBJECTS):
        n = 0x1001 + i
        x += ['<audioTrackUID UID="ATU_%08d" sampleRate="%d" bitDepth="24">' % (bed + i + 1, RATE),
              '<audioTrackFormatIDRef>AT_0003%04X_01</audioTrackFormatIDRef>' % n,
              '<audioPackFormatIDRef>AP_0003%04X</audioPackFormatIDRef></audioTrackUID>' % n]
        rows.append((bed + i + 1, "AT_0003%04X_01" % n, "AP_0003%04X" % n))
    x += ['</audioFormatExtended></format></coreMetadata></ebuCoreMain>']
    chna = struct.pack("<HH", len(rows), len(rows)) + b"".join(
        struct.pack("<H12s14s11sx", index, b"ATU_%08d" % index, track.encode(), pack.encode()) for index, track, pack in rows)
    return chunk("axml", "\n".join(x).encode("utf-8")), chunk("chna", chna)


# Beds named by the common definitions alone: a 5.1.4 bed in the order of its pack (AP_00010005:
# L R C LFE Ls Rs, top front left and right, top surround left and right) with an axml that names
# only common IDs, and a 5.1 bed in film order (L C R Ls Rs LFE) with a chna chunk and no axml.
# Per channel: its track format number.
COMMON_BED_514 = [0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0d, 0x0f, 0x10, 0x12]
FILM_51 = [0x01, 0x03, 0x02, 0x05, 0x06, 0x04]


def common_bed_chna(bed, pack):
    rows = [(i + 1, "AT_0001%04x_01" % number) for i, number in enumerate(bed)]
    return chunk("chna", struct.pack("<HH", len(rows), len(rows)) + b"".join(
        struct.pack("<H12s14s11sx", index, b"ATU_%08d" % index, track.encode(), pack.encode()) for index, track in rows))


def common_bed_axml(bed, pack):
    """One object that plays the whole bed through the common pack; the track UIDs name common
    track formats. Nothing else is described."""
    x = ['<?xml version="1.0" encoding="UTF-8"?>',
         '<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2016" xml:lang="en">',
         '<coreMetadata><format><audioFormatExtended version="ITU-R_BS.2076-2">',
         '<audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Bed" start="00:00:00.00000S48000">',
         '<audioContentIDRef>ACO_1001</audioContentIDRef></audioProgramme>',
         '<audioContent audioContentID="ACO_1001" audioContentName="Bed"><audioObjectIDRef>AO_1001</audioObjectIDRef></audioContent>',
         '<audioObject audioObjectID="AO_1001" audioObjectName="Bed" start="00:00:00.00000S48000">',
         '<audioPackFormatIDRef>%s</audioPackFormatIDRef>' % pack]
    x += ['<audioTrackUIDRef>ATU_%08d</audioTrackUIDRef>' % (i + 1) for i in range(len(bed))]
    x += ['</audioObject>']
    for i, number in enumerate(bed):
        x += ['<audioTrackUID UID="ATU_%08d" sampleRate="%d" bitDepth="16">' % (i + 1, RATE),
              '<audioTrackFormatIDRef>AT_0001%04x_01</audioTrackFormatIDRef>' % number,
              '<audioPackFormatIDRef>%s</audioPackFormatIDRef></audioTrackUID>' % pack]
    x += ['</audioFormatExtended></format></coreMetadata></ebuCoreMain>']
    return chunk("axml", "\n".join(x).encode("utf-8"))


def channel_order_files():
    """Files whose channels do not stand in the WAVE order, most with a control: the same audio as
    an extensible WAV, every speaker's channel carrying the same tone in both.
    master714.wav: the common-definition master (24-bit BWF); master714_control.wav the same bed
    with MASK_714 (its objects after it, outside the mask).
    surround51.ogg from surround51.wav (MASK_51) by ffmpeg, which stores it in the Vorbis order.
    surround71.flac and surround71_mask.flac (with a WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment of
    0x063F) from surround71.wav (MASK_71); side51.flac (comment 0x060F) from side51.wav (MASK_51_SIDE)
    and side51_ffmpeg.wav, the same tones as ffmpeg writes 5.1(side) (MASK_51_SIDE);
    centre51.ogg, whose centre alone sounds; chain.ogg, a stereo link (chain_stereo.wav) and then a 5.1
    link (chain51.wav); discrete9.ogg from discrete9.wav (nine channels, mask 0). common514.wav and
    film51.wav, beds named by the common definitions (see COMMON_BED_514 and FILM_51), each channel
    its own tone."""
    axml, chna = common_definition_master()
    channels = len(COMMON_BED_714) + MASTER_OBJECTS
    frames = RATE * SECONDS
    wave("master714.wav", pcm24_format(channels), [chna, axml], tones24(frames, channels))
    # The WAVE position of each master channel's speaker, inverted: which master channel's tone it carries.
    order = [0] * channels
    for master, (_, _, position) in enumerate(COMMON_BED_714):
        order[position] = master
    for k in range(len(COMMON_BED_714), channels):
        order[k] = k
    wave("master714_control.wav", pcm24_format(channels, MASK_714), [], tones24(frames, channels, order))
    wave("common514.wav", pcm_format(len(COMMON_BED_514)), [common_bed_chna(COMMON_BED_514, "AP_00010005"),
                                                           common_bed_axml(COMMON_BED_514, "AP_00010005")],
         tones(frames, len(COMMON_BED_514)))
    wave("film51.wav", pcm_format(len(FILM_51)), [common_bed_chna(FILM_51, "AP_00010003")], tones(frames, len(FILM_51)))
    # Vorbis keeps only the lowest tones on an LFE channel: this one carries tone 0, left tone 3.
    wave("surround51.wav", pcm_format(6, MASK_51), [], tones(frames, 6, [3, 1, 2, 0, 4, 5]))
    wave("side51.wav", pcm_format(6, MASK_51_SIDE), [], tones(frames, 6))
    wave("surround71.wav", pcm_format(8, MASK_71), [], tones(frames, 8))
    ff = ["ffmpeg", "-v", "error", "-y", "-i"]
    run(*ff, "surround51.wav", "-c:a", "libvorbis", "-q:a", "8", "surround51.ogg")
    run(*ff, "surround71.wav", "-c:a", "flac", "surround71.flac")
    run(*ff, "surround71.wav", "-c:a", "flac", "-metadata", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x063F", "surround71_mask.flac")
    run(*ff, "side51.wav", "-c:a", "flac", "-metadata", "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F", "side51.flac")
    # side51_ffmpeg.wav: the same six tones as ffmpeg writes a 5.1(side) WAV, with its own header.
    wave("six.wav", pcm_format(6), [], tones(frames, 6))
    run(*ff, "six.wav", "-af", "channelmap=channel_layout=5.1(side)", "-c:a", "pcm_s16le", "side51_ffmpeg.wav")
    with open("side51_ffmpeg.wav", "rb") as f:
        header = f.read(4096)
    assert struct.unpack_from("<I", header, header.find(b"fmt ") + 28)[0] == MASK_51_SIDE, "ffmpeg wrote another mask"
    # centre51.ogg: a 5.1 file in which only the centre sounds, so that the waveform lane that
    # shows sound tells where the view puts the centre.
    import numpy as np
    t = np.arange(frames) / RATE
    centre = np.zeros((frames, 6))
    centre[:, 2] = 0.5 * np.sin(2.0 * np.pi * 440.0 * t)
    wave("centre51.wav", pcm_format(6, MASK_51), [], np.round(centre * 32767).astype("<i2").tobytes())
    run(*ff, "centre51.wav", "-c:a", "libvorbis", "-q:a", "4", "centre51.ogg")
    # chain.ogg: a stereo link (tones 0 and 1) and a 5.1 link (tones 2 to 7) one after the other, as
    # a stream that changes its layout; the links' serial numbers differ, as a chain's must.
    wave("chain_stereo.wav", pcm_format(2, 0x3), [], tones(frames, 2))
    wave("chain51.wav", pcm_format(6, MASK_51), [], tones(frames, 6, [2, 3, 4, 5, 6, 7]))
    links = []
    for serial, source in enumerate(("chain_stereo.wav", "chain51.wav")):
        run(*ff, source, "-c:a", "libvorbis", "-q:a", "8", "-fflags", "+bitexact", "-serial_offset", str(100 * (serial + 1)), "link.ogg")
        with open("link.ogg", "rb") as f:
            links.append(f.read())
    os.remove("link.ogg")
    with open("chain.ogg", "wb") as f:
        f.write(b"".join(links))
    # discrete9.ogg: nine channels, more than Vorbis gives speakers, from a WAV whose mask names none.
    wave("discrete9.wav", pcm_format(9, 0), [], tones(frames, 9))
    run(*ff, "discrete9.wav", "-c:a", "libvorbis", "-q:a", "8", "discrete9.ogg")


def tones_at(frames, channels, amplitude):
    """tones() at another level, 16-bit."""
    import numpy as np
    t = np.arange(frames) / RATE
    data = np.stack([amplitude * np.sin(2.0 * np.pi * tone_frequency(c) * t) for c in range(channels)], axis=1)
    return np.round(data * 32767).astype("<i2").tobytes()


# 22.2 in its broadcast order, by loudspeaker label: the front pair at 60 degrees and the pair of
# 30 degrees inside it, two LFE channels, three layers and a bottom row.
LABELS_222 = ["M+060", "M-060", "M+000", "LFE1", "M+135", "M-135", "M+030", "M-030", "M+180", "LFE2", "M+090", "M-090",
              "U+045", "U-045", "U+000", "T+000", "U+135", "U-135", "U+090", "U-090", "U+180", "B+000", "B+045", "B-045"]


def adm_labelled_bed(labels, pack_name):
    """The axml and chna chunks of a bed whose block formats hold only their loudspeaker label."""
    return adm_bed([(label, "<speakerLabel>%s</speakerLabel>" % label) for label in labels], 0x2001, pack_name, "Bed", "Bed")


FOLD_AMPLITUDE = 0.5       # -6 dBFS
CLAP_AMPLITUDE = 0.7079    # -3 dBFS
POLY_TRACKS = 16
POLY_TONE_AMPLITUDE = 0.1
CLAP_TIMES = [0.5, 1.25]   # seconds


def fold_files():
    """Files that fold into fewer outputs than they have channels, each channel its own tone:
    fold71.wav (7.1, mask 0x63F) and fold514.wav (5.1.4, mask 0x2D03F) at FOLD_AMPLITUDE;
    poly16_clap.wav, a 16-track poly take named by its iXML (Boom, Lav A ...) whose tracks carry
    their tones at POLY_TONE_AMPLITUDE and, at CLAP_TIMES, the same slate clap at CLAP_AMPLITUDE
    on every track at once; bed222.wav, 22.2 (LABELS_222) described by its own axml, tones at
    TONE_AMPLITUDE."""
    import numpy as np
    frames = RATE * SECONDS
    wave("fold71.wav", pcm_format(8, MASK_71), [], tones_at(frames, 8, FOLD_AMPLITUDE))
    wave("fold514.wav", pcm_format(10, MASK_514), [], tones_at(frames, 10, FOLD_AMPLITUDE))
    t = np.arange(frames) / RATE
    data = np.stack([POLY_TONE_AMPLITUDE * np.sin(2.0 * np.pi * tone_frequency(c) * t) for c in range(POLY_TRACKS)], axis=1)
    # A clap: 10 ms of a decaying 1.7 kHz burst that peaks at CLAP_AMPLITUDE, the same on every track.
    length = RATE // 100
    burst = np.sin(2.0 * np.pi * 1700.0 * np.arange(length) / RATE) * np.exp(-np.arange(length) / (length / 4.0))
    burst *= CLAP_AMPLITUDE / np.max(np.abs(burst))
    for when in CLAP_TIMES:
        at = int(when * RATE)
        data[at:at + length, :] = burst[:, None]
    names = ["Boom"] + ["Lav %s" % chr(ord("A") + k) for k in range(POLY_TRACKS - 1)]
    tracks = "".join("<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d</INTERLEAVE_INDEX><NAME>%s</NAME></TRACK>" % (k + 1, k + 1, name)
                     for k, name in enumerate(names))
    ixml = ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION><TRACK_LIST><TRACK_COUNT>%d</TRACK_COUNT>' % POLY_TRACKS
            + tracks + "</TRACK_LIST></BWFXML>").encode("utf-8")
    wave("poly16_clap.wav", pcm_format(POLY_TRACKS), [chunk("iXML", ixml)], np.round(data * 32767).astype("<i2").tobytes())
    axml, chna = adm_labelled_bed(LABELS_222, "22.2")
    wave("bed222.wav", pcm_format(len(LABELS_222)), [chna, axml], tones(frames, len(LABELS_222)))


# A poly take as a recorder writes it: tracks named by their number, the speaker in the FUNCTION;
# tracks 7 and 8 without one. And a take whose tracks have no NAME and the EBU's channel functions,
# in film order (L C R Ls Rs LFE).
NUMBERED_FUNCTIONS = ["L", "R", "C", "LFE", "Ls", "Rs", None, None]
FILM_FUNCTIONS = ["L-5.1", "C-5.1", "R-5.1", "Ls-5.1", "Rs-5.1", "LFE-5.1"]


def track_list_ixml(tracks):
    """An iXML chunk whose track list holds, per (name, function), a track with those elements
    (none for None), its channel and interleave index by position."""
    body = ""
    for k, (name, function) in enumerate(tracks):
        body += "<TRACK><CHANNEL_INDEX>%d</CHANNEL_INDEX><INTERLEAVE_INDEX>%d</INTERLEAVE_INDEX>" % (k + 1, k + 1)
        body += "<NAME>%s</NAME>" % name if name is not None else ""
        body += "<FUNCTION>%s</FUNCTION>" % function if function is not None else ""
        body += "</TRACK>"
    ixml = ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION><TRACK_LIST><TRACK_COUNT>%d</TRACK_COUNT>'
            % len(tracks) + body + "</TRACK_LIST></BWFXML>").encode("utf-8")
    return chunk("iXML", ixml)


# Functions as recorders and hand edits write them: in any letter case and with blanks around them.
BLANK_FUNCTIONS = ["l", " r ", "c", "lfe", "ls-5.1", "RS-5.1"]
BLANK_R_FUNCTIONS = ["L", " R ", "C"]


def function_files():
    """Poly takes (plain PCM format chunks, no channel mask) whose tracks name their speakers in
    the iXML FUNCTION only, each track its own tone: numbered_take.wav (NUMBERED_FUNCTIONS, tracks
    named "1" to "8"), functions_take.wav (FILM_FUNCTIONS, no names), and blank_functions_take.wav
    and blank_r_take.wav (BLANK_FUNCTIONS and BLANK_R_FUNCTIONS, tracks named "1" upward)."""
    frames = RATE * SECONDS
    numbered = [(str(k + 1), f) for k, f in enumerate(NUMBERED_FUNCTIONS)]
    wave("numbered_take.wav", pcm_format(len(numbered)), [track_list_ixml(numbered)], tones(frames, len(numbered)))
    film = [(None, f) for f in FILM_FUNCTIONS]
    wave("functions_take.wav", pcm_format(len(film)), [track_list_ixml(film)], tones(frames, len(film)))
    for name, functions in (("blank_functions_take.wav", BLANK_FUNCTIONS), ("blank_r_take.wav", BLANK_R_FUNCTIONS)):
        tracks = [(str(k + 1), f) for k, f in enumerate(functions)]
        wave(name, pcm_format(len(tracks)), [track_list_ixml(tracks)], tones(frames, len(tracks)))


# Beds whose top backs (U+135, U-135) stand beside top surrounds (U+110, U-110), per channel the
# number of its common track format: L R U+110 U-110 U+135 U-135 in a pack the file describes
# itself, and the common pack AP_00010011, a 7.1 middle layer (M+030 M-030 M+000 LFE1 M+090
# M-090 M+135 M-135) under U+030 U-030 U+090 U-090 U+110 U-110 U+135 U-135.
TOP_BACKS_BED = [0x01, 0x02, 0x10, 0x12, 0x1e, 0x1f]
TOP_BACKS_PACK = [0x01, 0x02, 0x03, 0x04, 0x0a, 0x0b, 0x1c, 0x1d, 0x0d, 0x0f, 0x13, 0x14, 0x10, 0x12, 0x1e, 0x1f]


def own_pack_axml(bed, pack):
    """common_bed_axml with the pack described in the file: a DirectSpeakers pack of its own that
    lists the common channel formats."""
    x = common_bed_axml(bed, pack)[8:].decode("utf-8").split("\n")
    described = ['<audioPackFormat audioPackFormatID="%s" audioPackFormatName="Top backs" typeLabel="0001" typeDefinition="DirectSpeakers">' % pack]
    described += ['<audioChannelFormatIDRef>AC_0001%04x</audioChannelFormatIDRef>' % number for number in bed]
    described += ['</audioPackFormat>']
    end = x.index('</audioFormatExtended></format></coreMetadata></ebuCoreMain>')
    return chunk("axml", "\n".join(x[:end] + described + x[end:]).encode("utf-8"))


def top_back_files():
    """top_backs_bed.wav (TOP_BACKS_BED in the pack AP_00011001 that its axml describes) and
    top_backs_pack.wav (TOP_BACKS_PACK, the common pack AP_00010011, nothing described), each
    channel its own tone."""
    frames = RATE * SECONDS
    wave("top_backs_bed.wav", pcm_format(len(TOP_BACKS_BED)),
         [common_bed_chna(TOP_BACKS_BED, "AP_00011001"), own_pack_axml(TOP_BACKS_BED, "AP_00011001")], tones(frames, len(TOP_BACKS_BED)))
    wave("top_backs_pack.wav", pcm_format(len(TOP_BACKS_PACK)),
         [common_bed_chna(TOP_BACKS_PACK, "AP_00010011"), common_bed_axml(TOP_BACKS_PACK, "AP_00010011")],
         tones(frames, len(TOP_BACKS_PACK)))


# One 5.1 programme, per speaker its level in dBFS (the sine's peak) and frequency in Hz.
PROGRAMME_51 = {"L": (-20, 1000), "R": (-20, 1000), "C": (-20, 1000), "LFE": (-6, 60), "Ls": (-14, 1000), "Rs": (-20, 1000)}
DEFAULT_ORDER_51 = ["L", "R", "C", "LFE", "Ls", "Rs"]
FILM_ORDER_51 = ["L", "C", "R", "Ls", "Rs", "LFE"]


def programme(speakers, frames):
    """The programme's channels for the speakers in the given order, as 24-bit samples."""
    import numpy as np
    t = np.arange(frames) / RATE
    data = np.stack([10 ** (PROGRAMME_51[s][0] / 20) * np.sin(2.0 * np.pi * PROGRAMME_51[s][1] * t) for s in speakers], axis=1)
    values = np.round(data * 8388607).astype("<i4").reshape(-1)
    return values.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()


def loudness_files():
    """PROGRAMME_51 in the default order (programme51.wav, a plain PCM format chunk: the default
    layout), in film order named by an iXML track list (programme51_ixml.wav, NAMEs L C R Ls Rs
    LFE), in film order named by a chna of the common definitions (programme51_chna.wav, see
    FILM_51) and as 5.1 with side surrounds (programme51_side.wav, MASK_51_SIDE), in film order
    with a second channel labelled LFE1 (programme51_lfe_twice.wav); and as a
    multi-mono set in film order, prog/Prog_L.wav ... prog/Prog_LFE.wav."""
    frames = RATE * SECONDS
    wave("programme51.wav", pcm24_format(6), [], programme(DEFAULT_ORDER_51, frames))
    wave("programme51_ixml.wav", pcm24_format(6), [track_list_ixml([(s, None) for s in FILM_ORDER_51])],
         programme(FILM_ORDER_51, frames))
    wave("programme51_chna.wav", pcm24_format(6), [common_bed_chna(FILM_51, "AP_00010003")], programme(FILM_ORDER_51, frames))
    wave("programme51_side.wav", pcm24_format(6, MASK_51_SIDE), [], programme(DEFAULT_ORDER_51, frames))
    # A second channel labelled LFE1 after the film order's: it plays as an LFE too.
    wave("programme51_lfe_twice.wav", pcm24_format(7), [common_bed_chna(FILM_51 + [0x04], "AP_00010003")],
         programme(FILM_ORDER_51 + ["LFE"], frames))
    os.makedirs("prog", exist_ok=True)
    for speaker in FILM_ORDER_51:
        wave("prog/Prog_%s.wav" % speaker, pcm24_format(1), [], programme([speaker], frames))


def undescribed_adm_files():
    """ADM files whose chna rows name track formats that their axml does not describe (IDs of the
    file's own range, AT_00011001_01 upward, none of the common definitions), beside a described
    stereo bed of other IDs: undescribed16.wav (16 channels) and undescribed2.wav (2 channels),
    each channel its own tone."""
    axml, _ = adm_labelled_bed(["M+030", "M-030"], "Stereo")
    for n in (16, 2):
        chna = common_bed_chna([0x1001 + i for i in range(n)], "AP_00011001")
        wave("undescribed%d.wav" % n, pcm_format(n), [chna, axml], tones(RATE * SECONDS, n))


def damaged(name, source):
    """The source with its data chunk cut short: the sizes still claim the whole file."""
    with open(source, "rb") as f:
        data = f.read()
    with open(name, "wb") as f:
        f.write(data[: len(data) // 3])


def unclosed(name, source):
    """The source as a recorder that stopped without closing it leaves it: a data size of 0."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    struct.pack_into("<I", data, data.find(b"data") + 4, 0)
    with open(name, "wb") as f:
        f.write(data)


def unsized(name, source):
    """The source as a writer to a pipe leaves it: the RIFF and data sizes it could not fill in."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    struct.pack_into("<I", data, 4, 0xFFFFFFFF)
    struct.pack_into("<I", data, data.find(b"data") + 4, 0xFFFFFFFF)
    with open(name, "wb") as f:
        f.write(data)


def broken_format(name, source):
    """The source with a format chunk of zero channels and zero block size: nothing can be decoded."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"fmt ")
    struct.pack_into("<HHIIHH", data, at + 8, 1, 0, RATE, 0, 0, 16)
    with open(name, "wb") as f:
        f.write(data)


def main():
    bwf("bwf.wav")
    tone = ["synth", str(SECONDS), "sine", "440"]
    # 5.1 with the extensible format's channel mask (L R C LFE Ls Rs).
    run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=%d:sample_rate=%d" % (SECONDS, RATE),
        "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le", "surround.wav")
    os.makedirs("set", exist_ok=True)
    for speaker in ("L", "R", "C"):
        run("sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", "set/Scene_%s.wav" % speaker, *tone)
    plain("tone.wav")
    tags = ["-metadata", "title=" + TITLE, "-metadata", "artist=" + ARTIST, "-metadata", "album=" + ALBUM]
    for name, extra in (("tagged.flac", []), ("tagged.ogg", ["-c:a", "libvorbis"]), ("tagged.mp3", ["-c:a", "libmp3lame"]),
                        ("tagged.aiff", ["-write_id3v2", "1"])):
        run("ffmpeg", "-v", "error", "-y", "-i", "tone.wav", *tags, *extra, name)
    damaged("damaged_cut.wav", "tone.wav")
    broken_format("damaged_format.wav", "tone.wav")
    unclosed("damaged_unclosed.wav", "tone.wav")
    routing_files()
    unsized("unsized.wav", "tone.wav")
    run("sox", "tone.wav", "-t", "aifc", "tone.aifc")
    # 5,000 random bytes (always the same ones) named as an MP3: no reader takes them.
    with open("bad.mp3", "wb") as f:
        f.write(random.Random(67).randbytes(5000))


# Beds of the file's own DirectSpeakers channel formats (AC_00011001 upward) known by their
# position alone, per channel (azimuth, elevation) in degrees, or (X, Y, Z) in the cartesian quad;
# the 7.1.4 bed's LFE carries a low-pass frequency element (and a position at B+000, which it is
# not). Their twins hold the loudspeaker labels instead.
QUAD_LABELS = ["M+030", "M-030", "M+110", "M-110"]
QUAD_POLAR = [(30, 0), (-30, 0), (110, 0), (-110, 0)]
QUAD_CARTESIAN = [(-1, 1, 0), (1, 1, 0), (-1, -1, 0), (1, -1, 0)]
BED_714_LABELS = ["M+030", "M-030", "M+000", "LFE1", "M+090", "M-090", "M+135", "M-135", "U+045", "U-045", "U+135", "U-135"]
BED_714_POLAR = [(30, 0), (-30, 0), (0, 0), (0, -30), (90, 0), (-90, 0), (135, 0), (-135, 0), (45, 30), (-45, 30), (135, 30), (-135, 30)]
BED_714_LFE = 3
# Channels between the speakers of a 5.1 device, each side: a polar position near no speaker but
# the wide pair (48), and four near none (75, 122, 160, and 70 degrees 30 up). And the labelled 5.1.
BETWEEN_POLAR = [(48, 0), (-48, 0), (75, 0), (-75, 0), (122, 0), (-122, 0), (160, 0), (-160, 0), (70, 30), (-70, 30)]
BED_51_LABELS = ["M+030", "M-030", "M+000", "LFE1", "M+110", "M-110"]
# Film order named in the iXML over the 5.1 mask (L R C LFE Ls Rs).
MASKED_FILM_NAMES = ["L", "C", "R", "Ls", "Rs", "LFE"]


def polar_block(azimuth, elevation):
    return ('<position coordinate="azimuth">%g</position><position coordinate="elevation">%g</position>'
            '<position coordinate="distance">1</position>' % (azimuth, elevation))


def cartesian_block(x, y, z):
    return ('<cartesian>1</cartesian><position coordinate="X">%g</position><position coordinate="Y">%g</position>'
            '<position coordinate="Z">%g</position>' % (x, y, z))


def position_files():
    """quad_polar.wav, quad_cartesian.wav and their twin quad_labels.wav; bed714_positions.wav and
    its twin bed714_labels.wav; between_speakers.wav (BETWEEN_POLAR) and bed51_labels.wav: each
    channel its own tone, channel formats named "Bed 1" upward (names of no speaker). masked_film_names.wav: 5.1 by its mask 0x3F, its iXML naming the tracks
    in film order (MASKED_FILM_NAMES)."""
    frames = RATE * SECONDS
    lfe = '<frequency typeDefinition="lowPass">120</frequency>'
    beds = {
        "quad_polar.wav": [("Bed %d" % (i + 1), polar_block(*p)) for i, p in enumerate(QUAD_POLAR)],
        "quad_cartesian.wav": [("Bed %d" % (i + 1), cartesian_block(*p)) for i, p in enumerate(QUAD_CARTESIAN)],
        "quad_labels.wav": [("Bed %d" % (i + 1), "<speakerLabel>%s</speakerLabel>" % l) for i, l in enumerate(QUAD_LABELS)],
        "bed714_positions.wav": [("Bed %d" % (i + 1), polar_block(*p), lfe if i == BED_714_LFE else "") for i, p in enumerate(BED_714_POLAR)],
        "bed714_labels.wav": [("Bed %d" % (i + 1), "<speakerLabel>%s</speakerLabel>" % l) for i, l in enumerate(BED_714_LABELS)],
        "between_speakers.wav": [("Bed %d" % (i + 1), polar_block(*p)) for i, p in enumerate(BETWEEN_POLAR)],
        "bed51_labels.wav": [("Bed %d" % (i + 1), "<speakerLabel>%s</speakerLabel>" % l) for i, l in enumerate(BED_51_LABELS)],
    }
    for name, channels in beds.items():
        axml, chna = adm_bed(channels, 0x1001, "Bed", "Bed", "Bed")
        wave(name, pcm_format(len(channels)), [chna, axml], tones(frames, len(channels)))
    wave("masked_film_names.wav", pcm_format(6, 0x3F), [track_list_ixml([(n, None) for n in MASKED_FILM_NAMES])], tones(frames, 6))


# Groups of files made only when asked for by name after the folder, each on its own.
GROUPS = {"channel-order": channel_order_files, "folds": fold_files,
          "functions": function_files, "undescribed-adm": undescribed_adm_files, "top-backs": top_back_files,
          "loudness": loudness_files, "positions": position_files}

if __name__ == "__main__":
    os.chdir(sys.argv[1] if len(sys.argv) > 1 else ".")
    if len(sys.argv) > 2:
        GROUPS[sys.argv[2]]()
    else:
        main()
