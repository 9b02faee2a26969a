// libFuzzer target over the mixer state text (mixer state files and the "routing_matrix_state"
// setting): the first two bytes give the shape of the grid it is read onto, the rest is the text.
// Besides the sanitizers' own checks, every gain kept must be a number from 0 to 1 inside the
// grid, and a refused text must keep none.

#include "kor/matrix/MatrixState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const int rows = data[0] % 64, columns = data[1] % 64;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 2), (int) (size - 2));
    std::vector<kor::MatrixStateCell> cells;
    const auto result = kor::parseMatrixState (text, rows, columns, cells);

    if (result.failed() && (! cells.empty() || result.getErrorMessage().isEmpty()))
        __builtin_trap();

    for (const auto& cell : cells)
        if (! (cell.gain >= 0.0f && cell.gain <= 1.0f) || cell.row < 0 || cell.row >= rows || cell.column < 0 || cell.column >= columns)
            __builtin_trap();

    // The cell editor's reading of a number.
    if (const auto number = kor::readNumber (text); std::isfinite (number) && ! std::isfinite (kor::toUnitGain (number)))
        __builtin_trap();

    return 0;
}
