#!/usr/bin/python3
"""Writes the seed corpus of a fuzz target into a folder: make_seeds.py [TARGET] FOLDER.

wave_reader (the default): made with the same Python helpers the reader's tests use (the WAV and
chunk fixture helpers of tests/support), so the seeds cover every chunk the tests cover: small,
valid files of each kind plus a few damaged ones. ID3 tags come from mutagen, INFO lists from
ffmpeg.

other_formats: short MP3 (layers 2 and 3, MPEG 1, 2 and 2.5, with and without info frame and
tags), FLAC, Ogg Vorbis and AIFF files made by ffmpeg and tagged by ffmpeg and mutagen, each behind
the byte that makes the target give it its extension.

mixer_state and hand_over: texts as the program writes and receives them, and some that it must
refuse.

update_reply: version documents as the update server writes them, other JSON, and replies nested
deeper than a version document can be.

settings_file: settings files as the program writes them (the framework's properties XML with the
key mappings, the device state and the quick links as XML values), and damaged, deep and
hand-edited ones.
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
    # A data chunk header that ends the file, and formats named rather than read.
    yield 'data_header_at_end', riff(fmt() + chunk(b'data'))
    yield 'alaw', riff(fmt(tag=6, channels=1, bits=8) + audio)


def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', *args], check=True)


def tone(seconds, rate, channels):
    layout = 'mono' if channels == 1 else 'stereo'
    return ['-f', 'lavfi', '-i', 'sine=frequency=440:duration=%s:sample_rate=%d' % (seconds, rate),
            '-af', 'aformat=channel_layouts=' + layout]


# The first byte of an input picks the extension in the target: 0 ".mp3", 1 ".flac", 2 ".ogg",
# 3 ".aiff".
FORMAT_BYTE = {'.mp3': 0, '.flac': 1, '.ogg': 2, '.aiff': 3}


def other_formats():
    tags = ['-metadata', 'title=Title', '-metadata', 'artist=Artist \u00e9', '-metadata', 'album=Album',
            '-metadata', 'track=3/9', '-metadata', 'comment=Comment', '-metadata', 'TBPM=120']
    made = [
        ('stereo.mp3', tone(0.05, 44100, 2) + tags + ['-c:a', 'libmp3lame', '-b:a', '128k']),
        ('mono_vbr.mp3', tone(0.1, 22050, 1) + ['-c:a', 'libmp3lame', '-q:a', '4', '-write_id3v1', '1']),
        ('mpeg25.mp3', tone(0.1, 8000, 1) + ['-c:a', 'libmp3lame', '-write_xing', '0', '-id3v2_version', '0']),
        ('joint.mp3', tone(0.05, 48000, 2) + ['-c:a', 'libmp3lame', '-b:a', '64k', '-joint_stereo', '1', '-id3v2_version', '3']),
        ('layer2.mp3', tone(0.05, 32000, 2) + ['-c:a', 'mp2', '-f', 'mp2']),
        ('tagged.flac', tone(0.02, 8000, 2) + tags + ['-c:a', 'flac']),
        ('tagged.ogg', tone(0.05, 8000, 1) + tags + ['-c:a', 'libvorbis']),
        ('tagged.aiff', tone(0.01, 8000, 2) + tags + ['-write_id3v2', '1']),
        ('float.aiff', tone(0.01, 8000, 1) + ['-c:a', 'pcm_s24be']),
    ]
    for name, args in made:
        ffmpeg(*args, name)

    # Tags as the tag library's own kinds write them: ID3v2.4 with a picture, Vorbis comments
    # with several values for one key.
    from mutagen.id3 import ID3, APIC, TXXX
    id3 = ID3('stereo.mp3')
    id3.add(APIC(encoding=3, mime='image/png', type=3, desc='Cover', data=b'\x89PNG\r\n\x1a\n' + bytes(16)))
    id3.add(TXXX(encoding=3, desc='ENGINEER', text=['One', 'Two']))
    id3.save(v2_version=4)
    from mutagen.flac import FLAC
    flac = FLAC('tagged.flac')
    flac['GENRE'] = ['Ambient', 'Drone']
    flac.save()

    for name, _ in made:
        data = Path(name).read_bytes()
        os.remove(name)
        write(name, bytes([FORMAT_BYTE[Path(name).suffix]]) + data)

    chained_oggs()


def ogg_crc(data):
    """The checksum of an Ogg page (polynomial 0x04c11db7, not reflected, no final xor)."""
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04c11db7) & 0xffffffff if crc & 0x80000000 else (crc << 1) & 0xffffffff
    return crc


def ogg_pages(data):
    """The pages of an Ogg stream as [header, body] pairs of bytearrays."""
    pages, at = [], 0
    while at + 27 <= len(data) and data[at:at + 4] == b'OggS':
        count = data[at + 26]
        head_end = at + 27 + count
        body_end = head_end + sum(data[at + 27:head_end])
        pages.append([bytearray(data[at:head_end]), bytearray(data[head_end:body_end])])
        at = body_end
    return pages


def ogg_link(data, serial, damage=None):
    """One link of a chain: the stream with a serial number of its own and checksums that hold.
    damage(page_index, body) may change a page's body before its checksum is made."""
    out = b''
    for index, (head, body) in enumerate(ogg_pages(data)):
        head[14:18] = struct.pack('<I', serial)
        if damage is not None:
            damage(index, body)
        head[22:26] = bytes(4)
        head[22:26] = struct.pack('<I', ogg_crc(bytes(head) + bytes(body)))
        out += bytes(head) + bytes(body)
    return out


