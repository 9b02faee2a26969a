/*
 * Checks the bytes that the wave writer produces and whether readers understand them. Most tests
 * create a writer through the format, write generated sample words into a memory block, split the
 * result into chunks and compare single fields at fixed offsets. Others put a stream of their own
 * under the writer to simulate a full disk or a file of more than 4 GiB. The header sizes are
 * settled when the writer is flushed or destroyed, so the tests do one or the other before they
 * look at them. The last test compares the output with what sox, ffmpeg and Python decode.
 */
#include "kor/wave/WavAudioFormatWriter.h"

#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include "support/Process.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
using Set = juce::AudioChannelSet;

// One chunk as its header describes it, with a copy of its data, so it stays usable when the
// file's block is gone.
struct Chunk
{
    std::string id;
    // The declared size, without a pad byte. When the file ends early, body is shorter than this.
    juce::uint32 size;
    size_t offset; // of the chunk's data
    juce::MemoryBlock body;
};

// The chunks of a written file from offset 12, by their headers.
std::vector<Chunk> chunksIn (const juce::MemoryBlock& file)
{
    std::vector<Chunk> chunks;
    const auto* bytes = static_cast<const char*> (file.getData());
    // The first chunk follows "RIFF", the four-byte size and "WAVE".
    size_t pos = 12;

    // A chunk header takes eight bytes; fewer bytes at the end are ignored. The condition also
    // guarantees that the data offset is not beyond the file, so the unsigned subtraction below
    // cannot wrap.
    while (pos + 8 <= file.getSize())
    {
        Chunk c { std::string (bytes + pos, 4), juce::ByteOrder::littleEndianInt (bytes + pos + 4), pos + 8, {} };
        const auto available = juce::jmin ((size_t) c.size, file.getSize() - c.offset);
        c.body = juce::MemoryBlock (bytes + c.offset, available);
        chunks.push_back (c);

        // The audio is the last chunk taken, so anything behind it does not show up in the result.
        if (c.id == "data")
            break;

        // Chunks start at even offsets, and a pad byte after an odd size is not counted in it: an
        // inst chunk of size 7 is followed by its successor 8 bytes after its data began.
        pos = c.offset + c.size + (c.size & 1);
    }

    return chunks;
}

std::vector<std::string> idsOf (const std::vector<Chunk>& chunks)
{
    std::vector<std::string> ids;
    for (const auto& c : chunks)
        ids.push_back (c.id);
    return ids;
}

// nth counts from 0 among the chunks with this id, so 0 and 1 pick the two LIST chunks; it goes
// down on a matching id alone, because && stops before it otherwise. The pointer leads into the
// vector and is valid as long as that is unchanged. No match gives nullptr.
const Chunk* find (const std::vector<Chunk>& chunks, const std::string& id, int nth = 0)
{
    for (const auto& c : chunks)
        if (c.id == id && nth-- == 0)
            return &c;
    return nullptr;
}

// None of these three helpers checks the bounds: offset and length must lie inside the block.
juce::uint32 u32 (const juce::MemoryBlock& b, size_t offset) { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + offset); }
juce::uint16 u16 (const juce::MemoryBlock& b, size_t offset) { return juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + offset); }
// Takes an explicit length, so zero bytes become part of the string. Expected values that contain
// them need a length too, or they would end at the first one.
std::string text (const juce::MemoryBlock& b, size_t offset, size_t length) { return std::string (static_cast<const char*> (b.getData()) + offset, length); }

// Sample words for a few frames: a ramp per channel with both signs.
std::vector<std::vector<int>> testSignal (int channels, int frames, bool floatingPoint)
{
    std::vector<std::vector<int>> signal ((size_t) channels, std::vector<int> ((size_t) frames));
    // The fixed seed gives the same pseudo-random words in each run, so two calls with the same
    // arguments return equal signals, and a longer one begins with the words of a shorter mono
    // one.
    juce::Random random (99);

    for (auto& channel : signal)
        for (auto& word : channel)
        {
            if (floatingPoint)
            {
                // The value lies between -0.9 and 0.9, inside full scale. Its bits, not its
                // rounded value, go into the int, since JUCE passes floating-point samples through
                // int pointers in that form.
                const auto value = random.nextFloat() * 1.8f - 0.9f;
                std::memcpy (&word, &value, sizeof (word));
            }
            else
            {
                word = random.nextInt();
            }
        }

    return signal;
}

// Writes the signal through the format's writer factory into a memory block.
juce::MemoryBlock writeWav (const Set& layout, int bits, const juce::StringPairArray& metadata,
                            const std::vector<std::vector<int>>& signal, double rate = 48000.0)
{
    juce::MemoryBlock file;
    kor::WaveAudioFormat format;
    // The writer owns the stream, and the stream writes into the block declared above, which must
    // therefore outlive both.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (file, false), rate,
                                                                             layout, bits, metadata, 0));
    // ASSERT_NE would return without a value, which a function with a result does not allow; hence
    // the separate null check below.
    EXPECT_NE (writer, nullptr);

    if (writer != nullptr && ! signal.empty())
    {
        std::vector<const int*> pointers;
        for (const auto& channel : signal)
            pointers.push_back (channel.data());
        // The writer takes a channel list that ends with a null pointer.
        pointers.push_back (nullptr);
        EXPECT_TRUE (writer->write (pointers.data(), (int) signal[0].size()));
    }

    // Destroying the writer writes the final header and destroys the stream, which trims the block
    // to the bytes written. Both must be done before the block is returned.
    writer.reset();
    return file;
}

