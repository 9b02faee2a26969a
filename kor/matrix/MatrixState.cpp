#include "kor/matrix/MatrixState.h"

#include <cmath>

namespace kor
{

namespace
{
// The longest piece of a refused gain's text quoted in the message.
constexpr int quotedLength = 24;

juce::String quoted (const juce::String& text)
{
    const auto trimmed = text.trim();
    return "\"" + (trimmed.length() > quotedLength ? trimmed.substring (0, quotedLength) + "..." : trimmed) + "\"";
}
} // namespace

bool isFiniteNumberText (const juce::String& text)
{
    return std::isfinite (text.getDoubleValue());
}

float toUnitGain (double value) noexcept
{
    return static_cast<float> (juce::jlimit (0.0, 1.0, value));
}

juce::Result parseMatrixState (const juce::String& text, int numRows, int numColumns, std::vector<MatrixStateCell>& cells)
{
    cells.clear();
    int row = 0, column = 0;
    auto start = text.getCharPointer();

    // One pass over the text, token by token, without splitting it into arrays first: the text
    // may be much larger than the grid it is read onto.
    for (auto p = start;; ++p)
    {
        const auto c = *p;

        if (c != 0 && c != ';' && c != '|')
            continue;

        const juce::String token (start, p);
        const auto value = token.getDoubleValue();

        if (! std::isfinite (value))
        {
            cells.clear();
            return juce::Result::fail ("gain " + juce::String (column + 1) + " of row " + juce::String (row + 1) + " reads "
                                       + quoted (token) + ", not a finite number");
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
