#pragma once

#include "kor/core/CommandEntry.h"

namespace qrv
{

inline constexpr int numCommandEntries = 140;

// Every command, stored setting and named interface element of the program, in the order in
// which commands are registered, menus and option pages filled, toolbar items offered and
// settings loaded, saved and applied.
extern const kor::CommandEntry commandTable[numCommandEntries];

// The first row with this id, or null.
const kor::CommandEntry* findCommandEntry (juce::int32 id);

// The first row with this key, or null.
const kor::CommandEntry* findCommandEntry (const juce::String& key);

// The first row with this key; a blank row (and an assertion in a debug build) should the table
// lack it.
const kor::CommandEntry& commandRow (const juce::String& key);

} // namespace qrv
