// The stored up- and down-mix matrices between common channel layouts, and their lookup. They
// replace the geometric default of buildMixMatrix for 68 pairs of (input, output) layouts.

#include "kor/audio/MixMatrix.h"

#include <array>

namespace kor
{
namespace
{
using Set = juce::AudioChannelSet;

// The layouts of the table.
enum class Layout
{
    // The order matters: TableLayouts casts the indices 0 to 11 to this enum and get() uses the
    // enumerator as an index, so mono is slot 0 and s712 slot 11. A new layout needs a case in
    // makeLayout and a larger array in TableLayouts.
    mono, stereo, lcr, lrs, quad, lcrs, s50, s51, s70, s71, s512, s712
};

// Translates a table key into the JUCE channel set it stands for. The cells name channels by type,
// so each type used in a table entry must be present in the set returned here for that entry's
// input or output.
Set makeLayout (Layout layout)
{
    // There is no default label, so a compiler that checks switches over enums can report an
    // enumerator without a case.
    switch (layout)
    {
        // JUCE's mono set holds the centre channel, which is why the table's mono entries read
        // from and write to C.
        case Layout::mono:   return Set::mono();
        case Layout::stereo: return Set::stereo();
        case Layout::lcr:    return Set::createLCR();
        // The single surround of LRS and LCRS is the type centreSurround, written Cs in the cells.
        case Layout::lrs:    return Set::createLRS();
        case Layout::quad:   return Set::quadraphonic();
        case Layout::lcrs:   return Set::createLCRS();
        case Layout::s50:    return Set::create5point0();
        case Layout::s51:    return Set::create5point1();
        // The 7.x sets carry a side pair and a rear pair (Lss, Rss, Lrs, Rrs) and no plain
        // surrounds, while quad and the 5.x sets carry Ls and Rs. The two fallback lookups further
        // down bridge files that name these pairs differently.
        case Layout::s70:    return Set::create7point0();
        case Layout::s71:    return Set::create7point1();
        case Layout::s512:   return Set::create5point1point2();
        case Layout::s712:   return Set::create7point1point2();
    }

    // Reached only for a value outside the enumerators, such as the index 12 if the array in
    // TableLayouts grew without the enum; the result is a set with no channels.
    return {};
}

// Channel types by their short names.
constexpr int L = Set::left;
constexpr int R = Set::right;
constexpr int C = Set::centre;
constexpr int Lfe = Set::LFE;
// Plain, side and rear surrounds are three distinct channel types. A cell that names the wrong
// kind finds no channel in its layout and trips the assertion in applyStoredPair.
constexpr int Ls = Set::leftSurround;
constexpr int Rs = Set::rightSurround;
constexpr int Cs = Set::centreSurround;
constexpr int Lss = Set::leftSurroundSide;
constexpr int Rss = Set::rightSurroundSide;
constexpr int Lrs = Set::leftSurroundRear;
constexpr int Rrs = Set::rightSurroundRear;
constexpr int Tsl = Set::topSideLeft;
constexpr int Tsr = Set::topSideRight;

// The gains: full level, a channel folded into one or a pair (-3.2 dB), a channel folded into a
// pair or a lower step (-6.2 dB), and a third step (-9 dB).
constexpr float full = 1.0f;
// A channel sent to both speakers of a pair at this gain keeps nearly its power: 0.69 squared is
// about 0.476, twice that about 0.95.
constexpr float g69 = 0.69f;
constexpr float g49 = 0.49f;
// This is 10 to the power of -9/20, the linear factor for -9 dB.
constexpr float g35 = 0.354813f;

// One non-zero cell: from the input channel of this type to the output channel of that type.
struct Cell
{
    // The value 0 is JUCE's "unknown" channel type, which no layout in the table contains, so it
    // cannot be confused with a real input channel.
    int input = 0; // 0 ends the list
    int output = 0;
    // A linear factor, not decibels. It is stored into the matrix rather than added, so each pair
    // of input and output channels should appear once per entry.
    float gain = 0.0f;
};

// One table entry: the pair of layouts it applies to and the cells that differ from zero. Both
// layouts are kept as enumerators and not as channel sets, so the table is plain data and the sets
// are built once, in TableLayouts.
struct StoredMatrix
{
    Layout input;
    Layout output;
    // Elements without an initialiser keep input 0, which ends the list. The longest entry, 7.1.2
    // to LCRS, fills 16 of the 20 places; an entry with more than 20 cells would not compile.
    std::array<Cell, 20> cells;
};

// Grouped by input layout, in lookup order; within a group the outputs in lookup order.
const StoredMatrix mixMatrixTable[] = {
    { Layout::mono, Layout::stereo, { { { C, L, g69 }, { C, R, g69 } } } },
    { Layout::mono, Layout::quad, { { { C, L, g69 }, { C, R, g69 } } } },

    { Layout::lcr, Layout::mono, { { { L, C, full }, { R, C, full }, { C, C, g69 } } } },
    { Layout::lcr, Layout::stereo, { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 } } } },
    { Layout::lcr, Layout::quad, { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 } } } },

    { Layout::lrs, Layout::mono, { { { L, C, full }, { R, C, full }, { Cs, C, g49 } } } },
    { Layout::lrs, Layout::stereo, { { { L, L, full }, { R, R, full }, { Cs, L, g49 }, { Cs, R, g49 } } } },
    { Layout::lrs, Layout::lcr, { { { L, L, full }, { R, R, full }, { Cs, L, g35 }, { Cs, R, g35 } } } },
    { Layout::lrs, Layout::quad, { { { L, L, full }, { R, R, full }, { Cs, Ls, g69 }, { Cs, Rs, g69 } } } },
    { Layout::lrs, Layout::lcrs, { { { L, L, full }, { R, R, full }, { Cs, Cs, full } } } },
    { Layout::lrs, Layout::s50, { { { L, L, full }, { R, R, full }, { Cs, Ls, g69 }, { Cs, Rs, g69 } } } },
    { Layout::lrs, Layout::s51, { { { L, L, full }, { R, R, full }, { Cs, Ls, g69 }, { Cs, Rs, g69 } } } },
    { Layout::lrs, Layout::s70, { { { L, L, full }, { R, R, full }, { Cs, Lrs, g69 }, { Cs, Rrs, g69 } } } },
    { Layout::lrs, Layout::s71, { { { L, L, full }, { R, R, full }, { Cs, Lrs, g69 }, { Cs, Rrs, g69 } } } },

    { Layout::quad, Layout::mono, { { { L, C, full }, { R, C, full }, { Ls, C, g49 }, { Rs, C, g49 } } } },
    { Layout::quad, Layout::stereo, { { { L, L, full }, { R, R, full }, { Ls, L, g49 }, { Rs, R, g49 } } } },
    { Layout::quad, Layout::lcr, { { { L, L, full }, { R, R, full }, { Ls, L, g49 }, { Rs, R, g49 } } } },
    { Layout::quad, Layout::lcrs, { { { L, L, full }, { R, R, full }, { Ls, Cs, g69 }, { Rs, Cs, g69 } } } },

    { Layout::lcrs, Layout::mono, { { { L, C, full }, { R, C, full }, { C, C, g69 }, { Cs, C, g49 } } } },
    { Layout::lcrs, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Cs, L, g49 }, { Cs, R, g49 } } } },
    // The centre surround goes to the front pair as in the LRS to LCR matrix.
    { Layout::lcrs, Layout::lcr, { { { L, L, full }, { R, R, full }, { C, C, full }, { Cs, L, g35 }, { Cs, R, g35 } } } },
    { Layout::lcrs, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Cs, Ls, g49 }, { Cs, Rs, g49 } } } },
    { Layout::lcrs, Layout::s50, { { { L, L, full }, { R, R, full }, { C, C, full }, { Cs, Ls, g69 }, { Cs, Rs, g69 } } } },
    { Layout::lcrs, Layout::s51, { { { L, L, full }, { R, R, full }, { C, C, full }, { Cs, Ls, g69 }, { Cs, Rs, g69 } } } },
    { Layout::lcrs, Layout::s70, { { { L, L, full }, { R, R, full }, { C, C, full }, { Cs, Lrs, g69 }, { Cs, Rrs, g69 } } } },
    { Layout::lcrs, Layout::s71, { { { L, L, full }, { R, R, full }, { C, C, full }, { Cs, Lrs, g69 }, { Cs, Rrs, g69 } } } },

    { Layout::s50, Layout::mono, { { { L, C, full }, { R, C, full }, { C, C, g69 }, { Ls, C, g49 }, { Rs, C, g49 } } } },
    { Layout::s50, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Ls, L, full }, { Rs, R, full } } } },
    { Layout::s50, Layout::lcr, { { { L, L, full }, { R, R, full }, { C, C, full }, { Ls, L, g49 }, { Rs, R, g49 } } } },
    { Layout::s50, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Ls, Ls, full }, { Rs, Rs, full } } } },
    { Layout::s50, Layout::lcrs, { { { L, L, full }, { R, R, full }, { C, C, full }, { Ls, Cs, g69 }, { Rs, Cs, g69 } } } },

    { Layout::s51, Layout::mono,
      { { { L, C, full }, { R, C, full }, { C, C, g69 }, { Lfe, C, g69 }, { Ls, C, g49 }, { Rs, C, g49 } } } },
    { Layout::s51, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Ls, L, g49 }, { Rs, R, g49 } } } },
    { Layout::s51, Layout::lcr,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Ls, L, g49 }, { Rs, R, g49 } } } },
    { Layout::s51, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Ls, Ls, full }, { Rs, Rs, full } } } },
    { Layout::s51, Layout::lcrs,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Ls, Cs, g69 }, { Rs, Cs, g69 } } } },

    { Layout::s70, Layout::mono,
      { { { L, C, full }, { R, C, full }, { C, C, g69 }, { Lss, C, g49 }, { Rss, C, g49 }, { Lrs, C, g49 },
          { Rrs, C, g49 } } } },
    { Layout::s70, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lss, L, g49 }, { Rss, R, g49 },
          { Lrs, L, g49 }, { Rrs, R, g49 } } } },
    { Layout::s70, Layout::lcr,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lss, L, g49 }, { Rss, R, g49 }, { Lrs, L, g49 },
          { Rrs, R, g49 } } } },
    { Layout::s70, Layout::lcrs,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lss, L, g49 }, { Lss, Cs, g35 }, { Rss, R, g49 },
          { Rss, Cs, g35 }, { Lrs, Cs, g69 }, { Rrs, Cs, g69 } } } },
    { Layout::s70, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lss, Ls, full },
          { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full } } } },
    { Layout::s70, Layout::s50,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lss, Ls, full }, { Rss, Rs, full }, { Lrs, Ls, full },
          { Rrs, Rs, full } } } },
    { Layout::s70, Layout::s51,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lss, Ls, full }, { Rss, Rs, full }, { Lrs, Ls, full },
          { Rrs, Rs, full } } } },

    { Layout::s71, Layout::mono,
      { { { L, C, full }, { R, C, full }, { C, C, g69 }, { Lfe, C, g69 }, { Lss, C, g49 }, { Rss, C, g49 },
          { Lrs, C, g49 }, { Rrs, C, g49 } } } },
    { Layout::s71, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Lss, L, g49 }, { Rss, R, g49 }, { Lrs, L, g49 }, { Rrs, R, g49 } } } },
    { Layout::s71, Layout::lcr,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, L, g49 }, { Rss, R, g49 },
          { Lrs, L, g49 }, { Rrs, R, g49 } } } },
    { Layout::s71, Layout::lcrs,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, L, g49 }, { Lss, Cs, g35 },
          { Rss, R, g49 }, { Rss, Cs, g35 }, { Lrs, Cs, g69 }, { Rrs, Cs, g69 } } } },
    { Layout::s71, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Lss, Ls, full }, { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full } } } },
    { Layout::s71, Layout::s50,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, Ls, full },
          { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full } } } },
    { Layout::s71, Layout::s51,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, Lfe, full }, { Lss, Ls, full },
          { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full } } } },

    { Layout::s512, Layout::mono,
      { { { L, C, full }, { R, C, full }, { C, C, g69 }, { Lfe, C, g69 }, { Ls, C, g49 }, { Rs, C, g49 },
          { Tsl, C, g49 }, { Tsr, C, g49 } } } },
    { Layout::s512, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Ls, L, g49 }, { Rs, R, g49 }, { Tsl, L, g49 }, { Tsr, R, g49 } } } },
    { Layout::s512, Layout::lcr,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Ls, L, g49 }, { Rs, R, g49 },
          { Tsl, L, g49 }, { Tsr, R, g49 } } } },
    { Layout::s512, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Ls, Ls, full }, { Rs, Rs, full }, { Tsl, L, g49 }, { Tsl, Ls, g49 }, { Tsr, R, g49 }, { Tsr, Rs, g49 } } } },
    { Layout::s512, Layout::lcrs,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Ls, L, g49 }, { Ls, Cs, g49 },
          { Rs, R, g49 }, { Rs, Cs, g49 }, { Tsl, L, g49 }, { Tsl, Cs, g49 }, { Tsr, R, g49 }, { Tsr, Cs, g49 } } } },
    { Layout::s512, Layout::s50,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Ls, Ls, full }, { Rs, Rs, full },
          { Tsl, L, g49 }, { Tsl, Ls, g49 }, { Tsr, R, g49 }, { Tsr, Rs, g49 } } } },
    { Layout::s512, Layout::s51,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, Lfe, full }, { Ls, Ls, full }, { Rs, Rs, full },
          { Tsl, L, g49 }, { Tsl, Ls, g49 }, { Tsr, R, g49 }, { Tsr, Rs, g49 } } } },
    { Layout::s512, Layout::s70,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Ls, Lrs, full }, { Rs, Rrs, full },
          { Tsl, Lss, g69 }, { Tsr, Rss, g69 } } } },
    { Layout::s512, Layout::s71,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, Lfe, full }, { Ls, Lrs, full }, { Rs, Rrs, full },
          { Tsl, Lss, g69 }, { Tsr, Rss, g69 } } } },

    { Layout::s712, Layout::mono,
      { { { L, C, g69 }, { R, C, g69 }, { C, C, g49 }, { Lfe, C, g49 }, { Lss, C, g35 }, { Rss, C, g35 },
          { Lrs, C, g35 }, { Rrs, C, g35 }, { Tsl, C, g35 }, { Tsr, C, g35 } } } },
    { Layout::s712, Layout::stereo,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Lss, L, g49 }, { Rss, R, g49 }, { Lrs, L, g49 }, { Rrs, R, g49 }, { Tsl, L, g49 }, { Tsr, R, g49 } } } },
    { Layout::s712, Layout::lcr,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, L, g49 }, { Rss, R, g49 },
          { Lrs, L, g49 }, { Rrs, R, g49 }, { Tsl, L, g49 }, { Tsr, R, g49 } } } },
    { Layout::s712, Layout::quad,
      { { { L, L, full }, { R, R, full }, { C, L, g69 }, { C, R, g69 }, { Lfe, L, g69 }, { Lfe, R, g69 },
          { Lss, Ls, full }, { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full },
          { Tsl, L, g49 }, { Tsl, Ls, g49 }, { Tsr, R, g49 }, { Tsr, Rs, g49 } } } },
    { Layout::s712, Layout::lcrs,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, L, g49 }, { Lss, Cs, g49 },
          { Rss, R, g49 }, { Rss, Cs, g49 }, { Lrs, L, g49 }, { Lrs, Cs, g49 }, { Rrs, R, g49 }, { Rrs, Cs, g49 },
          { Tsl, L, g49 }, { Tsl, Cs, g49 }, { Tsr, R, g49 }, { Tsr, Cs, g49 } } } },
    { Layout::s712, Layout::s50,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, Ls, full },
          { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full }, { Tsl, L, g49 }, { Tsl, Ls, g49 },
          { Tsr, R, g49 }, { Tsr, Rs, g49 } } } },
    { Layout::s712, Layout::s51,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, Lfe, full }, { Lss, Ls, full },
          { Rss, Rs, full }, { Lrs, Ls, full }, { Rrs, Rs, full }, { Tsl, L, g49 }, { Tsl, Ls, g49 },
          { Tsr, R, g49 }, { Tsr, Rs, g49 } } } },
    { Layout::s712, Layout::s70,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, C, full }, { Lss, Lss, full }, { Rss, Rss, full },
          { Lrs, Lrs, full }, { Rrs, Rrs, full }, { Tsl, Lss, g69 }, { Tsr, Rss, g69 } } } },
    { Layout::s712, Layout::s71,
      { { { L, L, full }, { R, R, full }, { C, C, full }, { Lfe, Lfe, full }, { Lss, Lss, full }, { Rss, Rss, full },
          { Lrs, Lrs, full }, { Rrs, Rrs, full }, { Tsl, Lss, g69 }, { Tsr, Rss, g69 } } } },
};

