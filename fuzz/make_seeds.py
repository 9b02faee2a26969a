#!/usr/bin/python3
"""Writes the seed corpus of the WAV reader's fuzz target into the folder given as argument.

The files are made with the same Python helpers the reader's tests use (the WAV and chunk
fixture helpers of tests/support), so the seeds cover every chunk the tests cover: small, valid
files of each kind plus a few damaged ones. ID3 tags come from mutagen, INFO lists from ffmpeg.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]


def helpers(source, name):
    text = (ROOT / source).read_text()
    match = re.search(name + r' = R"PY\((.*?)\)PY";', text, re.S)
    if match is None:
        sys.exit('no Python helpers named %s in %s' % (name, source))
    return match.group(1)


exec(helpers('tests/support/WaveFixtures.cpp', 'waveFixtureTools'), globals())
exec(helpers('tests/support/ChunkFixtures.cpp', 'chunkFixtureTools'), globals())


def ds64_file(chunks, data=bytes(64)):
    body = chunk(b'ds64', struct.pack('<qqqI', 36 + len(chunks) + len(data), len(data), len(data) // 4, 0))
    return b'RF64' + struct.pack('<I', 0xffffffff) + b'WAVE' + body + chunks + chunk(b'data', data, size=0xffffffff)


def seeds():
    audio = chunk(b'data', bytes(range(64)))
    yield 'pcm16', riff(fmt() + audio)
    yield 'pcm8', riff(fmt(channels=1, bits=8) + audio)
    yield 'pcm24', riff(fmt(channels=1, bits=24) + chunk(b'data', bytes(range(60))))
    yield 'pcm32', riff(fmt(channels=1, bits=32) + audio)
    yield 'float32', riff(fmt(tag=3, channels=2, bits=32) + chunk(b'fact', struct.pack('<I', 8)) + audio)
    yield 'float64', riff(fmt(tag=3, channels=1, bits=64) + audio)
    yield 'extensible', riff(extensible(guid(1), channels=2, bits=24, valid=20, mask=3) + chunk(b'data', bytes(range(60))))
    yield 'extfloat', riff(extensible(guid(3), channels=2, bits=32, valid=32) + audio)
    yield 'rf64', ds64_file(fmt())
    yield 'ogg', riff(fmt(tag=0x674f) + audio)
    yield 'bext', riff(fmt() + bext(2, description=b'Take', loudness=(-2300, 500, -100, -1500, -1800), history=b'A=PCM') + audio)
    yield 'umid', riff(fmt() + chunk(b'umid', b'0123456789abcdef') + audio)
    yield 'sampler', riff(fmt() + smpl(manufacturer=0x41, smpte_format=25, smpte_offset=b'\xff\x02\x03\x10',
                                       loops=[(1, 0, 0, 16, 0, 0), (2, 1, 4, 12, 0, 3)])
                          + inst(detune=-10) + acid(flags=6, root=60, beats=4)
                          + chunk(b'strc', struct.pack('<Ii', 0, 2) + bytes(20)) + chunk(b'trkn', b'loop\0') + audio)
    yield 'cue', riff(fmt() + cue([(1, 0, b'data', 0, 0, 4), (2, 1, b'data', 0, 0, 8)])
                      + adtl([labl(1, b'Verse\0'), labl(2, b'Note\0', cid=b'note'), ltxt(1, 8, text=b'Region\0'),
                              chunk(b'file', bytes(4))]) + audio)
    yield 'info', riff(fmt() + info([(b'INAM', b'Title\0'), (b'IART', b'Artist'), (b'ICMT', b''), (b'isft', b'x\0')]) + audio)
    yield 'chna', riff(fmt() + chna([(1, b'ATU_00000001', b'AT_00010001_01', b'AP_00010002')])
                       + xml(b'axml', '<ebuCoreMain><coreMetadata><format><audioFormatExtended>'
                             '<audioObject audioObjectID="AO_1001"><audioTrackUIDRef>ATU_00000001</audioTrackUIDRef>'
                             '</audioObject></audioFormatExtended></format></coreMetadata></ebuCoreMain>') + audio)
    yield 'ixml', riff(fmt() + xml(b'iXML', '<?xml version="1.0"?><!DOCTYPE BWFXML [<!ENTITY e "x">]><BWFXML>'
                                   '<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED><NOTE>&e; &amp; &#65;</NOTE>'
                                   '<TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST>'
                                   '<B base64:data="3.AAAA" /><![CDATA[raw]]><!-- c --></BWFXML>\0\0') + audio)
    yield 'xmp', riff(fmt() + xml(b'_PMX', '<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
                                  '<rdf:RDF><rdf:Description rdf:about="" dc:x="1"/></rdf:RDF></x:xmpmeta>') + audio)
    yield 'tags', riff(fmt() + chunk(b'nmix', b'<NAME>Take 1</NAME><SCENE>12</SCENE>')
                       + chunk(b'DISP', struct.pack('<I', 1) + b'Hello\0')
                       + chunk(b'DISP', struct.pack('<IIiiHHI', 8, 40, 64, -48, 1, 24, 0) + bytes(20))
                       + chunk(b'SNDM', bytes(5) + b'trt' + struct.pack('>H', 3) + bytes(2) + b'Dog' + bytes(5) + b'gen'
                               + struct.pack('>H', 2) + bytes(2) + b'Fx')
                       + chunk(b'cart', struct.pack('<4s64s64s', b'0101', b'Title', b'Artist')) + audio)
    yield 'id3frames', riff(fmt() + chunk(b'id3 ', b'xy' + b'TIT2' + bytes([0, 0, 0, 6, 0, 0, 0]) + b'Title' + bytes(4)) + audio)
    yield 'id3v22', riff(fmt() + chunk(b'id3 ', b'ID3' + bytes([2, 0, 0, 0, 0, 0, 12]) + b'TT2' + bytes([0, 0, 6, 0])
                                       + b'Title' + bytes(6)) + audio)
    yield 'damaged', riff(fmt() + chunk(b'junk', b'xyz', pad=False) + chunk(b'abcd', bytes(6)) + b'ab\0\0' + bytes(4)
                          + chunk(b'smpl', bytes(36), size=1000) + audio)
    yield 'empty_data', riff(fmt() + chunk(b'data') + chunk(b'LIST', b'INFOINAM' + struct.pack('<I', 4) + b'Take'))


def main():
    out = Path(sys.argv[1]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    os.chdir(out)

    for name, data in seeds():
        write(name + '.wav', data)

    # Tags as a tag library writes them, in both ID3v2 versions.
    from mutagen.wave import WAVE
    from mutagen.id3 import TIT2, TPE1, COMM
    for version in (3, 4):
        name = 'mutagen_v2%d.wav' % version
        canonical(name, frames=16)
        f = WAVE(name)
        f.add_tags()
        f.tags.add(TIT2(encoding=3, text='Title'))
        f.tags.add(TPE1(encoding=3, text='Artist \u00e9'))
        f.tags.add(COMM(encoding=3, lang='eng', desc='', text='Comment'))
        f.save(v2_version=version, padding=lambda info: 16)

    # An INFO list as ffmpeg writes it.
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.002:sample_rate=8000',
                    '-c:a', 'pcm_s16le', '-metadata', 'title=Title', '-metadata', 'artist=Artist', '-write_bext', '1',
                    '-metadata', 'coding_history=A=PCM', 'ffmpeg_info.wav'], check=True)


if __name__ == '__main__':
    main()
