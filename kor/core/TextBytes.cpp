#include "kor/core/TextBytes.h"

#include "kor/core/RegularFile.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace kor
{

namespace
{
// The length of the UTF-8 sequence at bytes[i] (1 for a byte below 0x80), or 0 when no valid
// sequence starts there.
size_t sequenceLength (const juce::uint8* bytes, size_t i, size_t size) noexcept
{
    const auto lead = bytes[i];

    if (lead < 0x80)
        return 1;

    // The length the lead byte gives, and the range of the first byte after it: these ranges
    // leave out the longer-than-needed forms, the surrogates and what lies above U+10FFFF.
    size_t length = 0;
    juce::uint8 low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
        length = 3, low = 0xa0;
    else if ((lead >= 0xe1 && lead <= 0xec) || lead == 0xee || lead == 0xef)
        length = 3;
    else if (lead == 0xed)
        length = 3, high = 0x9f;
    else if (lead == 0xf0)
        length = 4, low = 0x90;
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else if (lead == 0xf4)
        length = 4, high = 0x8f;
    else
        return 0;

    if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;

    for (size_t k = 2; k < length; ++k)
        if ((bytes[i + k] & 0xc0) != 0x80)
            return 0;

    return length;
}
// Whether a character would end the line, start another or steer a terminal that shows the text:
// the controls (C0 with the tab, DEL, C1 with the next-line character) and the line and paragraph
// separators, which some readers take as line ends.
bool mustEscape (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

juce::String escapeOf (juce::juce_wchar c)
{
    switch (c)
    {
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: break;
    }

    return c < 0x100 ? "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2)
                     : "\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4);
}
} // namespace

juce::String escapeControlCharacters (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && ! mustEscape (*p))
        ++p;

    if (p.isEmpty())
        return text;

    // Runs of ordinary characters are copied whole.
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    auto runStart = text.getCharPointer();

    for (; ! p.isEmpty(); ++p)
    {
        if (mustEscape (*p))
        {
            escaped.appendCharPointer (runStart, p);
            escaped << escapeOf (*p);
            runStart = p + 1;
        }
    }

    escaped.appendCharPointer (runStart, p);
    return escaped;
}

bool isStrictUtf8 (const char* data, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    size_t i = 0;

    while (i < size && bytes[i] != 0)
    {
        const auto length = sequenceLength (bytes, i, size);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String textWithBadBytesEscaped (const char* data, size_t size)
{
    if (data == nullptr)
        return {};

    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    size_t end = 0;

    while (end < size && bytes[end] != 0)
        ++end;

    if (isStrictUtf8 (data, end))
        return juce::String::fromUTF8 (data, static_cast<int> (end));

    juce::String text;
    size_t runStart = 0, i = 0;

    const auto addRun = [&]
    {
        if (i > runStart)
            text += juce::String::fromUTF8 (data + runStart, static_cast<int> (i - runStart));
    };

    while (i < end)
    {
        // A zero byte ends the text above, so a sequence never runs past end.
        const auto length = sequenceLength (bytes, i, end);

        if (length > 0)
        {
            i += length;
            continue;
        }

        addRun();
        text += "\\x" + juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2);
        runStart = ++i;
    }

    addRun();
    return text;
}

juce::String textFromBytes (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto count = static_cast<int> (juce::jmin (size, static_cast<size_t> (std::numeric_limits<int>::max())));

    // UTF-16 the framework reads in full (every unit becomes a character of its own).
    // Its units are read as 16-bit words: text inside a chunk may start at any byte, so an odd
    // start is read from a copy.
    if (count >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        if (reinterpret_cast<std::uintptr_t> (bytes) % alignof (juce::uint16) == 0)
            return juce::String::createStringFromData (bytes, count);

        juce::HeapBlock<juce::uint16> aligned ((static_cast<size_t> (count) + 1) / 2);
        std::memcpy (aligned.get(), bytes, static_cast<size_t> (count));
        return juce::String::createStringFromData (aligned.get(), count);
    }

    auto start = bytes;
    auto length = static_cast<size_t> (count);

    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
        start += 3, length -= 3;

    size_t end = 0;

    while (end < length && start[end] != 0)
        ++end;

    if (isStrictUtf8 (start, end))
        return juce::String::fromUTF8 (start, static_cast<int> (end));

    juce::HeapBlock<juce::juce_wchar> characters (end + 1);

    for (size_t i = 0; i < end; ++i)
        characters[i] = juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (static_cast<juce::uint8> (start[i]));

    characters[end] = 0;
    return juce::String (juce::CharPointer_UTF32 (characters.get()));
}

juce::String textFromStream (juce::InputStream& stream)
{
    juce::MemoryOutputStream bytes;
    bytes.writeFromInputStream (stream, -1);
    return textFromBytes (bytes.getData(), bytes.getDataSize());
}

juce::String textFromFile (const juce::File& file)
{
    const auto in = openRegularFile (file);
    return in != nullptr ? textFromStream (*in) : juce::String();
}

} // namespace kor