// The bytes of a sample word at a width: its top bits, unsigned at 8 bits.
void appendSample (std::string& bytes, int word, int bits)
{
    const auto w = (juce::uint32) word;

    // For the word 0x12345678 this appends 92 at 8 bits (0x12 with its top bit flipped), 34 12 at
    // 16 bits, 56 34 12 at 24 and all four bytes, lowest first, at 32. Silence is therefore 0x80
    // at 8 bits and zero bytes at the other widths.
    if (bits == 8)
        bytes += (char) ((w >> 24) ^ 0x80);
    else
        for (int b = 4 - bits / 8; b < 4; ++b)
            bytes += (char) (w >> (8 * b));
}

// Where two byte strings first differ; -1 when they are equal (keeps failure messages short).
long long firstDifference (const std::string& a, const std::string& b)
{
    if (a == b)
        return -1;

    const auto common = std::min (a.size(), b.size());
    // Searching just the common length keeps the iterator of the shorter string in range. If one
    // string begins with the whole of the other, the result is the length of the shorter: 2 for
    // "ab" and "abc".
    const auto mismatch = std::mismatch (a.begin(), a.begin() + (long) common, b.begin());
    return mismatch.first - a.begin();
}

std::string contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

std::string interleaved (const std::vector<std::vector<int>>& signal, int bits)
{
    // The audio bytes that a data chunk should hold: the samples of all channels for frame 0, then
    // those for frame 1 and so on. At least one channel is needed, and the first sets the number
    // of frames.
    std::string bytes;
    for (size_t f = 0; f < signal[0].size(); ++f)
        for (const auto& channel : signal)
            appendSample (bytes, channel[f], bits);
    return bytes;
}
} // namespace

