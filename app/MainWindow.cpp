#include "app/MainWindow.h"

#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

MainWindow::MainWindow()
    : juce::DocumentWindow ("Quorvel",
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
{
    kor::logDebug ("Creating main window...");
    setUsingNativeTitleBar (true);
    setTitleBarTextCentred (false);
    setDropShadowEnabled (false);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, true);

    if (auto* app = dynamic_cast<QuorvelApplication*> (juce::JUCEApplicationBase::getInstance()))
        addKeyListener (app->getCommandManager().getKeyMappings());
}

MainWindow::~MainWindow() = default;

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

} // namespace qrv
