#include "ui/main/AboutPanel.h"

#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"
#include "kor/gui/DesktopOpener.h"

namespace qrv
{

// The desktop's opener shows folders, not a file selected inside one: the log file's folder is
// opened. Without a log file there is nothing to show.
void AboutPanel::revealLogFile (const juce::File& logFile)
{
    if (logFile == juce::File())
        return;

    const auto folder = logFile.getParentDirectory();

    // Without a desktop opener (no xdg-open) nothing would show: the user is told so.
    if (! kor::openWithDesktop (juce::URL (folder)))
    {
        kor::logFault ("Could not open the log folder [" + folder.getFullPathName() + "]");
        QuorvelApplication::flashStatus ("Could not open the log folder " + folder.getFullPathName() + "!", false);
    }
}

} // namespace qrv
