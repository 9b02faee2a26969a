#include "app/CrashHandler.h"

#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

void QuorvelApplication::unhandledException (const std::exception* e, const juce::String& sourceFilename, int lineNumber)
{
    const juce::String what = e != nullptr ? juce::String::fromUTF8 (e->what()) : juce::String ("un-handled exception");
    const juce::String message = "An " + what + " occurred in " + sourceFilename + " at line " + juce::String (lineNumber);
    kor::logFault (message);

    // The bracket names where it happened, which is what a user can pass on.
    const juce::String title = "There was a problem in " + juce::String (getProductInfo().name) + " ["
                             + juce::File::createFileWithoutCheckingPath (sourceFilename).getFileName() + ":"
                             + juce::String (lineNumber) + "]!!";

    // Inside the window, as the program's other warnings, while there is one; before it is made
    // and after it is gone, the framework's own box. Neither blocks the message loop, which goes
    // on with the next event.
    if (auto* mainComponent = getMainComponent())
    {
        mainComponent->showPopup (title, message, false, kor::PopupWindow::Properties());
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

} // namespace qrv
