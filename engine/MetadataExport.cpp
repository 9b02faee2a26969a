#include "engine/MetadataExport.h"

#include "kor/core/Logger.h"

#include <set>

namespace qrv
{

namespace
{
// Names are kept to ASCII letters, digits, "_", "-" and "."; ":" is left out as well, since a
// namespace-aware reader takes the text before it as an (unbound) prefix.
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

bool isNameStart (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The characters of XML 1.0: tab, line feed, carriage return, U+0020..U+D7FF, U+E000..U+FFFD
// and U+10000..U+10FFFF. Anything else is not allowed even as a character reference.
bool isXmlCharacter (juce::juce_wchar c) noexcept
{
    const auto u = (juce::uint32) c;
    return u == 0x9 || u == 0xa || u == 0xd || (u >= 0x20 && u <= 0xd7ff) || (u >= 0xe000 && u <= 0xfffd)
           || (u >= 0x10000 && u <= 0x10ffff);
}

juce::String makeValidXmlText (const juce::String& text)
{
    bool valid = true;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isXmlCharacter (*p))
            valid = false;

    if (valid)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        result += isXmlCharacter (*p) ? *p : (juce::juce_wchar) 0xfffd;

    return result;
}

// The framework stores binary property values as base-64 text, marking the name with a prefix.
juce::String valueText (const juce::var& value, juce::String& name)
{
    if (auto* block = value.getBinaryData())
    {
        name = "base64_" + name;
        return block->toBase64Encoding();
    }

    if (value.isObject() || value.isArray() || value.isMethod())
        return {};

    return value.toString();
}
} // namespace

juce::String makeValidXmlName (const juce::String& name)
{
    juce::String result;
    result.preallocateBytes ((size_t) name.length() + 1);

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        result += isNameCharacter (*p) ? *p : (juce::juce_wchar) '_';

    if (result.isEmpty() || ! isNameStart (result[0]))
        result = "_" + result;

    return result;
}

std::unique_ptr<juce::XmlElement> createValidXml (const juce::ValueTree& tree)
{
    auto element = std::make_unique<juce::XmlElement> (makeValidXmlName (tree.getType().toString()));
    std::set<juce::String> taken;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto property = tree.getPropertyName (i);
        auto name = property.toString();
        const auto text = makeValidXmlText (valueText (tree.getProperty (property), name));
        name = makeValidXmlName (name);

        // Two names may end up the same once made valid; a repeated attribute is not XML.
        if (taken.count (name) > 0)
        {
            int number = 2;

            while (taken.count (name + "_" + juce::String (number)) > 0)
                ++number;

            name = name + "_" + juce::String (number);
        }

        taken.insert (name);
        element->setAttribute (juce::Identifier (name), text);
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        element->addChildElement (createValidXml (tree.getChild (i)).release());

    return element;
}

juce::Result exportMetadataXml (const kor::AudioMetadata& model, const juce::File& target)
{
    const auto nothingToExport = juce::Result::fail ("No audio metadata to export");

    if (! model.m_isValid)
        return nothingToExport;

    const auto fileData = model.m_metadata.getChildWithName ("FileData");
    const auto metaData = model.m_metadata.getChildWithName ("MetaData");

    if (! fileData.isValid() || ! metaData.isValid())
        return nothingToExport;

    juce::ValueTree data ("data");
    data.appendChild (fileData.createCopy(), nullptr);
    data.appendChild (metaData.createCopy(), nullptr);

    const auto xml = createValidXml (data);
    // Spelled out: the exported files keep this form whatever the framework's defaults become.
    auto textFormat = juce::XmlElement::TextFormat();
    textFormat.dtd = {};
    textFormat.customHeader = {};
    textFormat.customEncoding = {};
    textFormat.addDefaultHeader = true;
    textFormat.lineWrapLength = 60;
    textFormat.newLineChars = "\r\n";

    // Written beside the target first, as the framework's own file writing does, but keeping the
    // system's reason when it fails (a folder that may not be written, a read-only file system).
    juce::String reason;
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream stream (temporary.getFile());

        if (stream.failedToOpen())
        {
            reason = stream.getStatus().getErrorMessage();
        }
        else
        {
            xml->writeTo (stream, textFormat);
            stream.flush();

            if (stream.getStatus().failed())
                reason = stream.getStatus().getErrorMessage();
        }
    }

    if (reason.isEmpty() && ! temporary.overwriteTargetFileWithTemporary())
        reason = "the file could not be replaced";

    if (reason.isNotEmpty())
    {
        const auto failure = "Could not write metadata to " + target.getFullPathName() + " [" + reason + "]";
        kor::logFault (failure);
        return juce::Result::fail (failure);
    }

    return juce::Result::ok();
}

} // namespace qrv
