/*
 * Recognises a message by its prefix and yields the text behind it; the byte form only vets and
 * decodes, then leaves the prefix check to the string form.
 */
#include "app/SingleInstance.h"

#include "kor/core/TextBytes.h"

#include <limits>

namespace qrv
{

bool SingleInstance::parseMessage (const juce::String& applicationName, const juce::String& message, juce::String& commandLine)
{
    const juce::String prefix = applicationName + "/";

    if (! message.startsWith (prefix))
        return false;

    // Written only on a match, so a refused message leaves the caller's string as it was; a bare
    // prefix matches too and gives an empty command line.
    commandLine = message.substring (prefix.length());
    return true;
}

bool SingleInstance::parseMessage (const juce::String& applicationName, const std::string& bytes, juce::String& commandLine)
{
    const auto size = static_cast<int> (bytes.size());

    // fromUTF8 takes an int length and reads a negative one as "up to the zero byte", so the
    // narrowed size is used only once this check has passed.
    if (bytes.size() > static_cast<size_t> (std::numeric_limits<int>::max())
        || ! kor::isStrictUtf8 (bytes.data(), bytes.size()))
        return false;

    return parseMessage (applicationName, juce::String::fromUTF8 (bytes.data(), size), commandLine);
}

} // namespace qrv
