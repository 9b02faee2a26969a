#include "kor/core/IdentifierOrder.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace kor
{

namespace
{
constexpr size_t maxKeptIdentifiers = 1 << 20;

std::mutex keptLock;
std::vector<juce::Identifier> kept;
}

std::vector<juce::Identifier> makeIdentifiersInPoolOrder (const std::vector<juce::String>& texts)
{
    std::vector<size_t> order (texts.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::sort (order.begin(), order.end(), [&texts] (size_t a, size_t b) { return texts[a].compare (texts[b]) < 0; });

    std::vector<juce::Identifier> names (texts.size());

    for (const auto i : order)
        if (texts[i].isNotEmpty())
            names[i] = juce::Identifier (texts[i]);

    return names;
}

void keepIdentifiers (const std::vector<juce::String>& texts)
{
    auto names = makeIdentifiersInPoolOrder (texts);

    const std::lock_guard<std::mutex> guard (keptLock);

    if (kept.size() + names.size() > maxKeptIdentifiers)
        kept.clear();

    kept.insert (kept.end(), std::make_move_iterator (names.begin()), std::make_move_iterator (names.end()));
}

} // namespace kor