TEST (WavAudioFormatWriter, HeaderForms)
{
    struct Case
    {
        const char* name;
        Set layout;
        int bits;
        bool extensible;
        // The mask and the sub-format are compared in extensible headers alone; the zeros in the
        // other rows are placeholders.
        int tag, mask, subFormat;
    };
    // Mono, stereo and discrete layouts get the plain header, with tag 1 for integer and 3 for
    // floating-point samples. Layouts with other speaker positions get the extensible one: its tag
    // is 0xfffe, the mask has one bit per speaker (six for 5.1, three for LCR), and the 1 or 3
    // moves into the sub-format.
    const Case cases[] = {
        { "mono 16", Set::mono(), 16, false, 1, 0, 0 },
        { "stereo 16", Set::stereo(), 16, false, 1, 0, 0 },
        { "discrete 16", Set::discreteChannels (3), 16, false, 1, 0, 0 },
        { "mono 8", Set::mono(), 8, false, 1, 0, 0 },
        { "stereo 32", Set::stereo(), 32, false, 3, 0, 0 },
        { "5.1 24", Set::create5point1(), 24, true, 0xfffe, 0x3f, 1 },
        { "5.1 32", Set::create5point1(), 32, true, 0xfffe, 0x3f, 3 },
        { "LCR 16", Set::createLCR(), 16, true, 0xfffe, 0x7, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto channels = c.layout.size();
        // For 5.1 at 24 bits a frame takes 6 * 24 / 8 = 18 bytes, which makes 864000 bytes a
        // second below.
        const auto frameSize = channels * c.bits / 8;
        const auto file = writeWav (c.layout, c.bits, {}, testSignal (channels, 10, c.bits == 32));
        const auto chunks = chunksIn (file);

        EXPECT_EQ (text (file, 0, 4), "RIFF");
        EXPECT_EQ (u32 (file, 4), file.getSize() - 8);
        EXPECT_EQ (text (file, 8, 4), "WAVE");
        ASSERT_EQ (idsOf (chunks), (std::vector<std::string> { "JUNK", "fmt ", "data" }));
        // The filler makes up for the size of the format chunk, so the data header starts at 96 in
        // both forms: 12 + (8 + 52) + (8 + 16) = 96 and 12 + (8 + 28) + (8 + 40) = 96. If one of
        // the two sizes changes, the other has to follow.
        EXPECT_EQ (chunks[0].size, c.extensible ? 28u : 52u);
        EXPECT_EQ (chunks[1].size, c.extensible ? 40u : 16u);
        EXPECT_EQ (chunks[2].offset, 104u); // a fixed 96 bytes before the data header, whatever the form

        const auto& fmt = chunks[1].body;
        EXPECT_EQ (u16 (fmt, 0), c.tag);
        EXPECT_EQ (u16 (fmt, 2), channels);
        EXPECT_EQ (u32 (fmt, 4), 48000u);
        EXPECT_EQ (u32 (fmt, 8), (juce::uint32) (48000 * frameSize));
        EXPECT_EQ (u16 (fmt, 12), frameSize);
        EXPECT_EQ (u16 (fmt, 14), c.bits);

        if (c.extensible)
        {
            // The extension behind the first 18 bytes takes 22: valid bits, speaker mask and the
            // 16-byte sub-format.
            EXPECT_EQ (u16 (fmt, 16), 22);
            EXPECT_EQ (u16 (fmt, 18), c.bits);
            EXPECT_EQ ((int) u32 (fmt, 20), c.mask);
            // The explicit length of 16 is needed because the id contains zero bytes. Its first
            // byte is then replaced by the case's sub-format; the remaining 15 are the same for
            // both.
            EXPECT_EQ (text (fmt, 24, 16), std::string ("\x00\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16)
                                               .replace (0, 1, 1, (char) c.subFormat));
        }

        EXPECT_EQ (chunks[2].size, (juce::uint32) (10 * frameSize));
    }
}

TEST (WavAudioFormatWriter, ReportsFloatingPointAt32Bits)
{
    kor::WaveAudioFormat format;

    for (const int bits : { 8, 16, 24, 32 })
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream(), 44100.0, 2u, bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // At 32 bits the int words handed to write() must hold the bits of floats, as testSignal()
        // makes them when asked for floating point.
        EXPECT_EQ (writer->isFloatingPoint(), bits == 32) << bits;
        EXPECT_EQ (writer->getFormatName(), "WAV file");
    }
}

TEST (WavAudioFormatWriter, MetadataChunks)
{
    const auto signal = testSignal (2, 4, false);

    {
        SCOPED_TRACE ("a reference alone: no bext, but smpl and acid are always there");
        juce::StringPairArray metadata;
        metadata.set ("originator_reference", "ref");
        const auto chunks = chunksIn (writeWav (Set::stereo(), 16, metadata, signal));
        ASSERT_EQ (idsOf (chunks), (std::vector<std::string> { "JUNK", "fmt ", "smpl", "acid", "data" }));

        // Without a loop count the chunk still has room for one loop, 36 + 24 = 60 bytes, while
        // the count at offset 28 stays 0. The unity note falls back to 60.
        juce::MemoryBlock smpl (60, true);
        smpl[12] = 60; // MIDI unity note
        EXPECT_EQ (find (chunks, "smpl")->body, smpl);
        EXPECT_EQ (find (chunks, "acid")->body, juce::MemoryBlock (24, true));
    }

    juce::StringPairArray metadata;
    metadata.set ("description", "Take 1");
    metadata.set ("originator", "Quorvel");
    metadata.set ("origination_date", "2024-05-01");
    metadata.set ("origination_time", "12:34:56");
    metadata.set ("coding_history", "A=PCM,F=48000\r\n");
    metadata.set ("ISRC", "AB&<C>'\"");
    metadata.set ("NumSampleLoops", "2");
    metadata.set ("Loop0Start", "100");
    metadata.set ("Loop0End", "200");
    metadata.set ("Loop1Type", "1");
    metadata.set ("MidiUnityNote", "64");
    // Blanks in front and letters behind the number: 71 is what must arrive in the smpl chunk.
    metadata.set ("Manufacturer", "  71xyz");
    metadata.set ("low_note", "10");
    metadata.set ("HIGH_NOTE", "100");
    // Too large for the one byte it gets in the inst chunk; the low eight bits of 300 are 44.
    metadata.set ("midi_unitiy_note", "300");
    metadata.set ("detune", "-5");
    metadata.set ("NumCuePoints", "2");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Order", "5");
    metadata.set ("Cue1Identifier", "2");
    metadata.set ("NumCueLabels", "1");
    metadata.set ("CueLabel0Identifier", "1");
    metadata.set ("CueLabel0Text", "Intro");
    // There is no entry for the note itself, so its text falls back to "CueNote0", as the check of
    // the associated data shows.
    metadata.set ("NumCueNotes", "1");
    metadata.set ("NumCueRegions", "1");
    metadata.set ("CueRegion0Identifier", "2");
    metadata.set ("CueRegion0SampleLength", "480");
    metadata.set ("CueRegion0Text", "Verse");
    metadata.set ("INAM", "abc");
    metadata.set ("IART", "abcd");
    metadata.set ("one_shot", "1");
    metadata.set ("root_set", "1");
    metadata.set ("root_note", "60");
    metadata.set ("beats", "4");
    metadata.set ("denominator", "4");
    metadata.set ("numerator", "3");
    metadata.set ("tempo", "120.5");
    metadata.set ("tracktion loop info", "loop");

    const auto file = writeWav (Set::stereo(), 16, metadata, signal);
    const auto chunks = chunksIn (file);
    // The chunks come in a fixed order that does not follow the order of the entries above. The
    // first LIST holds the cue texts and the second the INFO entries, which the calls to find()
    // below rely on.
    ASSERT_EQ (idsOf (chunks), (std::vector<std::string> { "JUNK", "fmt ", "bext", "axml", "smpl", "inst", "cue ", "LIST", "LIST", "acid", "Trkn", "data" }));
    EXPECT_EQ (u32 (file, 4), file.getSize() - 8);
    EXPECT_EQ (u32 (file, 4) % 2, 0u);

    {
        SCOPED_TRACE ("bext");
        const auto& bext = find (chunks, "bext")->body;
        // The fixed fields take 602 bytes. With 15 for the history and one for its terminator that
        // is 618, rounded up to a multiple of four: 620.
        EXPECT_EQ (bext.getSize(), (603u + 15u + 3u) & ~3u);
        EXPECT_EQ (text (bext, 0, 7), std::string ("Take 1\0", 7));
        EXPECT_EQ (text (bext, 256, 8), std::string ("Quorvel\0", 8));
        // Date and time fill their fields of 10 and 8 bytes completely, so no terminator stands
        // between or behind them.
        EXPECT_EQ (text (bext, 320, 18), std::string ("2024-05-0112:34:56", 18));
        EXPECT_EQ (bext[338], 0);
        EXPECT_EQ (text (bext, 602, 16), std::string ("A=PCM,F=48000\r\n\0", 16));
    }
    {
        SCOPED_TRACE ("axml: escaped, the namespace without a blank, zero bytes after");
        const auto& axml = find (chunks, "axml")->body;
        // The chunk is twice as long as its document: the text takes the first half and zero bytes
        // the second, so half the size is the length to parse.
        const auto document = juce::String::fromUTF8 (static_cast<const char*> (axml.getData()), (int) axml.getSize() / 2);
        EXPECT_EQ (axml.getSize() % 2, 0u);
        EXPECT_EQ (text (axml, axml.getSize() / 2, axml.getSize() / 2), std::string (axml.getSize() / 2, '\0'));
        // Looks at the raw text, since the parsed document below gives back the plain characters
        // however they were escaped.
        EXPECT_TRUE (document.contains ("<dc:identifier>ISRC:AB&amp;&lt;C&gt;&apos;&quot;</dc:identifier>"));

        const auto xml = juce::parseXML (document);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "ebucore:ebuCoreMain");
        EXPECT_EQ (xml->getStringAttribute ("xmlns:dc"), "http://purl.org/dc/elements/1.1/");
        EXPECT_EQ (xml->getStringAttribute ("xmlns:ebucore"), "urn:ebu:metadata-schema:ebuCore_2012");
        const auto* identifier = xml->getChildByName ("ebucore:coreMetadata")->getChildByName ("ebucore:identifier");
        ASSERT_NE (identifier, nullptr);
        EXPECT_EQ (identifier->getStringAttribute ("formatLabel"), "ISRC");
        EXPECT_EQ (identifier->getStringAttribute ("formatLink"), "http://www.ebu.ch/metadata/cs/ebu_IdentifierTypeCodeCS.xml#3.7");
        EXPECT_EQ (identifier->getChildByName ("dc:identifier")->getAllSubText(), "ISRC:AB&<C>'\"");
    }
    {
        SCOPED_TRACE ("smpl");
        const auto& smpl = find (chunks, "smpl")->body;
        ASSERT_EQ (smpl.getSize(), 36u + 2u * 24u);
        EXPECT_EQ (u32 (smpl, 0), 71u);   // manufacturer, leading blanks and trailing text ignored
        EXPECT_EQ (u32 (smpl, 12), 64u);  // unity note
        EXPECT_EQ (u32 (smpl, 28), 2u);   // loops
        // Loop number i starts at 36 + 24 * i, with its type at 4, its start at 8 and its end at
        // 12 bytes from there. The second loop thus starts at 60.
        EXPECT_EQ (u32 (smpl, 36 + 8), 100u);
        EXPECT_EQ (u32 (smpl, 36 + 12), 200u);
        EXPECT_EQ (u32 (smpl, 60 + 4), 1u);
    }
    {
        SCOPED_TRACE ("inst: size 7, eight bytes");
        const auto* inst = find (chunks, "inst");
        EXPECT_EQ (inst->size, 7u);
        // In order: the note, the detune of -5 as 0xfb, the gain, the low and high note, and the
        // velocity range, which falls back to 1 and 127 when no entry gives it. The last zero is
        // the pad byte. It lies outside the declared size, so the bytes are taken from the file
        // and not from the chunk's body.
        const juce::uint8 expected[] = { 300 & 0xff, 0xfb, 0, 10, 100, 1, 127, 0 };
        EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (file.getData()) + inst->offset, 8), juce::MemoryBlock (expected, 8));
    }
    {
        SCOPED_TRACE ("cue: the second cue's order follows the first's");
        const auto& cue = find (chunks, "cue ")->body;
        // A count of four bytes and two cues of 24 bytes each, so the second cue starts at 28.
        ASSERT_EQ (cue.getSize(), 52u);
        EXPECT_EQ (u32 (cue, 0), 2u);
        EXPECT_EQ (u32 (cue, 4), 1u);
        EXPECT_EQ (u32 (cue, 8), 5u);
        EXPECT_EQ (text (cue, 12, 4), "data");
        EXPECT_EQ (u32 (cue, 28), 2u);
        // No order was given for this cue; it gets the first one's 5 plus one.
        EXPECT_EQ (u32 (cue, 32), 6u);
        EXPECT_EQ (text (cue, 36, 4), "data");
    }
    {
        SCOPED_TRACE ("associated data");
        const auto& adtl = find (chunks, "LIST", 0)->body;
        EXPECT_EQ (text (adtl, 0, 4), "adtl");
        // The size counts the cue's identifier and the text with its terminator: 4 + 6 = 10. The
        // note starts after that, at 12 + 10 = 22.
        EXPECT_EQ (text (adtl, 4, 8), std::string ("labl\x0a\0\0\0", 8));
        EXPECT_EQ (text (adtl, 12, 10), std::string ("\x01\0\0\0Intro\0", 10));
        // Here the pad byte is counted in the size as well: 4 + 8 + 1 + 1 = 14.
        EXPECT_EQ (text (adtl, 22, 8), std::string ("note\x0e\0\0\0", 8));
        EXPECT_EQ (text (adtl, 34, 10), std::string ("CueNote0\0\0", 10)); // text, terminator, pad
        // Twenty bytes of fixed fields and "Verse" with its terminator make 26. The text therefore
        // starts at 52 + 20 = 72, and the list ends at 78.
        EXPECT_EQ (text (adtl, 44, 8), std::string ("ltxt\x1a\0\0\0", 8));
        EXPECT_EQ (u32 (adtl, 52), 2u);
        EXPECT_EQ (u32 (adtl, 56), 480u);
        EXPECT_EQ (text (adtl, 72, 6), std::string ("Verse\0", 6));
        EXPECT_EQ (adtl.getSize(), 78u);
    }
    {
        SCOPED_TRACE ("INFO, in the table's order");
        const auto& info = find (chunks, "LIST", 1)->body;
        EXPECT_EQ (text (info, 0, 4), "INFO");
        // The sizes include the terminator and the pad byte: "abcd" takes 4 + 1 + 1 = 6, while
        // "abc" with its terminator is already even at 4.
        EXPECT_EQ (text (info, 4, 14), std::string ("IART\x06\0\0\0abcd\0\0", 14));
        // The ISRC goes into this list as well as into the axml chunk. Its eight characters need 8
        // + 1 + 1 = 10 bytes here, without the XML escapes.
        EXPECT_EQ (text (info, 18, 8), std::string ("ISRC\x0a\0\0\0", 8));
        EXPECT_EQ (text (info, 36, 12), std::string ("INAM\x04\0\0\0abc\0", 12));
        EXPECT_EQ (info.getSize(), 48u);
    }
    {
        SCOPED_TRACE ("acid and Trkn");
        const auto& acid = find (chunks, "acid")->body;
        // One-shot sets bit 0 and root-set bit 1, which together give 3.
        EXPECT_EQ (u32 (acid, 0), 3u);
        EXPECT_EQ (u16 (acid, 4), 60);
        EXPECT_EQ (u32 (acid, 12), 4u);
        EXPECT_EQ (u16 (acid, 16), 4);
        EXPECT_EQ (u16 (acid, 18), 3);
        float tempo;
        std::memcpy (&tempo, static_cast<const char*> (acid.getData()) + 20, 4);
        EXPECT_EQ (tempo, 120.5f);
        // Four letters, a terminator and one more zero byte to reach an even size.
        EXPECT_EQ (find (chunks, "Trkn")->body, juce::MemoryBlock ("loop\0\0", 6));
    }
    {
        SCOPED_TRACE ("our reader");
        // The stream reads the block in place instead of copying it, so file has to outlive the
        // reader.
        kor::WaveAudioFormatReader reader (new juce::MemoryInputStream (file, false), 2, false);
        EXPECT_EQ (reader.m_errorMessage, "");
        EXPECT_EQ (reader.lengthInSamples, 4);
        const auto bext = qrvtest::chunksOf (reader).getChildWithName ("bext");
        EXPECT_EQ (bext["description"].toString(), "Take 1");
        EXPECT_EQ (bext["originator"].toString(), "Quorvel");
        EXPECT_EQ (bext["origination_date"].toString(), "2024-05-01");
        EXPECT_EQ (bext["origination_time"].toString(), "12:34:56");
        EXPECT_EQ (bext["coding_history"].toString(), "A=PCM,F=48000\r\n");
        // The seven bytes the chunk declares; the pad byte behind them is not part of it.
        EXPECT_EQ (qrvtest::chunksOf (reader).getChildWithName ("inst")["chunk_size"].toString(), "7");
    }
}

