"""Makes the system tests' fixtures in the current folder with sox, ffmpeg and Python.

Every audio file is short (two seconds or less) so that making the whole set takes well under a
second or two. The expected facts the tests check (tags, channel counts, chunk content) are the
constants at the top of this file and of SystemFixtures.h; keep both in step.
"""

import math
import os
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
    unsized("unsized.wav", "tone.wav")
    run("sox", "tone.wav", "-t", "aifc", "tone.aifc")


if __name__ == "__main__":
    os.chdir(sys.argv[1] if len(sys.argv) > 1 else ".")
    main()
