#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kor
{

// Hands an address to the desktop: a web address to the default browser, a file:// address
// (a folder, a file) to the desktop's own opener. True when the opener was started.
bool openWithDesktop (const juce::URL& address);

using DesktopOpener = std::function<bool (const juce::URL&)>;

// Makes openWithDesktop call the given function instead of the desktop (tests do, so that no
// browser starts); an empty function restores the desktop. Returns the function it replaced.
// Message thread.
DesktopOpener replaceDesktopOpener (DesktopOpener opener);

// The platform's own opener behind openWithDesktop.
bool openWithPlatformOpener (const juce::URL& address);

} // namespace kor