TEST (WavAudioFormatWriter, MetadataLimits)
{
    const auto signal = testSignal (1, 2, false);

    {
        SCOPED_TRACE ("at most 64 sample loops");
        juce::StringPairArray metadata;
        // The limit applies to both the room and the count: the chunk takes 36 + 24 * 64 = 1572
        // bytes, and its count field says 64, not 100.
        metadata.set ("NumSampleLoops", "100");
        const auto chunks = chunksIn (writeWav (Set::mono(), 16, metadata, signal));
        EXPECT_EQ (find (chunks, "smpl")->size, 36u + 24u * 64u);
        EXPECT_EQ (u32 (find (chunks, "smpl")->body, 28), 64u);
    }
    {
        SCOPED_TRACE ("a negative loop count is no count");
        juce::StringPairArray metadata;
        metadata.set ("NumSampleLoops", "-3");
        const auto chunks = chunksIn (writeWav (Set::mono(), 16, metadata, signal));
        // The same 60 bytes as without any count: room for one loop, and a count of 0.
        EXPECT_EQ (find (chunks, "smpl")->size, 60u);
        EXPECT_EQ (u32 (find (chunks, "smpl")->body, 28), 0u);
    }
    {
        SCOPED_TRACE ("a description is cut at a whole character");
        juce::StringPairArray metadata;
        // The last character takes two bytes, 257 in all, and the field holds 256. A cut at the
        // byte limit would leave half a character, so it is dropped whole and 255 letters remain.
        metadata.set ("description", juce::String::repeatedString ("a", 255) + juce::String::fromUTF8 ("\xc3\xa9"));
        const auto file = writeWav (Set::mono(), 16, metadata, signal);
        kor::WaveAudioFormatReader reader (new juce::MemoryInputStream (file, false), 2, false);
        EXPECT_EQ (qrvtest::chunksOf (reader).getChildWithName ("bext")["description"].toString(), juce::String::repeatedString ("a", 255));
    }
    {
        SCOPED_TRACE ("texts as long as their fields");
        juce::StringPairArray metadata;
        // Eight letters too many for the 32-byte field. The text then fills it without a
        // terminator, and the reader has to stop at the field's end rather than run on into the
        // next one.
        metadata.set ("originator", juce::String::repeatedString ("o", 40));
        metadata.set ("origination_date", "2024-05-01-extra");
        const auto file = writeWav (Set::mono(), 16, metadata, signal);
        kor::WaveAudioFormatReader reader (new juce::MemoryInputStream (file, false), 2, false);
        const auto bext = qrvtest::chunksOf (reader).getChildWithName ("bext");
        EXPECT_EQ (bext["originator"].toString(), juce::String::repeatedString ("o", 32));
        EXPECT_EQ (bext["origination_date"].toString(), "2024-05-01");
    }
}

