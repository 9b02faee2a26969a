#pragma once

#include "kor/core/RefreshingComponent.h"

namespace qrv
{

// The toolbar and the factory of its items: every row of the command table that may sit on
// the toolbar, plus separators and spacers.
class ToolbarPanel : public kor::RefreshingComponent,
                     public juce::ToolbarItemFactory
{
public:
    static constexpr int defaultThickness = 42;

    ToolbarPanel();
    ~ToolbarPanel() override;

    juce::Toolbar& getToolbar() noexcept { return m_toolbar; }

    // Opens the toolbar customisation.
    void editToolbar();

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

    void resized() override;
    void refresh (bool force) override;

private:
    juce::Toolbar m_toolbar;

    JUCE_DECLARE_NON_COPYABLE (ToolbarPanel)
};

} // namespace qrv
