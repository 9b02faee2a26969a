#include "engine/OpenWarning.h"

namespace qrv
{

OpenWarning::OpenWarning (const juce::String& message, const juce::File& file, const juce::String& detail,
                          const juce::String& hint)
{
    statusText = "Problem opening file";

    if (detail.isNotEmpty())
        statusText << " [" << detail << "] ";

    statusText << ": " << file.getFileName() << " !";

    faultText = message + " [" + detail + "]";

    popupText = message;

    if (detail.isNotEmpty())
        popupText << "\r\n\r\n" << detail;

    if (hint.isNotEmpty())
        popupText << (detail.isNotEmpty() ? "\r\n" : "\r\n\r\n") << hint;

    popupText << "\r\n\r\n" << file.getFullPathName() << ".";
}

} // namespace qrv
