#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace qrvtest
{

// Records the names of a tree's changed properties, in order, while it exists, so that a change
// written back (or not written at all) can be seen.
struct PropertyChanges : juce::ValueTree::Listener
{
    explicit PropertyChanges (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~PropertyChanges() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { changed.add (p.toString()); }

    juce::ValueTree tree;
    juce::StringArray changed;
};

} // namespace qrvtest
