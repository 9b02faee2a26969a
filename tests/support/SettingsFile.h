#pragma once

#include "support/LogCapture.h"

#include <juce_core/juce_core.h>

#include <map>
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

} // namespace qrvtest
