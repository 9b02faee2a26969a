#pragma once

#include "kor/gui/VersionChecker.h"

#include <optional>

namespace kor
{

// What a reply of the update server means for this build. Pure: it reads the reply's text and
// nothing else, so it can be judged on any input.
struct VersionReply
{
    VersionChecker::State state = VersionChecker::noResult;
    VersionTriplet version;          // the offered version with upToDate and newerAvailable, else 0.0.0
    juce::String failure;            // why the reply is refused, for the log; empty when it is not

    // The version document is one flat object of texts; arrays and objects nested deeper than this
    // are not read. The framework's JSON parser recurses once per level, and a reply of a few
    // thousand brackets would exhaust the stack of the thread that parses it.
    static constexpr int maxDepth = 16;
    // Nor are numbers of more digits than this (the document holds none): the parser gathers an
    // integer's digits in 64 bits without a check, and a longer one overflows.
    static constexpr int maxDigits = 18;
    // Nor exponents of more digits than this: the parser gathers them in an int without a check.
    static constexpr int maxExponentDigits = 4;

    // Nothing when the text is not JSON at all (the checker's state is then left alone).
    static std::optional<VersionReply> evaluate (const juce::String& text, const juce::String& productName,
                                                 const VersionTriplet& currentVersion);

    // Why the framework's parser must not read the text (nested deeper than maxDepth, a number
    // longer than maxDigits, an exponent longer than maxExponentDigits, or a minus sign that no
    // digit follows), or empty when it may.
    // Counted as the parser reads the text: brackets and digits inside quoted texts (either quote)
    // do not count.
    static juce::String checkShape (const juce::String& text);
};

} // namespace kor
