#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qrvtest
{

// `count` different texts of one length, each the prefix and then pairs "A\u4E00" or "B\u4D9B":
// the framework's string hash (h = 101 * h + c) adds both pairs alike, so all of them hash to one
// value. The twin is as many texts of the same length that it hashes apart (pairs "A\u4E00" or
// "A\u4E01"): what the colliding ones cost is measured against it.
std::vector<juce::String> collidingTexts (int count, const juce::String& prefix = {});
std::vector<juce::String> collidingTextsTwin (int count, const juce::String& prefix = {});

// The same, for the Python fixture scripts: colliding(n, prefix='', twin=False) returns a list
// of str. Put before a script that uses it.
extern const char* const collidingTextsPython;

} // namespace qrvtest
