#pragma once

#include "support/Fixtures.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qrvtest
{

// The files the system tests open, made at test time in a fixture folder by
// tests/support/system_fixtures.py (sox, ffmpeg and Python; under a second). All are 48 kHz and
// two seconds long:
//   bwf.wav              stereo 16-bit PCM, a 440 Hz / 880 Hz tone pair, with a "bext" chunk
//                        (description, originator, reference, a one-hour time reference), an
//                        "iXML" chunk (project, scene, take, two named tracks) and two cue points
//                        with labels ("cue " and "LIST"/"adtl"/"labl")
//   tone.wav             the same tone pair as a plain stereo WAV (no chunks but "fmt " and "data")
//   surround.wav         5.1 (L R C LFE Ls Rs in the extensible format's channel mask)
//   set/Scene_L.wav, set/Scene_R.wav, set/Scene_C.wav
//                        a multi-mono set: mono files named alike up to the last "_"
//   tagged.flac, tagged.ogg, tagged.mp3, tagged.aiff
//                        stereo, tagged with title, artist and album by ffmpeg (Vorbis comments,
//                        ID3v2, and ID3v2 in the AIFF's "ID3 " chunk)
//   damaged_cut.wav      tone.wav cut to a third: its RIFF and data sizes claim more than is there
//   damaged_format.wav   a stereo tone whose format chunk says zero channels and zero block size
//   damaged_unclosed.wav tone.wav with a data size of 0, as a recorder that stopped leaves it
//   adm514_pcm.wav, adm514_ext.wav
//                        ten channels, each its own tone (toneFrequency), with "chna" and "axml"
//                        chunks that describe a 5.1.4 bed (one object of all ten tracks, one pack
//                        of all ten channel formats, loudspeaker labels, polar positions); a plain
//                        PCM format chunk, and the extensible one with the 5.1.4 channel mask
//   control514.wav       the same audio with the 5.1.4 mask and without the ADM chunks
//   named71.wav          eight tones with the 7.1 mask (0x63F) and an iXML track list whose
//                        functions call the side surrounds Ls and Rs (L R C LFE Lsr Rsr Ls Rs)
//   bare71.wav           the same audio with the mask and without the iXML
//   unsized.wav          tone.wav with RIFF and data sizes of 0xFFFFFFFF, as a writer to a pipe
//                        leaves it
//   tone.aifc            tone.wav as AIFF-C, a type the program does not open
// Made only as the group "channel-order" (SystemFixtures ("channel-order")), each with its
// control, the same audio as an extensible WAV whose channels carry the same tones by speaker:
//   master714.wav        16 channels, 24-bit: a 7.1.4 bed whose chna rows and audioTrackUIDs refer
//                        only to common-definition IDs (pack AP_00010017, track formats
//                        AT_0001nnnn_01, listed M+030 M-030 M+000 LFE1 M+090 M-090 M+135 M-135
//                        U+045 U-045 U+135 U-135) that the axml does not describe, and four object
//                        channels with their own Objects formats
//   master714_control.wav the same with the 7.1.4 mask (0x2D63F) over the bed and without the ADM
//   surround51.ogg       surround51.wav (5.1, mask 0x3F; its LFE carries tone 0 and its left
//                        tone 3) by ffmpeg, in the Vorbis order
//   surround71.flac, surround71_mask.flac
//                        surround71.wav (7.1, mask 0x63F) by ffmpeg, the second with a
//                        WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment of 0x063F
//   side51.flac          side51.wav (5.1 with side surrounds, mask 0x60F) with the comment 0x060F
//   side51_ffmpeg.wav    the same six tones as ffmpeg writes a 5.1(side) WAV (mask 0x60F)
//   centre51.ogg         5.1 in the Vorbis order whose centre alone sounds (a 440 Hz tone at -6 dBFS)
//   chain.ogg            a chained Ogg Vorbis stream of two links: chain_stereo.wav (tones 0 and 1)
//                        and then chain51.wav (5.1, mask 0x3F, tones 2 to 7), two seconds each
//   discrete9.ogg        discrete9.wav (nine tones, an extensible format whose mask names no
//                        speaker) by ffmpeg: more channels than Vorbis gives speakers
// Made only as the group "folds", files with more channels than a device may have, each channel
// its own tone:
//   fold71.wav, fold514.wav
//                        7.1 (mask 0x63F) and 5.1.4 (mask 0x2D03F), every tone at -6 dBFS
//   poly16_clap.wav      a 16-track poly take named by its iXML (Boom, Lav A ... Lav O), tones at
//                        toneLevel, and at 0.5 s and 1.25 s a 10 ms slate clap peaking at -3 dBFS
//                        on every track at once
//   bed222.wav           22.2 whose own axml names each channel's loudspeaker label (M+060 M-060
//                        M+000 LFE1 M+135 M-135 M+030 M-030 M+180 LFE2 M+090 M-090 U+045 U-045
//                        U+000 T+000 U+135 U-135 U+090 U-090 U+180 B+000 B+045 B-045), tones at
//                        toneLevel
// Made only as the group "functions", poly takes of plain PCM format chunks (no channel mask)
// whose iXML tracks name their speakers in the FUNCTION only, each track its own tone:
//   numbered_take.wav    eight tracks named "1" to "8" with the functions L R C LFE Ls Rs, the
//                        last two without a function
//   functions_take.wav   six tracks without names, with the functions L-5.1 C-5.1 Ls-5.1
//                        Rs-5.1 LFE-5.1 (film order)
//   blank_functions_take.wav
//                        six tracks named "1" to "6" with the functions "l", " r ", "c", "lfe",
//                        "ls-5.1", "RS-5.1" (blanks around the second)
//   blank_r_take.wav     three tracks named "1" to "3" with the functions "L", " R ", "C"
// Made only as the group "top-backs", beds whose top backs (U+135, U-135) stand beside top
// surrounds (U+110, U-110), named by common-definition track formats, each channel its own tone:
//   top_backs_bed.wav    L R U+110 U-110 U+135 U-135 in a pack that its axml describes
//   top_backs_pack.wav   16 channels of the common pack AP_00010011: M+030 M-030 M+000 LFE1 M+090
//                        M-090 M+135 M-135 U+030 U-030 U+090 U-090 U+110 U-110 U+135 U-135
// Made only as the group "undescribed-adm", ADM files whose chna rows name track formats that
// their axml does not describe (IDs of the file's own range; the axml describes a stereo bed of
// other IDs), each channel its own tone:
//   undescribed16.wav, undescribed2.wav
//                        16 and 2 channels, plain PCM format chunks (no channel mask)
// Made only as the group "loudness", one 5.1 programme (24-bit; L, R, C and Rs a 1 kHz sine at
// -20 dBFS, Ls at -14 dBFS, the LFE a 60 Hz sine at -6 dBFS) in five forms:
//   programme51.wav      the default order (L R C LFE Ls Rs), a plain PCM format chunk
//   programme51_ixml.wav film order (L C R Ls Rs LFE), the tracks named so by an iXML track list
//   programme51_chna.wav film order, named by a chna of the common definitions (AT_00010001_01
//                        AT_00010003_01 AT_00010002_01 AT_00010005_01 AT_00010006_01
//                        AT_00010004_01, pack AP_00010003) and no axml
//   programme51_side.wav the default order with the side surrounds' mask (0x60F)
//   prog/Prog_L.wav, Prog_C.wav, Prog_R.wav, Prog_Ls.wav, Prog_Rs.wav, Prog_LFE.wav
//                        a multi-mono set of the same channels
// Made only as the group "positions", beds of the file's own DirectSpeakers channel formats
// (AC_00011001 upward, named "Bed 1" upward), each channel its own tone, plain PCM format chunks:
//   quad_polar.wav, quad_cartesian.wav, quad_labels.wav
//                        M+030 M-030 M+110 M-110 by polar positions, by cartesian ones (the
//                        square's corners) and by loudspeaker labels
//   bed714_positions.wav, bed714_labels.wav
//                        7.1.4 (M+030 M-030 M+000 LFE1 M+090 M-090 M+135 M-135 U+045 U-045 U+135
//                        U-135) by polar positions, the LFE by a low-pass frequency element of
//                        120 Hz (its position B+000), and by loudspeaker labels
//   between_speakers.wav ten channels by polar positions between the speakers of a 5.1 device:
//                        48, -48, 75, -75, 122, -122, 160, -160 degrees, and 70 and -70 degrees
//                        30 up
//   bed51_labels.wav     5.1 (M+030 M-030 M+000 LFE1 M+110 M-110) by loudspeaker labels
//   masked_film_names.wav
//                        mask 0x3F (L R C LFE Ls Rs), the iXML naming the tracks L C R Ls Rs LFE
class SystemFixtures
{
public:
    // Makes every file, or only those of the named group; a failing tool fails the calling test
    // (see isMade()).
    explicit SystemFixtures (const char* group = nullptr);

    bool isMade() const noexcept { return m_made; }
    juce::File file (const juce::String& name) const { return m_folder.file (name); }
    const FixtureFolder& getFolder() const noexcept { return m_folder; }

    // What the files carry, as the script writes it.
    static constexpr double sampleRate = 48000.0;
    static constexpr const char* title = "Quorvel System Title";
    static constexpr const char* artist = "Quorvel System Artist";
    static constexpr const char* album = "Quorvel System Album";
    static constexpr const char* bextDescription = "System test take";
    static constexpr const char* bextOriginator = "Quorvel tests";
    static constexpr const char* bextReference = "QRVSYS0001";
    static constexpr const char* ixmlProject = "QuorvelSystem";
    static constexpr const char* ixmlScene = "12A";
    static constexpr const char* cueLabels[2] = { "Intro", "Chorus" };
    static constexpr int cuePositions[2] = { 24000, 72000 };
    // The whole frames left in damaged_cut.wav: a third of tone.wav's 384044 bytes, less its
    // 44-byte header, in frames of 4 bytes.
    static constexpr int cutFrames = (384044 / 3 - 44) / 4;
    // The tones of the routing files: channel c at (250 + 150 c) Hz, each at this level.
    static constexpr double toneLevel = 0.1;
    static constexpr int toneFrequency (int channel) { return 250 + 150 * channel; }

private:
    FixtureFolder m_folder;
    bool m_made = false;
};

// Every sample of a file in any of the framework's basic formats, or an empty buffer when none
// reads it.
juce::AudioBuffer<float> readAudioFile (const juce::File& file);

// The script beside this file.
juce::File systemFixturesScript();

} // namespace qrvtest
