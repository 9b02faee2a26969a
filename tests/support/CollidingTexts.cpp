/*
 * Makes sets of distinct texts that either share one hash value or do not, by writing each text's
 * number in binary with a two-character pair per bit.
 */
#include "support/CollidingTexts.h"

namespace qrvtest
{

namespace
{
juce::String pair (juce::juce_wchar first, juce::juce_wchar second)
{
    return juce::String::charToString (first) + juce::String::charToString (second);
}

// Texts numbered in binary, one pair of characters per bit.
std::vector<juce::String> textsOfPairs (int count, const juce::String& prefix, const juce::String& zero, const juce::String& one)
{
    // A count of 5 needs 3 pairs, since 4 < 5 <= 8. Even a single text gets one pair.
    int numPairs = 1;

    while ((1 << numPairs) < count)
        ++numPairs;

    std::vector<juce::String> texts;
    texts.reserve ((size_t) juce::jmax (0, count));

    for (int i = 0; i < count; ++i)
    {
        auto text = prefix;

        // The lowest bit comes first: with 3 pairs, text 1 is one, zero, zero.
        for (int bit = 0; bit < numPairs; ++bit)
            text << (((i >> bit) & 1) != 0 ? one : zero);

        texts.push_back (text);
    }

    return texts;
}
} // namespace

std::vector<juce::String> collidingTexts (int count, const juce::String& prefix)
{
    // 101 * 65 + 19968 and 101 * 66 + 19867 are both 26533, so swapping pairs leaves the hash
    // unchanged.
    return textsOfPairs (count, prefix, pair ('A', 0x4E00), pair ('B', 0x4D9B));
}

std::vector<juce::String> collidingTextsTwin (int count, const juce::String& prefix)
{
    return textsOfPairs (count, prefix, pair ('A', 0x4E00), pair ('A', 0x4E01));
}

// bit_length() of n - 1 gives the same number of pairs as the C++ loop: 3 for n = 5.
const char* const collidingTextsPython = R"PY(
def colliding(n, prefix='', twin=False):
    pairs = max(1, (n - 1).bit_length())
    zero, one = 'A\u4e00', ('A\u4e01' if twin else 'B\u4d9b')
    return [prefix + ''.join(one if (i >> k) & 1 else zero for k in range(pairs)) for i in range(n)]
)PY";

} // namespace qrvtest
