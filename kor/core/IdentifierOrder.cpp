#include "kor/core/IdentifierOrder.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace kor
{

namespace
{
constexpr size_t maxKeptIdentifiers = 1 << 20;

// Names made at once past which the texts no node holds any more are cleared from the pool first.
constexpr size_t bulkNames = 1024;

std::mutex keptLock;
std::vector<juce::Identifier> kept;
}

std::vector<juce::Identifier> makeIdentifiersInPoolOrder (const std::vector<juce::String>& texts)
{
    // Each new name still moves every text after it, the names of files opened before among them
    // until the framework drops them, some time later: they are dropped first.
    if (texts.size() >= bulkNames)
        juce::StringPool::getGlobalPool().garbageCollect();

    std::vector<size_t> order (texts.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::sort (order.begin(), order.end(), [&texts] (size_t a, size_t b) { return texts[a].compare (texts[b]) < 0; });

    std::vector<juce::Identifier> names (texts.size());

    for (const auto i : order)
        if (texts[i].isNotEmpty())
            names[i] = juce::Identifier (texts[i]);

    return names;
}

std::vector<juce::Identifier> makeNumberedIdentifiers (const juce::String& prefix, size_t count)
{
    std::vector<juce::Identifier> names (count);

    if (count == 0)
        return names;

    // "0" comes first: no other number starts with its digit. Then the numbers from 1 in the
    // order of their texts: down a digit (n * 10) while that stays in range, else on to the next
    // number whose text does not start with the current one.
    names[0] = juce::Identifier (prefix + "0");
    size_t number = 1;

    for (size_t made = 1; made < count; ++made)
    {
        names[number] = juce::Identifier (prefix + juce::String ((juce::uint64) number));

        if (number * 10 < count)
        {
            number *= 10;
        }
        else
        {
            while (number % 10 == 9 || number + 1 >= count)
                number /= 10;

            ++number;
        }
    }

    return names;
}

void keepIdentifiers (const std::vector<juce::String>& texts)
{
    keepIdentifiers (makeIdentifiersInPoolOrder (texts));
}

void keepIdentifiers (std::vector<juce::Identifier> names)
{
    const std::lock_guard<std::mutex> guard (keptLock);

    if (kept.size() + names.size() > maxKeptIdentifiers)
        kept.clear();

    kept.insert (kept.end(), std::make_move_iterator (names.begin()), std::make_move_iterator (names.end()));
}

} // namespace kor
