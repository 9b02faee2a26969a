#pragma once

#include "kor/metadata/AudioMetadata.h"

#include <juce_data_structures/juce_data_structures.h>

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

} // namespace qrvtest
