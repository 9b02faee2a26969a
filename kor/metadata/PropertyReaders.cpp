#include "kor/metadata/PropertyReaders.h"

#include "kor/metadata/ChunkLookup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kor
{

namespace
{
std::optional<juce::var> getChunkProperty (const juce::ValueTree& tree, const juce::String& chunkType, const juce::String& name)
{
    if (name.isEmpty())
        return std::nullopt;

    const auto chunk = findChunk (tree, chunkType);
    const juce::Identifier key (name);

    if (! chunk.has_value() || ! chunk->hasProperty (key))
        return std::nullopt;

    return chunk->getProperty (key);
}
} // namespace

juce::int64 readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }

    return negative ? -value : value;
}

juce::uint32 toUnsigned32 (const juce::var& value)
{
    // Through 64 bits, so that an int keeps its bit pattern and a larger number its low word.
    return (juce::uint32) (juce::int64) value;
}

namespace
{
// ADM time fields: hours at 0, minutes at 3, seconds at 6, the fraction from 9 on.
constexpr int admHoursAt = 0, admMinutesAt = 3, admSecondsAt = 6, admFractionAt = 9, admFieldLength = 2;
} // namespace

std::optional<juce::String> getTextProperty (const juce::ValueTree& node, const juce::String& name)
{
    if (name.isEmpty())
        return std::nullopt;

    return getTextProperty (node, juce::Identifier (name));
}

std::optional<juce::String> getTextProperty (const juce::ValueTree& node, const char* name)
{
    return getTextProperty (node, juce::String (name));
}

std::optional<juce::String> getTextProperty (const juce::ValueTree& node, const juce::Identifier& name)
{
    if (! node.isValid())
        return std::nullopt;

    const auto* value = node.getPropertyPointer (name);

    // An XML element that repeats or has attributes is kept as a child node holding its text under
    // its own name (the XML chunk conversion): the first such element answers.
    if (value == nullptr)
        value = node.getChildWithName (name).getPropertyPointer (name);

    if (value == nullptr || ! value->isString())
        return std::nullopt;

    auto text = value->toString().trim();

    if (text.isEmpty())
        return std::nullopt;

    return text;
}

std::optional<juce::String> findTextProperty (const juce::ValueTree& tree, const juce::String& name)
{
    if (name.isEmpty())
        return std::nullopt;

    const juce::Identifier key (name);

    // Pre-order without recursion: nodes are taken from the back, children pushed in reverse.
    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        if (! node.isValid())
            continue;

        if (node.hasProperty (key))
        {
            if (auto text = getTextProperty (node, name))
                return text;

            continue;
        }

        for (auto i = node.getNumChildren(); --i >= 0;)
            pending.push_back (node.getChild (i));
    }

    return std::nullopt;
}

std::optional<int> getChunkInt (const juce::ValueTree& tree, const juce::String& chunkType, const juce::String& name)
{
    if (const auto value = getChunkProperty (tree, chunkType, name))
        return (int) *value;

    return std::nullopt;
}

std::optional<juce::int64> getChunkInt64 (const juce::ValueTree& tree, const juce::String& chunkType, const juce::String& name)
{
    if (const auto value = getChunkProperty (tree, chunkType, name))
        return (juce::int64) *value;

    return std::nullopt;
}

double parseFraction (const juce::String& text)
{
    const auto slash = text.indexOfChar ('/');
    const auto numerator = readLeadingInteger (slash < 0 ? text : text.substring (0, slash));
    const auto denominator = slash < 0 ? 0 : readLeadingInteger (text.substring (slash + 1));

    return (double) numerator / (double) (denominator > 0 ? denominator : 1);
}

juce::ValueTree findAdmFormat (const juce::ValueTree& tree)
{
    // An "axml" chunk without the ADM format does not stop the search in "ixml". Chunk nodes keep
    // the id's case as the file has it ("iXML"): the chunk list is searched ignoring case, and a
    // tree of another shape for a node of exactly that type.
    for (const auto* chunkType : { "axml", "ixml" })
    {
        auto chunk = findChunk (tree, chunkType);

        if (! chunk.has_value())
            chunk = findChildOfTypeRecursive (tree, chunkType, 0);

        if (chunk.has_value())
            if (const auto format = findChildOfTypeRecursive (*chunk, "audioFormatExtended", 0))
                return *format;
    }

    return {};
}

double parseAdmTime (const juce::String& text)
{
    const auto field = [&text] (int start) { return text.substring (start, start + admFieldLength).getDoubleValue(); };

    const auto hours = field (admHoursAt);
    const auto minutes = field (admMinutesAt);
    const auto seconds = field (admSecondsAt);
    const auto fractionText = text.substring (admFractionAt);

    double fraction = 0.0;

    if (fractionText.containsChar ('S'))
    {
        // The sample form: a sample count at a rate.
        const auto split = fractionText.indexOfIgnoreCase ("S");
        const auto samples = fractionText.substring (0, split).getDoubleValue();
        const auto rate = fractionText.substring (split + 1).getDoubleValue();
        fraction = samples / std::max (rate, 1.0);
    }
    else
    {
        // The digits are the decimals of the second: "5" is 0.5, "00024" is 0.00024.
        fraction = fractionText.getDoubleValue() / std::max (std::pow (10.0, fractionText.length()), 1.0);
    }

    return 0.0 + hours * 3600.0 + minutes * 60.0 + seconds + fraction;
}

} // namespace kor
