#include "engine/OpenWarning.h"

namespace qrv
{

OpenWarning::OpenWarning (const juce::String& message, const juce::File& file, const juce::String& detail)
{
    statusText = "Problem opening file";

    if (detail.isNotEmpty())
        statusText << " [" << detail << "] ";

    statusText << ": " << file.getFileName() << " !";

    faultText = message + " [" + detail + "]";

    popupText = message;

    if (detail.isNotEmpty())
        popupText << "\r\n\r\n" << detail;

    popupText << "\r\n\r\n" << file.getFullPathName() << ".";
}

} // namespace qrv
