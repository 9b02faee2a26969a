/*
 * Compares the lines that displayValueTree sends to the logger with the expected texts, one table
 * row at a time. Each row gets its own CapturingLogger, which makes itself the current logger when
 * constructed and leaves none set when destroyed, so the lines of one row cannot reach the next.
 */
#include "kor/core/ValueTreeDump.h"

#include <gtest/gtest.h>

namespace
{
// Collects the texts that reach the current logger.
struct CapturingLogger : juce::Logger
{
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

juce::ValueTree chunksTree()
{
    juce::ValueTree root ("MetaData");
    root.setProperty ("x", 3, nullptr);
    juce::ValueTree chunks ("Chunks");
    juce::ValueTree fmt ("fmt");
    fmt.setProperty ("num_channels", 2, nullptr);
    // The cast stores a 64-bit value, and the next property is a string made of digits, so the
    // dump has to go by the type a property holds and not by how it prints.
    fmt.setProperty ("chunk_start", (juce::int64) 20, nullptr);
    fmt.setProperty ("rate", "48000", nullptr);
    fmt.setProperty ("gain", 0.5, nullptr);
    fmt.setProperty ("valid", true, nullptr);
    chunks.appendChild (fmt, nullptr);
    chunks.appendChild (juce::ValueTree ("data"), nullptr);
    root.appendChild (chunks, nullptr);
    return root;
}
} // namespace

TEST (ValueTreeDump, IndentsNodesPropertiesAndChildren)
{
    struct Case { const char* name; juce::ValueTree tree; int depth; juce::StringArray expected; };
    // The depth shifts the whole dump by three blanks per level: at depth 2, six more blanks
    // follow the one after the bar. Properties and children stand one level deeper than the Type
    // line of their node.
    const Case cases[] = {
        { "invalid tree writes nothing", juce::ValueTree(), 0, {} },
        { "bare node", juce::ValueTree ("Empty"), 0, { "DEBUG| Type: Empty" } },
        { "starting deeper", juce::ValueTree ("Empty"), 2, { "DEBUG|       Type: Empty" } },
        { "three levels",
          chunksTree(),
          0,
          { "DEBUG| Type: MetaData",
            "DEBUG|    x: 3 [int]",
            "DEBUG|    Type: Chunks",
            "DEBUG|       Type: fmt",
            "DEBUG|          num_channels: 2 [int]",
            // Only 32-bit integers and strings are marked: a number in a string is a string.
            "DEBUG|          chunk_start: 20",
            "DEBUG|          rate: 48000 [string]",
            "DEBUG|          gain: 0.5",
            "DEBUG|          valid: 1",
            "DEBUG|       Type: data" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CapturingLogger logger;
        kor::displayValueTree (c.tree, c.depth);
        EXPECT_EQ (logger.lines.joinIntoString ("\n"), c.expected.joinIntoString ("\n"));
    }
}
