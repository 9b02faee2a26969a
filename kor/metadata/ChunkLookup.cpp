/*
 * Looks up nodes by type, either among the direct children of the chunk list that chunkListOf
 * locates or by a recursive walk from a given node. Nodes handed out share their data with the
 * tree, as ValueTree copies do, so a change made through one shows in the tree.
 */
#include "kor/metadata/ChunkLookup.h"

namespace kor
{

namespace
{
const juce::Identifier metadataType { "MetaData" };
const juce::Identifier chunksType { "Chunks" };

// Ten levels below the start are examined, no more.
constexpr int maxSearchDepth = 10;

juce::ValueTree chunkListOf (const juce::ValueTree& tree)
{
    if (tree.getType() == metadataType)
        return tree.getChildWithName (chunksType);

    // A missing child gives an invalid tree, whose own lookup and iteration are harmless, so
    // callers loop over the result without a check.
    return tree.getChildWithName (metadataType).getChildWithName (chunksType);
}

bool isChunkOfType (const juce::ValueTree& node, const juce::String& chunkType)
{
    return node.getType().toString().equalsIgnoreCase (chunkType);
}
} // namespace

std::vector<juce::ValueTree> findChunks (const juce::ValueTree& tree, const juce::String& chunkType)
{
    std::vector<juce::ValueTree> found;

    for (const auto& node : chunkListOf (tree))
        if (isChunkOfType (node, chunkType))
            found.push_back (node);

    return found;
}

std::optional<juce::ValueTree> findChunk (const juce::ValueTree& tree, const juce::String& chunkType)
{
    for (const auto& node : chunkListOf (tree))
        if (isChunkOfType (node, chunkType))
            return node;

    return std::nullopt;
}

std::optional<juce::ValueTree> findChildOfTypeRecursive (const juce::ValueTree& tree, const juce::String& type, int depth)
{
    if (! tree.isValid())
        return std::nullopt;

    if (tree.getType().toString() == type)
        return tree;

    // Nodes at depth 10 are still compared above, but their children are not visited, which also
    // bounds the recursion.
    if (depth < maxSearchDepth)
        for (const auto& child : tree)
            if (auto hit = findChildOfTypeRecursive (child, type, depth + 1))
                return hit;

    return std::nullopt;
}

} // namespace kor
