/*
 * Gathers named values in a vector, with a hash index from each name to its position, until
 * applyTo writes them to a node.
 */
#include "kor/wave/PropertyList.h"

#include "kor/core/Logger.h"

namespace kor
{

bool PropertyList::set (const juce::String& name, juce::var value)
{
    const auto key = m_ignoreCase ? name.toUpperCase() : name;

    if (const auto found = m_index.find (key); found != m_index.end())
    {
        m_entries[found->second].second = std::move (value);
        return true;
    }

    if (size() >= maxNames)
    {
        if (! m_overflowLogged)
            logFault ("More than " + juce::String (maxNames) + " properties for one node: the rest are left out");

        m_overflowLogged = true;
        return false;
    }

    // The size is taken before the entry is added, which makes it the new entry's position; these
    // two lines must keep their order.
    m_index.emplace (key, m_entries.size());
    m_entries.emplace_back (name, std::move (value));
    return true;
}

void PropertyList::applyTo (juce::ValueTree& node) const
{
    for (const auto& [name, value] : m_entries)
        node.setProperty (juce::Identifier (name), value, nullptr);
}

} // namespace kor
