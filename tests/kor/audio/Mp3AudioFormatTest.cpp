// The MP3 format of libmpg123 behind the framework's reader interface: what the program's format
// registration hands out for ".mp3", exact lengths (the encoder's delay and padding taken off),
// samples as an outside decoder gives them, reads at any position, and damaged or foreign data.

#include "kor/audio/AudioFormats.h"
#include "kor/audio/Mp3AudioFormat.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// sys.argv[1:]: name, channels, rate, frames. A tone per channel made by Python, encoded by
// ffmpeg's LAME encoder, and ffmpeg's own decoding of it as a float WAV for comparison.
const char* const makeMp3 = R"PY(
import math, struct, subprocess, sys, wave
name, channels, rate, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with wave.open(name + '.wav', 'wb') as w:
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    w.writeframes(b''.join(struct.pack('<' + 'h' * channels, *[int(12000 * math.sin(2 * math.pi * 330 * (c + 1) * i / rate))
                                                             for c in range(channels)]) for i in range(frames)))
def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', *args], check=True)
ffmpeg('-i', name + '.wav', '-c:a', 'libmp3lame', '-b:a', '192k', name + '.mp3')
ffmpeg('-i', name + '.mp3', '-c:a', 'pcm_f32le', name + '.decoded.wav')
)PY";

std::unique_ptr<juce::AudioFormatReader> readerOf (const juce::File& file)
{
    kor::Mp3AudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> samples ((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return INFINITY;

    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}
} // namespace

TEST (Mp3AudioFormat, TheProgramsFormatsReadMp3ThroughLibmpg123)
{
    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);

    // The framework's own decoder is not built in: the only format for ".mp3" is this one.
    int mp3Formats = 0;

    for (auto* format : formats)
        if (format->canHandleFile (juce::File ("/x/song.MP3")))
        {
            ++mp3Formats;
            EXPECT_NE (dynamic_cast<kor::Mp3AudioFormat*> (format), nullptr) << format->getFormatName();
        }

    EXPECT_EQ (mp3Formats, 1);
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (formats.getDefaultFormat()), nullptr);
}

TEST (Mp3AudioFormat, DecodesLikeAnOutsideDecoderWithTheExactLength)
{
    qrvtest::FixtureFolder folder;
    const struct
    {
        const char* name;
        int channels, rate, frames;
    } cases[] = {
        { "stereo48", 2, 48000, 48000 },
        { "mono44", 1, 44100, 30001 },
        { "short32", 2, 32000, 500 }, // shorter than one frame
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (folder.python (makeMp3, { c.name, std::to_string (c.channels), std::to_string (c.rate), std::to_string (c.frames) }));

        const auto reader = readerOf (folder.file (juce::String (c.name) + ".mp3"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "MP3 file");
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->sampleRate, (double) c.rate);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) c.frames) << "the encoder's delay and padding are not audio";

        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> outside (
            wav.createReaderFor (folder.file (juce::String (c.name) + ".decoded.wav").createInputStream().release(), true));
        ASSERT_NE (outside, nullptr);
        const auto expected = readAll (*outside);
        const auto decoded = readAll (*reader);
        EXPECT_LT (largestDifference (expected, decoded), 1.0e-4f);

        // Reads at any position, backwards too, give the samples of one read from the start (the
        // decoder's filters start afresh at a jump, which leaves differences far below hearing),
        // and silence past the end.
        for (const juce::int64 start : { (juce::int64) c.frames / 2, (juce::int64) 7, (juce::int64) c.frames - 100 })
        {
            SCOPED_TRACE (start);
            juce::AudioBuffer<float> part (c.channels, 300);
            ASSERT_TRUE (reader->read (&part, 0, 300, start, true, true));
            float largest = 0.0f;

            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < 300; ++i)
                {
                    const auto at = start + i;

                    if (at < c.frames)
                        largest = std::max (largest, std::abs (part.getSample (ch, i) - decoded.getSample (ch, (int) at)));
                    else
                        ASSERT_EQ (part.getSample (ch, i), 0.0f) << "past the end";
                }

            EXPECT_LT (largest, 1.0e-4f);
        }
    }
}

