#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qrv
{

// The program's only top-level window; it owns the main component.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    void closeButtonPressed() override;

    // Puts the finished window on the desktop and shows it: the one native window of the
    // program is made here and mapped once.
    void showOnDesktop();

private:
    std::unique_ptr<juce::KeyListener> m_shortcuts;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};

} // namespace qrv
