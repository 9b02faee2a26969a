#include "app/MainWindow.h"

#include "app/KeyLayout.h"
#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

namespace
{
// The command keys, except while a file screen shows: what is typed there is the screen's, and
// a letter meant for a file name must not stop playback or leave the screen.
class CommandKeys : public ShortcutKeyListener
{
public:
    using ShortcutKeyListener::ShortcutKeyListener;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override
    {
        if (fileScreenShown())
        {
            QuorvelApplication::getMainComponent()->passKeyToFileScreen (key);
            return true;
        }

        return ShortcutKeyListener::keyPressed (key, originatingComponent);
    }

    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override
    {
        // Not taken, so that the screen's own Return and Escape buttons still hear the key.
        if (fileScreenShown())
            return false;

        return ShortcutKeyListener::keyStateChanged (isKeyDown, originatingComponent);
    }

private:
    static bool fileScreenShown()
    {
        auto* mainComponent = QuorvelApplication::findApp() != nullptr ? QuorvelApplication::getMainComponent() : nullptr;
        return mainComponent != nullptr && mainComponent->isFileScreenShown();
    }
};
} // namespace

MainWindow::MainWindow()
    : juce::DocumentWindow ("Quorvel",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons,
                            false)
{
    // Built off the desktop: on the desktop, the native title bar and resizability below would
    // each throw the native window away for a new one and bring that to the front, which maps
    // it, so half-built windows would show and vanish while start-up goes on and a close
    // request sent to one of them would be lost.
    kor::logDebug ("Creating main window...");
    setUsingNativeTitleBar (true);
    setTitleBarTextCentred (false);
    setDropShadowEnabled (false);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, true);

    if (auto* app = QuorvelApplication::findApp())
    {
        m_shortcuts = std::make_unique<CommandKeys> (*app->getCommandManager().getKeyMappings());
        addKeyListener (m_shortcuts.get());
    }
}

MainWindow::~MainWindow()
{
    if (m_shortcuts != nullptr)
        removeKeyListener (m_shortcuts.get());
}

void MainWindow::showOnDesktop()
{
    // Off the desktop the framework keeps a restored full-screen state as a flag and the
    // window's bounds as the whole screen; the native window takes the state once it shows.
    const bool fullScreen = isFullScreen();

    if (fullScreen)
        setFullScreen (false); // back to the last non-full-screen bounds

    addToDesktop();

    // The framework's first paint of a window sends the window's bounds to the display again.
    // Painted before the window maps, so that a place given to it once it shows (by a window
    // manager, a session or the user) is not undone by that first paint.
    if (auto* peer = getPeer())
    {
        peer->repaint (getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }

    setVisible (true);

    if (fullScreen)
        setFullScreen (true);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

} // namespace qrv
