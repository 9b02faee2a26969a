/*
 * Calls the installed replacement when there is one, otherwise the platform opener.
 */
#include "kor/gui/DesktopOpener.h"

namespace kor
{

namespace
{
DesktopOpener& replacement()
{
    static DesktopOpener opener;
    return opener;
}
} // namespace

bool openWithDesktop (const juce::URL& address)
{
    if (const auto& opener = replacement())
        return opener (address);

    return openWithPlatformOpener (address);
}

DesktopOpener replaceDesktopOpener (DesktopOpener opener)
{
    // The swap leaves the previous function in the parameter to return.
    std::swap (replacement(), opener);
    return opener;
}

} // namespace kor
