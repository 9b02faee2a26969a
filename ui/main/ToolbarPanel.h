#pragma once

#include "kor/core/BaseComponent.h"
#include "ui/main/ToolbarItemFactory.h"

namespace qrv
{

// The panel around the toolbar: the framework's toolbar filled from the command table by the
// item factory, on a gradient of the toolbar's background colour.
class ToolbarPanel : public kor::BaseComponent
{
public:
    // The thickness the main component gives the panel until "toolbar_size" says otherwise.
    static constexpr int defaultThickness = 42;

    ToolbarPanel();
    ~ToolbarPanel() override;

    juce::Toolbar& getToolbar() noexcept { return m_toolbar; }
    ToolbarItemFactory& getFactory() noexcept { return m_factory; }
    juce::Colour getBackgroundColour() const noexcept { return m_backgroundColour; }

    // Opens the toolbar's customisation dialog; switches "Always On Top" off so that the dialog
    // is not hidden behind the main window.
    void editToolbar();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override { refreshColours(); }
    void lookAndFeelChanged() override { refreshColours(); }
    void reset() override {}

    // Repaints the whole panel when forced; the toolbar repaints its own items.
    void refresh (bool force);

private:
    void refreshColours();

    juce::Toolbar m_toolbar;
    ToolbarItemFactory m_factory;
    juce::Colour m_backgroundColour { juce::Colours::black };
    // The open customisation dialog: it works on this toolbar, so it must not outlive the panel.
    juce::Component::SafePointer<juce::Component> m_dialog;

    JUCE_DECLARE_NON_COPYABLE (ToolbarPanel)
};

} // namespace qrv
