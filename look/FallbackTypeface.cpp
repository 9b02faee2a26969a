/*
 * Lays out, measures and draws text that one embedded font may cover only in part. The constructor
 * reads the font's characters with FreeType into a sorted table; faceFor searches it and, on a
 * miss, asks fontconfig through findFallbackFor, which caches the answer. Layout and drawing make
 * the same choice per character, so a glyph is drawn with the face that measured it. The caches
 * are shared state behind a lock; the table is written only during construction.
 */
#include "look/FallbackTypeface.h"

#include "kor/core/Logger.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace qrv
{

namespace
{
// The characters the font file has glyphs for, ascending; its family and style names.
struct FaceFacts
{
    std::vector<juce::juce_wchar> characters;
    juce::String family, style;
};

// If FreeType cannot start or cannot open the data, the facts come back empty: coversCharacter
// then denies every character, and the bold and italic flags stay false.
FaceFacts readFaceFacts (const void* data, size_t size)
{
    FaceFacts facts;
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return facts;

    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), static_cast<FT_Long> (size), 0, &face) == 0)
    {
        FT_UInt index = 0;

        // Index 0 marks the end of the character map; a font that maps nothing never enters the
        // loop.
        for (auto c = FT_Get_First_Char (face, &index); index != 0; c = FT_Get_Next_Char (face, c, &index))
            facts.characters.push_back (static_cast<juce::juce_wchar> (c));

        // coversCharacter does a binary search, which needs ascending order.
        std::sort (facts.characters.begin(), facts.characters.end());
        // The names belong to the face, so they are copied before FT_Done_Face frees it; either
        // may be null.
        facts.family = face->family_name != nullptr ? juce::String (face->family_name) : juce::String();
        facts.style = face->style_name != nullptr ? juce::String (face->style_name) : juce::String();
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return facts;
}

// The file of a system face with a glyph for the character, as fontconfig picks it for the
// family and style; empty when none has one.
juce::String findSystemFontFile (juce::juce_wchar character, bool monospaced, bool bold, bool italic)
{
    auto* pattern = FcPatternCreate();
    auto* characters = FcCharSetCreate();
    FcCharSetAddChar (characters, static_cast<FcChar32> (character));
    FcPatternAddCharSet (pattern, FC_CHARSET, characters);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (monospaced ? "monospace" : "sans-serif"));
    FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger (pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    // fontconfig wants both substitutions before FcFontMatch: the first applies the configuration,
    // such as what "monospace" stands for, the second fills in what is still unset.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    juce::String file;
    FcResult result = FcResultNoMatch;

    if (auto* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcCharSet* matchCharacters = nullptr;
        FcChar8* path = nullptr;

        // The best match by family and style need not have the character at all.
        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &matchCharacters) == FcResultMatch
            && FcCharSetHasChar (matchCharacters, static_cast<FcChar32> (character))
            && FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch)
            file = juce::String::fromUTF8 (reinterpret_cast<const char*> (path));

        FcPatternDestroy (match);
    }

    FcCharSetDestroy (characters);
    FcPatternDestroy (pattern);
    return file;
}
} // namespace

FallbackTypeface::FallbackTypeface (const void* data, size_t size, bool monospaced)
    : juce::Typeface ({}, {}),
      m_embedded (juce::Typeface::createSystemTypefaceFor (data, size)),
      m_monospaced (monospaced)
{
    auto facts = readFaceFacts (data, size);
    m_covered = std::move (facts.characters);
    name = facts.family;
    style = facts.style;
    // The style name decides which system faces are asked for: "Bold Italic" sets both flags,
    // while "Light" sets neither and so asks for regular weight, upright.
    m_bold = style.containsIgnoreCase ("bold");
    m_italic = style.containsIgnoreCase ("italic");
}

FallbackTypeface::~FallbackTypeface() = default;

bool FallbackTypeface::coversCharacter (juce::juce_wchar character) const
{
    return std::binary_search (m_covered.begin(), m_covered.end(), character);
}

juce::Typeface::Ptr FallbackTypeface::findFallbackFor (juce::juce_wchar character)
{
    // Held through the search and the file read too, so two threads asking at once do not load the
    // same font twice.
    const juce::ScopedLock lock (m_lock);

    // A null entry is an answer as well: a character that no system face has is searched for once.
    if (const auto known = m_fallbackByCharacter.find (character); known != m_fallbackByCharacter.end())
        return known->second;

    juce::Typeface::Ptr face;
    const auto file = findSystemFontFile (character, m_monospaced, m_bold, m_italic);

    if (file.isNotEmpty())
    {
        // One face object per file matters to getGlyphPositions, which compares pointers to find
        // runs: two characters from one file must yield the same object.
        if (const auto loaded = m_fallbackByFile.find (file); loaded != m_fallbackByFile.end())
        {
            face = loaded->second;
        }
        else
        {
            juce::MemoryBlock bytes;

            if (juce::File (file).loadFileAsData (bytes) && bytes.getSize() > 0)
                face = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
            else
                kor::logFault ("Cannot read font file [" + file + "]");

            // Stored even when null, so an unreadable file is read and logged once, not for each
            // character that leads to it.
            m_fallbackByFile[file] = face;
        }
    }

    m_fallbackByCharacter[character] = face;
    return face;
}

juce::Typeface::Ptr FallbackTypeface::faceFor (juce::juce_wchar character)
{
    if (coversCharacter (character))
        return m_embedded;

    if (auto fallback = findFallbackFor (character))
        return fallback;

    return m_embedded;
}

// Line metrics come from the embedded face alone, so a line keeps its height whichever faces draw
// its characters.
float FallbackTypeface::getAscent() const
{
    return m_embedded->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return m_embedded->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return m_embedded->getHeightToPointsFactor();
}

bool FallbackTypeface::coversText (const juce::String& text) const
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (! coversCharacter (t.getAndAdvance()))
            return false;

    return true;
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    // Text of the embedded face alone (nearly all of it) is measured by that face directly, as
    // the one run it would make below, without copying it into runs and arrays.
    if (coversText (text))
        return m_embedded->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

// Appends to both arrays, with one more offset than glyphs: the leading 0, then the right edge of
// each glyph. For example, an embedded run with offsets 0, 5, 11 followed by a system run with 0,
// 8 gives 0, 5, 11, 19, because the second run starts at x = 11.
void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;

    // Runs of characters of one face, so that each face applies its own kerning inside them.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto face = faceFor (*t);
        auto end = t;
        int length = 0;

        // The first character matches itself, since covered characters and cached answers give the
        // same face each time, so a run has at least one character and the outer loop advances.
        // Characters that no face has join the embedded runs.
        while (! end.isEmpty() && faceFor (*end) == face)
        {
            ++end;
            ++length;
        }

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        face->getGlyphPositions (juce::String (t, end), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs[i]);
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
        t = end;
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    return faceFor (static_cast<juce::juce_wchar> (glyphNumber))->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    return faceFor (static_cast<juce::juce_wchar> (glyphNumber))->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

} // namespace qrv
