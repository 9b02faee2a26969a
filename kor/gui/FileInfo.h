#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// The facts about one file that the file system knows, as named rows of text for the file
// information table of the file panel. Derived classes add their own rows after these.
class FileInfo
{
public:
    FileInfo() = default;
    virtual ~FileInfo() = default;

    // Removes all rows; then, for a file that exists as a file (not a folder), adds the rows of
    // readFileProperties and returns true. A folder, a missing file or an empty path: false and
    // no rows.
    virtual bool load (const juce::File& file);

    // Adds or replaces, in this order: "Modified" (the date of the last change, without the time
    // of day: "5 Mar 2024"), "File ID" (the file system's identifier in decimal, 0 when it has
    // none) and, when the file has a version text, "Version".
    void readFileProperties (const juce::File& file);

    // Row name to text, in the order the names were first set.
    juce::NamedValueSet m_rows;

private:
    JUCE_DECLARE_NON_COPYABLE (FileInfo)
};

} // namespace kor
