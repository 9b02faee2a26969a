#include "kor/metadata/ChunkLookup.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree chunk (const char* type, int order)
{
    juce::ValueTree node (type);
    node.setProperty ("order", order, nullptr);
    return node;
}

// "MetaData" > "Chunks" > RIFF, fmt, LIST, bext, list, data.
juce::ValueTree metadataTree()
{
    juce::ValueTree chunks ("Chunks");
    int order = 0;
    for (const auto* type : { "RIFF", "fmt", "LIST", "bext", "list", "data" })
        chunks.appendChild (chunk (type, order++), nullptr);

    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);
    return metadata;
}

// The processed shape: a root named after the file holding "FileData" and "MetaData".
juce::ValueTree reRooted (const juce::ValueTree& metadata)
{
    juce::ValueTree root ("take1.wav");
    root.appendChild (juce::ValueTree ("FileData"), nullptr);
    root.appendChild (metadata, nullptr);
    return root;
}

// A chain of nodes "n0" > "n1" > ... > "n<depth>".
juce::ValueTree chain (int depth)
{
    juce::ValueTree root ("n0");
    auto node = root;

    for (int i = 1; i <= depth; ++i)
    {
        juce::ValueTree child ("n" + juce::String (i));
        node.appendChild (child, nullptr);
        node = child;
    }

    return root;
}
} // namespace

TEST (ChunkLookup, FindsChunksInBothTreeShapes)
{
    const auto metadata = metadataTree();
    const auto root = reRooted (metadata);

    struct Case { const char* type; std::vector<int> orders; };
    const Case cases[] = {
        { "fmt", { 1 } },
        { "FMT", { 1 } },   // the type is compared without regard to case
        { "list", { 2, 4 } }, // both spellings, in chunk order
        { "LIST", { 2, 4 } },
        { "data", { 5 } },
        { "fmt ", {} },     // the trailing blank is not trimmed by the lookup
        { "cue", {} },
    };

    for (const auto* tree : { &metadata, &root })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.type) + " in " + tree->getType().toString());
            std::vector<int> found;
            for (const auto& node : kor::findChunks (*tree, c.type))
                found.push_back ((int) node["order"]);
            EXPECT_EQ (found, c.orders);

            const auto first = kor::findChunk (*tree, c.type);
            ASSERT_EQ (first.has_value(), ! c.orders.empty());
            if (first.has_value())
                EXPECT_EQ ((int) (*first)["order"], c.orders.front());
        }
    }

    // Both shapes hand out the same node object.
    EXPECT_EQ (*kor::findChunk (metadata, "bext"), *kor::findChunk (root, "BEXT"));
}

TEST (ChunkLookup, TreesWithoutAChunkListGiveNothing)
{
    juce::ValueTree emptyMetadata ("MetaData");
    juce::ValueTree otherRoot ("take1.wav");
    otherRoot.appendChild (juce::ValueTree ("Chunks"), nullptr); // not below "MetaData"
    juce::ValueTree lowerCase ("metadata");                    // the root type is compared exactly
    lowerCase.appendChild (metadataTree().getChildWithName ("Chunks").createCopy(), nullptr);

    for (const auto& tree : { juce::ValueTree(), emptyMetadata, otherRoot, lowerCase })
    {
        EXPECT_TRUE (kor::findChunks (tree, "fmt").empty());
        EXPECT_FALSE (kor::findChunk (tree, "fmt").has_value());
    }
}

TEST (ChunkLookup, RecursiveSearchReachesTenLevels)
{
    const auto tree = chain (11);

    struct Case { const char* type; bool found; };
    const Case cases[] = {
        { "n0", true },  // the tree itself
        { "n1", true },
        { "n10", true }, // ten levels below the start
        { "n11", false },
        { "N1", false }, // exact type
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto hit = kor::findChildOfTypeRecursive (tree, c.type, 0);
        ASSERT_EQ (hit.has_value(), c.found);
        if (hit.has_value())
            EXPECT_EQ (hit->getType().toString(), c.type);
    }

    // A start depth counts against the limit.
    EXPECT_FALSE (kor::findChildOfTypeRecursive (tree, "n10", 1).has_value());
    EXPECT_FALSE (kor::findChildOfTypeRecursive (juce::ValueTree(), "n0", 0).has_value());
}

TEST (ChunkLookup, RecursiveSearchIsDepthFirst)
{
    // root > a > (x > SPEED #1), b > SPEED #2: the deeper node of the first branch wins.
    juce::ValueTree root ("root"), a ("a"), x ("x"), b ("b"), first ("SPEED"), second ("SPEED");
    first.setProperty ("n", 1, nullptr);
    second.setProperty ("n", 2, nullptr);
    x.appendChild (first, nullptr);
    a.appendChild (x, nullptr);
    b.appendChild (second, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (b, nullptr);

    EXPECT_EQ ((int) (*kor::findChildOfTypeRecursive (root, "SPEED", 0))["n"], 1);
}