def chained_oggs():
    """Chained Ogg Vorbis files, whole and damaged: links one after another, each with its own
    serial number and headers, where a later link is cut, garbled in its setup header (with
    checksums that hold, so that only the decoder finds it), of another layout, or parted from the
    one before by garbage."""
    ffmpeg(*tone(0.05, 8000, 1), '-c:a', 'libvorbis', 'link_mono.ogg')
    ffmpeg(*tone(0.05, 8000, 2), '-c:a', 'libvorbis', 'link_stereo.ogg')
    mono = Path('link_mono.ogg').read_bytes()
    stereo = Path('link_stereo.ogg').read_bytes()
    os.remove('link_mono.ogg')
    os.remove('link_stereo.ogg')

    def garble_setup(index, body):
        # The second page holds the comment and setup headers; the codebooks sit in its second half.
        if index == 1:
            middle = len(body) * 2 // 3
            body[middle:middle + 24] = bytes(b ^ 0x5a for b in body[middle:middle + 24])

    def garble_identification(index, body):
        if index == 0:
            body[11] ^= 0x07  # the channel count

    first, second = ogg_link(mono, 0x1001), ogg_link(mono, 0x1002)
    chains = {
        'chain3': first + second + ogg_link(mono, 0x1003),
        'chain_bad_setup': first + second + ogg_link(mono, 0x1003, garble_setup),
        'chain_bad_setup_middle': first + ogg_link(mono, 0x1002, garble_setup) + ogg_link(mono, 0x1003),
        'chain_bad_identification': first + second + ogg_link(mono, 0x1003, garble_identification),
        'chain_cut': first + second + ogg_link(mono, 0x1003)[:-120],
        'chain_headers_only': first + second + ogg_link(mono, 0x1003)[:2600],
        'chain_stereo': first + ogg_link(stereo, 0x1002) + ogg_link(mono, 0x1003),
        'chain_garbage': first + b'garbage!' * 40 + second + ogg_link(mono, 0x1003, garble_setup),
        'chain_same_serial': first + first + second,
    }
    for name, data in chains.items():
        write(name + '.ogg', bytes([FORMAT_BYTE['.ogg']]) + data)


def mixer_state():
    # The first two bytes give the grid's rows and columns.
    texts = ['1|0;0|1', '0.5|0.25;0|1', '1|0|0|0;0|1|0|0', '0.707107|1e-05;-0|1', 'abc|7|-2|1;;9|9|9|9|9',
             'nan|0;0|nan', '1|inf;-INF|1', '1e999|0', ';;;|', '1|0;0|1\r\n', ' 0.5 dB|  .25']
    for i, text in enumerate(texts):
        write('state%02d.txt' % i, bytes([2, 2 + i % 3]) + text.encode('utf-8'))


