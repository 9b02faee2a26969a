#include "app/CrashHandler.h"

#include "app/QuorvelApplication.h"

namespace qrv
{

void installCrashHandler()
{
}

void QuorvelApplication::unhandledException (const std::exception* e, const juce::String& sourceFilename, int lineNumber)
{
    kor::logFault (juce::String ("Unhandled exception: ") + (e != nullptr ? e->what() : "unknown") + " in "
                   + sourceFilename + " at line " + juce::String (lineNumber));
}

} // namespace qrv