// The array takes its length from its initialisers, so an entry dropped or added by accident stops
// the build here. By input layout the count is 2 + 3 + 9 + 4 + 8 + 5 + 5 + 7 + 7 + 9 + 9 = 68.
// Only the number is checked: of two entries for the same pair, the lookup would use the first.
static_assert (std::size (mixMatrixTable) == 68, "one entry per stored pair");

// The channel sets of all table layouts, built together so that a lookup compares ready-made sets
// instead of constructing two for every entry it passes.
struct TableLayouts
{
    // Indexed by the numeric value of Layout; the length has to equal the number of enumerators.
    std::array<Set, 12> sets;

    TableLayouts()
    {
        for (size_t i = 0; i < sets.size(); ++i)
            sets[i] = makeLayout (static_cast<Layout> (i));
    }

    // The index is not range checked, so the argument must be one of the enumerators.
    const Set& get (Layout layout) const { return sets[static_cast<size_t> (layout)]; }
};

// Replaces the matrix by the stored one of (input, output) when there is one.
bool applyStoredPair (GainMatrix& matrix, const Set& input, const Set& output)
{
    // Built on the first call and kept for the life of the program; the language guarantees that
    // concurrent first calls construct it once.
    static const TableLayouts layouts;

    // The search is linear and stops at the first entry whose two layouts match.
    for (const auto& stored : mixMatrixTable)
    {
        const auto& in = layouts.get (stored.input);
        const auto& out = layouts.get (stored.output);

        // Sets are equal when they hold exactly the same channel types. A 5.1 file with side
        // surrounds therefore does not match s51, and a single extra channel rules an entry out.
        if (in != input || out != output)
            continue;

        // The matrix is written only after a match, so a failed lookup leaves the caller's
        // contents alone. Rows are input channels and columns output channels, all starting at
        // silence: 5.1 to stereo gives six rows of two zeros.
        matrix.assign (static_cast<size_t> (in.size()), std::vector<float> (static_cast<size_t> (out.size()), 0.0f));

        for (const auto& cell : stored.cells)
        {
            if (cell.input == 0)
                break;

            // Types become positions in the channel order of each set. For 5.1 to stereo, the cell
            // { C, L, g69 } lands in row 2, column 0, and { Rs, R, g49 } in row 5, column 1.
            const int row = in.getChannelIndexForType (static_cast<Set::ChannelType> (cell.input));
            const int column = out.getChannelIndexForType (static_cast<Set::ChannelType> (cell.output));
            jassert (row >= 0 && column >= 0);

            // JUCE returns -1 for a type the set lacks. The assertion reports that in debug builds
            // only, and in a release build this test keeps -1 from becoming a huge index; the cell
            // is then left out.
            if (row >= 0 && column >= 0)
                matrix[static_cast<size_t> (row)][static_cast<size_t> (column)] = cell.gain;
        }

        return true;
    }

    return false;
}

