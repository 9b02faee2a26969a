#include "kor/wave/ChunkHeader.h"
#include "kor/wave/ChunkIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

// The scan past the chunks it lists tells ids apart by their four-byte code, without making their
// texts. Each test on a code must give what the same test gives on the texts the header makes.
TEST (ChunkCode, TestsOnTheCodeAgreeWithTestsOnTheTexts)
{
    // Ids that reach every rule of the texts: case, blanks, zero bytes, control characters, bytes
    // above 0x7E, ids of two or three printable characters; and random ones.
    std::vector<std::string> ids {
        "fmt ", "FMT ", "data", "DATA", "Data", "LIST", "junk", "JUNK", "abcd", "ABCD", "ds64",
        std::string ("da\0a", 4), std::string ("fmt\0", 4), std::string ("\0fmt", 4), "dat\x01", "d\x7f" "ta",
        "\xc4" "ata", "d\xe1ta", "  ab", "ab  ", " ab ", "a  b", "   a", "    ", std::string ("ab\0\0", 4), "\t\nab",
        "id3 ", "ID3 ", "cue ", "CUE ", "pad ", "zfil", "<<>>", "~~~~",
    };

    std::mt19937 random (7);

    for (int i = 0; i < 20000; ++i)
    {
        std::string id (4, '\0');

        for (auto& c : id)
            c = (char) (random() & 0xff);

        ids.push_back (id);
    }

    // Every known id, in upper case as well.
    for (const auto* list : { &kor::handledChunkIds, &kor::skippedChunkIds, &kor::fillerChunkIds, &kor::avidChunkIds })
        for (const auto& known : *list)
            if (known.length() == 4)
                for (const auto& text : { known, known.toUpperCase() })
                    ids.push_back (text.toStdString());

    for (const auto& id : ids)
    {
        SCOPED_TRACE (juce::String::toHexString (id.data(), 4));
        // A size that fits, behind a few bytes, and room for the retries around the header.
        std::string bytes = "RIFF" + id + std::string ("\x04\0\0\0", 4) + std::string (16, '\0');
        juce::MemoryInputStream withTexts (bytes.data(), bytes.size(), false), withCode (bytes.data(), bytes.size(), false);
        withTexts.setPosition (4);
        withCode.setPosition (4);

        kor::ChunkHeader read, coded;
        const auto found = read.readHeader (&withTexts, kor::ChunkHeader::auto_in_place);
        ASSERT_EQ (coded.readCode (&withCode, kor::ChunkHeader::auto_in_place), found);
        EXPECT_TRUE (coded.id.isEmpty() && coded.fileId.isEmpty()) << "the code read made texts";
        EXPECT_EQ (coded.position, read.position);
        EXPECT_EQ (coded.size, read.size);
        EXPECT_EQ (coded.declaredSize, read.declaredSize);
        EXPECT_EQ (withCode.getPosition(), withTexts.getPosition());

        coded.makeTexts();
        EXPECT_EQ (coded.id, read.id);
        EXPECT_EQ (coded.fileId, read.fileId);

        if (! found)
            continue;

        EXPECT_EQ (kor::isKnownChunkCode (read.lowerCode()), kor::isKnownChunkId (read.id));

        for (const char* compared : { "fmt ", "data", "ds64" })
        {
            char text[5] {};
            std::memcpy (text, compared, 4);
            EXPECT_EQ (read.lowerCode() == kor::fourCharCode (text), read.id == compared) << compared;
        }
    }
}
