#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"

#include <functional>
#include <vector>

namespace kor
{

// The strip beside a slider matrix that names its rows or columns: one cell per channel with the
// name, a narrow level bar and small push buttons (mute, solo), preceded by a total cell with an
// "all" button when a total label is set. It only draws and reports clicks; the one state rule it
// applies itself is that solo is exclusive within the strip.
class SliderMatrixHeaderComponent : public RefreshingComponent, public SliderMatrixHeaderColourIds
{
public:
    enum ButtonType
    {
        None = 0,
        Mute = 2,
        Solo = 3
    };

    struct Button
    {
        juce::String text;
        juce::Colour colour { 0xffffffff };
        ButtonType type = None;
        bool togglesItself = true;
        bool hover = false;
        bool state = false;
        juce::Rectangle<float> bounds; // where it was last drawn; empty until then
    };

    SliderMatrixHeaderComponent();
    ~SliderMatrixHeaderComponent() override;

    void setChannelNames (const juce::StringArray& names);
    const juce::StringArray& getChannelNames() const noexcept { return m_channelNames; }
    void setButtons (std::vector<Button> buttons);
    void setAllButton (const Button& button);
    void setTotalLabel (const juce::String& label);
    void setShowLevels (bool show);
    // Every channel's level bar back to 0, the whole strip to be repainted.
    void clearLevels();
    const std::vector<float>& getLevels() const noexcept { return m_levels; }
    void setThickness (int thickness);
    int getThickness() const noexcept { return m_thickness; }
    void setHorizontal (bool horizontal);
    void setScrollOffset (int x, int y);
    void setCellPitch (float width, float height) noexcept;
    void setSpacing (int spacing) noexcept { m_spacing = spacing; }

    // Gives the strip the size of its cells at its current position (with at least one channel).
    void setContentSize();
    // Where the cell of a channel lies; channel -1 is the total cell.
    juce::Rectangle<float> getCellBounds (int channel) const;

    std::vector<std::vector<Button>>& getChannelButtons() noexcept { return m_channelButtons; }
    Button& getAllButton() noexcept { return m_allButton; }

    // The level bar of a channel (0..1); a channel without a bar is ignored (false). A change
    // marks the whole strip dirty.
    bool setLevel (int channel, float bar);
    int getNumLevels() const noexcept { return static_cast<int> (m_levels.size()); }
    float getLevel (int channel) const noexcept
    {
        return juce::isPositiveAndBelow (channel, getNumLevels()) ? m_levels[static_cast<size_t> (channel)] : 0.0f;
    }

    std::function<void (int channel, ButtonType type, bool state)> m_onButtonClicked;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void reset() override { clearDirty(); }
    void refresh (bool force) override;

private:
    void drawButton (juce::Graphics& g, Button& button, float x, float y, float h, float& w);
    // The button under a point and its channel (-1 for the all button); null when none.
    Button* findButton (int x, int y, int& channel);
    void clearHover();
    void markAllDirty() { markDirty (getLocalBounds().toFloat()); }
    void setFallbackColour (int id, juce::Colour colour);

    int m_thickness = 50;
    juce::StringArray m_channelNames;
    std::vector<float> m_levels;
    juce::String m_totalLabel;
    bool m_horizontal = false;
    bool m_showLevels = true;
    juce::Point<int> m_scrollOffset;
    float m_cellWidth = 100.0f, m_cellHeight = 20.0f;
    int m_maxButtonSize = 25;
    Button m_allButton;
    std::vector<std::vector<Button>> m_channelButtons;
    std::vector<Button> m_buttonTemplates;
    Button* m_hoveredButton = nullptr;
    int m_spacing = 5; // the look's first metric: space between the parts of a cell

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderMatrixHeaderComponent)
};

} // namespace kor
