/*
 * Turns the constant texts of command rows into framework strings and ties the rows to components.
 * setComponentInfo stores a row's key as the component's name, and findComponentForEntry later
 * searches by that name, so a component renamed in between is no longer found.
 */
#include "kor/core/CommandEntry.h"

namespace kor
{

juce::String CommandEntry::toString (const char* text)
{
    if (text == nullptr)
        return {};

    // Read as unsigned: where char is signed, a byte such as 0xE9 would be negative and pass the
    // test below as ASCII.
    auto* bytes = reinterpret_cast<const unsigned char*> (text);
    bool ascii = true;

    for (auto* p = bytes; *p != 0 && ascii; ++p)
        ascii = *p < 0x80;

    // ASCII reads the same in every 8-bit encoding: the common case needs no conversion.
    if (ascii)
        return juce::String::fromUTF8 (text);

    juce::String result;

    for (auto* p = bytes; *p != 0; ++p)
        result += static_cast<juce::juce_wchar> (*p);

    return result;
}

// Texts are compared by content, not by pointer, so a null text equals an empty one.
bool CommandEntry::operator== (const CommandEntry& other) const
{
    return id == other.id && flags == other.flags
        && getKey() == other.getKey()
        && getName() == other.getName()
        && getDefaultValue() == other.getDefaultValue()
        && getCategory() == other.getCategory()
        && getIcon() == other.getIcon()
        && getToggledIcon() == other.getToggledIcon()
        && getDescription() == other.getDescription()
        && getHint() == other.getHint();
}

void setComponentInfo (juce::Component& component, const CommandEntry& entry)
{
    component.setName (entry.getKey());
    component.setTitle (entry.getName());
    component.setDescription (entry.getDescription());
    component.setHelpText (entry.getDescription());
}

juce::Component* findComponentForEntry (juce::Component* root, const CommandEntry& entry)
{
    if (root == nullptr)
        return nullptr;

    if (root->getName() == entry.getKey())
        return root;

    for (auto* child : root->getChildren())
        if (auto* found = findComponentForEntry (child, entry))
            return found;

    return nullptr;
}

} // namespace kor
