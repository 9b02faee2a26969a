#include "app/SingleInstance.h"

namespace qrv
{

bool SingleInstance::parseMessage (const juce::String& applicationName, const juce::String& message, juce::String& commandLine)
{
    const juce::String prefix = applicationName + "/";

    if (! message.startsWith (prefix))
        return false;

    commandLine = message.substring (prefix.length());
    return true;
}

} // namespace qrv
