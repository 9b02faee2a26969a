#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// One constant row of an application's command table: a command, a stored setting or a named
// interface element, with every text the interface shows for it. Rows are never built or
// changed at run time; absent texts (null) count as empty.
struct CommandEntry
{
    enum Flags
    {
        isElement = 0x01, // an interface element or window part, not a command
        isSetting = 0x08, // a stored setting with a default
        isCommand = 0x10, // an application command
        inOptions = 0x20, // has an editor on the options page of its category
        inMenu = 0x40,    // listed in the menu of its category
        onToolbar = 0x80  // may be placed on the toolbar
    };

    juce::int32 id;            // not unique: the first row with an id wins a lookup
    const char* key;           // settings key, state-tree property and component name
    const char* name;          // short name, menu item and option label
    const char* defaultValue;  // "0"/"1", a choice index, a number or an ARGB colour in hex
    juce::int32 flags;
    const char* category;
    const char* icon;          // image name without the resource suffix: the picture of the on (ticked) state
    const char* toggledIcon;   // the picture of the off state, where the row has one ("_001play" for play)
    const char* description;   // tooltip, command description and help text
    const char* hint;          // shown while the element is disabled

    bool hasFlag (Flags flag) const noexcept { return (flags & flag) != 0; }

    juce::String getKey() const { return toString (key); }
    juce::String getName() const { return toString (name); }
    juce::String getDefaultValue() const { return toString (defaultValue); }
    juce::String getCategory() const { return toString (category); }
    juce::String getIcon() const { return toString (icon); }
    juce::String getToggledIcon() const { return toString (toggledIcon); }
    juce::String getDescription() const { return toString (description); }
    juce::String getHint() const { return toString (hint); }

    // Every byte is one character of the same code point (Latin-1); null gives the empty text.
    static juce::String toString (const char* text);

    bool operator== (const CommandEntry& other) const;
    bool operator!= (const CommandEntry& other) const { return ! operator== (other); }
};

// Gives the component the row's identity: its name is the row's key, its accessibility title
// the row's name, its accessibility description and help text the row's description.
void setComponentInfo (juce::Component& component, const CommandEntry& entry);

// The first component named like the row's key, searched depth-first from root (root itself
// first); null when there is none.
juce::Component* findComponentForEntry (juce::Component* root, const CommandEntry& entry);

} // namespace kor
