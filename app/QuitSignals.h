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
//
// The quit watchdog, when watchdogMs is not negative: the signals' thread runs onWatchdog
// watchdogMs after the first quit request (a signal as it comes, or armQuitWatchdog) unless
// disarmQuitWatchdog came first. It is the last resort of a quit whose message thread never takes
// it up, or is held before the close has saved the settings: onWatchdog ends the process (or
// returns, when it finds the close under way after all). Its own work is bounded too: should it
// be held in turn (a disk that does not answer), SIGALRM's default action ends the process after
// watchdogOwnSeconds.
bool installQuitSignalHandlers (std::function<void (const juce::String& signalName)> onSignal, int watchdogMs = -1,
                                std::function<void()> onWatchdog = {});

constexpr unsigned int watchdogOwnSeconds = 10;

// Any thread: a quit was asked for (a close request the message thread took up). Only the first
// request of a run arms the watchdog; nothing after disarmQuitWatchdog.
void armQuitWatchdog();

// Any thread: the close has done what must not be lost (the settings saved) and bounds the rest
// itself; the watchdog stays quiet from now on.
void disarmQuitWatchdog();

// Gives the signals their default action back and stops listening (the thread that watches for
// them is joined); at the end of the shutdown.
void removeQuitSignalHandlers();

} // namespace qrv
