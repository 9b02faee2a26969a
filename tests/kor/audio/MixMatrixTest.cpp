/*
 * Checks the gain matrices that turn one speaker layout into another, with one row per input
 * channel and one column per output channel, and the speaker positions those gains rest on. Most
 * tests build a matrix from a pair of channel sets and compare it with gains written as short
 * text, which parseMatrix turns into the same matrix form, or with a rule such as left/right
 * symmetry or a limit on power. Channels that have only a direction reach the builder through a
 * list of placed channels, made either from angles or by a metadata model filled in memory. The
 * layout and gain tables are constant, and no test depends on another having run.
 */
#include "kor/audio/MixMatrix.h"
#include "kor/audio/SpeakerGeometry.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/ChannelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using Set = juce::AudioChannelSet;

// A matrix written the way mixing tables are read: "L: L 1; C: L 0.69, R 0.69" (input channel,
// then the outputs that receive it with their gains; every other cell 0). "0.3548" stands for
// -9 dB, 0.354813.
kor::GainMatrix parseMatrix (const Set& input, const Set& output, const juce::String& text)
{
    // All cells start at zero, so an output that the text leaves out is expected to be silent. A
    // comparison with this matrix therefore also catches gain that leaks into an unnamed output.
    kor::GainMatrix matrix (static_cast<size_t> (input.size()), std::vector<float> (static_cast<size_t> (output.size()), 0.0f));

    for (const auto& rowText : juce::StringArray::fromTokens (text, ";", ""))
    {
        // Rows are found by channel type, not by their place in the text, so a table may list
        // channels in another order than the layout holds them. The trim is needed because each
        // row after the first begins with the space that follows the semicolon.
        const int row = input.getChannelIndexForType (Set::getChannelTypeFromAbbreviation (rowText.upToFirstOccurrenceOf (":", false, false).trim()));
        // EXPECT rather than ASSERT, because the fatal macros return without a value and this
        // function has one to return. An abbreviation the layout lacks gives -1, is reported here,
        // and the loop goes on.
        EXPECT_GE (row, 0) << rowText;

        for (const auto& cellText : juce::StringArray::fromTokens (rowText.fromFirstOccurrenceOf (":", false, false), ",", ""))
        {
            // Without the trim, the space after a comma would make the first token empty and shift
            // the name and the gain by one. For " R 0.69" the parts are "R" and "0.69".
            const auto parts = juce::StringArray::fromTokens (cellText.trim(), " ", "");
            const int column = output.getChannelIndexForType (Set::getChannelTypeFromAbbreviation (parts[0]));
            EXPECT_GE (column, 0) << cellText;

            // The check keeps an index of -1, already reported above, from becoming a huge size_t.
            // The text 0.3548 is swapped for 0.354813f because the stored matrices are compared
            // with exact equality, which the rounded number would fail.
            if (row >= 0 && column >= 0)
                matrix[static_cast<size_t> (row)][static_cast<size_t> (column)] = parts[1] == "0.3548" ? 0.354813f : parts[1].getFloatValue();
        }
    }

    return matrix;
}

// Builds the matrix without a list of placed channels, so channels without a speaker type get
// whatever the layouts alone decide. Tests that give a channel a direction call buildMixMatrix
// themselves with a fourth argument.
kor::GainMatrix build (const Set& input, const Set& output)
{
    kor::GainMatrix matrix;
    kor::buildMixMatrix (input, output, matrix);
    return matrix;
}

// Text for failure messages: one line per input channel and one number per output. Six decimals
// are enough to see a difference at the 1e-5 tolerance the geometric tests use.
juce::String describe (const kor::GainMatrix& matrix)
{
    juce::String text;

    for (const auto& row : matrix)
    {
        for (const float gain : row)
            text << juce::String (gain, 6) << " ";

        text << "\n";
    }

    return text;
}

// Ties a short name to a channel set, so that the table of stored gains can name its layouts as
// plain text.
struct NamedSet
{
    const char* name;
    Set set;
};

// The names here must match those in storedCases. The count of stored pairs also runs over this
// list, twelve layouts by twelve or 144 ordered pairs, so a layout added here widens that search
// too.
const NamedSet tableLayouts[] = {
    { "mono", Set::mono() },           { "stereo", Set::stereo() },
    { "LCR", Set::createLCR() },       { "LRS", Set::createLRS() },
    { "quad", Set::quadraphonic() },   { "LCRS", Set::createLCRS() },
    { "5.0", Set::create5point0() },   { "5.1", Set::create5point1() },
    { "7.0", Set::create7point0() },   { "7.1", Set::create7point1() },
    { "5.1.2", Set::create5point1point2() }, { "7.1.2", Set::create7point1point2() },
};

// Looks a layout up by its exact name, for the stored cases and for the tests that fold side
// surrounds.
Set layoutNamed (const juce::String& name)
{
    for (const auto& l : tableLayouts)
        if (name == l.name)
            return l.set;

    // A misspelt name must fail the test. The empty set returned after it only lets the caller
    // finish, since a fatal assertion cannot be used in a function that returns a value.
    ADD_FAILURE() << "no layout " << name;
    return {};
}

// One ordered pair of layouts, by their names in tableLayouts, with its gains in the text form
// that parseMatrix reads. The direction matters: the pair from LCR to quad says nothing about quad
// to LCR.
struct StoredCase
{
    const char* input;
    const char* output;
    const char* rows;
};