def hand_over():
    messages = [b'Quorvel//music/a b.mp3 /music/c.flac', b'Quorvel/"/music/one take.wav"', b"Quorvel/'/x/y.flac'",
                b'Quorvel/relative.wav', b'Quorvel//music/notes.txt', b'Quorvel/', b'Other//music/a.wav',
                b'Quorvel//m\xc3\xbasica/\xe2\x99\xaa.ogg', b'Quorvel//bad/\xff\xfe.wav', b'Quorvel/"/a.wav" \'/b.aiff\'']
    for i, message in enumerate(messages):
        write('message%02d.txt' % i, message)


def update_reply():
    replies = ['{ "product": "Quorvel", "version": "1.0.1" }', '{"product":"Quorvel","version":"0.9.9"}',
               '{ "product": "Quorvel", "version": "1;2;3", "notes": { "x": [1, 2, [3]] } }',
               '{ "product": "quorvel", "version": "9.9.9" }', '[ "Quorvel", "9.9.9" ]', '{}', ' \n ',
               "{ 'product': 'Quorvel', 'version': '2.0.0' }", '{ "product": "Quorvel", "version": "\\u0032.0.0" }',
               '{ "notes": "[[[[{{{{", "product": "Quorvel", "version": "1.2.3" }', '<html>Moved</html>',
               '[' * 17 + ']' * 17, '[' * 400, '{"a":' * 40, '[{"a":[' * 10]
    for i, reply in enumerate(replies):
        write('reply%02d.json' % i, reply.encode('utf-8'))


def settings_file():
    def properties(values):
        rows = ''.join('  <VALUE name="%s" val="%s"/>\n' % (name, value) for name, value in values)
        return '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n' + rows + '</PROPERTIES>\n'

    keys = ('<VALUE name="key_mapping">\n    <KEYMAPPINGS basedOnDefaults="1">\n'
            '      <MAPPING commandId="1001" description="Play" key="space"/>\n'
            '      <UNMAPPING commandId="1002" description="Stop" key="S"/>\n    </KEYMAPPINGS>\n  </VALUE>\n')
    device = ('<VALUE name="audio_device_state">\n    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="out"'
              ' audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>\n  </VALUE>\n')
    folders = ('<VALUE name="Folders">\n    <Folders><Folder Name="Takes">/home/user/takes</Folder>'
               '<Folder Name="&amp; more">/mnt/x</Folder></Folders>\n  </VALUE>\n')
    whole = properties([('loop', '1'), ('windowing', '7'), ('last_file', '/home/user/take.wav')])
    texts = [
        whole,
        whole.replace('</PROPERTIES>', keys + device + folders + '</PROPERTIES>'),
        properties([('key_mapping', '&lt;KEYMAPPINGS basedOnDefaults=&quot;1&quot;/&gt;'),
                    ('Folders', '&lt;Folders&gt;' + '&lt;a&gt;' * 70 + '&lt;/Folders&gt;')]),
        '<PROPERTIES>' + '<VALUE>' * 80 + '</PROPERTIES>',
        '<!DOCTYPE PROPERTIES [<!ENTITY a "aaaa">]><PROPERTIES><VALUE name="x" val="&a;"/></PROPERTIES>',
        '<PROPERTIES><VALUE name="loop" val="0"/>\n  <VALUE na',
        'loop=0\nwindowing=3\n',
        '<PROPERTIES><VALUE name="x"><a><?pi x?>text</a></VALUE></PROPERTIES>',
        '',
    ]
    for i, text in enumerate(texts):
        write('settings%02d.settings' % i, text.encode('utf-8'))
    # The framework's binary form, which the program does not read: its magic number, a count and
    # name/value pairs.
    write('binary.settings', b'PROP' + struct.pack('<i', 1) + b'loop\0' + b'0\0')


def main():
    target, folder = (sys.argv[1], sys.argv[2]) if len(sys.argv) > 2 else ('wave_reader', sys.argv[1])
    out = Path(folder).resolve()
    out.mkdir(parents=True, exist_ok=True)
    os.chdir(out)

    if target != 'wave_reader':
        makers = {'other_formats': other_formats, 'mixer_state': mixer_state, 'hand_over': hand_over,
                  'update_reply': update_reply, 'settings_file': settings_file}
        if target not in makers:
            sys.exit('no seeds for the target ' + target)
        makers[target]()
        return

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
