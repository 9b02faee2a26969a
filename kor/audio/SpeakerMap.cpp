#include "kor/audio/SpeakerMap.h"

#include "kor/metadata/ChannelLayout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace kor
{

std::vector<int> parseIntList (const juce::String& text)
{
    juce::StringArray items;
    items.addTokens (text, ",", "");

    std::vector<int> values;
    values.reserve (static_cast<size_t> (items.size()));

    for (const auto& item : items)
    {
        // strtol instead of atol: the same reading, without undefined behaviour on overflow.
        const long value = std::strtol (item.toRawUTF8(), nullptr, 10);
        values.push_back (static_cast<int> (std::clamp (value, static_cast<long> (INT_MIN), static_cast<long> (INT_MAX))));
    }

    return values;
}

void buildSpeakerIndices (const juce::String& speakerMap, std::vector<int>& indices)
{
    const auto types = parseIntList (speakerMap);
    const int n = static_cast<int> (types.size());

    // The layout's types ascend, so a binary search finds a channel's index even for a long map
    // of discrete channels.
    const auto layoutTypes = getDefaultLayoutTypes (n);
    const auto begin = layoutTypes.begin();
    const auto end = layoutTypes.end();

    indices.clear();

    for (int p = 0; p < n; ++p)
    {
        // Compared as int: a stored number need not be a valid channel type.
        const int type = types[static_cast<size_t> (p)];
        const auto found = std::lower_bound (begin, end, type, [] (auto channel, int t) { return static_cast<int> (channel) < t; });
        indices.push_back (found != end && static_cast<int> (*found) == type ? static_cast<int> (found - begin) : p);
    }
}

} // namespace kor
