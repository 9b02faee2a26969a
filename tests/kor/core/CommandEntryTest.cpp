/*
 * Checks rows of a command table: how their Latin-1 texts become strings, when two rows are equal,
 * and how a row is tied to a component. One sample row, loop, serves the equality, component and
 * search tests. setComponentInfo writes the row's key into the component's name and
 * findComponentForEntry looks for that same name, so the two have to agree on it. Null and empty
 * texts count as the same in conversion and comparison.
 */
#include "kor/core/CommandEntry.h"

#include <gtest/gtest.h>

namespace
{
const kor::CommandEntry loop { 1536, "loop", "Loop", "1", 0xf8, "Transport", "_009looping", "_009loopingoff",
                               "Enable or disable playback looping.", "" };
} // namespace

TEST (CommandEntry, TextsAreLatin1AndAbsentTextsAreEmpty)
{
    EXPECT_EQ (kor::CommandEntry::toString (nullptr), juce::String());
    EXPECT_EQ (kor::CommandEntry::toString (""), juce::String());
    EXPECT_EQ (kor::CommandEntry::toString ("Zoom In"), "Zoom In");

    // Bytes from 0x80 up are the code points of the same value, never UTF-8 sequences.
    const char latin1[] = { 'C', static_cast<char> (0xe9), 'l', static_cast<char> (0xff), 0 };
    // The array ends in an explicit 0 because a char array filled from a braced list gets no
    // terminator of its own, and toString is given no length.
    const auto text = kor::CommandEntry::toString (latin1);
    ASSERT_EQ (text.length(), 4);
    EXPECT_EQ (text[1], static_cast<juce::juce_wchar> (0xe9));
    EXPECT_EQ (text[3], static_cast<juce::juce_wchar> (0xff));
    // The sum is 1 + 2 + 1 + 2 bytes for the characters plus 1 for the terminator, which
    // sizeInBytes includes.
    EXPECT_EQ (text.toUTF8().sizeInBytes(), 7u); // two characters take two bytes each in UTF-8
}

TEST (CommandEntry, EqualityComparesIdFlagsAndEveryText)
{
    EXPECT_TRUE (loop == loop);

    const kor::CommandEntry empty { 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr };
    const kor::CommandEntry emptyTexts { 0, "", "", "", 0, "", "", "", "", "" };
    EXPECT_TRUE (empty == empty);
    EXPECT_TRUE (empty == emptyTexts) << "an absent text equals the empty text";

    struct Case { const char* name; kor::CommandEntry other; };
    // Each row differs from loop in a single field. 0x78 is 0xf8 with the top bit cleared, so one
    // flag bit is enough to make rows unequal.
    const Case cases[] = {
        { "id", { 1537, "loop", "Loop", "1", 0xf8, "Transport", "_009looping", "_009loopingoff", "Enable or disable playback looping.", "" } },
        { "flags", { 1536, "loop", "Loop", "1", 0x78, "Transport", "_009looping", "_009loopingoff", "Enable or disable playback looping.", "" } },
        { "key case", { 1536, "Loop", "Loop", "1", 0xf8, "Transport", "_009looping", "_009loopingoff", "Enable or disable playback looping.", "" } },
        { "default", { 1536, "loop", "Loop", "0", 0xf8, "Transport", "_009looping", "_009loopingoff", "Enable or disable playback looping.", "" } },
        { "toggled icon", { 1536, "loop", "Loop", "1", 0xf8, "Transport", "_009looping", "", "Enable or disable playback looping.", "" } },
        { "hint only", { 1536, "loop", "Loop", "1", 0xf8, "Transport", "_009looping", "_009loopingoff", "Enable or disable playback looping.", "Open a file" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (loop == c.other);
        EXPECT_TRUE (loop != c.other);
    }
}

TEST (CommandEntry, ComponentInfoComesFromTheRow)
{
    juce::Component component;
    kor::setComponentInfo (component, loop);
    EXPECT_EQ (component.getName(), "loop");
    EXPECT_EQ (component.getTitle(), "Loop");
    EXPECT_EQ (component.getDescription(), "Enable or disable playback looping.");
    EXPECT_EQ (component.getHelpText(), "Enable or disable playback looping.");

    // The component still carries the texts of loop, so an empty description has to overwrite them
    // rather than be skipped.
    const kor::CommandEntry noDescription { 4120, "wave_panel", "Wave Panel", "0", 0x01, "", "", "", "", "" };
    kor::setComponentInfo (component, noDescription);
    EXPECT_EQ (component.getName(), "wave_panel");
    EXPECT_TRUE (component.getDescription().isEmpty());
    EXPECT_TRUE (component.getHelpText().isEmpty());
}

TEST (CommandEntry, FindComponentSearchesDepthFirstFromTheRoot)
{
    juce::Component root, first, firstChild, second;
    root.addChildComponent (first);
    root.addChildComponent (second);
    first.addChildComponent (firstChild);

    EXPECT_EQ (kor::findComponentForEntry (nullptr, loop), nullptr);
    EXPECT_EQ (kor::findComponentForEntry (&root, loop), nullptr);

    // A child's subtree comes before the next child.
    firstChild.setName ("loop");
    second.setName ("loop");
    // The visiting order is root, first, firstChild, second, and the first match ends the search,
    // so the duplicate name on second is not reached.
    EXPECT_EQ (kor::findComponentForEntry (&root, loop), &firstChild);

    // The root itself comes first.
    root.setName ("loop");
    EXPECT_EQ (kor::findComponentForEntry (&root, loop), &root);

    // Letter case counts.
    root.setName ("Loop");
    firstChild.setName ("LOOP");
    // second kept its name from above; root and firstChild are visited before it and passed over.
    EXPECT_EQ (kor::findComponentForEntry (&root, loop), &second);
}
