#pragma once

#include <string>

namespace qrvtest
{

// A connection of the test's own to the X display, for finding and closing program windows.
class XDisplay
{
public:
    XDisplay();
    ~XDisplay();

    bool isOpen() const noexcept { return m_display != nullptr; }

    // The framework only uses window-manager atoms that already exist: with no window manager
    // running, the test makes them exist (the display must run with -noreset to keep them).
    void internWindowManagerAtoms();

    // A shown top-level window with this title, or 0 after the time-out.
    unsigned long findWindow (const std::string& title, int timeoutMs);

    // Sends the window manager's close request, as a close button would.
    bool sendCloseRequest (unsigned long window);

    struct SizeHints
    {
        bool hasMin = false, hasMax = false;
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    };
    SizeHints getSizeHints (unsigned long window);

private:
    void* m_display = nullptr;
};

} // namespace qrvtest
