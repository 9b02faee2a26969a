/*
 * Checks the table of resources built into the program: the hash of an identifier, the lookup from
 * identifier to bytes and size, and the named constants for the same data. The lookup must confirm
 * the name itself, since two texts can share a hash, and on a miss it returns null and sets the
 * size to 0. Fixed counts and hash values are written out here, so adding or removing a resource
 * means updating them.
 */
#include "EmbeddedResources.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <set>

TEST (EmbeddedResources, HashesOfKnownIdentifiers)
{
    struct Case { const char* identifier; unsigned int hash; };
    const Case cases[] = {
        { "_001play_svg", 1689065035u },
        { "_007open_svg", 1345835111u },
        { "asio_png", 3644099138u },
        { "RobotoRegular_ttf", 2482936350u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        EXPECT_EQ (qrv::embeddedResourceHash (c.identifier), c.hash);
    }

    // Bytes of 0x80 and above count as negative.
    EXPECT_EQ (qrv::embeddedResourceHash ("\xff"), 0xffffffffu);
}

TEST (EmbeddedResources, EveryListedIdentifierIsFoundWithItsBytes)
{
    // An assertion that ends the test, because the fixed indexes below, up to 115, are valid only
    // with this count.
    ASSERT_EQ (qrv::embeddedResourceCount, 116);
    EXPECT_STREQ (qrv::embeddedResourceNames[0], "_001play_svg");
    EXPECT_STREQ (qrv::embeddedResourceNames[98], "kor_logo_watermark_svg");
    EXPECT_STREQ (qrv::embeddedResourceNames[115], "RobotoMonoRegular_ttf");

    std::set<unsigned int> hashes;
    int svgCount = 0, fontCount = 0;

    for (int i = 0; i < qrv::embeddedResourceCount; ++i)
    {
        const juce::String name (qrv::embeddedResourceNames[i]);
        SCOPED_TRACE (name);
        hashes.insert (qrv::embeddedResourceHash (qrv::embeddedResourceNames[i]));

        // Starts at an impossible size, so a lookup that returned data without setting the size
        // would fail the check below.
        int size = -1;
        const char* data = qrv::lookupEmbeddedResource (qrv::embeddedResourceNames[i], size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 0);
        // The zero lies just past the reported size, so the bytes can also be read as a C string,
        // while size leaves it out.
        EXPECT_EQ (data[size], 0) << "one uncounted zero follows the bytes";

        if (name.endsWith ("_svg"))
        {
            ++svgCount;
            const auto text = juce::String::fromUTF8 (data, size);
            EXPECT_TRUE (text.startsWith ("<?xml"));
            auto xml = juce::parseXML (text);
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (xml->hasTagName ("svg"));
        }
        else if (name.endsWith ("_ttf"))
        {
            ++fontCount;
            EXPECT_EQ (juce::ByteOrder::bigEndianInt (data), 0x00010000u) << "a TrueType font";
        }
        else
        {
            EXPECT_EQ (name, "asio_png");
            // A PNG file begins with a byte that is not text, followed by the letters "PNG", hence
            // the offset of 1.
            EXPECT_EQ (juce::String (data + 1, 3), "PNG");
        }
    }

    // A set drops duplicates, so a single collision among the listed names would make it smaller
    // than 116.
    EXPECT_EQ (hashes.size(), 116u) << "the hashes tell every resource apart";
    // 103 icons, 12 fonts and the one PNG add up to the 116 entries.
    EXPECT_EQ (svgCount, 103);
    EXPECT_EQ (fontCount, 12);
}

TEST (EmbeddedResources, NamedConstantsMatchTheLookup)
{
    int size = 0;
    // Compares addresses, not contents: the lookup must return the very array the constant names,
    // not a copy.
    EXPECT_EQ (qrv::lookupEmbeddedResource ("RobotoBold_ttf", size), qrv::resources::RobotoBold_ttf);
    EXPECT_EQ (size, qrv::resources::RobotoBold_ttfSize);
    EXPECT_EQ (qrv::lookupEmbeddedResource ("qrv_document_svg", size), qrv::resources::qrv_document_svg);
    EXPECT_EQ (size, qrv::resources::qrv_document_svgSize);
    EXPECT_EQ (qrv::lookupEmbeddedResource ("asio_png", size), qrv::resources::asio_png);
}

TEST (EmbeddedResources, UnknownIdentifiersGiveNothing)
{
    // Covers a name without its suffix, a wholly unknown one, an empty one, a null pointer and one
    // that differs only in case.
    const char* unknown[] = { "_007open", "unknown", "", nullptr, "_007OPEN_svg" };

    for (const char* identifier : unknown)
    {
        SCOPED_TRACE (identifier != nullptr ? identifier : "(null)");
        // A value other than 0 beforehand shows that the lookup itself resets the size on a miss.
        int size = 42;
        EXPECT_EQ (qrv::lookupEmbeddedResource (identifier, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, ANameThatOnlySharesAHashFindsNothing)
{
    // 31 x 's' + 'v' equals 31 x 't' + 'W': another text with the hash of "_007open_svg".
    ASSERT_EQ (qrv::embeddedResourceHash ("_007open_tWg"), qrv::embeddedResourceHash ("_007open_svg"));

    int size = 42;
    EXPECT_EQ (qrv::lookupEmbeddedResource ("_007open_tWg", size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_EQ (qrv::lookupEmbeddedResource ("_007open_svg", size), qrv::resources::_007open_svg);
    EXPECT_EQ (size, qrv::resources::_007open_svgSize);
}