namespace
{
// Fails every write once `capacity` bytes are stored, as a full disk does.
class FullDiskStream : public juce::OutputStream
{
public:
    // Stores into the caller's block, which must outlive the stream. A test can therefore look at
    // the bytes after the writer has destroyed the stream.
    FullDiskStream (juce::MemoryBlock& target, size_t capacity) : m_stream (target, false), m_capacity (capacity) {}

    void flush() override {}
    juce::int64 getPosition() override { return m_stream.getPosition(); }
    bool setPosition (juce::int64 position) override { return m_stream.setPosition (position); }

    bool write (const void* data, size_t numBytes) override
    {
        // The check uses the end of this write and not the amount stored, so the header at the
        // front can still be rewritten when the disk is full. A write that does not fit is refused
        // whole, with no part of it stored.
        if (m_stream.getPosition() + (juce::int64) numBytes > (juce::int64) m_capacity)
            return false;
        return m_stream.write (data, numBytes);
    }

private:
    juce::MemoryOutputStream m_stream;
    size_t m_capacity;
};
} // namespace

TEST (WavAudioFormatWriter, PadByteAndFailedWrites)
{
    // 8-bit mono, 3 frames: an odd amount of audio, padded at the next header write.
    const auto signal = testSignal (1, 3, false);
    // The header takes 104 bytes, the audio 3 and the pad byte 1. The RIFF size counts the pad
    // byte (108 - 8 = 100), while the data size stays 3.
    const auto file = writeWav (Set::mono(), 8, {}, signal);
    ASSERT_EQ (file.getSize(), 104u + 3u + 1u);
    EXPECT_EQ (u32 (file, 4), 100u);
    EXPECT_EQ (u32 (file, 100), 3u);
    EXPECT_EQ (text (file, 104, 4), interleaved (signal, 8) + '\0');

    // A write that fails leaves a file with a header for what was written before, and the
    // audio written before it intact (the pad byte goes behind it, not over its first byte).
    juce::MemoryBlock target;
    kor::WaveAudioFormat format;
    // The capacity of 112 leaves 8 bytes behind the header. After three of them are used, writing
    // 100 more would end at 207 and is refused.
    auto writer = std::unique_ptr<juce::AudioFormatWriter> (format.createWriterFor (new FullDiskStream (target, 112), 8000.0, 1u, 8, {}, 0));
    ASSERT_NE (writer, nullptr);
    const int* first[] = { signal[0].data(), nullptr };
    EXPECT_TRUE (writer->write (first, 3));

    const auto more = testSignal (1, 100, false);
    const int* second[] = { more[0].data(), nullptr };
    EXPECT_FALSE (writer->write (second, 100));
    // This single byte would end at 108 and fit on the disk, so the refusal comes from the writer,
    // which remembers the failure.
    EXPECT_FALSE (writer->write (first, 1)); // nothing after a failure
    writer.reset();

    ASSERT_GE (target.getSize(), 108u);
    EXPECT_EQ (u32 (target, 4), 100u);
    EXPECT_EQ (u32 (target, 100), 3u);
    // The pad byte has to land at offset 107. The writer must go there by itself, whatever
    // position the failed write left behind.
    EXPECT_EQ (text (target, 104, 4), interleaved (signal, 8) + '\0');
}

