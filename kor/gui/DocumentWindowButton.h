#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// One button of a document window's own title bar: a glyph in the button's colour on the bar
// itself, a filled block with a black glyph under the mouse. The maximise button shows its
// toggled glyph while the window is maximised.
class DocumentWindowButton : public juce::Button
{
public:
    DocumentWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                          const juce::Path& toggledShape);
    ~DocumentWindowButton() override;

    juce::Colour getColour() const noexcept { return m_colour; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Colour m_colour;
    juce::Path m_normalShape;
    juce::Path m_toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindowButton)
};

} // namespace kor
