#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// A message or question panel inside a window: the owner places it over its whole area, where it
// darkens everything below a centred panel with an icon, a title, a message, a close button "X"
// and a row of result buttons. It runs no modal loop: the owner hears of a close or a result
// through its callbacks and deletes the popup itself.
//
// The callbacks run from the message loop, never from inside the popup's own click or key
// handling, and each runs as a copy: an owner may delete the popup inside them.
class PopupWindow : public juce::Component,
                    public PopupWindowColourIds
{
public:
    enum Type : int { plain = 0, question = 1, warning = 2, info = 3 };

    // Sizes: a value of 0 or more is pixels; a negative value v is the fraction -v of the
    // reference length (the popup's width or height, the panel height, or the inner width).
    // A default-constructed record is the program's warning popup: every popup of the program
    // uses these values, the device-failure question only without closeOnClick.
    struct Properties
    {
        int type = warning;         // the icon; any unknown value draws as question
        float width = 500.0f;       // panel width (reference: popup width)
        float height = 200.0f;      // panel height (reference: popup height)
        float titleHeight = 50.0f;  // title row and title font (reference: panel height)
        float buttonHeight = 40.0f; // result buttons
        float buttonWidth = 150.0f; // largest width of one result button (reference: inner width)
        float fontHeight = 17.0f;   // message font, pixels
        float cornerSize = 5.0f;    // 0 or less: square corners
        int borderThickness = 1;
        int closeButtonSize = 25;
        bool closeOnClick = true;   // a click on the popup itself closes it
    };

    struct PopupButton
    {
        std::function<void (int)> onClick;
        int result = 0;
        juce::TextButton button;
    };

    PopupWindow (juce::String title, juce::String message, const Properties& popupProperties);
    ~PopupWindow() override;

    // The close callback, for the "X", Escape, result buttons without a result callback and,
    // with closeOnClick, a click on the popup. A later call replaces it.
    void setOnClose (const std::function<void()>& onClose);

    // Appends a result button; a tint with alpha 0 keeps the look's button colours.
    void addButton (const juce::String& text, const juce::String& name, int result, juce::Colour tint);

    // Called with the result code of the clicked result button.
    std::function<void (int)> onResult;

    void mouseUp (const juce::MouseEvent& event) override;
    // Escape closes; Return clicks the first result button (or closes when there is none).
    // Neither goes on to the components behind the popup.
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // A size value in pixels for the reference length: halves round to even.
    static int sizeValue (float value, int reference);

    // The areas of the last layout (resized). The panel is the properties' size at the least and
    // grows to hold the whole message at its width, up to the popup's own size. Where that is too
    // low, the title's row and font get smaller, down to the message's height; then the message's
    // font, down to 8 pixels; and what still does not fit is cut short: the last line drawn ends
    // with "...". A title too wide for its row gets a smaller font, down to the message's height;
    // then the panel widens for it, up to the popup's width.
    juce::Rectangle<int> getPanelBounds() const noexcept { return m_layout.panel; }
    const juce::String& getTitleText() const noexcept { return m_title; }
    const juce::String& getMessageText() const noexcept { return m_message; }

    // Where the title is drawn: its row, less the close button's columns on both sides so that it
    // stays centred and clear of the "X".
    juce::Rectangle<int> getTitleArea() const noexcept { return m_layout.title; }
    juce::Rectangle<int> getMessageArea() const noexcept { return m_layout.message; }
    juce::Justification getMessageJustification() const;

    // The message as paint draws it: whole lines inside the message area.
    const juce::GlyphArrangement& getMessageGlyphs() const noexcept { return m_layout.messageGlyphs; }

    // The fonts paint draws the title and the message with.
    juce::Font getTitleFont() const;
    juce::Font getMessageFont() const;

    juce::TextButton& getCloseButton() noexcept { return m_closeButton; }
    int getNumButtons() const noexcept { return (int) m_buttons.size(); }
    juce::TextButton& getButton (int index) { return m_buttons[(size_t) index]->button; }

    // The stored note outline of plain popups.
    static juce::Path getNoteOutline();

private:
    static const CommandEntry closeEntry;

    struct Layout
    {
        juce::Rectangle<int> panel, title, message;
        // The text area of the panel at its smallest size, where it stands: the emblem keeps that
        // size however far the panel grows for its text.
        juce::Rectangle<int> emblemText;
        float titleFontHeight = 0.0f, messageFontHeight = 0.0f;
        // The message as paint draws it, laid out once for the size.
        juce::GlyphArrangement messageGlyphs;
    };

    Layout computeLayout() const;
    // The panel at the properties' size (the popup's size less its margins at the most), centred.
    juce::Rectangle<int> getBasePanelBounds() const;
    int baseInnerHeight() const;
    // The text area of a panel: inside its border and margin.
    juce::Rectangle<int> textBoundsOf (juce::Rectangle<int> panel) const;
    // The message's glyphs as paint draws them in the area, and the height they need at a width.
    juce::GlyphArrangement layOutMessage (const juce::Font& font, juce::Rectangle<int> area) const;
    // The text of the laid-out glyphs from `from` on, as one line shorter than the width: cut
    // short with "..." where it is longer.
    static juce::String restOnOneLine (const juce::GlyphArrangement& glyphs, int from, const juce::Font& font, float width);
    int messageHeightFor (const juce::Font& font, int width) const;
    // Width of the title on one line at the font height.
    float titleWidthAt (float height) const;

    void postClose();
    void postResult (int result);
    void grabFocusWhenShowing();

    Properties m_properties;
    Look::Metrics m_metrics;
    Layout m_layout;
    juce::String m_title, m_message;
    std::vector<std::unique_ptr<PopupButton>> m_buttons;
    juce::Font m_font;
    juce::TextButton m_closeButton;
    std::function<void()> m_onClose;

    JUCE_DECLARE_NON_COPYABLE (PopupWindow)
};

} // namespace kor