// Many writers give a 5.1 file side surrounds where the table's 5.1 has plain ones: such a file
// folds as the plain one does. Returns the input with its side surrounds as plain surrounds, or
// an empty layout where it has other surrounds, where the output has side surrounds of its own
// (they play there), or where the channels would change their order.
Set sidesAsPlainSurrounds (const Set& input, const Set& output)
{
    const auto has = [] (const Set& set, int type) { return set.getChannelIndexForType (static_cast<Set::ChannelType> (type)) >= 0; };

    // Both side channels must be present, since the table knows the surrounds only as pairs. An
    // output with even one side speaker is refused, so 5.1 with sides to 7.1 gets no stored matrix
    // by this route.
    if (! has (input, Lss) || ! has (input, Rss) || has (output, Lss) || has (output, Rss))
        return {};

    // With plain surrounds present, renaming the sides would merge two channels into one; with
    // rear surrounds the input is a 7.x layout, whose sides must stay sides.
    for (const auto type : { Ls, Rs, Lrs, Rrs })
        if (has (input, type))
            return {};

    // The enumerators are spelled out because Ls and Rs are int constants, and the result has to
    // remain a ChannelType for addChannel.
    const auto asPlain = [] (Set::ChannelType type)
    { return type == Lss ? Set::leftSurround : type == Rss ? Set::rightSurround : type; };
    Set plain;

    // A JUCE channel set orders its channels by type number, not by the order in which they are
    // added, so the renamed channels may end up at other positions than in the input.
    for (const auto type : input.getChannelTypes())
        plain.addChannel (asPlain (type));

    // The caller uses the rows found for the renamed set directly as rows of the input, so
    // position i must mean the same channel in both. L, R, C, Lfe, Lss, Rss passes. With a centre
    // surround, which sorts before the sides but after the plain surrounds, L, R, C, Cs, Lss, Rss
    // becomes L, R, C, Ls, Rs, Cs; position 3 differs and the empty set is returned.
    for (int i = 0; i < input.size(); ++i)
        if (plain.getTypeOfChannel (i) != asPlain (input.getTypeOfChannel (i)))
            return {};

    return plain;
}

