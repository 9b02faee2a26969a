#include "app/CommandLine.h"
#include "app/QuitSignals.h"
#include "app/QuorvelApplication.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Before the program's other static objects are made, and long before the framework starts up:
// a session that ends, or a terminal that closes, while the program is still loading asks it to
// quit, and it quits with its shutdown as soon as it can instead of dying by the signal with
// nothing saved. The signal catching uses nothing that needs constructing.
__attribute__ ((constructor (101))) void catchQuitSignalsFirst()
{
    qrv::catchQuitSignals();
}
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (qrv::QuorvelApplication)

// The framework's own start, with the arguments it is given bounded first: only the first audio
// file of a command line is opened, and a file manager may pass thousands.
extern "C" int main (int argc, char* argv[])
{
    // From the first moment, a quit ends the program however the start is held. Then the display,
    // asked within a bound: the framework's own connection, made as it starts up, waits for an
    // answer without one.
    qrv::watchQuitSignalsFromStart (qrv::QuorvelApplication::startQuitMs, &qrv::QuorvelApplication::endStartOnQuit);

    if (! qrv::QuorvelApplication::askDisplay())
    {
        // The thread that asked is still waiting on the display: the process ends without it.
        qrv::endQuitWatch();
        std::fflush (nullptr);
        std::_Exit (qrv::QuorvelApplication::noDisplayExitCode);
    }

    const auto given = argc > 0 ? argc - 1 : 0;
    const auto kept = qrv::countArgumentsKept (given, argv + 1, juce::File::getCurrentWorkingDirectory(), qrv::maxHandOffBytes);
    qrv::argumentsLeftOut() = given - kept;
    qrv::argumentsNotUtf8() = qrv::findNamesNotUtf8 (kept, argv + 1);

    qrv::QuorvelApplication::ownsProcess = true;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    const auto status = juce::JUCEApplicationBase::main (kept + 1, (const char**) argv);

    // The framework has let go of the display: nothing is left for the quit's bound to watch.
    qrv::endQuitWatch();
    return status;
}
