#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace qrv
{

// One of the program's embedded faces, completed by the system's faces: every character the
// embedded face has a glyph for is drawn with it; any other (Japanese, emoji, ...) with a system
// face that fontconfig finds for that character, in the embedded face's weight and slant where
// the system has one. Without such a face the embedded face's own box is drawn, as before.
//
// Glyph numbers are characters, as the framework's FreeType faces number them, so every glyph
// number tells which face draws it.
class FallbackTypeface : public juce::Typeface
{
public:
    // data and size: the embedded font file, kept by the caller for the life of the program.
    FallbackTypeface (const void* data, size_t size, bool monospaced);
    ~FallbackTypeface() override;

    // Whether the embedded face has a glyph for the character; for every character of the text.
    bool coversCharacter (juce::juce_wchar character) const;
    bool coversText (const juce::String& text) const;

    // The face that draws a character the embedded one lacks; null when the system has none.
    juce::Typeface::Ptr findFallbackFor (juce::juce_wchar character);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    // The face that draws one character: the embedded one or a system face.
    juce::Typeface::Ptr faceFor (juce::juce_wchar character);

    juce::Typeface::Ptr m_embedded;
    std::vector<juce::juce_wchar> m_covered; // ascending
    const bool m_monospaced;
    bool m_bold = false;
    bool m_italic = false;

    juce::CriticalSection m_lock;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> m_fallbackByCharacter; // null entries: none found
    std::map<juce::String, juce::Typeface::Ptr> m_fallbackByFile;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};

} // namespace qrv
