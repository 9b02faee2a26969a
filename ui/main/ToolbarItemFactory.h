#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// Makes the toolbar's items from the command table: an icon button for every row that may sit on
// the toolbar, the total-gain slider and the analyzer selector, plus separators and spacers.
class ToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    static constexpr int totalGainId = 4138;
    static constexpr int analyzerModeId = 1569;

    // Slider in dB (-40 to 0) tied to the linear gain "total_gain" of the application state.
    class TotalGainSlider : public juce::ToolbarItemComponent,
                            public juce::ValueTree::Listener
    {
    public:
        explicit TotalGainSlider (int id);
        ~TotalGainSlider() override;

        bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize,
                                  int& maxSize) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        juce::Slider& getSlider() noexcept { return m_slider; }

    private:
        juce::Slider m_slider;
        juce::ValueTree m_state;

        JUCE_DECLARE_NON_COPYABLE (TotalGainSlider)
    };

    // Combo box of the analyzer views tied to "analyzer_mode" (index 0 to 5, item ids 1 to 6).
    class AnalyzerTypeCombo : public juce::ToolbarItemComponent,
                              public juce::ValueTree::Listener
    {
    public:
        explicit AnalyzerTypeCombo (int id);
        ~AnalyzerTypeCombo() override;

        bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize, int& minSize,
                                  int& maxSize) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        juce::ComboBox& getComboBox() noexcept { return m_comboBox; }

    private:
        juce::ComboBox m_comboBox;
        juce::ValueTree m_state;

        JUCE_DECLARE_NON_COPYABLE (AnalyzerTypeCombo)
    };

    ToolbarItemFactory() = default;
    ~ToolbarItemFactory() override = default;

    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    void getDefaultItemSet (juce::Array<int>& ids) override;
    juce::ToolbarItemComponent* createItem (int itemId) override;

private:
    JUCE_DECLARE_NON_COPYABLE (ToolbarItemFactory)
};

// The application state tree when the running application is ours; an invalid tree otherwise
// (the widgets then work on their own).
juce::ValueTree findApplicationState();

// The application's command manager, or null without a running application.
juce::ApplicationCommandManager* findApplicationCommandManager();

// A palette entry of the default look, or of the library's default palette under another look.
juce::Colour findPaletteColour (int paletteEntry);

} // namespace qrv
