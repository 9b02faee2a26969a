#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qrv
{

// The signals that ask a program to end: SIGTERM (a desktop session that logs out), SIGHUP (the
// terminal it was started from going away) and SIGINT (Ctrl+C). Each one is handed to the message
// thread as a close request, so the program ends with its whole shutdown instead of the signal's
// default end, which saves nothing and leaves its audio client behind.
//
// Installs the handlers; `onSignal` runs on the message thread, once per signal received, with
// the signal's name ("SIGTERM"). Called on the message thread, before the message loop runs;
// false when the handlers could not be installed (logged).
bool installQuitSignalHandlers (std::function<void (const juce::String& signalName)> onSignal);

// Gives the signals their default action back and stops listening; at the end of the shutdown.
void removeQuitSignalHandlers();

} // namespace qrv
