#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qrvtest
{

// The program's settings file for the current HOME.
juce::File settingsFile();

// Writes a settings file the way a user's editor would leave it: the framework's properties
// XML with one VALUE element per key.
void writeSettingsFile (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& values);

// The values of a settings file by key; an XML value comes back as its one-line text.
// Empty when the file is missing or not a properties file.
std::map<juce::String, juce::String> readSettingsFile (const juce::File& file);

// Collects the log lines written while it is the framework's current logger.
class LogCapture : public juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    void logMessage (const juce::String& message) override;

    juce::StringArray getLines() const;
    bool contains (const juce::String& text) const;

    // A FAULT line with this text (which the logger ends with "!").
    bool containsFault (const juce::String& text) const;

private:
    mutable std::mutex m_lock;
    juce::StringArray m_lines;
};

} // namespace qrvtest
