#pragma once

#include "kor/metadata/AudioMetadata.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <utility>
#include <vector>

namespace qrvtest
{

// A metadata tree written as nested braces: type, properties, children.
using Properties = std::vector<std::pair<const char*, juce::var>>;

struct Node
{
    const char* type;
    Properties properties;
    std::vector<Node> children;
};

inline juce::ValueTree build (const Node& spec)
{
    juce::ValueTree node (spec.type);
    for (const auto& [name, value] : spec.properties)
        node.setProperty (name, value, nullptr);
    for (const auto& child : spec.children)
        node.appendChild (build (child), nullptr);
    return node;
}

// A model whose "MetaData" tree holds "Chunks" with these chunk nodes.
inline kor::AudioMetadata modelOf (const std::vector<Node>& chunks)
{
    kor::AudioMetadata model;
    model.m_metadata.appendChild (build ({ "Chunks", {}, chunks }), nullptr);
    return model;
}

// Every row of a display section in order, as label and text.
using Rows = std::vector<std::pair<std::string, std::string>>;

inline Rows rowsOf (const juce::ValueTree& section)
{
    Rows rows;
    for (int i = 0; i < section.getNumProperties(); ++i)
    {
        const auto name = section.getPropertyName (i);
        rows.emplace_back (name.toString().toStdString(), section.getProperty (name).toString().toStdString());
    }
    return rows;
}

// A new child of that type, appended to the parent.
inline juce::ValueTree child (juce::ValueTree parent, const juce::String& type)
{
    juce::ValueTree node (type);
    parent.appendChild (node, nullptr);
    return node;
}

} // namespace qrvtest
