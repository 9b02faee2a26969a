#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace kor
{

// Whether the bytes, up to the first zero byte or the size, are UTF-8 as the standard has it: no
// sequence longer than its character needs, no surrogate, nothing above U+10FFFF, nothing cut
// short. The framework's own check lets longer-than-needed sequences through, and a string made
// from those holds more bytes than its characters need, which later copies of the string write
// past the end of their buffer.
bool isStrictUtf8 (const char* data, size_t size) noexcept;

// Text from bytes that should be UTF-8 (a file's name as the file system gives it): the UTF-8
// characters as they are, every byte that is not part of one as "\x" and two hex digits
// ("bad\xff\xfename.wav"), so that what is shown and logged tells the bytes the name has.
// Reads up to the first zero byte or the size.
juce::String textWithBadBytesEscaped (const char* data, size_t size);

// The text with its control characters written as escapes, so that it shows on one line and
// steers no terminal: a line feed as "\n", a carriage return as "\r", a tab as "\t", other
// controls (C0, DEL, C1) as "\x" and two hex digits, the line and paragraph separators as
// "\u2028" and "\u2029". A text without such characters comes back as it is.
juce::String escapeControlCharacters (const juce::String& text);

// Text from bytes of outside origin (a file, a reply, a message): UTF-16 with a byte order mark,
// UTF-8 (with or without its mark) where the bytes are strictly that, else Windows-1252, one
// character per byte. Reads up to the first zero character.
juce::String textFromBytes (const void* data, size_t size);

// A whole stream or file as text, read as textFromBytes reads bytes; empty when the file does not
// open as a regular file (checked on what was opened, so that a pipe is never waited on).
juce::String textFromStream (juce::InputStream& stream);
juce::String textFromFile (const juce::File& file);

} // namespace kor
