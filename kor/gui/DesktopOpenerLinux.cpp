#include "kor/gui/DesktopOpener.h"

#include "kor/core/ThreadKeeper.h"

#include <memory>

namespace kor
{

bool openWithPlatformOpener (const juce::URL& address)
{
    const auto text = address.toString (true);

    // Only addresses the desktop opener reads as addresses; anything else (a leading "-" would
    // be an option) is not handed on.
    const bool isAddress = text.startsWithIgnoreCase ("https://") || text.startsWithIgnoreCase ("http://")
                           || text.startsWithIgnoreCase ("file:") || text.startsWithIgnoreCase ("mailto:");

    if (! isAddress)
        return false;

    // xdg-open with the address as its own argument, started without a shell: the framework's
    // browser launch passes the address through "sh -c" in double quotes, where "$(...)", "`"
    // and '"' inside a path or address would be run as commands.
    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (juce::StringArray { "xdg-open", text }, 0))
        return false;

    // xdg-open returns once the browser or file manager has been started; it is reaped here so
    // that no finished child stays behind (for a minute at most, and not past the program's end).
    ThreadKeeper::start ("kor_open_reaper", [child = std::shared_ptr<juce::ChildProcess> (std::move (process))] (const ThreadKeeper::StopFlag& programEnds)
    {
        constexpr int reapForMs = 60000, lookEveryMs = 50;

        for (int waited = 0; waited < reapForMs && ! programEnds.load(); waited += lookEveryMs)
            if (child->waitForProcessToFinish (lookEveryMs))
                return;
    });

    return true;
}

} // namespace kor
