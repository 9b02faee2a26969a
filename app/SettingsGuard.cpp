#include "app/SettingsGuard.h"

#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/core/TextBytes.h"
#include "kor/wave/XmlShapeCheck.h"

namespace qrv
{

namespace
{
// The file as the framework writes it: any character may be written as a reference, and no
// element holds text beside elements (the framework reads a value's XML back by writing it on one
// line, which fails on such an element).
constexpr kor::XmlShapeCheck::Rules fileRules { kor::XmlShapeCheck::maxDepth, true, false };
// A value: within the file, below its root and its value element.
constexpr kor::XmlShapeCheck::Rules valueRules { kor::XmlShapeCheck::maxDepth - 2, true, false };
} // namespace

bool SettingsGuard::isSafe (const juce::File& file, juce::String& reason)
{
    reason.clear();

    if (! file.existsAsFile())
        return true;

    // A device gives bytes without end and a named pipe waits for a writer: only a regular file
    // (or a link to one) is read.
    if (! kor::isRegularFile (file))
    {
        reason = "not a regular file";
        return false;
    }

    if (file.getSize() > maxFileBytes)
    {
        reason = "larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MiB";
        return false;
    }

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return false;

    // The framework's parser reads a file without a UTF-16 byte order mark as UTF-8 bytes as they
    // are, and steps over the end of a text whose last character is cut short.
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (int) bytes.getSize();
    const bool utf16 = size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                                     || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));

    if (! utf16 && ! kor::isStrictUtf8 (data, (size_t) size))
    {
        reason = "not UTF-8 text";
        return false;
    }

    // The text the parser reads, in whichever encoding its byte order mark tells.
    const auto text = juce::String::createStringFromData (data, size);

    // A file of blanks is read as no settings.
    if (text.trim().isEmpty())
        return true;

    // A file in the framework's binary form fails here too: the program never writes one, and the
    // framework takes the texts in it without checking them as UTF-8.
    kor::XmlShapeCheck shape (text, fileRules);
    const auto result = shape.check();

    if (result == kor::XmlShapeCheck::Result::malformed)
        return false;

    if (result != kor::XmlShapeCheck::Result::ok)
    {
        reason = kor::XmlShapeCheck::describe (result, fileRules);
        return false;
    }

    // The program never writes one, and the framework would expand its entities.
    if (shape.hasDocumentType())
    {
        reason = "it declares a document type";
        return false;
    }

    return true;
}

bool SettingsGuard::setAsideIfUnsafe (const juce::File& file)
{
    juce::String reason;

    if (isSafe (file, reason))
        return true;

    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling (false);
    const auto why = "Settings file could not be read" + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String())
                     + ", using defaults; ";

    if (file.moveFileTo (aside))
    {
        kor::logFault (why + "it was kept as [" + aside.getFullPathName() + "]");
        return true;
    }

    kor::logFault (why + "it could not be kept as [" + aside.getFullPathName() + "], so no settings are saved in this run");
    return false;
}

juce::String SettingsGuard::whyValueUnsafe (const juce::String& value)
{
    if (! value.trimStart().startsWithChar ('<'))
        return {};

    kor::XmlShapeCheck shape (value, valueRules);

    if (const auto result = shape.check(); result != kor::XmlShapeCheck::Result::ok)
        return kor::XmlShapeCheck::describe (result, valueRules);

    if (shape.hasDocumentType())
        return "it declares a document type";

    return {};
}

void SettingsGuard::dropUnsafeValues (juce::PropertySet& settings)
{
    const juce::ScopedLock guard (settings.getLock());
    const auto& values = settings.getAllProperties();
    juce::StringArray unsafe;

    for (int i = 0; i < values.size(); ++i)
    {
        const auto key = values.getAllKeys()[i];

        if (const auto reason = whyValueUnsafe (values.getAllValues()[i]); reason.isNotEmpty())
        {
            kor::logFault ("Setting " + key + " not read: " + reason);
            unsafe.add (key);
        }
    }

    for (const auto& key : unsafe)
        settings.removeValue (key);
}

std::unique_ptr<juce::XmlElement> SettingsGuard::readXmlValue (const juce::PropertySet& settings, const juce::String& key)
{
    return parseXmlValue (settings.getValue (key), key);
}

std::unique_ptr<juce::XmlElement> SettingsGuard::parseXmlValue (const juce::String& text, const juce::String& key)
{
    if (text.isEmpty())
        return nullptr;

    auto result = kor::XmlShapeCheck::Result::ok;
    auto xml = kor::XmlShapeCheck::parse (text, &result, valueRules);

    // A value that is plain text rather than XML is nothing to report.
    if (result != kor::XmlShapeCheck::Result::ok && result != kor::XmlShapeCheck::Result::malformed)
        kor::logFault ("Setting " + key + " not read: " + kor::XmlShapeCheck::describe (result, valueRules));

    return xml;
}

} // namespace qrv
