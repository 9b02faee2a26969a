#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kor
{

// One gain of a mixer state text, at its place in the text: row h, column k from 0.
struct MatrixStateCell
{
    int row = 0;
    int column = 0;
    float gain = 0.0f;
};

// Reads a mixer state text: rows separated by ";", gains of a row by "|", each gain the leading
// decimal number of its text (0 when there is none) limited to 0..1. Only the cells inside
// numRows x numColumns are kept, but every gain is checked: one that reads as infinite or as
// not a number refuses the whole text, with no cells and a message that says which gain it was.
juce::Result parseMatrixState (const juce::String& text, int numRows, int numColumns, std::vector<MatrixStateCell>& cells);

// The leading decimal number of a text, 0 when there is none, as the framework's number reader
// reads it; only the text's ASCII characters are given to that reader, and exponents too long
// for it are cut to nine digits (which changes no result: both make the number infinite or 0).
double readNumber (const juce::String& text);

// A number limited to 0..1 as a float (limited first, so that no value is out of a float's range).
float toUnitGain (double value) noexcept;

} // namespace kor
