/*
 * Walks a ValueTree depth first and logs each node's type, then its properties, then its children
 * one level deeper.
 */
#include "kor/core/ValueTreeDump.h"

#include "kor/core/Logger.h"

namespace kor
{

namespace
{
juce::String indent (int depth)
{
    // A negative depth counts as 0, since a repeat count must not go below zero.
    return juce::String::repeatedString ("   ", juce::jmax (0, depth));
}
} // namespace

void displayValueTree (const juce::ValueTree& tree, int depth)
{
    // An invalid tree logs nothing, not even its type line.
    if (! tree.isValid())
        return;

    logDebug (indent (depth) + "Type: " + tree.getType().toString());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const juce::Identifier name = tree.getPropertyName (i);
        const juce::var& value = tree.getProperty (name);

        // Only the two kinds a reader could mistake for each other are marked.
        const char* kind = value.isInt() ? " [int]" : value.isString() ? " [string]" : "";
        // Other kinds, such as doubles and booleans, get no mark.
        logDebug (indent (depth + 1) + name.toString() + ": " + value.toString() + kind);
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        displayValueTree (tree.getChild (i), depth + 1);
}

} // namespace kor
