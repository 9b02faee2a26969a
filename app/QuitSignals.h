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
// each one waits until installQuitSignalHandlers hands it on. Idempotent; false when the signals
// could not be caught (errno tells why). Needs no constructed object: it may run before the
// program's static objects are made.
bool catchQuitSignals();

// The start of main, before the framework starts up: the signals' thread watches from now on. A
// signal that comes before installQuitSignalHandlers has no message loop to go to yet, and the
// start may be held where no bound reaches it (a display that takes the connection and never
// answers): it arms the quit watchdog, which runs onStartQuit (given the signal's name)
// startQuitMs later unless the handlers were installed first. Installed in time, they are handed
// the signal as if it came then. Until the settings are read (quitWatchdogGuardsSettings) the
// watchdog's time is startQuitMs: nothing a quit could lose is there before. False when the
// thread could not be started (errno tells why); the signals then wait for the handlers.
bool watchQuitSignalsFromStart (int startQuitMs, std::function<void (const char* signalName)> onStartQuit);

// Installs the handlers (catching the signals, if that was not done yet); `onSignal` runs on the
// message thread, once per signal received, with the signal's name ("SIGTERM"). Each signal is
// posted to the message queue as it comes, so it waits only for the messages posted before it,
// whatever work keeps posting more. Called on the message thread, before the message loop runs;
// false when the handlers could not be installed (logged).
//
// The quit watchdog, when watchdogMs is not negative: the signals' thread runs onWatchdog
// watchdogMs after the first quit request (a signal as it comes, or armQuitWatchdog) unless
// boundQuitEnd came first. It is the last resort of a quit whose message thread never takes it
// up, or is held before the close has saved the settings: onWatchdog ends the process (or
// returns, when it finds the close under way after all). Its own work is bounded too: should it
// be held in turn (a disk that does not answer), SIGALRM's default action ends the process after
// watchdogOwnSeconds.
bool installQuitSignalHandlers (std::function<void (const juce::String& signalName)> onSignal, int watchdogMs = -1,
                                std::function<void()> onWatchdog = {});

constexpr unsigned int watchdogOwnSeconds = 10;

// Message thread: the settings are read; from now on a quit may lose them, and the watchdog's
// time is the one given to installQuitSignalHandlers.
void quitWatchdogGuardsSettings();

// Any thread: a quit was asked for (a close request the message thread took up). Only the first
// request of a run arms the watchdog; nothing after boundQuitEnd.
void armQuitWatchdog();

// Any thread: the close has done what must not be lost (the settings saved). The watchdog writes
// nothing any more; what it bounds from now on is the rest of the way to the process's end (the
// device, the window, the display's close, every thread's end): onEnd runs endMs from now unless
// the process has ended, or endQuitWatch was called, by then. onEnd ends the process. A negative
// endMs only ends the watchdog.
void boundQuitEnd (int endMs, std::function<void()> onEnd);

// Gives the signals their default action back; the signals' thread stops and is joined, unless
// it bounds the end of the process (boundQuitEnd): it then runs on until endQuitWatch. At the end
// of the shutdown.
void removeQuitSignalHandlers();

// The end of main, once the framework has let go of the display: the signals' thread stops and
// is joined. Also undoes removeQuitSignalHandlers' leave, for a process that runs on (tests).
void endQuitWatch();

} // namespace qrv
