/*
 * Checks the cache that turns embedded SVG icons into recoloured drawables, together with the SVG
 * parser and text decoder behind it. The cache is one shared instance: the first request creates
 * it and records every resource, and drawables are built later, name by name. A name therefore
 * keeps the result of its first request, whatever colour later callers pass, and a failed parse is
 * kept as well. Most checks render a drawable and count the pixels of one exact colour; others
 * compare pointers to show that nothing was built twice.
 */
#include "look/ResourceCache.h"

#include "EmbeddedResources.h"
#include "kor/core/Formatting.h"
#include "kor/gui/SvgDrawable.h"
#include "support/DrawablePixels.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

using qrvtest::countPixels;
using qrvtest::countVisiblePixels;
using qrvtest::renderDrawable;

namespace
{

// Both are opaque, differ from each other and are not black, so a pixel count tells which request
// coloured an icon and whether any of its stored black remains.
const juce::Colour colourA (0xff55bcc9), colourB (0xfffc4445);

// Each test starts with a cache of its own: the first colour asked for a name stays with it.
class ResourceCacheTest : public testing::Test
{
protected:
    // Clearing before as well as after a test also removes an instance that code outside this
    // fixture may have left in the same process.
    void SetUp() override { qrv::ResourceCache::deleteInstance(); }
    void TearDown() override { qrv::ResourceCache::deleteInstance(); }
};

} // namespace

TEST_F (ResourceCacheTest, FillRecordsEveryResourceAndLogsTheTotal)
{
    // The capture has to exist before the first getInstance(), because filling the cache, and with
    // it the log line checked below, happens during that call.
    qrvtest::LogCapture log;
    auto* cache = qrv::ResourceCache::getInstance();
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (qrv::ResourceCache::getInstance(), cache);

    // The expected sum comes from the lookup itself, so adding or changing a resource needs no new
    // number here.
    juce::int64 total = 0;

    for (auto* name : qrv::embeddedResourceNames)
    {
        int size = 0;
        qrv::lookupEmbeddedResource (name, size);
        total += size;
    }

    EXPECT_EQ (cache->getNumResources(), qrv::embeddedResourceCount);
    EXPECT_EQ (cache->getTotalBytes(), total);
    EXPECT_EQ (cache->getNumDrawables(), 0) << "nothing is parsed while filling";
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("Resource cache filled with "
                                                                + kor::formatByteSize (total, false) + "."));
}

TEST_F (ResourceCacheTest, TheFirstColourOfANameWins)
{
    auto* cache = qrv::ResourceCache::getInstance();
    const auto* first = cache->getDrawable ("_007open_svg", colourA);
    ASSERT_NE (first, nullptr);
    // The second request differs only in colour. Getting the same pointer back shows that the
    // colour is not part of the key.
    EXPECT_EQ (cache->getDrawable ("_007open_svg", colourB), first);

    const auto image = renderDrawable (*first);
    EXPECT_GT (countPixels (image, colourA), 50);
    EXPECT_EQ (countPixels (image, colourB), 0);
    EXPECT_EQ (countPixels (image, juce::Colours::black), 0);
}

TEST_F (ResourceCacheTest, OnlyOpaqueBlackLeavesTheIconAsStored)
{
    auto* cache = qrv::ResourceCache::getInstance();

    const auto* black = cache->getDrawable ("_003stop_svg", juce::Colours::black);
    ASSERT_NE (black, nullptr);
    EXPECT_GT (countPixels (renderDrawable (*black), juce::Colours::black), 50);

    // This needs another icon than the one above, since "_003stop_svg" is already bound to black.
    // Transparent black has the same RGB values but zero alpha, so a cache that compared RGB only
    // would leave the icon visible here.
    const auto* clear = cache->getDrawable ("_001play_svg", juce::Colours::transparentBlack);
    ASSERT_NE (clear, nullptr);
    EXPECT_EQ (countVisiblePixels (renderDrawable (*clear)), 0);
}

TEST_F (ResourceCacheTest, FontsAndUnknownNamesGiveNoDrawable)
{
    auto* cache = qrv::ResourceCache::getInstance();

    // A font is a resource but no SVG: the failure is remembered, so it is parsed once.
    EXPECT_EQ (cache->getDrawable ("RobotoLight_ttf", colourA), nullptr);
    // The count includes names whose parse gave null, so the font takes an entry although there is
    // no drawable. The repeated request below adds none, and "asio_png" then brings the count to
    // 2.
    EXPECT_EQ (cache->getNumDrawables(), 1);
    EXPECT_EQ (cache->getDrawable ("RobotoLight_ttf", colourA), nullptr);
    EXPECT_EQ (cache->getDrawable ("asio_png", colourA), nullptr);
    EXPECT_EQ (cache->getNumDrawables(), 2);

    // A name no resource has is not remembered at all.
    for (const char* name : { "_007open", "_007open_tWg", "", "nothing_svg" })
    {
        SCOPED_TRACE (name);
        // "_007open_tWg" has the same hash as "_007open_svg", so a lookup by hash alone would
        // wrongly hand out the open icon.
        EXPECT_EQ (cache->getDrawable (name, colourA), nullptr);
    }

    EXPECT_EQ (cache->getNumDrawables(), 2);
}

