#include "kor/metadata/DisplayRows.h"

#include "kor/core/Formatting.h"

#include <cmath>
#include <limits>

namespace kor
{

namespace
{
// Depths 0 to 100 are tested; the candidate formed at the last of them is taken as it is.
constexpr int maxUniqueNameDepth = 100;

// The timecode's hours and sub-second units are ints; the hours may still carry one.
constexpr double maxTimecodeSeconds = (std::numeric_limits<int>::max() - 1) * 3600.0;
constexpr double maxTimecodeFrameRate = std::numeric_limits<int>::max() / 2;
} // namespace

void appendLabelledText (juce::String label, const juce::String& value, juce::String& text)
{
    if (value.isEmpty())
        return;

    if (label.isNotEmpty() && text.containsIgnoreCase (label))
        return;

    if (text.isNotEmpty())
        text << " - ";

    text << label << value;
}

juce::String makeUniqueRowName (const juce::ValueTree& tree, const juce::String& name, const juce::String& prefix, int depth)
{
    auto candidate = name;

    while (candidate.isNotEmpty() && depth <= maxUniqueNameDepth && tree.hasProperty (juce::Identifier (candidate)))
    {
        ++depth;
        candidate = (prefix.isEmpty() ? juce::String ("Add. ") : prefix + " ") + candidate + " " + juce::String (depth);
    }

    return candidate;
}

juce::String addInfoRow (const juce::String& label, const juce::String& value, const juce::String& prefix, juce::ValueTree& section)
{
    // A row needs a label as well as a value: a property cannot be named by an empty text.
    if (value.isEmpty() || label.isEmpty())
        return {};

    const auto used = makeUniqueRowName (section, label, prefix, 0);
    section.setProperty (juce::Identifier (used), value, nullptr);
    return used;
}

void addInfoRowWithSummary (const juce::String& label, const juce::String& value, juce::String& summary,
                            const juce::String& prefix, juce::ValueTree& section)
{
    if (value.isEmpty())
        return;

    // A row stored under a derived label repeats a value the summary has already.
    if (addInfoRow (label, value, prefix, section) == label)
        appendLabelledText (label + ": ", value, summary);
}

juce::String timecodeRateText (double frameRate, const juce::String& timecodeFlag)
{
    if (! (frameRate > 0.0 && std::isfinite (frameRate)) || frameRate > maxTimecodeFrameRate)
        return {};

    const auto rateText = formatFrameRate (frameRate, timecodeFlag);
    return rateText.isNotEmpty() ? " (" + rateText + ")" : juce::String();
}

bool isDropFrameFlag (const juce::String& timecodeFlag)
{
    return timecodeFlag.trim().equalsIgnoreCase ("DF");
}

juce::String formatTimecodeWithRateText (double seconds, double frameRate, bool dropFrame, const juce::String& rateText)
{
    // Also refuses a time that is not a number: it cannot be written as timecode. Nor can times
    // and rates from damaged files whose hours or frame numbers do not fit the timecode's fields.
    if (! (seconds >= 0.0) || ! (seconds < maxTimecodeSeconds))
        return {};

    const auto hasFrameRate = frameRate > 0.0 && std::isfinite (frameRate);

    if (hasFrameRate && frameRate > maxTimecodeFrameRate)
        return {};

    auto text = toTimecodeString ({ seconds, hasFrameRate ? frameRate : 1000.0, hasFrameRate && dropFrame });
    text << rateText;
    return text;
}

juce::String formatTimecodeText (double seconds, double frameRate, const juce::String& timecodeFlag, bool appendFrameRate)
{
    return formatTimecodeWithRateText (seconds, frameRate, isDropFrameFlag (timecodeFlag),
                                       appendFrameRate ? timecodeRateText (frameRate, timecodeFlag) : juce::String());
}

} // namespace kor
