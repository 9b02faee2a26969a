/*
 * Feeds byte sequences to the functions that decide whether bytes are strict UTF-8 and that turn
 * arbitrary bytes into text. File contents that are not UTF-8 are read in another encoding, while
 * names keep their readable characters and show the bad bytes as escapes. Each resulting string is
 * also checked for soundness, since a string holding overlong forms would break the framework's
 * copies.
 */
#include "kor/core/TextBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// A string is sound when its stored bytes are as many as its characters need: the framework's
// copies size their buffer by the characters and then copy the bytes.
bool isSound (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    // A 'z' stored as c1 ba takes two bytes where the character needs one, so the lengths differ
    // and the string is not sound.
    return std::strlen (bytes) == juce::CharPointer_UTF8::getBytesRequiredFor (text.getCharPointer());
}

TEST (TextBytes, StrictUtf8TakesOnlyTheShortestFormOfEachCharacter)
{
    struct Case { const char* name; std::string bytes; bool strict; };
    // The overlong cases sit just below a limit: e0 9f bf is U+07FF, which fits in two bytes, and
    // f0 8f bf bf is U+FFFF, which fits in three. The text with a zero byte is given its length,
    // as a plain literal would end there; the bad bytes after the zero do not count.
    const Case cases[] = {
        { "ASCII", "plain text", true },
        { "two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { "the last characters", "\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", true },
        { "a zero byte ends the text", std::string ("ok\0\xc0\x80", 5), true },
        { "a zero in two bytes", "a\xc0\x80z", false },
        { "'z' in two bytes", "\xc1\xba", false },
        { "in three bytes", "\xe0\x9f\xbf", false },
        { "in four bytes", "\xf0\x8f\xbf\xbf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead byte of five", "\xf8\x88\x80\x80\x80", false },
        { "a lone continuation byte", "a\x80z", false },
        { "Latin-1", "\xc0 la carte", false },
        { "cut short", "\xe2\x82", false },
        { "cut short before ASCII", "\xe1\xbfz", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.strict);
    }
}

TEST (TextBytes, BytesThatAreNotUtf8BecomeOneCharacterEach)
{
    struct Case { const char* name; std::string bytes; juce::String text; };
    // A byte order mark selects the encoding and is dropped from the text. Bytes without a mark
    // that are not strict UTF-8 are read as Windows-1252, so c0 80 becomes two characters, "À" and
    // "€". Some literals are split because a hex escape would otherwise take the following letter
    // as another digit.
    const Case cases[] = {
        { "UTF-8", "caf\xc3\xa9", juce::String::fromUTF8 ("caf\xc3\xa9") },
        { "UTF-8 with its mark", "\xef\xbb\xbf" "caf\xc3\xa9", juce::String::fromUTF8 ("caf\xc3\xa9") },
        { "UTF-16 with its mark", std::string ("\xff\xfe" "c\0a\0f\0\xe9\0", 10), juce::String::fromUTF8 ("caf\xc3\xa9") },
        { "Latin-1 (Windows-1252)", "\xc0 la carte \x80", juce::String::fromUTF8 ("\xc3\x80 la carte \xe2\x82\xac") },
        { "a zero in two bytes", "a\xc0\x80z", juce::String::fromUTF8 ("a\xc3\x80\xe2\x82\xacz") },
        { "'z' in two bytes", "\xc1\xba", juce::String::fromUTF8 ("\xc3\x81\xc2\xba") },
        { "up to the first zero", std::string ("ab\0cd", 5), "ab" },
        { "nothing", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = kor::textFromBytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, c.text);
        EXPECT_TRUE (isSound (text));
        // Taking a substring makes the framework copy the text, the step that relies on soundness.
        EXPECT_TRUE (isSound (text.substring (1)));

        // Texts in chunks start at any byte.
        std::string shifted = " " + c.bytes;
        // The same bytes one address further on must give the same text, which matters for UTF-16
        // with its two-byte units.
        EXPECT_EQ (kor::textFromBytes (shifted.data() + 1, c.bytes.size()), c.text);
    }
}

// A file's name shows the bytes it has: UTF-8 characters as they are, each byte that is not part
// of one as an escape, the rest of the name kept.
TEST (TextBytes, BytesThatAreNotUtf8InANameAreEscaped)
{
    struct Case { const char* name; std::string bytes; juce::String shown; };
    // In e2 82 z the two bytes of the unfinished character are escaped one by one and the z is
    // kept, not swallowed as a third byte. The overlong c0 af is escaped as well and does not turn
    // into the slash it would decode to.
    const Case cases[] = {
        { "UTF-8 stays", "caf\xc3\xa9.wav", juce::String::fromUTF8 ("caf\xc3\xa9.wav") },
        { "two Latin-1 bytes", "bad\xff\xfename.wav", "bad\\xff\\xfename.wav" },
        { "a character cut short, then a whole one", "\xe2\x82z\xe2\x82\xac", juce::String::fromUTF8 ("\\xe2\\x82z\xe2\x82\xac") },
        { "a longer form than needed", "a\xc0\xaf" "b", "a\\xc0\\xafb" },
        { "a zero byte ends the name", std::string ("ok\0\xff", 4), "ok" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto shown = kor::textWithBadBytesEscaped (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (shown, c.shown);
        EXPECT_TRUE (isSound (shown));
    }
}
} // namespace
