#include "look/FallbackTypeface.h"
#include "look/QuorvelLook.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

// The program's faces draw what their embedded font has, and everything else with a system face
// that has the character (the test machine's DejaVu, VL Gothic and Symbola, which the setup
// script installs): a Japanese file name or an emoji no longer comes out as empty boxes.

namespace
{
juce::Rectangle<float> outlineBounds (juce::Typeface& face, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);

    juce::Path path;

    if (glyphs.size() != 1 || ! face.getOutlineForGlyph (glyphs[0], path))
        return {};

    return path.getBounds();
}
} // namespace

TEST (FallbackTypeface, EmbeddedGlyphsStayAndMissingOnesComeFromTheSystem)
{
    qrv::FallbackTypeface face (qrv::resources::RobotoRegular_ttf, (size_t) qrv::resources::RobotoRegular_ttfSize, false);
    auto embedded = juce::Typeface::createSystemTypefaceFor (qrv::resources::RobotoRegular_ttf, (size_t) qrv::resources::RobotoRegular_ttfSize);

    // What the embedded face has is its own, glyph for glyph and in width.
    for (const juce::juce_wchar c : { (juce::juce_wchar) 'Q', (juce::juce_wchar) 'g', (juce::juce_wchar) 0xe9, (juce::juce_wchar) 0x20ac })
    {
        SCOPED_TRACE ((int) c);
        EXPECT_TRUE (face.coversCharacter (c));
        EXPECT_EQ (outlineBounds (face, c), outlineBounds (*embedded, c));
    }

    EXPECT_FLOAT_EQ (face.getStringWidth ("Quorvel take 12"), embedded->getStringWidth ("Quorvel take 12"));
    EXPECT_FLOAT_EQ (face.getAscent(), embedded->getAscent());

    // What it lacks: a system face draws it, not the embedded face's box.
    const struct { const char* name; juce::juce_wchar character; } missing[] = {
        { "music sign", 0x266b }, { "Japanese (sun)", 0x65e5 }, { "emoji (musical note)", 0x1f3b5 },
    };
    const auto box = outlineBounds (*embedded, 0x65e5);

    for (const auto& c : missing)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (face.coversCharacter (c.character));
        ASSERT_NE (face.findFallbackFor (c.character), nullptr) << "no system face has it: is the setup script's font there?";
        const auto bounds = outlineBounds (face, c.character);
        EXPECT_FALSE (bounds.isEmpty());
        EXPECT_NE (bounds, box) << "drawn as the embedded face's box";
    }

    // A mixed name: each run from its own face, the widths adding up.
    const auto name = juce::String (juce::CharPointer_UTF8 ("take \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5.wav"));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face.getGlyphPositions (name, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), name.length());
    ASSERT_EQ (offsets.size(), name.length() + 1);

    for (int i = 0; i < glyphs.size(); ++i)
        EXPECT_LT (offsets[i], offsets[i + 1]) << "glyph " << i;

    EXPECT_FLOAT_EQ (face.getStringWidth (name), offsets.getLast());
}

// The look hands out the completed faces.
TEST (FallbackTypeface, TheLooksFacesAreCompleted)
{
    qrv::Look look;

    for (auto face : { look.getRegularTypeface(), look.getBoldTypeface(), look.getMonoRegularTypeface() })
    {
        auto* completed = dynamic_cast<qrv::FallbackTypeface*> (face.get());
        ASSERT_NE (completed, nullptr);
        EXPECT_NE (completed->findFallbackFor (0x65e5), nullptr);
    }
}