TEST (WavAudioFormatWriter, SilenceForMissingChannelsAndFlush)
{
    const auto signal = testSignal (1, 5, false);
    juce::MemoryBlock file;
    kor::WaveAudioFormat format;
    // Kept as a plain pointer to ask for the position later. The writer owns the stream, so the
    // pointer is valid until the writer is reset.
    auto* stream = new juce::MemoryOutputStream (file, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 48000.0, Set::createLCR(), 8, {}, 0));
    ASSERT_NE (writer, nullptr);

    // The list ends after the first channel: the other two are written silent (0x80 at 8 bits).
    const int* pointers[] = { signal[0].data(), nullptr, signal[0].data() };
    EXPECT_TRUE (writer->write (pointers, 5));

    // A flush writes the sizes so far and returns to the end of the audio.
    EXPECT_TRUE (writer->flush());
    // Five frames of three one-byte channels make 15 bytes, an odd amount. The RIFF size below
    // counts a pad byte, but the position lies before it, so the next frame overwrites it and the
    // audio stays unbroken.
    EXPECT_EQ (stream->getPosition(), 104 + 15);
    stream->flush();
    EXPECT_EQ (u32 (file, 100), 15u);
    EXPECT_EQ (u32 (file, 4), 96u + 15u + 1u);

    EXPECT_TRUE (writer->write (pointers, 1));
    writer.reset();

    // The sixth frame makes 18 bytes, an even amount, so no pad byte follows.
    ASSERT_EQ (file.getSize(), 104u + 18u);
    EXPECT_EQ (u32 (file, 100), 18u);

    std::string expected;
    for (int f = 0; f < 6; ++f)
    {
        // The second write started again at the first word of the channel, so frame 5 repeats
        // frame 0.
        appendSample (expected, signal[0][(size_t) (f % 5)], 8);
        expected += "\x80\x80";
    }
    EXPECT_EQ (text (file, 104, 18), expected);
}

namespace
{
// Keeps the first bytes written (the header) and only counts the rest, so that files of more
// than 4 GiB can be written without storing them.
class HeaderKeepingStream : public juce::OutputStream
{
public:
    // The block belongs to the caller and is filled with zeros at its full size here, so the
    // offsets the test reads exist from the start.
    explicit HeaderKeepingStream (juce::MemoryBlock& head) : m_head (head) { m_head.setSize (headSize, true); }

    void flush() override {}
    juce::int64 getPosition() override { return m_position; }
    // Any position is accepted, because nothing behind the header is stored. Going back to 0 makes
    // the next write replace the kept header bytes.
    bool setPosition (juce::int64 position) override { m_position = position; return true; }

