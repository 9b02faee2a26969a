#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/Look.h"

#include <functional>
#include <memory>

namespace qrv
{

// The application's look: the library's look with both variable palette colours set to teal,
// the application's metrics, the twelve embedded Roboto faces (Regular is the default sans-serif
// face), and the colour of every id of the framework, the library and the application's panels.
class Look : public kor::Look
{
public:
    Look();
    ~Look() override;

    Metrics getMetrics() const override;
    juce::Rectangle<int> getArrowBounds() const override;

    juce::Typeface::Ptr getRegularTypeface() const override;
    juce::Typeface::Ptr getItalicTypeface() const override;
    juce::Typeface::Ptr getBoldTypeface() const override;
    juce::Typeface::Ptr getBoldItalicTypeface() const override;
    juce::Typeface::Ptr getLightTypeface() const override;
    juce::Typeface::Ptr getLightItalicTypeface() const override;
    juce::Typeface::Ptr getCondensedRegularTypeface() const override;
    juce::Typeface::Ptr getCondensedBoldTypeface() const override;
    juce::Typeface::Ptr getCondensedLightTypeface() const override;
    juce::Typeface::Ptr getMonoRegularTypeface() const override;
    juce::Typeface::Ptr getMonoBoldTypeface() const override;
    juce::Typeface::Ptr getMonoLightTypeface() const override;

    int getDefaultScrollbarWidth() override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                           float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                                     float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                                float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // Menus and combo boxes
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Alert boxes
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // File browsers and containers
    const juce::Drawable* getDefaultDocumentFileImage() override;
    void drawConcertinaPanelHeader (juce::Graphics&, const juce::Rectangle<int>& area, bool mouseOver, bool mouseDown,
                                    juce::ConcertinaPanel&, juce::Component& panel) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;

    // Replaces the button held by `button` (if any) with an icon button for the row: named by
    // the row's key, its normal picture the row's off-state icon (`toggledIcon`), its toggled-on
    // picture the on-state icon (`icon`), both from the resource cache in iconColour. A row with
    // only an on-state icon shows it in the palette's red while not toggled.
    void createCommandButton (std::unique_ptr<juce::DrawableButton>& button, const kor::CommandEntry& entry,
                              juce::Colour iconColour, std::function<void()> onClick) const;

private:
    // The library's scheme, then the application's colours on top (later values win).
    void applyColourScheme();

    // Slider parts of a disabled slider (or one inside a disabled parent).
    juce::Colour getDisabledSliderColour() const;

    // The document icon of file lists, made on first use by the drawing code.
    std::unique_ptr<juce::Drawable> m_documentImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};

} // namespace qrv
