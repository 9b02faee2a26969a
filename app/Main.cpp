#include "app/CommandLine.h"
#include "app/QuitSignals.h"
#include "app/QuorvelApplication.h"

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
    const auto given = argc > 0 ? argc - 1 : 0;
    const auto kept = qrv::countArgumentsKept (given, argv + 1, juce::File::getCurrentWorkingDirectory(), qrv::maxHandOffBytes);
    qrv::argumentsLeftOut() = given - kept;
    qrv::argumentsNotUtf8() = qrv::findNamesNotUtf8 (kept, argv + 1);

    qrv::QuorvelApplication::ownsProcess = true;
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (kept + 1, (const char**) argv);
}