// The gains belong to the pair and do not follow from one formula: the left channel reaches mono
// at 1 from 7.1 but at 0.69 from 7.1.2. Mono is a single centre channel in the framework, hence
// the rows and cells named C for it. Ordered pairs of tableLayouts that are missing here are
// expected to have no stored matrix at all, which the test below counts.
const StoredCase storedCases[] = {
    { "mono", "stereo", "C: L 0.69, R 0.69" },
    { "mono", "quad", "C: L 0.69, R 0.69" },
    { "LCR", "mono", "L: C 1; R: C 1; C: C 0.69" },
    { "LCR", "stereo", "L: L 1; R: R 1; C: L 0.69, R 0.69" },
    { "LCR", "quad", "L: L 1; R: R 1; C: L 0.69, R 0.69" },
    { "LRS", "mono", "L: C 1; R: C 1; Cs: C 0.49" },
    { "LRS", "stereo", "L: L 1; R: R 1; Cs: L 0.49, R 0.49" },
    { "LRS", "LCR", "L: L 1; R: R 1; Cs: L 0.3548, R 0.3548" },
    { "LRS", "quad", "L: L 1; R: R 1; Cs: Ls 0.69, Rs 0.69" },
    { "LRS", "LCRS", "L: L 1; R: R 1; Cs: Cs 1" },
    { "LRS", "5.0", "L: L 1; R: R 1; Cs: Ls 0.69, Rs 0.69" },
    { "LRS", "5.1", "L: L 1; R: R 1; Cs: Ls 0.69, Rs 0.69" },
    { "LRS", "7.0", "L: L 1; R: R 1; Cs: Lrs 0.69, Rrs 0.69" },
    { "LRS", "7.1", "L: L 1; R: R 1; Cs: Lrs 0.69, Rrs 0.69" },
    { "quad", "mono", "L: C 1; R: C 1; Ls: C 0.49; Rs: C 0.49" },
    { "quad", "stereo", "L: L 1; R: R 1; Ls: L 0.49; Rs: R 0.49" },
    { "quad", "LCR", "L: L 1; R: R 1; Ls: L 0.49; Rs: R 0.49" },
    { "quad", "LCRS", "L: L 1; R: R 1; Ls: Cs 0.69; Rs: Cs 0.69" },
    { "LCRS", "mono", "L: C 1; R: C 1; C: C 0.69; Cs: C 0.49" },
    { "LCRS", "stereo", "L: L 1; R: R 1; C: L 0.69, R 0.69; Cs: L 0.49, R 0.49" },
    { "LCRS", "LCR", "L: L 1; R: R 1; C: C 1; Cs: L 0.3548, R 0.3548" },
    { "LCRS", "quad", "L: L 1; R: R 1; C: L 0.69, R 0.69; Cs: Ls 0.49, Rs 0.49" },
    { "LCRS", "5.0", "L: L 1; R: R 1; C: C 1; Cs: Ls 0.69, Rs 0.69" },
    { "LCRS", "5.1", "L: L 1; R: R 1; C: C 1; Cs: Ls 0.69, Rs 0.69" },
    { "LCRS", "7.0", "L: L 1; R: R 1; C: C 1; Cs: Lrs 0.69, Rrs 0.69" },
    { "LCRS", "7.1", "L: L 1; R: R 1; C: C 1; Cs: Lrs 0.69, Rrs 0.69" },
    { "5.0", "mono", "L: C 1; R: C 1; C: C 0.69; Ls: C 0.49; Rs: C 0.49" },
    { "5.0", "stereo", "L: L 1; R: R 1; C: L 0.69, R 0.69; Ls: L 1; Rs: R 1" },
    { "5.0", "LCR", "L: L 1; R: R 1; C: C 1; Ls: L 0.49; Rs: R 0.49" },
    { "5.0", "quad", "L: L 1; R: R 1; C: L 0.69, R 0.69; Ls: Ls 1; Rs: Rs 1" },
    { "5.0", "LCRS", "L: L 1; R: R 1; C: C 1; Ls: Cs 0.69; Rs: Cs 0.69" },
    { "5.1", "mono", "L: C 1; R: C 1; C: C 0.69; Lfe: C 0.69; Ls: C 0.49; Rs: C 0.49" },
    { "5.1", "stereo", "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Ls: L 0.49; Rs: R 0.49" },
    { "5.1", "LCR", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: L 0.49; Rs: R 0.49" },
    { "5.1", "quad", "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Ls: Ls 1; Rs: Rs 1" },
    { "5.1", "LCRS", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: Cs 0.69; Rs: Cs 0.69" },
    { "7.0", "mono", "L: C 1; R: C 1; C: C 0.69; Lss: C 0.49; Rss: C 0.49; Lrs: C 0.49; Rrs: C 0.49" },
    { "7.0", "stereo", "L: L 1; R: R 1; C: L 0.69, R 0.69; Lss: L 0.49; Rss: R 0.49; Lrs: L 0.49; Rrs: R 0.49" },
    { "7.0", "LCR", "L: L 1; R: R 1; C: C 1; Lss: L 0.49; Rss: R 0.49; Lrs: L 0.49; Rrs: R 0.49" },
    { "7.0", "LCRS", "L: L 1; R: R 1; C: C 1; Lss: L 0.49, Cs 0.3548; Rss: R 0.49, Cs 0.3548; Lrs: Cs 0.69; Rrs: Cs 0.69" },
    // The common down-mix of 7.x into 5.x: side and back surround both on the surround of their side.
    { "7.0", "quad", "L: L 1; R: R 1; C: L 0.69, R 0.69; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
    { "7.0", "5.0", "L: L 1; R: R 1; C: C 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
    { "7.0", "5.1", "L: L 1; R: R 1; C: C 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
    { "7.1", "mono", "L: C 1; R: C 1; C: C 0.69; Lfe: C 0.69; Lss: C 0.49; Rss: C 0.49; Lrs: C 0.49; Rrs: C 0.49" },
    { "7.1", "stereo",
      "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Lss: L 0.49; Rss: R 0.49; Lrs: L 0.49; Rrs: R 0.49" },
    { "7.1", "LCR", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: L 0.49; Rss: R 0.49; Lrs: L 0.49; Rrs: R 0.49" },
    { "7.1", "LCRS",
      "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: L 0.49, Cs 0.3548; Rss: R 0.49, Cs 0.3548; Lrs: Cs 0.69; Rrs: Cs 0.69" },
    { "7.1", "quad",
      "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
    { "7.1", "5.0", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
    { "7.1", "5.1", "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
    { "5.1.2", "mono", "L: C 1; R: C 1; C: C 0.69; Lfe: C 0.69; Ls: C 0.49; Rs: C 0.49; Tsl: C 0.49; Tsr: C 0.49" },
    { "5.1.2", "stereo",
      "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Ls: L 0.49; Rs: R 0.49; Tsl: L 0.49; Tsr: R 0.49" },
    { "5.1.2", "LCR", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: L 0.49; Rs: R 0.49; Tsl: L 0.49; Tsr: R 0.49" },
    { "5.1.2", "quad",
      "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Ls: Ls 1; Rs: Rs 1; Tsl: L 0.49, Ls 0.49; Tsr: R 0.49, Rs 0.49" },
    { "5.1.2", "LCRS",
      "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: L 0.49, Cs 0.49; Rs: R 0.49, Cs 0.49; Tsl: L 0.49, Cs 0.49; Tsr: R 0.49, Cs 0.49" },
    { "5.1.2", "5.0", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: Ls 1; Rs: Rs 1; Tsl: L 0.49, Ls 0.49; Tsr: R 0.49, Rs 0.49" },
    { "5.1.2", "5.1", "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Ls: Ls 1; Rs: Rs 1; Tsl: L 0.49, Ls 0.49; Tsr: R 0.49, Rs 0.49" },
    { "5.1.2", "7.0", "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: Lrs 1; Rs: Rrs 1; Tsl: Lss 0.69; Tsr: Rss 0.69" },
    { "5.1.2", "7.1", "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Ls: Lrs 1; Rs: Rrs 1; Tsl: Lss 0.69; Tsr: Rss 0.69" },
    { "7.1.2", "mono",
      "L: C 0.69; R: C 0.69; C: C 0.49; Lfe: C 0.49; Lss: C 0.3548; Rss: C 0.3548; Lrs: C 0.3548; Rrs: C 0.3548; "
      "Tsl: C 0.3548; Tsr: C 0.3548" },
    { "7.1.2", "stereo",
      "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Lss: L 0.49; Rss: R 0.49; Lrs: L 0.49; Rrs: R 0.49; "
      "Tsl: L 0.49; Tsr: R 0.49" },
    { "7.1.2", "LCR",
      "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: L 0.49; Rss: R 0.49; Lrs: L 0.49; Rrs: R 0.49; Tsl: L 0.49; Tsr: R 0.49" },
    { "7.1.2", "quad",
      "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1; "
      "Tsl: L 0.49, Ls 0.49; Tsr: R 0.49, Rs 0.49" },
    { "7.1.2", "LCRS",
      "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: L 0.49, Cs 0.49; Rss: R 0.49, Cs 0.49; Lrs: L 0.49, Cs 0.49; "
      "Rrs: R 0.49, Cs 0.49; Tsl: L 0.49, Cs 0.49; Tsr: R 0.49, Cs 0.49" },
    { "7.1.2", "5.0",
      "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1; Tsl: L 0.49, Ls 0.49; "
      "Tsr: R 0.49, Rs 0.49" },
    { "7.1.2", "5.1",
      "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1; Tsl: L 0.49, Ls 0.49; "
      "Tsr: R 0.49, Rs 0.49" },
    { "7.1.2", "7.0",
      "L: L 1; R: R 1; C: C 1; Lfe: C 1; Lss: Lss 1; Rss: Rss 1; Lrs: Lrs 1; Rrs: Rrs 1; Tsl: Lss 0.69; Tsr: Rss 0.69" },
    { "7.1.2", "7.1",
      "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Lss: Lss 1; Rss: Rss 1; Lrs: Lrs 1; Rrs: Rrs 1; Tsl: Lss 0.69; Tsr: Rss 0.69" },
};

// The left/right mirror of a channel type.
int mirror (int type)
{
    // Gives back the partner type for the pairs listed, and applying it twice returns the first
    // type. It works on types because the two channels of a pair need not be neighbours in a
    // layout.
    switch (type)
    {
        case Set::left: return Set::right;
        case Set::right: return Set::left;
        case Set::leftSurround: return Set::rightSurround;
        case Set::rightSurround: return Set::leftSurround;
        case Set::leftSurroundSide: return Set::rightSurroundSide;
        case Set::rightSurroundSide: return Set::leftSurroundSide;
        case Set::leftSurroundRear: return Set::rightSurroundRear;
        case Set::rightSurroundRear: return Set::leftSurroundRear;
        case Set::topSideLeft: return Set::topSideRight;
        case Set::topSideRight: return Set::topSideLeft;
        case Set::wideLeft: return Set::wideRight;
        case Set::wideRight: return Set::wideLeft;
        case Set::topFrontLeft: return Set::topFrontRight;
        case Set::topFrontRight: return Set::topFrontLeft;
        case Set::topRearLeft: return Set::topRearRight;
        case Set::topRearRight: return Set::topRearLeft;
        // Centre, LFE and centre surround are their own mirror. A paired type without a case
        // above, such as left centre, would also come back unchanged, so a layout that uses one
        // needs its case added before it can be tested for symmetry.
        default: return type;
    }
}
} // namespace

// Goes through the general builder rather than the stored table, so equality shows that the stored
// gains win over the computed ones. The symmetry check and the count after it guard the table
// itself.
TEST (MixMatrix, StoredPairsReplaceTheGeometricMatrix)
{
    // Fixes the size of the table first, so that a row lost in an edit cannot pass unnoticed. The
    // same number must come out of the search over all pairs at the end.
    ASSERT_EQ (std::size (storedCases), 68u);

    for (const auto& c : storedCases)
    {
        SCOPED_TRACE (juce::String (c.input) + " to " + c.output);
        const auto input = layoutNamed (c.input);
        const auto output = layoutNamed (c.output);
        const auto expected = parseMatrix (input, output, c.rows);
        const auto actual = build (input, output);

        // Exact: the gains are the single-precision 1, 0.69, 0.49 and 0.354813.
        EXPECT_EQ (actual, expected) << describe (actual) << "expected\n" << describe (expected);

        // Every stored matrix is left/right symmetric.
        for (int i = 0; i < input.size(); ++i)
            for (int o = 0; o < output.size(); ++o)
            {
                // The mirrored cell is found by type on both sides. For 5.1 to stereo, Ls on L at
                // 0.49 is compared with Rs on R at 0.49; the centre is its own mirror, so its gain
                // on L is compared with its gain on R.
                const int mi = input.getChannelIndexForType (static_cast<Set::ChannelType> (mirror (input.getTypeOfChannel (i))));
                const int mo = output.getChannelIndexForType (static_cast<Set::ChannelType> (mirror (output.getTypeOfChannel (o))));
                // Both indices must be checked before the casts below, as -1 would read far
                // outside the matrix. It would mean a layout that has one side of a pair without
                // the other.
                ASSERT_TRUE (mi >= 0 && mo >= 0);
                EXPECT_EQ (actual[(size_t) i][(size_t) o], actual[(size_t) mi][(size_t) mo]) << i << " " << o;
            }
    }

    // No other pair of the table's layouts has a stored matrix.
    int stored = 0;

    for (const auto& in : tableLayouts)
        for (const auto& out : tableLayouts)
        {
            kor::GainMatrix matrix;
            // Asks the stored table directly, since buildMixMatrix gives a matrix whether or not a
            // pair is stored. The return value tells if the pair was found; the gains are not
            // looked at here.
            stored += kor::applyStoredMixMatrix (matrix, in.set, out.set) ? 1 : 0;
        }

    // 68 of the 144 ordered pairs. A stored pair added without a row in storedCases makes this
    // total too high, and one that is dropped makes it too low.
    EXPECT_EQ (stored, 68);
}

// Covers pairs outside the stored table, where the gains come from speaker positions, from a
// family of related speakers or from a fallback. Most cases feed a single channel, so that one row
// shows one rule.
TEST (MixMatrix, GeometricMatrixPassesPansAndFallsBack)
{
    using T = Set::ChannelType;
    const auto single = [] (T type) { Set s; s.addChannel (type); return s; };
    // A front pair with a wide pair beside it, where the geometry moves the front speakers
    // inwards. The last test of speaker positions in such a layout expects them at half width.
    const auto wide = Set::fromAbbreviatedString ("L R Wl Wr");
    // 5.1 whose surrounds are typed as side surrounds. They must still meet the plain or back
    // surround of their side, though the types differ.
    const auto fiveOneSides = Set::fromAbbreviatedString ("L R C Lfe Lss Rss");

    struct Case
    {
        const char* name;
        Set input;
        Set output;
        const char* rows; // as parseMatrix reads them
    };

    // Where a channel lies on the median line, the expected gains follow distance, with a mirrored
    // pair counted as one place. Bottom front centre on 5.1 is 1 unit from the centre and sqrt 2
    // from L and R: the centre gets sqrt 2 / (1 + sqrt 2) = 0.585786 and the pair halves the
    // remaining 0.414214. An empty rows text marks a case whose gains are checked as exact
    // matrices after the loop.
    const Case cases[] = {
        { "stereo on mono falls back to the centre", Set::stereo(), Set::mono(), "L: C 0.69; R: C 0.69" },
        { "LFE on stereo sits at the front centre", single (Set::LFE), Set::stereo(), "Lfe: L 0.5, R 0.5" },
        { "5.1 on 5.0: LFE joins the centre", Set::create5point1(), Set::create5point0(),
          "L: L 1; R: R 1; C: C 1; Lfe: C 1; Ls: Ls 1; Rs: Rs 1" },
        { "surround feeds rear surround", single (Set::leftSurround), Set::create7point1(), "Ls: Lrs 1" },
        { "surround feeds both surround and rear surround", single (Set::leftSurround),
          Set::fromAbbreviatedString ("L R Ls Rs Lrs Rrs"), "Ls: Ls 1, Lrs 1" },
        { "top front left on a device without tops: at its azimuth, on the left", single (Set::topFrontLeft), Set::create5point1(),
          "Tfl: L 1" },
        { "left centre on stereo stays on the left", single (Set::leftCentre), Set::stereo(), "Lc: L 1" },
        { "5.1 passes through", Set::create5point1(), Set::create5point1(),
          "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Ls: Ls 1; Rs: Rs 1" },
        { "ambisonic input sits at the origin", single (Set::ambisonicACN0), Set::stereo(), "W: L 0.5, R 0.5" },
        { "untyped input falls back to the pair", single (Set::unknown), Set::stereo(), "" },
        { "discrete input on 5.1 goes to the centre", single (Set::discreteChannel0), Set::create5point1(), "" },
        { "discrete input on quad goes to the pair", single (Set::discreteChannel0), Set::quadraphonic(), "" },
        { "LFE2 on 5.1 joins the LFE output", single (Set::LFE2), Set::create5point1(), "Lfe2: Lfe 1" },
        { "top front centre on 16 outputs: the centre and the top front pair alike, never the LFE", single (Set::topFrontCentre),
          Set::create9point1point6(), "Tfc: C 0.5, Tfl 0.25, Tfr 0.25" },
        { "bottom front centre on 5.1: the centre and the front pair alike, never the LFE", single (Set::bottomFrontCentre),
          Set::create5point1(), "Bfc: C 0.585786, L 0.207107, R 0.207107" },
        { "top middle on 5.1: the centre and the front pair alike", single (Set::topMiddle), Set::create5point1(),
          "Tm: C 0.550510, L 0.224745, R 0.224745" },
        { "centre surround on 5.1: the nearest pair alone", single (Set::centreSurround), Set::create5point1(), "Cs: Ls 0.5, Rs 0.5" },
        { "a centre beside a speaker without a mirror: the pair shares its part", single (Set::centre),
          Set::fromAbbreviatedString ("L Ls Rs"), "C: L 0.690983, Ls 0.154508, Rs 0.154508" },
        { "a left channel where every output is right: all of them", single (Set::topFrontLeft), Set::fromAbbreviatedString ("R Rs"),
          "Tfl: R 0.572949, Rs 0.427051" },
        { "centre surround on L R LFE: the pair", single (Set::centreSurround), Set::fromAbbreviatedString ("L R Lfe"), "Cs: L 0.5, R 0.5" },
        { "a top front left beside a wide pair: on the front pair, at its azimuth", single (Set::topFrontLeft), wide, "Tfl: L 1" },
        { "a wide left without its speaker: between the front pair and the surround", single (Set::wideLeft), Set::create5point1(),
          "Wl: L 0.625, Ls 0.375" },
        { "a surround on the side surround of its side", single (Set::leftSurround), fiveOneSides, "Ls: Lss 1" },
        { "a back surround on the side surround of its side", single (Set::rightSurroundRear), fiveOneSides, "Rrs: Rss 1" },
        { "a side surround on the plain surround before the back one", single (Set::leftSurroundSide),
          Set::fromAbbreviatedString ("L R Ls Rs Lrs Rrs"), "Lss: Ls 1" },
        { "5.1 with side surrounds on 5.1: each channel alone", fiveOneSides, Set::create5point1(),
          "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Lss: Ls 1; Rss: Rs 1" },
        { "7.1 on 5.1.2: sides and backs share the surround of their side", Set::create7point1(), Set::create5point1point2(),
          "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1" },
        // The usual down-mix of the tops onto a device without them: the top fronts on the front
        // pair, the top rears on the surrounds.
        { "7.1.4 on 5.1: the top fronts on the front pair, the top rears on the surrounds", Set::create7point1point4(), Set::create5point1(),
          "L: L 1; R: R 1; C: C 1; Lfe: Lfe 1; Lss: Ls 1; Rss: Rs 1; Lrs: Ls 1; Rrs: Rs 1; Tfl: L 1; Tfr: R 1; Trl: Ls 1; Trr: Rs 1" },
        { "5.1.4 on stereo: each channel on its own side, the centre and LFE alike on both", Set::create5point1point4(), Set::stereo(),
          "L: L 1; R: R 1; C: L 0.5, R 0.5; Lfe: L 0.5, R 0.5; Ls: L 1; Rs: R 1; Tfl: L 1; Tfr: R 1; Trl: L 1; Trr: R 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto actual = build (c.input, c.output);
        // The comparison below indexes the built matrix with the sizes of the expected one, so the
        // number of rows has to be right before it starts.
        ASSERT_EQ (actual.size(), (size_t) c.input.size());

        // Only the row count is checked for these cases here. Parsing an empty text would expect
        // silence, which is not what the fallback gives.
        if (juce::String (c.rows).isEmpty())
            continue;

        const auto expected = parseMatrix (c.input, c.output, c.rows);

        // Visits the zero cells as well, which is what proves claims such as "never the LFE". The
        // tolerance is there because these gains are computed, unlike the stored ones.
        for (size_t i = 0; i < expected.size(); ++i)
            for (size_t o = 0; o < expected[i].size(); ++o)
                EXPECT_NEAR (actual[i][o], expected[i][o], 1e-5f) << describe (actual);
    }

    // Channels without a speaker type fall back in steps. With a centre present it takes them at
    // 0.69, in column 2 of 5.1; without one the front pair takes them at 0.49 each, as on stereo
    // and quad.
    EXPECT_EQ (build (single (Set::unknown), Set::stereo()), (kor::GainMatrix { { 0.49f, 0.49f } }));
    EXPECT_EQ (build (single (Set::discreteChannel0), Set::create5point1()), (kor::GainMatrix { { 0, 0, 0.69f, 0, 0, 0 } }));
    EXPECT_EQ (build (single (Set::discreteChannel0), Set::quadraphonic()), (kor::GainMatrix { { 0.49f, 0.49f, 0, 0 } }));
    // With only one speaker of the front pair present, it takes the channel alone at 0.69 instead
    // of the 0.49 each that a full pair gets.
    EXPECT_EQ (build (single (Set::discreteChannel0), Set::fromAbbreviatedString ("L")), (kor::GainMatrix { { 0.69f } }));
    // An output without a centre or front pair still gives the channel a place of its own.
    EXPECT_EQ (build (single (Set::discreteChannel0), Set::fromAbbreviatedString ("Ls")), (kor::GainMatrix { { 1.0f } }));
}

// The common 7.1 to 5.1 down-mix: the front channels and the LFE straight, the side and the back
// surround of each side both on the surround of that side at unity. The stored pair gives it, and
// so does the geometric matrix for layouts no stored pair covers.
TEST (MixMatrix, SevenOneFoldsIntoFiveOneAsTheCommonDownMix)
{
    // Columns follow the order of the 5.1 set and rows the order of the 7.1 set, so the first
    // comparison can take the matrix as a whole. The layouts further down order their channels
    // differently and are compared row by row.
    const kor::GainMatrix common = {
        //L  R  C  LFE Ls Rs
        { 1, 0, 0, 0, 0, 0 }, // L
        { 0, 1, 0, 0, 0, 0 }, // R
        { 0, 0, 1, 0, 0, 0 }, // C
        { 0, 0, 0, 1, 0, 0 }, // LFE
        { 0, 0, 0, 0, 1, 0 }, // Lss
        { 0, 0, 0, 0, 0, 1 }, // Rss
        { 0, 0, 0, 0, 1, 0 }, // Lrs
        { 0, 0, 0, 0, 0, 1 }, // Rrs
    };

    EXPECT_EQ (build (Set::create7point1(), Set::create5point1()), common);

    // Per layout, the channels that stand for the rows of the common matrix: a 7.1.4 bed, and a
    // 7.1 WAV file, whose back pair is the layout's plain surrounds.
    using T = Set::ChannelType;
    // The list position of a type is the row of the common matrix it must match. In the second
    // layout the plain surrounds therefore stand at the places of the two back rows.
    const std::pair<Set, std::vector<T>> others[] = {
        { Set::create7point1point4(),
          { Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundSide, Set::rightSurroundSide, Set::leftSurroundRear, Set::rightSurroundRear } },
        { Set::fromAbbreviatedString ("L R C Lfe Ls Rs Lss Rss"),
          { Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundSide, Set::rightSurroundSide, Set::leftSurround, Set::rightSurround } },
    };

    for (const auto& [layout, rows] : others)
    {
        SCOPED_TRACE (layout.getSpeakerArrangementAsString());
        const auto matrix = build (layout, Set::create5point1());

        // Looks the row up by type, because a channel set orders its channels by type and not by
        // the order they were written in. Exact equality works as the gains here are just 0 and 1.
        // The top channels of 7.1.4 have no row in the common matrix and are not compared.
        for (size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ (matrix[(size_t) layout.getChannelIndexForType (rows[k])], common[k]) << k << "\n" << describe (matrix);
    }
}

// A 7.1 WAV file's mask names its back pair as the plain surrounds beside the side pair: on every
// device layout the 7.1 table knows it folds as that 7.1 does, row for row.
TEST (MixMatrix, SevenOneWaveFilesFoldAsTheTableSevenOne)
{
    // The text lists the back pair before the side pair, and the set holds them that way too: Ls
    // and Rs are channels 4 and 5, Lss and Rss are 6 and 7. In the table's 7.1 the sides are 4 and
    // 5, so the rows of the two matrices cannot be compared by number.
    const auto wave71 = Set::fromAbbreviatedString ("L R C Lfe Ls Rs Lss Rss");
    const auto table71 = Set::create7point1();
    // First the type in the file's layout, then the type that plays the same part in the table's
    // 7.1. Only the back pair differs: plain surround on one side, rear surround on the other.
    const std::pair<Set::ChannelType, Set::ChannelType> rows[] = {
        { Set::left, Set::left }, { Set::right, Set::right }, { Set::centre, Set::centre }, { Set::LFE, Set::LFE },
        { Set::leftSurroundSide, Set::leftSurroundSide }, { Set::rightSurroundSide, Set::rightSurroundSide },
        { Set::leftSurround, Set::leftSurroundRear }, { Set::rightSurround, Set::rightSurroundRear },
    };

    // The outputs for which storedCases has a row starting from 7.1. On another output there would
    // be no stored fold to compare with.
    for (const auto& output : { Set::mono(), Set::stereo(), Set::createLCR(), Set::quadraphonic(), Set::createLCRS(),
                                Set::create5point0(), Set::create5point1() })
    {
        SCOPED_TRACE (output.getSpeakerArrangementAsString());
        const auto wave = build (wave71, output);
        const auto table = build (table71, output);

        for (const auto& [fileType, tableType] : rows)
            EXPECT_EQ (wave[(size_t) wave71.getChannelIndexForType (fileType)], table[(size_t) table71.getChannelIndexForType (tableType)])
                << Set::getAbbreviatedChannelTypeName (fileType) << "\n" << describe (wave);
    }

    // On stereo that is the table's fold, not the panning's: surrounds at 0.49 on their side.
    const auto stereo = build (wave71, Set::stereo());
    // Row 4 is the file's left back channel and row 6 its left side channel; column 0 is the left
    // output. The value tells the two ways of folding apart, since panning by side puts a surround
    // on stereo at 1, as the 5.1.4 case expects. The zero in column 1 shows that nothing crosses
    // over.
    EXPECT_FLOAT_EQ (stereo[4][0], 0.49f);
    EXPECT_FLOAT_EQ (stereo[6][0], 0.49f);
    EXPECT_FLOAT_EQ (stereo[4][1], 0.0f);
}

// Over every layout the framework names and the immersive beds, on the outputs a device of 1 to
// 16 channels gets: a channel left of the median line never reaches an output right of it (and
// the other way round), a channel on the line plays alike on each pair of outputs that mirror
// each other, no full-range channel reaches an LFE output, and every placed channel is heard.
TEST (MixMatrix, ChannelsKeepTheirSideAndTheMedianLine)
{
    std::vector<Set> inputs;

    // The framework's list for a channel count also holds the plain discrete layout. It is left
    // out because its channels have no position, so there is no side for them to keep.
    for (int n = 1; n <= 36; ++n)
        for (const auto& set : Set::channelSetsWithNumberOfChannels (n))
            if (set != Set::discreteChannels (n))
                inputs.push_back (set);

    // A bed of 24 channels with two LFEs, wide, top and bottom speakers. It and the three after it
    // are added by hand so that they are covered whatever the framework lists.
    inputs.push_back (Set::fromAbbreviatedString ("L R C Lfe Cs Lfe2 Lss Rss Tm Tfl Tfc Tfr Trl Trc Trr Lrs Rrs Wl Wr Tsl Tsr Bfl Bfc Bfr"));
    inputs.push_back (Set::fromAbbreviatedString ("L R C Lfe Lss Rss"));
    inputs.push_back (Set::create5point1point4());
    inputs.push_back (Set::create9point1point6());

    // Both LFE types count, on the input side and on the output side. An LFE input is exempt from
    // the rule about LFE outputs, and may also play on full-range speakers when the device has no
    // LFE.
    const auto isLfe = [] (int type) { return type == Set::LFE || type == Set::LFE2; };
    // Width within which a position counts as lying on the median line. It is also the slack
    // allowed when two outputs are tested for being mirrors of each other.
    constexpr float samePlace = 1.0e-4f;

    for (const int numOutputs : { 1, 2, 3, 4, 5, 6, 8, 16 })
    {
        // The layout a device with this many outputs gets. The arrangement made from it lists the
        // speakers in channel order, so one index serves both a matrix column and its speaker.
        const auto output = kor::channelSetForNumChannels (numOutputs);
        kor::SpeakerArrangement outputs;
        outputs.setChannelSet (output);

        for (const auto& input : inputs)
        {
            SCOPED_TRACE (input.getDescription() + " (" + input.getSpeakerArrangementAsString() + ") on " + output.getDescription());
            const auto matrix = build (input, output);
            ASSERT_EQ (matrix.size(), (size_t) input.size());

            for (int i = 0; i < input.size(); ++i)
            {
                const auto type = input.getTypeOfChannel (i);
                // Only the sign of x matters here: negative is left. Stereo is passed as the
                // layout so that the front pair stands at full width, not moved in as it is beside
                // a wide pair.
                const auto x = kor::getSpeakerPosition (type, Set::stereo()).x;
                const auto& row = matrix[(size_t) i];
                SCOPED_TRACE (Set::getAbbreviatedChannelTypeName (type) + "\n" + describe (matrix));

                // The rules below all forbid something and would pass on a silent row. This check
                // makes sure that the channel is played at all.
                EXPECT_GT (*std::max_element (row.begin(), row.end()), 0.0f) << "unheard";

                for (size_t o = 0; o < row.size(); ++o)
                {
                    const auto& speaker = outputs.speakers[o];

                    // An output on the median line is allowed for a channel of either side, so
                    // only outputs clearly across the line fail. A left channel may thus use the
                    // centre, but not the right speaker.
                    if (x < -samePlace)
                        EXPECT_FALSE (speaker.x > samePlace && row[o] > 0.0f) << "a left channel on output " << o;
                    else if (x > samePlace)
                        EXPECT_FALSE (speaker.x < -samePlace && row[o] > 0.0f) << "a right channel on output " << o;

                    if (! isLfe (type))
                        EXPECT_FALSE (isLfe (speaker.type) && row[o] > 0.0f) << "a full-range channel on the LFE output " << o;

                    // Starting m after o compares each pair once. Two outputs are mirrors when
                    // their x values cancel and their y and z are equal; speakers on the line
                    // itself have no partner and are skipped. The gains must be exactly equal, so
                    // the builder has to give both sides of a pair the same share rather than
                    // compute them apart.
                    if (std::abs (x) <= samePlace)
                        for (size_t m = o + 1; m < row.size(); ++m)
                            if (const auto& other = outputs.speakers[m]; std::abs (speaker.x) > samePlace && std::abs (speaker.x + other.x) <= samePlace
                                                                          && speaker.y == other.y && speaker.z == other.z)
                                EXPECT_EQ (row[o], row[m]) << "a median channel leans on outputs " << o << " and " << m;
                }
            }
        }
    }
}

// A channel at a direction the device has no speaker for plays between the two ear-level speakers
// whose azimuths enclose its own on its side (the front and back centre counting for both sides),
// by its azimuth where the device has no speakers at its height, and past the last speaker of its
// side on that one alone: never on the front centre from the side or the rear, never beyond the
// speakers around it. The right side mirrors the left.
TEST (MixMatrix, PlacedChannelsPlayBetweenTheSpeakersAroundTheirAzimuth)
{
    struct Case
    {
        const char* name;
        // Degrees, with positive azimuth to the left and positive elevation upwards, so 30 is the
        // left front speaker and -30 the right one.
        double azimuth, elevation; // of the left channel; the right one is its mirror
        Set output;
        const char* gains;         // the left channel's outputs and gains
    };

    const auto fiveOne = Set::create5point1();
    const auto sixteen = kor::channelSetForNumChannels (16); // 9.1.6
    const auto backCentre = Set::create6point0();             // L R C Ls Rs Cs

    // Between two speakers the gain runs linearly with azimuth and the shares add up to 1. With L
    // at 30 and Ls at 110 degrees, 75 gives L (110 - 75) / 80 = 0.4375 and Ls the rest. On 16
    // outputs, 48 lies between L at 30 and Wl at 60: L gets 12 / 30 = 0.4. Beside a back centre,
    // 160 gives Ls (180 - 160) / 70 = 0.285714, counted from the surround at 110.
    const Case cases[] = {
        { "48 degrees on 5.1", 48.0, 0.0, fiveOne, "L 0.775, Ls 0.225" },
        { "75 degrees on 5.1: the front and the surround, nothing on the centre", 75.0, 0.0, fiveOne, "L 0.4375, Ls 0.5625" },
        { "122 degrees on 5.1: past the surround", 122.0, 0.0, fiveOne, "Ls 1" },
        { "160 degrees on 5.1: the surround alone, nothing on the centre", 160.0, 0.0, fiveOne, "Ls 1" },
        { "70 degrees 30 up on 5.1: over the speakers around its azimuth", 70.0, 30.0, fiveOne, "L 0.5, Ls 0.5" },
        { "U+045 on 5.1", 45.0, 30.0, fiveOne, "L 0.8125, Ls 0.1875" },
        { "U+135 on 5.1", 135.0, 30.0, fiveOne, "Ls 1" },
        { "30 degrees 17 up on 5.1: over the front speaker", 30.0, 17.0, fiveOne, "L 1" },
        { "B+045 on 5.1", 45.0, -30.0, fiveOne, "L 0.8125, Ls 0.1875" },
        { "10 degrees on 5.1: the centre and the front", 10.0, 0.0, fiveOne, "C 0.666667, L 0.333333" },
        { "160 degrees beside a back centre", 160.0, 0.0, backCentre, "Ls 0.285714, Cs 0.714286" },
        { "160 degrees on stereo", 160.0, 0.0, Set::stereo(), "L 1" },
        { "48 degrees on 16 outputs: the front and the wide", 48.0, 0.0, sixteen, "L 0.4, Wl 0.6" },
        { "75 degrees on 16 outputs", 75.0, 0.0, sixteen, "Wl 0.5, Lss 0.5" },
        { "122 degrees on 16 outputs: the back at the rear corner", 122.0, 0.0, sixteen, "Lrs 1" },
        { "160 degrees on 16 outputs: past the back, on it alone", 160.0, 0.0, sixteen, "Lrs 1" },
        { "70 degrees 30 up on 16 outputs: the nearest tops share it", 70.0, 30.0, sixteen, "Tsl 0.666667, Tfl 0.333333" },
    };

    // A discrete channel has no speaker of its own, so the position handed over with it is what
    // decides where it plays.
    const auto input = Set::discreteChannels (1);

    for (const auto& c : cases)
    {
        // One table line tests both sides. For the right side the azimuth changes its sign and the
        // expected outputs are mirrored, while the gains stay the same.
        for (const bool right : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (right ? ", the right channel" : ", the left channel"));
            const auto azimuth = right ? -c.azimuth : c.azimuth;
            // The entry ties the channel's type in the input layout to a position. The type must
            // be one the input set holds, here its only channel.
            const kor::PlacedChannels placed { { Set::discreteChannel0, kor::getPositionOfDirection (azimuth, c.elevation, right ? Set::right : Set::left) } };
            kor::GainMatrix matrix;
            kor::buildMixMatrix (input, c.output, matrix, placed);
            ASSERT_EQ (matrix.size(), 1u);

            // Starts from silence, so outputs that the case does not name are checked to be zero.
            // This is what enforces the promise that nothing lands on the front centre from the
            // side or the rear.
            std::vector<float> wanted ((size_t) c.output.size(), 0.0f);

            for (const auto& cell : juce::StringArray::fromTokens (c.gains, ",", ""))
            {
                const auto parts = juce::StringArray::fromTokens (cell.trim(), " ", "");
                auto type = (int) Set::getChannelTypeFromAbbreviation (parts[0]);
                // Centre and centre surround mirror to themselves, so a case that uses them needs
                // no special treatment on the right side.
                const auto o = c.output.getChannelIndexForType (static_cast<Set::ChannelType> (right ? mirror (type) : type));
                ASSERT_GE (o, 0) << cell;
                wanted[(size_t) o] = parts[1].getFloatValue();
            }

            for (size_t o = 0; o < wanted.size(); ++o)
                EXPECT_NEAR (matrix[0][o], wanted[o], 1.0e-5f) << "output " << o << "\n" << describe (matrix);
        }
    }
}

// Discrete channels without any direction get outputs that no speaker channel uses. When those run
// out they share, at a gain that keeps their summed power on an output at or below that of one
// channel.
TEST (MixMatrix, ChannelsWithoutAPlaceTakeFreeOutputsOrShareThemSafely)
{
    // A layout of speakers (abbreviations) followed by that many discrete channels.
    const auto withDiscrete = [] (const char* speakers, int numDiscrete)
    {
        // An empty text gives an empty set, so the result then holds discrete channels alone.
        // Discrete types sort after the named speakers, which puts them in the last rows of the
        // matrix whatever the speakers are.
        auto set = Set::fromAbbreviatedString (speakers);

        for (int k = 0; k < numDiscrete; ++k)
            set.addChannel (static_cast<Set::ChannelType> (Set::discreteChannel0 + k));

        return set;
    };

    struct Case
    {
        const char* name;
        Set input;
        Set output;
        std::vector<int> discreteOutputs; // the output of each discrete channel, in channel order
        float discreteGain;               // the gain of each, the same for all
    };

    const auto nineOneSix = Set::create9point1point6();
    const auto at = [] (const Set& set, Set::ChannelType type) { return set.getChannelIndexForType (type); };

    // Where channels share an output the gain is 1 / sqrt (n), with n counting the speaker channel
    // there too. On stereo each side carries one speaker channel and three discrete ones, so n is
    // 4 and the gain 0.5; three on mono give 1 / sqrt (3). In the last case column 3 is the LFE
    // and is passed over, so the fourth channel goes to column 4.
    const Case cases[] = {
        { "a poly take on 16 outputs: the free ones in turn, never the LFE", withDiscrete ("L R", 6), nineOneSix,
          { at (nineOneSix, Set::centre), at (nineOneSix, Set::leftSurroundSide), at (nineOneSix, Set::rightSurroundSide),
            at (nineOneSix, Set::topFrontLeft), at (nineOneSix, Set::topFrontRight), at (nineOneSix, Set::topRearLeft) },
          1.0f },
        { "a 7.1.4 bed and four objects on 16 outputs", [&] { auto s = Set::create7point1point4(); for (int k = 0; k < 4; ++k) s.addChannel (static_cast<Set::ChannelType> (Set::discreteChannel0 + k)); return s; }(),
          nineOneSix,
          { at (nineOneSix, Set::wideLeft), at (nineOneSix, Set::wideRight), at (nineOneSix, Set::topSideLeft), at (nineOneSix, Set::topSideRight) },
          1.0f },
        { "a poly take on stereo shares the pair: four channels on each", withDiscrete ("L R", 6), Set::stereo(), { 0, 1, 0, 1, 0, 1 }, 0.5f },
        { "5.1 and one more on 7.1: the free side, not the centre", withDiscrete ("L R C Lfe Ls Rs", 1), Set::create7point1(),
          { at (Set::create7point1(), Set::leftSurroundSide) }, 1.0f },
        { "three on mono", withDiscrete ("", 3), Set::mono(), { 0, 0, 0 }, 1.0f / std::sqrt (3.0f) },
        { "four on 5.1: own outputs, the LFE left out", withDiscrete ("", 4), Set::create5point1(), { 0, 1, 2, 4 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto matrix = build (c.input, c.output);
        // The discrete channels are the last rows, so this is also the number of speaker channels.
        // The loops below use it to split the matrix in two.
        const auto firstDiscrete = (size_t) c.input.size() - c.discreteOutputs.size();

        for (size_t k = 0; k < c.discreteOutputs.size(); ++k)
        {
            const auto& row = matrix[firstDiscrete + k];
            // Exactly one output per discrete channel: it is not spread over several, even where
            // it has to share.
            EXPECT_EQ (std::count_if (row.begin(), row.end(), [] (float g) { return g > 0.0f; }), 1) << describe (matrix);
            EXPECT_FLOAT_EQ (row[(size_t) c.discreteOutputs[k]], c.discreteGain) << "discrete " << k << "\n" << describe (matrix);
        }

        // The channels without a place that share an output stay within the power of one
        // channel; the speaker channels there keep their own gain.
        for (size_t o = 0; o < matrix.front().size(); ++o)
        {
            // Sums the squares of the gains, which is the power for unrelated signals of equal
            // level. Three channels at 1 / sqrt (3) on mono give 3 * 1/3 = 1, the upper limit; the
            // small slack covers rounding.
            float power = 0.0f;

            for (size_t k = firstDiscrete; k < matrix.size(); ++k)
                power += matrix[k][o] * matrix[k][o];

            EXPECT_LE (power, 1.0f + 1e-5f) << "output " << o << "\n" << describe (matrix);
        }

        // The rows before the discrete ones must still peak at 1. The added channels make room by
        // lowering their own gain and not that of the speakers.
        for (size_t k = 0; k < firstDiscrete; ++k)
            EXPECT_FLOAT_EQ (*std::max_element (matrix[k].begin(), matrix[k].end()), 1.0f) << "speaker " << k << "\n" << describe (matrix);
    }

    // A 9.1.6 bed with two objects folded into two outputs: the front pair keeps full level on its
    // own side, the objects join below it.
    const auto folded = build (withDiscrete ("L R C Lfe Lss Rss Tfl Tfr Trl Trr Lrs Rrs Wl Wr Tsl Tsr", 2), Set::stereo());
    // Sixteen speaker channels come first, so rows 16 and 17 are the two objects. The first takes
    // the left output and the second the right.
    EXPECT_EQ (folded[0], (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (folded[1], (std::vector<float> { 0.0f, 1.0f }));
    EXPECT_GT (folded[16][0], 0.0f);
    // Only bounds are tested. Four channels on an output give 0.5 in the case above, and in this
    // fold more than four land on each side, so the objects must come in below that.
    EXPECT_LT (folded[16][0], 0.5f);
    EXPECT_GT (folded[17][1], 0.0f);
    EXPECT_LT (folded[17][1], 0.5f);

    // Six on 5.1: five places for six channels: the first output is shared by two.
    const auto six = build (withDiscrete ("", 6), Set::create5point1());
    // Rows 0 and 5 are the two that meet on the left output, each at 1 / sqrt (2), so that their
    // powers add up to 1. Row 1 has its output to itself and stays at 1.
    EXPECT_FLOAT_EQ (six[0][0], 1.0f / std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (six[5][0], 1.0f / std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (six[1][1], 1.0f);
    // The fourth channel is the one whose number matches the LFE column. A plain mapping by number
    // would put it there.
    EXPECT_EQ (six[3][3], 0.0f) << "the LFE carries none of them";
}

TEST (MixMatrix, DiscreteOutputsAndLayoutsOutsideTheTable)
{
    // Outputs without speaker types give the builder no positions to work with, so channel numbers
    // decide instead.
    const auto discrete = Set::discreteChannels (13);

    // A placed input on outputs without a place: the first two, equally.
    auto left = build (Set::stereo(), discrete);
    // The left channel goes to both outputs alike, because nothing tells which of them is on the
    // left.
    EXPECT_FLOAT_EQ (left[0][0], 0.5f);
    EXPECT_FLOAT_EQ (left[0][1], 0.5f);
    EXPECT_FLOAT_EQ (left[0][2], 0.0f);

    // A discrete input goes to the output of its own number; those past the outputs share the
    // first ones at 1/sqrt(2), below the channel of that number, which keeps its full level.
    const auto fromDiscrete = build (Set::discreteChannels (16), discrete);
    // With 16 inputs on 13 outputs, the rows up to 12 keep their own number. Row 14 is past the
    // end and wraps to 14 - 13 = 1.
    EXPECT_EQ (fromDiscrete[12][12], 1.0f);
    // Twelve zeros out of 13 cells means that exactly one output is used.
    EXPECT_EQ (std::count (fromDiscrete[12].begin(), fromDiscrete[12].end(), 0.0f), 12);
    EXPECT_EQ (std::count (fromDiscrete[14].begin(), fromDiscrete[14].end(), 0.0f), 12);
    // Output 1 carries two channels. The one that wrapped round comes down to 1 / sqrt (2), while
    // the one whose number it is stays at 1.
    EXPECT_FLOAT_EQ (fromDiscrete[14][1], 1.0f / std::sqrt (2.0f));
    EXPECT_FLOAT_EQ (fromDiscrete[1][1], 1.0f);
    // Number 3 is an ordinary output here. It is the LFE only in layouts with speaker types, so it
    // must not be passed over.
    EXPECT_EQ (fromDiscrete[3][3], 1.0f);

    // Layouts whose surrounds are side surrounds fold as those with plain surrounds do, onto
    // outputs without side surrounds; where the outputs have them, the sides play there.
    const std::pair<const char*, const char*> withSides[] = { { "L R C Lfe Lss Rss", "5.1" }, { "L R C Lss Rss", "5.0" },
                                                              { "L R Lss Rss", "quad" } };

    for (const auto& [sides, plain] : withSides)
        for (const auto& output : tableLayouts)
        {
            SCOPED_TRACE (juce::String (sides) + " to " + output.name);
            kor::GainMatrix stored;

            // Pairs without a stored matrix are skipped, since there is no fold to compare with.
            // Whole matrices can be compared because the side surrounds stand at the same row
            // numbers as the plain ones they replace.
            if (kor::applyStoredMixMatrix (stored, layoutNamed (plain), output.set))
                EXPECT_EQ (build (Set::fromAbbreviatedString (sides), output.set), stored);
        }

    // Repeats one of these folds against written gains, so that the check does not rest on the
    // stored table alone. The text names Ls and Rs and is therefore parsed with the plain 5.1 set,
    // whose rows 4 and 5 match the side surrounds.
    EXPECT_EQ (build (Set::fromAbbreviatedString ("L R C Lfe Lss Rss"), Set::stereo()),
               parseMatrix (Set::create5point1(), Set::stereo(), "L: L 1; R: R 1; C: L 0.69, R 0.69; Lfe: L 0.69, R 0.69; Ls: L 0.49; Rs: R 0.49"));

    // The output has side surrounds of its own in columns 4 and 5. The sides must stay there at
    // full level and not move to the back pair as plain surrounds would.
    const auto sidesOnSides = build (Set::fromAbbreviatedString ("L R C Lfe Lss Rss Tsl Tsr"), Set::create7point1());
    EXPECT_EQ (sidesOnSides[4], (std::vector<float> { 0, 0, 0, 0, 1, 0, 0, 0 })) << describe (sidesOnSides);
    EXPECT_EQ (sidesOnSides[5], (std::vector<float> { 0, 0, 0, 0, 0, 1, 0, 0 })) << describe (sidesOnSides);
}

TEST (SpeakerGeometry, FrontPairMovesInBesideAWidePair)
{
    // A speaker's position depends on the layout around it, which is the second argument. The
    // front pair moves in from 1 to 0.5 only when a wide pair takes the outer places.
    const auto wide = Set::fromAbbreviatedString ("L R Wl Wr");
    EXPECT_FLOAT_EQ (kor::getSpeakerPosition (Set::left, wide).x, -0.5f);
    EXPECT_FLOAT_EQ (kor::getSpeakerPosition (Set::right, wide).x, 0.5f);
    EXPECT_FLOAT_EQ (kor::getSpeakerPosition (Set::left, Set::stereo()).x, -1.0f);

    kor::SpeakerArrangement arrangement;
    arrangement.setChannelSet (Set::create5point1());
    ASSERT_EQ (arrangement.speakers.size(), 6u);
    // Speakers are listed in channel order, so index 3 of 5.1 is the LFE and index 4 the left
    // surround. The LFE has a place at the front (y = 1), the surround one at the rear (y = -1).
    EXPECT_EQ (arrangement.speakers[3].type, Set::LFE);
    EXPECT_FLOAT_EQ (arrangement.speakers[3].y, 1.0f);
    EXPECT_FLOAT_EQ (arrangement.speakers[4].y, -1.0f);
}

// Loudspeakers given by the directions the ADM common definitions give their labels stand where
// the program's geometry has the speakers those labels name; directions between them lie on the
// box's edge between them, higher ones move toward the top's middle. Each place gives its azimuth
// back (a rear corner all from 110 to 135 degrees); one straight above has none.
TEST (SpeakerGeometry, DirectionsOfTheLabelsStandWhereTheirSpeakersDo)
{
    // Turns a position back into an azimuth and compares it with the one it was made from. The
    // answer is a span, because the rear corner of the box stands for a range of angles; elsewhere
    // both ends are the same.
    const auto expectAzimuthBack = [] (double azimuth, double elevation, const kor::SpeakerPosition& position)
    {
        const auto span = kor::getAzimuthOfPosition (position);

        // Straight up, all azimuths meet in one point, so no angle may be reported.
        if (std::abs (elevation) >= 90.0)
        {
            EXPECT_FALSE (span.has_value());
            return;
        }

        ASSERT_TRUE (span.has_value());
        // Brings the angle into the range above -180 up to and including 180. fmod keeps the sign,
        // so -270 stays -270 and then becomes 90, while 225 becomes -135. A value that is not a
        // number counts as 0, the front.
        auto a = std::isfinite (azimuth) ? std::fmod (azimuth, 360.0) : 0.0;
        a = a > 180.0 ? a - 360.0 : a <= -180.0 ? a + 360.0 : a;
        const auto corner = std::abs (a) >= 110.0 && std::abs (a) <= 135.0;
        // From 110 to 135 degrees the positions fall together in the rear corner, so the whole
        // span comes back for an angle within it. copysign puts it on the right side: -120 would
        // give from -110 to -135.
        EXPECT_NEAR (span->from, corner ? std::copysign (110.0, a) : a, 1.0e-3);
        EXPECT_NEAR (span->to, corner ? std::copysign (135.0, a) : a, 1.0e-3);
    };

    struct Case { const char* label; double azimuth, elevation; int type; };
    // Several labels may share one speaker type: both U+110 and U+135 stand at the top rear left.
    // That is the situation the last test in the file deals with.
    const Case cases[] = {
        { "M+000", 0.0, 0.0, Set::centre },          { "M+030", 30.0, 0.0, Set::left },
        { "M-030", -30.0, 0.0, Set::right },         { "M+090", 90.0, 0.0, Set::leftSurroundSide },
        { "M-090", -90.0, 0.0, Set::rightSurroundSide }, { "M+110", 110.0, 0.0, Set::leftSurround },
        { "M-110", -110.0, 0.0, Set::rightSurround }, { "M+135", 135.0, 0.0, Set::leftSurroundRear },
        { "M-135", -135.0, 0.0, Set::rightSurroundRear }, { "M+180", 180.0, 0.0, Set::centreSurround },
        { "U+000", 0.0, 30.0, Set::topFrontCentre },  { "U+030", 30.0, 30.0, Set::topFrontLeft },
        { "U-030", -30.0, 30.0, Set::topFrontRight }, { "U+090", 90.0, 30.0, Set::topSideLeft },
        { "U-090", -90.0, 30.0, Set::topSideRight },  { "U+110", 110.0, 30.0, Set::topRearLeft },
        { "U-110", -110.0, 30.0, Set::topRearRight }, { "U+135", 135.0, 30.0, Set::topRearLeft },
        { "U-135", -135.0, 30.0, Set::topRearRight }, { "U+180", 180.0, 30.0, Set::topRearCentre },
        { "T+000", 0.0, 90.0, Set::topMiddle },       { "B+000", 0.0, -30.0, Set::bottomFrontCentre },
        // The same directions written another way round.
        { "M+090 as -270", -270.0, 0.0, Set::leftSurroundSide }, { "M-135 as 225", 225.0, 0.0, Set::rightSurroundRear },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Stereo serves as the reference layout because it has no wide pair, so the front speakers
        // are expected at full width.
        const auto expected = kor::getSpeakerPosition (c.type, Set::stereo());
        const auto position = kor::getPositionOfDirection (c.azimuth, c.elevation, c.type);
        // The type given with a direction must come back in the position unchanged, as the
        // direction alone cannot tell apart two types that stand in the same corner.
        EXPECT_EQ (position.type, c.type);
        EXPECT_NEAR (position.x, expected.x, 1.0e-5f);
        EXPECT_NEAR (position.y, expected.y, 1.0e-5f);
        EXPECT_NEAR (position.z, expected.z, 1.0e-5f);
        expectAzimuthBack (c.azimuth, c.elevation, position);
    }

    struct Between { const char* label; double azimuth, elevation; float x, y, z; };
    // Along the front edge x runs with azimuth up to 30 degrees: 22 gives 22/30. Along the side, y
    // falls from 1 at 30 degrees to 0 at 90: 45 gives (90 - 45) / 60 = 0.75. Height reaches 1 at
    // 30 degrees up, so 15 gives 0.5; above that the place moves inwards, and 45 up at the back
    // gives y = -(90 - 45) / 60 = -0.75. Values that are not numbers end at the front centre.
    const Between between[] = {
        { "M+022 (22 degrees)", 22.0, 0.0, -22.0f / 30.0f, 1.0f, 0.0f },
        { "M-045", -45.0, 0.0, 1.0f, 0.75f, 0.0f },
        { "M+060", 60.0, 0.0, -1.0f, 0.5f, 0.0f },
        { "U+045", 45.0, 30.0, -1.0f, 0.75f, 1.0f },
        { "UH+180 (45 degrees up)", 180.0, 45.0, 0.0f, -0.75f, 1.0f },
        { "B-045", -45.0, -30.0, 1.0f, 0.75f, -1.0f },
        { "15 degrees up", 30.0, 15.0, -1.0f, 1.0f, 0.5f },
        { "no number", std::nan (""), std::nan (""), 0.0f, 1.0f, 0.0f },
    };

    for (const auto& b : between)
    {
        SCOPED_TRACE (b.label);
        const auto position = kor::getPositionOfDirection (b.azimuth, b.elevation);
        EXPECT_NEAR (position.x, b.x, 1.0e-5f);
        EXPECT_NEAR (position.y, b.y, 1.0e-5f);
        EXPECT_NEAR (position.z, b.z, 1.0e-5f);
        expectAzimuthBack (b.azimuth, b.elevation, position);
    }
}

namespace
{
// A file of these common-definition channels (track format numbers), named by a chna chunk alone.
kor::AudioMetadata commonChannelsModel (const std::vector<int>& numbers)
{
    // Only the parts of the metadata tree that name channels are filled in: the channel count and
    // one row per track. There is no audio file behind it.
    kor::AudioMetadata model;
    juce::ValueTree list ("Chunks"), fmt ("fmt"), chna ("chna");
    fmt.setProperty ("num_channels", (int) numbers.size(), nullptr);

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        // Track numbers count from 1, while the list counts from 0. The track UID only has to
        // differ from row to row.
        juce::ValueTree row ("ADM_Track_" + juce::String ((int) i + 1));
        row.setProperty ("track_index", (int) i + 1, nullptr);
        row.setProperty ("audiotrack_uid", "ATU_" + juce::String ((int) i + 1), nullptr);
        // The number becomes four hex digits, padded with zeros: 0x1e gives AT_0001001e_01.
        // Without the padding the ID would be too short for its fixed form.
        row.setProperty ("audiotrack_format_id", "AT_0001" + juce::String::toHexString (numbers[i]).paddedLeft ('0', 4) + "_01", nullptr);
        row.setProperty ("audiopack_format_id", "AP_00011001", nullptr);
        chna.appendChild (row, nullptr);
    }

    list.appendChild (fmt, nullptr);
    list.appendChild (chna, nullptr);
    // The tree has to be complete and attached before the model is asked for its tracks, as the
    // channel layout is worked out from these rows.
    model.m_metadata.appendChild (list, nullptr);
    return model;
}
} // namespace

// Labels whose speakers share one channel type: the first channel has the speaker, the second
// plays at its own label's direction, panned as a speaker the device lacks is: on its own side
// (a median one alike on both), between the speakers around its azimuth, never onto an LFE
// output, even where the device has the shared speaker. An LFE label beside another plays as a
// second LFE channel.
TEST (MixMatrix, LabelsThatShareASpeakerKeepTheirPlaces)
{
    // One pair of labels in file order and where the second of them plays on 2, 6 and 16 outputs.
    // Some pairs appear in both orders of their labels, since it is the order in the file that
    // decides which one gets the speaker.
    struct Case
    {
        const char* name;
        int holder, placed;                    // common track format numbers, in file order
        const char* onTwo, *onSix, *onSixteen; // the placed channel's outputs and gains
    };

    // The gains follow azimuth as for other placed channels. M-045 on six outputs lies between 30
    // and 110 degrees: R gets 65/80 = 0.8125. On sixteen it is halfway between R at 30 and Wr at
    // 60, so 0.5 each. U+045 finds top speakers there, at 30 and 90 degrees: Tfl gets 45/60 =
    // 0.75.
    const Case cases[] = {
        { "U+135 beside U+110", 0x10, 0x1e, "L 1", "Ls 1", "Trl 1" },
        { "U-135 beside U-110", 0x12, 0x1f, "R 1", "Rs 1", "Trr 1" },
        { "U+110 after U+135", 0x1e, 0x10, "L 1", "Ls 1", "Trl 1" },
        // The screen edge has no direction of its own: where its speaker (left centre) stands.
        { "M+SC beside M+022", 0x07, 0x24, "L 1", "L 0.5, C 0.5", "L 0.5, C 0.5" },
        { "M-022 after M-SC", 0x25, 0x08, "R 1", "R 0.733, C 0.267", "R 0.733, C 0.267" },
        { "M+060 beside M+045", 0x26, 0x18, "L 1", "L 0.625, Ls 0.375", "Wl 1" },
        { "M-045 after M-060", 0x19, 0x27, "R 1", "R 0.8125, Rs 0.1875", "Wr 0.5, R 0.5" },
        { "U+045 beside U+030", 0x0d, 0x22, "L 1", "L 0.8125, Ls 0.1875", "Tfl 0.75, Tsl 0.25" },
        { "M+135_Diff beside M+135", 0x1c, 0x1a, "L 1", "Ls 1", "Lrs 1" },
        { "M-135 after M-135_Diff", 0x1b, 0x1d, "R 1", "Rs 1", "Rrs 1" },
        { "UH+180 beside U+180", 0x11, 0x28, "L 0.5, R 0.5", "Ls 0.5, Rs 0.5", "Trl 0.5, Trr 0.5" },
        { "LFEL beside LFE1", 0x04, 0x20, "L 0.5, R 0.5", "Lfe 1", "Lfe 1" },
        { "M-060 twice", 0x19, 0x19, "R 1", "R 0.625, Rs 0.375", "Wr 1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = commonChannelsModel ({ c.holder, c.placed });
        const auto input = model.gatherAudioTracks (0).channelSet;
        const auto placed = model.getPlacedChannels();

        // The second channel is discrete channel 1 of the layout, placed by its label.
        ASSERT_EQ (input.size(), 2);
        EXPECT_EQ ((int) input.getTypeOfChannel (1), (int) Set::discreteChannel0);
        // One entry only: the first channel owns the speaker and needs no position, so just the
        // second is placed. Its entry carries the discrete type under which the layout holds it,
        // which is how the builder matches the two.
        ASSERT_EQ (placed.size(), 1u);
        EXPECT_EQ (placed.front().channel, (int) Set::discreteChannel0);
        // The track of the placed channel still remembers the speaker that its label names, which
        // is the type the first channel holds.
        EXPECT_EQ (model.gatherAudioTracks (1).placedSpeaker, (int) input.getTypeOfChannel (0));

        for (const auto& [outputs, expected] : { std::pair { 2, c.onTwo }, std::pair { 6, c.onSix }, std::pair { 16, c.onSixteen } })
        {
            SCOPED_TRACE (juce::String (outputs) + " outputs");
            const auto output = kor::channelSetForNumChannels (outputs);
            kor::GainMatrix matrix;
            // The layout and the placed list come from the same model and have to be passed
            // together. With the layout alone the second channel would be a plain discrete one
            // without a direction.
            kor::buildMixMatrix (input, output, matrix, placed);
            ASSERT_EQ (matrix.size(), 2u);

            std::vector<float> wanted ((size_t) outputs, 0.0f);

            for (const auto& cell : juce::StringArray::fromTokens (expected, ",", ""))
            {
                const auto parts = juce::StringArray::fromTokens (cell.trim(), " ", "");
                const auto o = output.getChannelIndexForType (Set::getChannelTypeFromAbbreviation (parts[0]));
                ASSERT_GE (o, 0) << cell;
                wanted[(size_t) o] = parts[1].getFloatValue();
            }

            // Only the second channel's row is compared. The tolerance is wider than in the other
            // tests because the table gives three decimals: 22/30 is written as 0.733.
            for (size_t o = 0; o < wanted.size(); ++o)
                EXPECT_NEAR (matrix[1][o], wanted[o], 0.001f) << "output " << o << "\n" << describe (matrix);
        }
    }
}