    bool write (const void* data, size_t numBytes) override
    {
        if (m_position < headSize)
        {
            // A write across the border is kept in part: 100 bytes that start 10 before the border
            // leave 10 in the block, and all 100 count for the position.
            const auto kept = juce::jmin ((juce::int64) numBytes, headSize - m_position);
            std::memcpy (static_cast<char*> (m_head.getData()) + m_position, data, (size_t) kept);
        }

        m_position += (juce::int64) numBytes;
        return true;
    }

    // One MiB, enough to hold the chunks before the audio in both cases below, including the one
    // with half a MiB of metadata.
    static constexpr juce::int64 headSize = 1 << 20;

private:
    juce::MemoryBlock& m_head;
    juce::int64 m_position = 0;
};

// Writes silence in large blocks until `bytes` audio bytes are written (32-bit stereo: eight bytes
// a frame).
void writeAudioBytes (juce::AudioFormatWriter& writer, juce::int64 bytes)
{
    // An amount that is no whole number of frames would be rounded down by the division below. The
    // assertions end this helper and not the calling test.
    ASSERT_EQ (bytes % 8, 0);
    // Both channels share these four Mi samples, so a full write puts out 32 MiB without needing
    // that much memory here.
    std::vector<int> block (1 << 22, 0);
    const int* pointers[] = { block.data(), block.data(), nullptr };

    for (auto frames = bytes / 8; frames > 0;)
    {
        const auto now = (int) juce::jmin (frames, (juce::int64) block.size());
        ASSERT_TRUE (writer.write (pointers, now));
        frames -= now;
    }
}
} // namespace

TEST (WavAudioFormatWriter, SwitchesToRF64WhenTheRiffSizeOutgrows32Bits)
{
    kor::WaveAudioFormat format;
    constexpr juce::int64 limit = 0xffffffffLL;

    {
        SCOPED_TRACE ("audio alone");
        juce::MemoryBlock head;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new HeaderKeepingStream (head), 48000.0, 2u, 32, {}, 0));
        ASSERT_NE (writer, nullptr);

        // RIFF size = 96 + data: the most whole frames that still fit.
        const juce::int64 fitting = (limit - 96) / 8 * 8;
        // The amount is 4294967192 bytes, which gives a RIFF size of 4294967288, seven below the
        // limit. One more frame takes it to 4294967296, one more than 32 bits can hold.
        writeAudioBytes (*writer, fitting);
        ASSERT_TRUE (writer->flush());
        EXPECT_EQ (text (head, 0, 4), "RIFF");
        EXPECT_EQ (u32 (head, 4), (juce::uint32) (96 + fitting));
        EXPECT_EQ (u32 (head, 100), (juce::uint32) fitting);

        writeAudioBytes (*writer, 8);
        ASSERT_TRUE (writer->flush());
        EXPECT_EQ (text (head, 0, 4), "RF64");
        // In an RF64 file the 32-bit size fields hold this marker, and the real sizes stand in the
        // ds64 chunk.
        EXPECT_EQ (u32 (head, 4), 0xffffffffu);
        // The ds64 chunk takes the place of the filler. Its 28 bytes are what the filler has
        // beside an extensible format chunk, so nothing behind it moves: the format data starts at
        // 12 + 8 + 28 + 8 = 56, and the audio already written stays where it is.
        EXPECT_EQ (text (head, 12, 8), std::string ("ds64\x1c\0\0\0", 8));
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (head.getData()) + 20), 96 + fitting + 8);
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (head.getData()) + 28), fitting + 8);
        EXPECT_EQ (u16 (head, 56), 0xfffe); // the extensible format in the same 96 bytes
        EXPECT_EQ (text (head, 96, 4), "data");
        EXPECT_EQ (u32 (head, 100), 0xffffffffu);
    }
    {
        SCOPED_TRACE ("audio below 4 GiB with metadata that takes the RIFF size beyond");
        juce::StringPairArray metadata;
        // The entry adds 524288 bytes to the chunks before the audio.
        metadata.set ("tracktion loop info", juce::String::repeatedString ("x", 1 << 19));
        juce::MemoryBlock head;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new HeaderKeepingStream (head), 48000.0, 2u, 32, metadata, 0));
        ASSERT_NE (writer, nullptr);

        // This is 256 KiB below the limit, so the data size fits into 32 bits, even with the plain
        // 96 bytes of header. The half MiB of metadata then takes the sum about 256 KiB beyond it,
        // so the choice of the form has to look at the whole file and not at the audio alone.
        const juce::int64 audio = (limit - (1 << 18)) / 8 * 8;
        writeAudioBytes (*writer, audio);
        // No flush comes before this: the destructor has to switch the header by itself.
        writer.reset();

        EXPECT_EQ (text (head, 0, 4), "RF64");
        const auto* bytes = static_cast<const char*> (head.getData());
        const auto riffSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 20);
        EXPECT_GT (riffSize, limit);
        // The data size is in the 64-bit field although it would fit into 32 bits.
        EXPECT_EQ ((juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 28), audio);
    }
}

