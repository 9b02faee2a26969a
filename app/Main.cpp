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

START_JUCE_APPLICATION (qrv::QuorvelApplication)