// A WAV file's channel mask names a 7.x file's back pair as the plain surrounds (Ls, Rs) beside its
// side pair (Lss, Rss), where the table's 7.x has the side pair and the rear pair (Lrs, Rrs): such a
// file folds as the table's does, each row taken to the file's own channel order.
bool applyWithBackAsRearSurrounds (GainMatrix& matrix, const Set& input, const Set& output)
{
    const auto has = [&input] (int type) { return input.getChannelIndexForType (static_cast<Set::ChannelType> (type)) >= 0; };

    // All four surrounds are required. A rear channel already in the input would coincide with a
    // renamed one, and the set would then have fewer channels than the file.
    if (! has (Ls) || ! has (Rs) || ! has (Lss) || ! has (Rss) || has (Lrs) || has (Rrs))
        return false;

    const auto asRear = [] (Set::ChannelType type)
    { return type == Ls ? Set::leftSurroundRear : type == Rs ? Set::rightSurroundRear : type; };
    Set rear;

    // Renaming moves the back pair behind the sides: L, R, C, Lfe, Ls, Rs, Lss, Rss becomes L, R,
    // C, Lfe, Lss, Rss, Lrs, Rrs.
    for (const auto type : input.getChannelTypes())
        rear.addChannel (asRear (type));

    // The lookup fills a separate matrix because its rows are in the order of the renamed set and
    // have to be rearranged; it also keeps the caller's matrix unchanged when no entry matches.
    GainMatrix stored;

    if (! applyStoredPair (stored, rear, output))
        return false;

    matrix.assign (static_cast<size_t> (input.size()), {});

    // Each input channel looks up its renamed type in the other set and copies that row. In a 7.1
    // file with Ls at position 4 and Lss at 6, row 4 takes stored row 6 (Lrs) and row 6 takes
    // stored row 4 (Lss). Copied straight across, the side and back gains would be exchanged,
    // which is audible for LCRS, where sides go partly to the front and backs only to Cs. The
    // index is never negative, as every renamed type was added above.
    for (int i = 0; i < input.size(); ++i)
        matrix[static_cast<size_t> (i)] = stored[static_cast<size_t> (rear.getChannelIndexForType (asRear (input.getTypeOfChannel (i))))];

    return true;
}
} // namespace

// Tries the layouts as given, then the two renamings of the input's surrounds, and returns true as
// soon as one has filled the matrix. On false the matrix still holds what the caller put there.
// The output layout is never renamed, so its columns keep the caller's order.
bool applyStoredMixMatrix (GainMatrix& matrix, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    // The exact pair comes first, so a layout the table knows by its own names is never
    // reinterpreted.
    if (applyStoredPair (matrix, input, output))
        return true;

    // At most one of the two renamings can apply: this one needs plain surrounds beside the sides,
    // the next refuses an input that has them.
    if (applyWithBackAsRearSurrounds (matrix, input, output))
        return true;

    // For 5.1 with side surrounds to stereo, the two attempts above fail and this yields plain
    // 5.1; the left side channel then gets the row 0.49, 0. In the same way L, R, Lss, Rss is
    // looked up as quad.
    const auto plain = sidesAsPlainSurrounds (input, output);
    // An empty set means that the renaming does not apply, and the lookup is skipped. The rows
    // need no rearranging here, because sidesAsPlainSurrounds returns only sets that keep the
    // input's channel order.
    return ! plain.isDisabled() && applyStoredPair (matrix, plain, output);
}

} // namespace kor