TEST (WavAudioFormatWriter, WrittenFilesReadBackEverywhere)
{
    qrvtest::FixtureFolder folder;
    constexpr int frames = 3000;

    struct Case
    {
        const char* name;
        Set layout;
        int bits;
        // The part behind the first underscore also names the raw output format for ffmpeg further
        // down: "pcm_s16le" gives "s16le".
        const char* ffmpegCodec;
        const char* soxEncoding;
        bool pythonWave; // Python's wave module reads only the plain PCM form
    };
    const Case cases[] = {
        { "u8.wav", Set::mono(), 8, "pcm_u8", "Unsigned Integer PCM", true },
        { "s16.wav", Set::stereo(), 16, "pcm_s16le", "Signed Integer PCM", true },
        { "s24.wav", Set::create5point1(), 24, "pcm_s24le", "Signed Integer PCM", false },
        { "f32.wav", Set::stereo(), 32, "pcm_f32le", "Floating Point PCM", false },
        { "d13.wav", Set::discreteChannels (13), 16, "pcm_s16le", "Signed Integer PCM", true },
    };

    juce::StringPairArray metadata;
    // These two INFO entries come back from ffprobe as the title and artist tags.
    metadata.set ("INAM", "Read back");
    metadata.set ("IART", "Quorvel");
    metadata.set ("description", "A take");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto channels = c.layout.size();
        const auto signal = testSignal (channels, frames, c.bits == 32);
        const auto file = folder.write (c.name, writeWav (c.layout, c.bits, metadata, signal, 44100.0));

        // Our reader gives back the words, cut to the width.
        kor::WaveAudioFormat format;
        std::unique_ptr<kor::WaveAudioFormatReader> reader (format.createWaveReaderFor (file.createInputStream().release(), true, false));
        ASSERT_NE (reader, nullptr) << format.m_lastError;
        ASSERT_EQ (reader->lengthInSamples, frames);
        std::vector<std::vector<int>> back ((size_t) channels, std::vector<int> (frames));
        std::vector<int*> pointers;
        for (auto& channel : back)
            pointers.push_back (channel.data());
        ASSERT_TRUE (reader->readSamples (pointers.data(), channels, 0, 0, frames));
        // The bits below the sample width are lost in the file and read back as zero. At 16 bits
        // the mask is 0xffff0000, so 0x12345678 must come back as 0x12340000. At 32 bits the words
        // hold floats and must match in all bits.
        const auto mask = c.bits == 32 ? ~0u : ~0u << (32 - c.bits);
        for (int ch = 0; ch < channels; ++ch)
            for (int f = 0; f < frames; ++f)
                ASSERT_EQ ((juce::uint32) back[(size_t) ch][(size_t) f], (juce::uint32) signal[(size_t) ch][(size_t) f] & mask) << ch << " " << f;

        // sox and ffmpeg see the same format and decode the same bytes.
        const auto info = qrvtest::runProcess ({ "sox", "--i", file.getFullPathName().toStdString() });
        ASSERT_EQ (info.exitCode, 0) << info.output;
        EXPECT_NE (info.output.find ("Channels       : " + std::to_string (channels)), std::string::npos) << info.output;
        EXPECT_NE (info.output.find ("Sample Rate    : 44100"), std::string::npos) << info.output;
        EXPECT_NE (info.output.find ("= " + std::to_string (frames) + " samples"), std::string::npos) << info.output;
        EXPECT_NE (info.output.find (c.soxEncoding), std::string::npos) << info.output;

        const auto probe = qrvtest::runProcess ({ "ffprobe", "-v", "error", "-show_entries",
                                                  "stream=codec_name,channels,sample_rate,duration_ts:format_tags=title,artist",
                                                  "-of", "default=noprint_wrappers=1", file.getFullPathName().toStdString() });
        ASSERT_EQ (probe.exitCode, 0) << probe.output;
        EXPECT_NE (probe.output.find (std::string ("codec_name=") + c.ffmpegCodec), std::string::npos) << probe.output;
        EXPECT_NE (probe.output.find ("channels=" + std::to_string (channels)), std::string::npos) << probe.output;
        // The time base of the stream is one sample period, so this duration is the number of
        // frames.
        EXPECT_NE (probe.output.find ("duration_ts=" + std::to_string (frames)), std::string::npos) << probe.output;
        EXPECT_NE (probe.output.find ("TAG:title=Read back"), std::string::npos) << probe.output;
        EXPECT_NE (probe.output.find ("TAG:artist=Quorvel"), std::string::npos) << probe.output;

        const auto expectedBytes = interleaved (signal, c.bits);
        const auto rawName = (juce::String (c.name) + ".raw").toStdString();
        const auto rawFormat = juce::String (c.ffmpegCodec).fromFirstOccurrenceOf ("_", false, false).toStdString();
        // With "-c:a copy" ffmpeg passes the audio bytes on without decoding them, so the raw file
        // shows exactly where it finds the data chunk and where that ends.
        ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-i", c.name, "-f", rawFormat, "-c:a", "copy", rawName }));
        EXPECT_EQ (firstDifference (contentsOf (folder.file (rawName)), expectedBytes), -1) << "ffmpeg";

        // sox converts through 32-bit integers, so only its integer output is exact.
        if (c.bits < 32)
        {
            const auto soxName = (juce::String (c.name) + ".sox").toStdString();
            ASSERT_TRUE (folder.run ({ "sox", c.name, "-t", "raw", soxName }));
            EXPECT_EQ (firstDifference (contentsOf (folder.file (soxName)), expectedBytes), -1) << "sox";
        }

        if (c.pythonWave)
        {
            // The assertion on the rate makes the script fail, and with it this check. The file it
            // leaves with the ending ".py" holds the audio bytes, not a script.
            ASSERT_TRUE (folder.python (R"PY(
import sys, wave
w = wave.open(sys.argv[1], 'rb')
assert w.getframerate() == 44100, w.getframerate()
open(sys.argv[1] + '.py', 'wb').write(w.readframes(w.getnframes()))
print(w.getnchannels(), w.getsampwidth(), w.getnframes())
)PY", { c.name }));
            EXPECT_EQ (firstDifference (contentsOf (folder.file (juce::String (c.name) + ".py")), expectedBytes), -1) << "Python";
        }
    }
}
