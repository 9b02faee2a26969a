#pragma once

#include "kor/core/CommandEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kor
{

// Prepares a button from a command-table row: its name, accessible title and descriptions come
// from the row, it shows the pointing hand, and a click runs the action (an empty action is allowed).
void setupButton (juce::Button& button, CommandEntry entry, std::function<void()> onClick);

} // namespace kor
