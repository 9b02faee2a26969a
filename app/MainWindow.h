#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The program's only top-level window; it owns the main component.
class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};

} // namespace qrv
