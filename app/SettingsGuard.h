#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qrv
{

// The settings file, and the XML texts stored in it, come from outside the program: an older
// version, an edit by hand, a damaged disk. The framework's XML parser recurses once per element
// level, expands the entities of a document type (also from files it names) and can be made to
// loop; it must not see a text whose shape allows that. A settings file it must not read is set
// aside, and the program starts with its defaults.
struct SettingsGuard
{
    // Larger than any settings file the program writes by far.
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // Whether the framework may read the file (also when there is none); when it may not, the
    // reason goes to `reason`: empty for a file that is not well-formed XML (as an unreadable
    // settings file always was), else what is wrong with its shape.
    static bool isSafe (const juce::File& file, juce::String& reason);

    // Moves an unsafe file aside (as <name>.unreadable, numbered when that is taken) and says so
    // in the log. True when the framework may read the file's place: the file was safe, is
    // missing or is gone.
    static bool setAsideIfUnsafe (const juce::File& file);

    // The framework parses every stored value as XML each time it saves the file (to store an XML
    // value as an element): a value read from the file whose shape is unsafe is removed from the
    // settings, and said so in the log, before anything saves them.
    static void dropUnsafeValues (juce::PropertySet& settings);

    // Why the framework's parser must not read a stored value, or empty when it may: a value that
    // does not begin with "<" holds no element for it to read.
    static juce::String whyValueUnsafe (const juce::String& value);

    // The XML of a stored value; null when there is none, when it is not XML or when its shape is
    // unsafe (that last one logged).
    static std::unique_ptr<juce::XmlElement> readXmlValue (const juce::PropertySet& settings, const juce::String& key);

    // The same for a value's text, which the caller has read under the key.
    static std::unique_ptr<juce::XmlElement> parseXmlValue (const juce::String& text, const juce::String& key);
};

} // namespace qrv
