#include "ui/main/AboutPanel.h"

#include "kor/gui/DesktopOpener.h"

namespace qrv
{

// The desktop's opener shows folders, not a file selected inside one: the log file's folder is
// opened. Without a log file there is nothing to show.
void AboutPanel::revealLogFile (const juce::File& logFile)
{
    if (logFile == juce::File())
        return;

    kor::openWithDesktop (juce::URL (logFile.getParentDirectory()));
}

} // namespace qrv
