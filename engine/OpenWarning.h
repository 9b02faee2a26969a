#pragma once

#include <juce_core/juce_core.h>

namespace qrv
{

// The texts of the warning that tells the user a file cannot be opened.
struct OpenWarning
{
    // message: what went wrong; detail: why, or empty; hint: what the user can do about it, for
    // the popup only, or empty.
    OpenWarning (const juce::String& message, const juce::File& file, const juce::String& detail,
                 const juce::String& hint = {});

    juce::String statusText; // for the status line
    juce::String faultText;  // for the log
    juce::String popupText;  // for the warning popup or message box
};

} // namespace qrv
