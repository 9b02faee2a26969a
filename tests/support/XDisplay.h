#pragma once

#include <string>
#include <vector>

namespace qrvtest
{

// A connection of the test's own to the X display, for finding and closing program windows.
class XDisplay
{
public:
    XDisplay();
    // A display named as DISPLAY names one (":7"), the test's own among them.
    explicit XDisplay (const std::string& name);
    ~XDisplay();

    bool isOpen() const noexcept { return m_display != nullptr; }

    // The framework only uses window-manager atoms that already exist: with no window manager
    // running, the test makes them exist (the display must run with -noreset to keep them).
    void internWindowManagerAtoms();

    // A shown top-level window with this title, or 0 after the time-out.
    unsigned long findWindow (const std::string& title, int timeoutMs);

    // The same, made by this process. A program that has just ended can leave its window on the
    // display for a while, until the display has dealt with the closed connection; a test that
    // starts the program again must not take that window for the new one.
    unsigned long findWindow (const std::string& title, int pid, int timeoutMs);

    // Every window near the root, shown or not, that carries this process id as the framework
    // marks the windows it makes; empty when there is none.
    std::vector<unsigned long> findWindowsOf (int pid);

    // Sends the window manager's close request, as a close button would.
    bool sendCloseRequest (unsigned long window);

    // From now on, records what happens to the top-level windows of every program.
    void watchTopLevelWindows();

    enum class Change { created, mapped, unmapped, destroyed };
    struct WindowEvent
    {
        Change change;
        unsigned long window;
    };

    // What happened since the last call (or watchTopLevelWindows), up to everything the display
    // had done when this call began.
    std::vector<WindowEvent> takeWindowEvents();

    // True when the same program made both windows (they share the program's resource-id base).
    bool sameProgram (unsigned long a, unsigned long b) const;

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
