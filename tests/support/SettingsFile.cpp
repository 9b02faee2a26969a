/*
 * Builds the path of the program's settings file, writes such a file as properties XML and reads
 * one back into a map, so that tests can prepare stored values and look at them afterwards.
 */
#include "support/SettingsFile.h"

#include "app/ProductIdentity.h"
#include "kor/core/Logger.h"

namespace qrvtest
{

juce::File settingsFile()
{
    return kor::getAppDataFolder (qrv::getProductInfo(), {}).getChildFile ("Quorvel.settings");
}

void writeSettingsFile (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (const auto& [key, value] : values)
    {
        // XmlElement escapes quotes and angle brackets, so a value that is itself XML text still
        // fits in one attribute.
        juce::XmlElement element ("VALUE");
        element.setAttribute ("name", key);
        element.setAttribute ("val", value);
        text << "  " << element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";
    }

    text << "</PROPERTIES>\n";
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

std::map<juce::String, juce::String> readSettingsFile (const juce::File& file)
{
    std::map<juce::String, juce::String> values;
    const auto xml = juce::parseXMLIfTagMatches (file, "PROPERTIES");

    if (xml == nullptr)
        return values;

    for (auto* element : xml->getChildWithTagNameIterator ("VALUE"))
    {
        // A value stands either in a child element or in the `val` attribute, and the child wins.
        // When a name occurs twice, the later element's value is kept.
        auto* child = element->getFirstChildElement();
        values[element->getStringAttribute ("name")]
            = child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : element->getStringAttribute ("val");
    }

    return values;
}

} // namespace qrvtest
