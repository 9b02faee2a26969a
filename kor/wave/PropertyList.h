#pragma once

#include "kor/core/KeyedHash.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace kor
{

// The properties a chunk parser gathers for one node before it sets them: a later value of a
// name replaces the earlier one, and the name keeps its first spelling and place.
//
// Setting a property of a value tree searches the node's properties one by one, so a chunk that
// names hundreds of thousands of different properties would take hours to enter. The list finds
// names by hash and takes at most maxNames different ones per node; further names are left out
// (logged once). Real tags and XML elements stay far below it.
class PropertyList
{
public:
    static constexpr int maxNames = 1024;

    // ignoreCase: names that differ only in case are the same property.
    explicit PropertyList (bool ignoreCase = false) : m_ignoreCase (ignoreCase) {}

    // False when the name is new and the list is full: the value is left out.
    bool set (const juce::String& name, juce::var value);

    int size() const noexcept { return (int) m_entries.size(); }

    // Sets every property on the node, in the list's order.
    void applyTo (juce::ValueTree& node) const;

private:
    bool m_ignoreCase;
    bool m_overflowLogged = false;
    std::vector<std::pair<juce::String, juce::var>> m_entries;
    KeyedHashMap<juce::String, size_t> m_index;

    JUCE_DECLARE_NON_COPYABLE (PropertyList)
};

} // namespace kor