TEST_F (ResourceCacheTest, SvgTextIsUtf8AndEndsAtAZeroByte)
{
    // The text up to the zero byte is 16 bytes long: 5 for the opening tag, 3 for "caf", 2 for the
    // accented letter and 6 for the closing tag. The tail after the zero must not appear in a
    // result.
    const char bytes[] = "<svg>caf\xc3\xa9</svg>\0<tail/>";

    struct Case { const char* name; int size; const char* expectedUtf8; };
    const Case cases[] = {
        { "two bytes make one character", 17, "<svg>caf\xc3\xa9</svg>" },
        { "the size cuts the text", 5, "<svg>" },
        { "a zero byte ends it early", (int) sizeof (bytes) - 1, "<svg>caf\xc3\xa9</svg>" },
        { "no bytes", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (qrv::ResourceCache::makeSvgText ({ bytes, c.size }), juce::String::fromUTF8 (c.expectedUtf8));
    }

    // Size 17 covers the 16 text bytes and the zero byte. The two bytes c3 a9 become one
    // character, which leaves 15; reading each byte as a character would give 16.
    EXPECT_EQ (qrv::ResourceCache::makeSvgText ({ bytes, 17 }).length(), 15);
}

TEST_F (ResourceCacheTest, DeletedAtShutdownAndBuiltAgainOnRequest)
{
    auto* cache = qrv::ResourceCache::getInstance();
    ASSERT_NE (cache->getDrawable ("_007open_svg", colourA), nullptr);

    // The framework deletes it with its other shut-down objects; deleting it alone here spares
    // the rest of the test run's framework objects.
    static_assert (std::is_base_of_v<juce::DeletedAtShutdown, qrv::ResourceCache>);
    delete cache;
    // Asked without creating, because getInstance() would build a new cache and hide whether the
    // deletion cleared the stored pointer.
    EXPECT_EQ (qrv::ResourceCache::getInstanceWithoutCreating(), nullptr);

    auto* renewed = qrv::ResourceCache::getInstance();
    ASSERT_NE (renewed, nullptr);
    EXPECT_EQ (renewed->getNumResources(), qrv::embeddedResourceCount);
    // The name was bound to the other colour in the deleted cache. Showing this colour now proves
    // that the bindings went with the old instance.
    EXPECT_GT (countPixels (renderDrawable (*renewed->getDrawable ("_007open_svg", colourB)), colourB), 50);
}

TEST (SvgDrawable, BuildsAndRecoloursOnlyWellFormedSvg)
{
    const juce::String square = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                                "<rect x=\"0\" y=\"0\" width=\"5\" height=\"10\" fill=\"#000000\"/>"
                                "<rect x=\"5\" y=\"0\" width=\"5\" height=\"10\" fill=\"#00ff00\"/></svg>";

    // Only the black rectangle may take the new colour. The green one is there to catch a
    // recolouring that paints everything.
    auto drawable = kor::createDrawableFromSvg (square, colourB);
    ASSERT_NE (drawable, nullptr);
    const auto image = renderDrawable (*drawable, 40);
    // Each half is 20 x 40 pixels; the column where they meet is blended.
    EXPECT_GE (countPixels (image, colourB), 19 * 40);
    EXPECT_GE (countPixels (image, juce::Colour (0xff00ff00)), 19 * 40) << "other colours stay";
    EXPECT_EQ (countPixels (image, juce::Colours::black), 0);

    for (const char* text : { "", "<?xml version=\"1.0\"?>", "<html><body/></html>", "plain text" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (kor::createDrawableFromSvg (text, colourA), nullptr);
    }
}

TEST_F (ResourceCacheTest, ThreadsAskingForTheSameNamesShareOneDrawableEach)
{
    auto* cache = qrv::ResourceCache::getInstance();
    const std::vector<std::string> names { "_001play_svg", "_003stop_svg", "_007open_svg", "_009looping_svg",
                                           "_044timestamp_svg", "RobotoBold_ttf", "no_such_svg" };
    constexpr int numThreads = 4;
    // Sized before the threads start, so the outer vector does not move while they run. Each
    // thread appends to its own inner vector and needs no lock for it.
    std::vector<std::vector<const juce::Drawable*>> seen (numThreads);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < 20; ++round)
                for (const auto& name : names)
                    seen[(size_t) t].push_back (cache->getDrawable (name, t % 2 == 0 ? colourA : colourB));
        });

    for (auto& thread : threads)
        thread.join();

    // Compared only after the joins. Even threads ask for one colour and odd threads for the
    // other, so equal lists mean that whichever request came first settled the result for all.
    for (int t = 1; t < numThreads; ++t)
        EXPECT_EQ (seen[(size_t) t], seen[0]);

    // Each round appends one pointer per name, so name i of a round is at round * 7 + i; for round
    // 2 and name 3 that is 17. Each must equal the pointer from round 0.
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t round = 1; round < 20; ++round)
            EXPECT_EQ (seen[0][round * names.size() + i], seen[0][i]);

    // Seven names give six entries: five icons and the font, whose failure is remembered.
    // "no_such_svg" belongs to no resource and leaves no entry.
    EXPECT_EQ (cache->getNumDrawables(), 6);
}
