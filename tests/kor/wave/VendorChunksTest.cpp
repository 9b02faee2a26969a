/*
 * Checks how DISP, SNDM and cart chunks turn into node properties. Each test has Python write the
 * wave files, opens them with the wave reader and compares the names, order and values of the
 * properties with expected ones. Each ends with a file whose chunk is cut by three bytes, for
 * which the node must carry an error and the log a message. The log capture is created before that
 * file is opened, or the message would be missed.
 */
#include "kor/wave/ChunkParsers.h"

#include "support/ChunkFixtures.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using qrvtest::chunkNode;
using qrvtest::makeChunkFixtures;
using qrvtest::openWaveReader;
using qrvtest::propertyNames;

TEST (VendorChunks, DisplayChunk)
{
    qrvtest::FixtureFolder folder;
    // The data starts with a four-byte type: 1 stands before text, 8 before a bitmap header of 40
    // bytes. In the cut file the header declares ten bytes (the type and "Hello" with its
    // terminator) and seven are there.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
bitmap = lambda planes, compression: struct.pack('<I', 8) + struct.pack('<IiiHHI', 40, 640, -480, planes, 24, compression) + bytes(20)
cases = {
    'text': struct.pack('<I', 1) + b'Hello\0',
    'bitmap': bitmap(1, 0),
    'png': bitmap(1, 5),
    'odd_compression': bitmap(1, 9),
    'no_planes': bitmap(0, 0),
    'other_format': struct.pack('<I', 2) + bytes(8),
    'empty_text': struct.pack('<I', 1) + bytes(2),
}
for name, data in cases.items():
    write(name + '.wav', wav(chunk(b'DISP', data)))
c = chunk(b'DISP', struct.pack('<I', 1) + b'Hello\0')
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    struct Case { const char* file; int type; const char* data; };
    // The height keeps its sign, so -480 appears as such. An unlisted compression such as 9 still
    // gives a description that begins with "Unknown", but a bitmap with no planes gives none.
    // Neither do an empty text nor a type other than 1 and 8.
    const Case cases[] = {
        { "text", 1, "Hello" },
        { "bitmap", 8, "Uncompressed RGB (WxH) (640x-480)" },
        { "png", 8, "PNG (WxH) (640x-480)" },
        { "odd_compression", 8, "Unknown (WxH) (640x-480)" },
        { "no_planes", 8, nullptr },
        { "other_format", 2, nullptr },
        { "empty_text", 1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto disp = chunkNode (*openWaveReader (folder.file (juce::String (c.file) + ".wav")), "disp");
        // When there is nothing to show, disp_data is absent rather than empty; disp_type is
        // written in both cases.
        const juce::StringArray keys = c.data != nullptr ? juce::StringArray { "chunk_start", "chunk_size", "disp_type", "disp_data" }
                                                         : juce::StringArray { "chunk_start", "chunk_size", "disp_type" };
        EXPECT_EQ (propertyNames (disp), keys);
        EXPECT_EQ ((int) disp["disp_type"], c.type);
        if (c.data != nullptr)
            EXPECT_EQ (disp["disp_data"].toString(), c.data);
    }

    qrvtest::LogCapture log;
    // Reading a property of an invalid node gives an empty value, so a missing node fails this
    // comparison instead of crashing.
    EXPECT_EQ (chunkNode (*openWaveReader (folder.file ("cut.wav")), "disp")["Error"].toString(), "Invalid chunk!");
    EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: disp!"));
}

TEST (VendorChunks, SoundLibraryRecords)
{
    qrvtest::FixtureFolder folder;
    // A record is a 12-byte header and its text: five bytes, a three-letter key, a big-endian
    // 16-bit length and two more bytes. The optional length lets a record declare something other
    // than its text's size: 500 for eight bytes of text, or 0xffff, which is -1 as a signed 16-bit
    // number.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
def record(key, text, length=None):
    return bytes(5) + key + struct.pack('>H', len(text) if length is None else length) + bytes(2) + text
cases = {
    'records': record(b'trt', b'Dog bark') + record(b'gen', b'Animals') + record(b'alb', b''),
    'too_long': record(b'trt', b'Dog bark') + record(b'dsc', b'cut here', length=500),
    'negative': record(b'trt', b'x', length=0xffff) + record(b'gen', b'Animals'),
    'large': record(b'trt', b'Dog bark') + record(b'dsc', b'd' * 30000) + record(b'gen', b'Animals') + record(b'xtr', b'x' * 5000),
}
for name, data in cases.items():
    write(name + '.wav', wav(chunk(b'SNDM', data)))
c = chunk(b'SNDM', record(b'trt', b'Dog bark'))
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    struct Case { const char* file; std::vector<std::pair<const char*, juce::String>> records; };
    // In "large", 30012 + 19 + 5012 = 35043 bytes follow the first record. Held in a signed 16-bit
    // number that would be -30493, and the walk would end after "Dog bark".
    const Case cases[] = {
        { "records", { { "trt", "Dog bark" }, { "gen", "Animals" }, { "alb", "" } } },
        { "too_long", { { "trt", "Dog bark" }, { "dsc", "cut here" } } }, // the text runs to the chunk's end
        { "negative", { { "trt", "" } } },                                 // an empty value, and the walk ends
        // More than 32767 bytes behind the first record: the bytes left are not cut to 16 bits.
        { "large", { { "trt", "Dog bark" }, { "dsc", juce::String::repeatedString ("d", 30000) }, { "gen", "Animals" },
                     { "xtr", juce::String::repeatedString ("x", 5000) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto sndm = chunkNode (*openWaveReader (folder.file (juce::String (c.file) + ".wav")), "sndm");
        // The expected names grow with the records, so the comparison after the loop also fails on
        // an extra property, such as a "gen" read behind the negative length.
        juce::StringArray keys { "chunk_start", "chunk_size" };
        for (const auto& [key, value] : c.records)
        {
            keys.add (key);
            // Comparing inside EXPECT_TRUE keeps the values out of the failure message, where a
            // text of 30000 characters could appear; the key tells which record differs.
            EXPECT_TRUE (sndm[key].toString() == value) << key;
        }
        EXPECT_EQ (propertyNames (sndm), keys);
    }

    qrvtest::LogCapture log;
    // The record takes 20 bytes and 17 are left. The check of the chunk's size comes out
    // differently from the "too_long" case, where the chunk is whole and just a record inside it
    // claims too much.
    EXPECT_EQ (chunkNode (*openWaveReader (folder.file ("cut.wav")), "sndm")["Error"].toString(), "Invalid chunk!");
    EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: sndm!"));
}

TEST (VendorChunks, CartChunk)
{
    qrvtest::FixtureFolder folder;
    // The packed text fields take 680 bytes. The integer, 340 zero bytes and the 1024-byte address
    // bring the fixed part to 2048 bytes, and whatever follows is the tag text. The short file
    // keeps 100 bytes: the title field ends at 68 and the artist field would end at 132, so
    // "Artist" is still complete although its field is not.
    ASSERT_TRUE (makeChunkFixtures (folder, R"PY(
fields = struct.pack('<4s64s64s64s64s64s64s64s10s8s10s8s64s64s64s',
    b'0101', b'Title', b'Artist', b'CUT1', b'Client', b'NEWS', b'Class', b'Out cue',
    b'2024-05-06', b'07:08:09', b'2024-06-01', b'23:59:59', b'Producer', b'1.0', b'User text')
full = fields + struct.pack('<i', -2000) + bytes(2048 - len(fields) - 4 - 1024) + b'https://example.org/cut1'.ljust(1024, b'\0')
write('full.wav', wav(chunk(b'cart', full + b'<tag>text</tag>')))
write('bare.wav', wav(chunk(b'cart', full)))
write('short.wav', wav(chunk(b'cart', fields[:100])))
c = chunk(b'cart', full)
write('cut.wav', riff(fmt() + chunk(b'data', bytes(8)) + c[:-3]))
)PY"));

    // The leading "0101" and the integer -2000 have no property of their own. The same list serves
    // all three whole files, because a field without data is still written.
    const juce::StringArray keys { "chunk_start", "chunk_size", "title", "artist", "cut_id", "client_id", "category",
                                   "classification", "out_cue", "start_date", "start_time", "end_date", "end_time",
                                   "producer_application_id", "producer_application_version", "user_defined", "url",
                                   "tagtext" };
    {
        const auto cart = chunkNode (*openWaveReader (folder.file ("full.wav")), "cart");
        EXPECT_EQ (propertyNames (cart), keys);
        const std::pair<const char*, const char*> expected[] = {
            { "title", "Title" }, { "artist", "Artist" }, { "cut_id", "CUT1" }, { "client_id", "Client" },
            { "category", "NEWS" }, { "classification", "Class" }, { "out_cue", "Out cue" },
            { "start_date", "2024-05-06" }, { "start_time", "07:08:09" }, { "end_date", "2024-06-01" },
            { "end_time", "23:59:59" }, { "producer_application_id", "Producer" },
            { "producer_application_version", "1.0" }, { "user_defined", "User text" },
            { "url", "https://example.org/cut1" }, { "tagtext", "<tag>text</tag>" },
        };
        for (const auto& [key, value] : expected)
            EXPECT_EQ (cart[key].toString(), value) << key;
    }
    {
        const auto cart = chunkNode (*openWaveReader (folder.file ("bare.wav")), "cart");
        EXPECT_EQ (propertyNames (cart), keys);
        // With exactly 2048 bytes there is no tag text, yet the property exists and is empty.
        EXPECT_EQ (cart["tagtext"].toString(), "");
    }
    {
        // A short chunk: the fields beyond its end are empty.
        const auto cart = chunkNode (*openWaveReader (folder.file ("short.wav")), "cart");
        EXPECT_EQ (propertyNames (cart), keys);
        EXPECT_EQ (cart["title"].toString(), "Title");
        EXPECT_EQ (cart["artist"].toString(), "Artist");
        // This field would start at offset 132, beyond the 100 bytes of the chunk. The size of the
        // chunk itself is right, so this is no error, unlike the cut file below.
        EXPECT_EQ (cart["cut_id"].toString(), "");
        EXPECT_EQ (cart["url"].toString(), "");
    }

    qrvtest::LogCapture log;
    EXPECT_EQ (chunkNode (*openWaveReader (folder.file ("cut.wav")), "cart")["Error"].toString(), "Invalid chunk!");
    EXPECT_TRUE (log.contains ("FAULT!|Not a valid chunk: cart!"));
}
