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
// From the first moment of the process: the quit signals no longer end it by their default action,
// each one waits until installQuitSignalHandlers hands it on. A signal that comes while the
// program is still loading is so taken up as soon as its start-up is done. Idempotent; false when
// the signals could not be caught (errno tells why). Needs no constructed object: it may run
// before the program's static objects are made.
bool catchQuitSignals();

// Installs the handlers (catching the signals, if that was not done yet); `onSignal` runs on the
// message thread, once per signal received, with the signal's name ("SIGTERM"). Each signal is
// posted to the message queue as it comes, so it waits only for the messages posted before it,
// whatever work keeps posting more. Called on the message thread, before the message loop runs;
// false when the handlers could not be installed (logged).
bool installQuitSignalHandlers (std::function<void (const juce::String& signalName)> onSignal);

// Gives the signals their default action back and stops listening (the thread that watches for
// them is joined); at the end of the shutdown.
void removeQuitSignalHandlers();

} // namespace qrv
