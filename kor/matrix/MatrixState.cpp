#include "kor/matrix/MatrixState.h"

#include <cmath>
#include <cstring>
#include <string>

namespace kor
{

namespace
{
// The longest piece of a refused gain's text quoted in the message.
constexpr int quotedLength = 24;

// The framework's number reader adds up an exponent's digits in an int, which more than nine
// digits (after leading zeros) would overflow; nine nines already make any number that fits in
// a text infinite or 0, so longer runs are cut to that.
void limitExponents (std::string& token)
{
    constexpr size_t maxDigits = 9;

    for (size_t i = 0; i < token.size(); ++i)
    {
        if (token[i] != 'e' && token[i] != 'E')
            continue;

        auto first = i + 1;

        if (first < token.size() && (token[first] == '+' || token[first] == '-'))
            ++first;

        while (first < token.size() && token[first] == '0')
            ++first;

        auto end = first;

        while (end < token.size() && token[end] >= '0' && token[end] <= '9')
            ++end;

        if (end - first > maxDigits)
            token.replace (first, end - first, std::string (maxDigits, '9'));
    }
}

// The bytes with every one outside ASCII made a "?": the framework's text functions read past
// the end of a sequence that is not UTF-8, and no such byte can be part of a number.
std::string asciiOf (const char* begin, const char* end)
{
    std::string token (begin, end);

    for (auto& byte : token)
        if ((static_cast<unsigned char> (byte) & 0x80) != 0)
            byte = '?';

    return token;
}

// A token as text for a message: trimmed and cut short.
juce::String quoted (const char* begin, const char* end)
{
    const auto trimmed = juce::String (asciiOf (begin, end).c_str()).trim();
    return "\"" + (trimmed.length() > quotedLength ? trimmed.substring (0, quotedLength) + "..." : trimmed) + "\"";
}

double readNumber (const char* begin, const char* end)
{
    auto token = asciiOf (begin, end);
    limitExponents (token);
    return juce::String (token.c_str()).getDoubleValue();
}

} // namespace

double readNumber (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return readNumber (bytes, bytes + std::strlen (bytes));
}

float toUnitGain (double value) noexcept
{
    return static_cast<float> (juce::jlimit (0.0, 1.0, value));
}

juce::Result parseMatrixState (const juce::String& text, int numRows, int numColumns, std::vector<MatrixStateCell>& cells)
{
    cells.clear();
    int row = 0, column = 0;

    // One pass over the bytes, token by token, without splitting the text into arrays first: the
    // text may be much larger than the grid it is read onto. The separators are ASCII, which no
    // byte of a longer UTF-8 sequence is, and a file may hold bytes that are not UTF-8 at all.
    const char* start = text.toRawUTF8();

    for (const char* p = start;; ++p)
    {
        const auto c = *p;

        if (c != 0 && c != ';' && c != '|')
            continue;

        const auto value = readNumber (start, p);

        if (! std::isfinite (value))
        {
            cells.clear();
            return juce::Result::fail ("gain " + juce::String (column + 1) + " of row " + juce::String (row + 1) + " reads "
                                       + quoted (start, p) + ", not a finite number");
        }

        if (row < numRows && column < numColumns)
            cells.push_back ({ row, column, toUnitGain (value) });

        if (c == 0)
            break;

        if (c == ';')
        {
            ++row;
            column = 0;
        }
        else
        {
            ++column;
        }

        start = p + 1;
    }

    return juce::Result::ok();
}

} // namespace kor