TEST (Mp3AudioFormat, TheLengthIsTheOutsideDecodersWhateverTheTagsBesideTheAudio)
{
    // A constant-rate file without an info frame, one with, and a variable-rate one (which has
    // one), each behind an ID3v2.4 tag of about 300 KB (a cover picture, chapters) and with an
    // ID3v1 tag at its end; and the first without tags. ffmpeg decodes each for the length.
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (R"PY(
import os, subprocess
from mutagen.id3 import ID3, APIC, CHAP, CTOC, TIT2, CTOCFlags
def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', *args], check=True)
tone = ['-f', 'lavfi', '-i', 'sine=frequency=440:duration=20:sample_rate=44100', '-ac', '2', '-c:a', 'libmp3lame']
ffmpeg(*tone, '-b:a', '192k', '-write_xing', '0', 'cbr_plain.mp3')
ffmpeg(*tone, '-b:a', '192k', '-write_xing', '0', 'cbr_tagged.mp3')
ffmpeg(*tone, '-b:a', '192k', 'cbr_info.mp3')
ffmpeg(*tone, '-q:a', '2', 'vbr_info.mp3')
for name in ('cbr_tagged.mp3', 'cbr_info.mp3', 'vbr_info.mp3'):
    tags = ID3()
    tags.add(TIT2(encoding=3, text='Tagged'))
    tags.add(APIC(encoding=3, mime='image/jpeg', type=3, desc='Cover', data=os.urandom(300000)))
    tags.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED, child_element_ids=['ch0', 'ch1']))
    tags.add(CHAP(element_id='ch0', start_time=0, end_time=10000, sub_frames=[TIT2(encoding=3, text='One')]))
    tags.add(CHAP(element_id='ch1', start_time=10000, end_time=20000, sub_frames=[TIT2(encoding=3, text='Two')]))
    tags.save(name, v2_version=4, v1=2)
for name in ('cbr_plain', 'cbr_tagged', 'cbr_info', 'vbr_info'):
    ffmpeg('-i', name + '.mp3', '-c:a', 'pcm_f32le', name + '.decoded.wav')
)PY"));

    for (const auto* name : { "cbr_plain", "cbr_tagged", "cbr_info", "vbr_info" })
    {
        SCOPED_TRACE (name);
        const auto reader = readerOf (folder.file (juce::String (name) + ".mp3"));
        ASSERT_NE (reader, nullptr);

        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> outside (
            wav.createReaderFor (folder.file (juce::String (name) + ".decoded.wav").createInputStream().release(), true));
        ASSERT_NE (outside, nullptr);
        EXPECT_EQ (reader->lengthInSamples, outside->lengthInSamples);
        EXPECT_LT (largestDifference (readAll (*outside), readAll (*reader)), 1.0e-4f);
    }
}

TEST (Mp3AudioFormat, DamagedOrForeignDataIsRefusedOrReadSafely)
{
    qrvtest::FixtureFolder folder;
    ASSERT_TRUE (folder.python (makeMp3, { "tone", "2", "44100", "44100" }));
    juce::MemoryBlock whole;
    ASSERT_TRUE (folder.file ("tone.mp3").loadFileAsData (whole));

    const juce::String text ("These are notes, not audio. ");
    juce::MemoryOutputStream notes;

    for (int i = 0; i < 200; ++i)
        notes << text;

    // The info frame still counts every frame of the whole file: the cut file keeps that length
    // and its missing end reads as silence.
    const auto cut = folder.write ("cut.mp3", whole.getData(), whole.getSize() * 2 / 5);
    const auto header = folder.write ("header.mp3", whole.getData(), 200);
    const auto foreign = folder.write ("notes.mp3", notes.getData(), notes.getDataSize());
    const auto empty = folder.write ("empty.mp3", "", 0);

    {
        const auto reader = readerOf (cut);
        ASSERT_NE (reader, nullptr);
        const auto samples = readAll (*reader);
        const auto lastHalf = samples.getMagnitude (samples.getNumSamples() / 2, samples.getNumSamples() / 2);
        EXPECT_GT (samples.getMagnitude (0, samples.getNumSamples() / 4), 0.1f);
        EXPECT_EQ (lastHalf, 0.0f) << "past the cut";
    }

    for (const auto& file : { header, foreign, empty })
    {
        SCOPED_TRACE (file.getFileName());
        const auto reader = readerOf (file);

        if (reader != nullptr)
        {
            const auto samples = readAll (*reader);
            EXPECT_TRUE (std::isfinite (samples.getMagnitude (0, samples.getNumSamples())));
        }
    }

    EXPECT_EQ (readerOf (foreign), nullptr);
    EXPECT_EQ (readerOf (empty), nullptr);

    // A refused stream stays with the caller when asked.
    kor::Mp3AudioFormat format;
    juce::MemoryInputStream stream (notes.getData(), notes.getDataSize(), false);
    EXPECT_EQ (format.createReaderFor (&stream, false), nullptr);
    EXPECT_GT (stream.getTotalLength(), 0);
}
