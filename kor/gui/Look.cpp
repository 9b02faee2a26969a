/*
 * Turns a palette of numbered colours into the colours that components look up by id, and gives
 * drawing code helpers that read the look back from a component. A palette is stored at
 * construction; applyPalette then passes its entries through getPaletteColour, which shades and
 * saturates them, and stores the results in the look. Until applyPalette has run, the ids keep the
 * colours of the framework base. The static helpers start from a component and its current look,
 * so callers need no pointer to the look, and getMetricsFor also copes with a look of another
 * class.
 */
#include "kor/gui/Look.h"

#include "kor/gui/ColourIds.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace kor
{

// The list is positional: an entry's place, counted from 0, is the index getPaletteColour takes,
// so inserting or reordering a line shifts the meaning of what follows. outlineColour lands at 17
// and accentColour at 18, the only two entries the caller chooses; the other 28 are fixed. Several
// values occur more than once, but each is an entry of its own, so changing one leaves its twins
// alone.
Look::Palette::Palette (juce::Colour outlineColour, juce::Colour accentColour)
    : colours { juce::Colour (0xff111111), juce::Colour (0xff1a1a1a), juce::Colour (0xff2d2d30), juce::Colour (0xff3d3d50),
                juce::Colour (0xff55bcc9), juce::Colour (0xff3feee6), juce::Colour (0xffb8e2e5), juce::Colour (0xffcafafe),
                juce::Colour (0xff007acc), juce::Colour (0xff97caef), juce::Colour (0xffb2ab8c), juce::Colour (0xfffc4445),
                juce::Colour (0xffe6af2e), juce::Colour (0xfffbca44), juce::Colour (0xff007acc), juce::Colour (0xff3d3d50),
                juce::Colour (0xff1a1a1a), outlineColour, accentColour, juce::Colour (0xffcafafe),
                juce::Colour (0xff55bcc9), juce::Colour (0xff1a1a1a), juce::Colour (0xff55bcc9), juce::Colour (0xff55bcc9),
                juce::Colour (0xff007acc), juce::Colour (0xff97caef), juce::Colour (0xff1a1a1a), juce::Colour (0xffb8e2e5),
                juce::Colour (0xffb8e2e5), juce::Colour (0xffb8e2e5) }
{
}

// The framework base is built first with its own (dark) scheme; the palette is stored after it.
Look::Look (const Palette& palette) : m_palette (palette)
{
}

// Shade 0.5 leaves the entry's brightness alone, lower values darken it and higher ones brighten
// it. The ends are not black and white: shade 0 gives darker (1.0), which halves each channel, and
// shade 1 gives brighter (1.0), which moves each channel halfway to 255. The index goes to the
// palette as it is, so it must name an existing entry; only the shade is limited here.
juce::Colour Look::getPaletteColour (int index, float shade) const
{
    // A local copy, so shading never alters the stored palette.
    auto colour = m_palette[index];
    // Keeps the amount passed on below within 0 to 1.
    shade = juce::jlimit (0.0f, 1.0f, shade);

    // The distance from 0.5 is doubled to span 0 to 1. Shade 0.3 becomes darker (0.4), which
    // divides each channel by 1.4, so 200 drops to about 142; shade 0.7 becomes brighter (0.4),
    // which divides the gap to 255 by 1.4, so 200 rises to about 215. At exactly 0.5 neither
    // branch runs.
    if (shade < 0.5f)
        colour = colour.darker ((0.5f - shade) * 2.0f);
    else if (shade > 0.5f)
        colour = colour.brighter ((shade - 0.5f) * 2.0f);

    // Applied after the shading and to unshaded entries too, so a result can differ from the
    // palette's value even at shade 0.5. Alpha is kept.
    return colour.withMultipliedSaturation (saturation);
}

// Gives null when the component is drawn with a look of another class, so callers must check the
// result. The look is not owned by the caller.
Look* Look::of (const juce::Component& component)
{
    // getLookAndFeel gives the component's own look, else that of its nearest parent that has one,
    // else the default look.
    return dynamic_cast<Look*> (&component.getLookAndFeel());
}

// Prefers the text editor's focus outline and falls back to the combo box's when that is fully
// transparent. applyPalette makes the first transparent, so with its colours the combo box's
// highlight entry is what comes back, unless the component sets a visible text editor outline of
// its own.
juce::Colour Look::getFocusColourFor (const juce::Component& component)
{
    // findColour asks the component's own colours first, then its look; colours set on a parent
    // are not consulted here.
    const auto box = component.findColour (juce::TextEditor::focusedOutlineColourId);
    return box.isTransparent() ? component.findColour (juce::ComboBox::focusedOutlineColourId) : box;
}

// The frame is drawn inside the area, so it does not spill over the edges passed in.
void Look::drawFocusMark (juce::Graphics& g, juce::Rectangle<int> area, const juce::Component& component)
{
    // This stays the current colour of g after the call; a caller that goes on drawing must set
    // its own again.
    g.setColour (getFocusColourFor (component));
    g.drawRect (area, focusMarkWidth);
}

// Lets drawing code ask for sizes without knowing which look is in use.
Look::Metrics Look::getMetricsFor (const juce::Component& component)
{
    // The metrics come from the look instance in use, not from the class.
    if (auto* look = of (component))
        return look->getMetrics();

    // Under a foreign look the caller gets a default-made Metrics instead of a failure.
    return {};
}

// Works out all the colours first, then stores them in the look, replacing what was there for the
// same ids; ids not listed keep their present colour. The look holds finished colours, not links
// to the palette, so a changed palette shows only after this runs again. Storing them does not
// repaint components already on screen.
void Look::applyPalette()
{
    using P = Palette;
    namespace C = juce::Colours;

    // With the default shade an entry is neither darkened nor brightened, but it still gets the
    // saturation step. The fixed colours from C skip both.
    const auto entry = [this] (int index, float shade = 0.5f) { return getPaletteColour (index, shade); };

    // The id is a plain int because the ids come from many unrelated enums, and setColour takes an
    // int.
    struct Row { int id; juce::Colour colour; };

    // The transparent entries, black or white, have alpha 0, so a component filling or outlining
    // with them draws nothing and what lies behind shows. The text colour for label editing is
    // brightened after the saturation step, whereas a shade argument acts before it.
    const Row framework[] = {
        { juce::ResizableWindow::backgroundColourId, entry (P::windowBackground) },
        { juce::DocumentWindow::textColourId, entry (P::text) },
        { juce::PopupMenu::backgroundColourId, entry (P::widgetBackground) },
        { juce::PopupMenu::highlightedBackgroundColourId, entry (P::shade2) },
        { juce::PopupMenu::headerTextColourId, entry (P::text) },
        { juce::PopupMenu::textColourId, entry (P::text) },
        { juce::PopupMenu::highlightedTextColourId, entry (P::text, 0.45f) },
        { juce::Label::backgroundColourId, C::transparentBlack },
        { juce::Label::outlineColourId, C::transparentWhite },
        { juce::Label::textColourId, entry (P::text) },
        { juce::Label::backgroundWhenEditingColourId, C::transparentBlack },
        { juce::Label::textWhenEditingColourId, entry (P::text).brighter (0.2f) },
        { juce::Label::outlineWhenEditingColourId, C::transparentWhite },
        { juce::TextEditor::backgroundColourId, C::transparentBlack },
        { juce::TextEditor::textColourId, entry (P::text) },
        { juce::TextEditor::outlineColourId, C::transparentBlack },
        { juce::TextEditor::highlightColourId, entry (P::highlight) },
        { juce::TextEditor::highlightedTextColourId, entry (P::highlightedText) },
        { juce::TextEditor::focusedOutlineColourId, C::transparentBlack },
        { juce::TextEditor::shadowColourId, C::transparentBlack },
        { juce::TextButton::textColourOffId, entry (P::text) },
        { juce::TextButton::textColourOnId, entry (P::highlightedText) },
        { juce::TextButton::buttonColourId, entry (P::highlight) },
        { juce::TextButton::buttonOnColourId, entry (P::paleCyan) },
        { juce::DrawableButton::backgroundColourId, C::transparentBlack },
        { juce::DrawableButton::backgroundOnColourId, entry (P::paleCyan) },
        { juce::DrawableButton::textColourId, entry (P::text) },
        { juce::DrawableButton::textColourOnId, entry (P::highlightedText) },
        { juce::HyperlinkButton::textColourId, entry (P::link) },
        { juce::ToggleButton::textColourId, entry (P::text) },
        { juce::ToggleButton::tickColourId, entry (P::highlight) },
        { juce::ToggleButton::tickDisabledColourId, entry (P::cyan) },
        { juce::Slider::backgroundColourId, C::transparentBlack },
        { juce::Slider::rotarySliderFillColourId, entry (P::rotaryFill) },
        { juce::Slider::rotarySliderOutlineColourId, entry (P::shade3) },
        { juce::Slider::trackColourId, entry (P::track) },
        { juce::Slider::thumbColourId, entry (P::shade2) },
        { juce::Slider::textBoxTextColourId, entry (P::text) },
        { juce::Slider::textBoxOutlineColourId, C::transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, C::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, entry (P::highlight) },
        { juce::TextPropertyComponent::backgroundColourId, C::transparentBlack },
        { juce::TextPropertyComponent::outlineColourId, C::transparentBlack },
        { juce::TextPropertyComponent::textColourId, entry (P::text) },
        { juce::PropertyComponent::backgroundColourId, C::transparentBlack },
        { juce::PropertyComponent::labelTextColourId, entry (P::text) },
        { juce::BooleanPropertyComponent::outlineColourId, C::transparentWhite },
        { juce::BooleanPropertyComponent::backgroundColourId, C::transparentBlack },
        { juce::BubbleComponent::backgroundColourId, entry (P::teal) },
        { juce::BubbleComponent::outlineColourId, entry (P::accent) },
        { juce::AlertWindow::backgroundColourId, entry (P::shade2) },
        { juce::AlertWindow::textColourId, entry (P::text) },
        { juce::AlertWindow::outlineColourId, entry (P::shade3) },
        { juce::TooltipWindow::textColourId, entry (P::shade1) },
        { juce::TooltipWindow::outlineColourId, entry (P::accent) },
        { juce::TooltipWindow::backgroundColourId, entry (P::text) },
        { juce::Toolbar::backgroundColourId, entry (P::shade3) },
        { juce::Toolbar::separatorColourId, entry (P::accent) },
        { juce::Toolbar::buttonMouseOverBackgroundColourId, entry (P::highlight) },
        { juce::Toolbar::buttonMouseDownBackgroundColourId, entry (P::highlight, 0.7f) },
        { juce::Toolbar::labelTextColourId, entry (P::text) },
        { juce::Toolbar::editingModeOutlineColourId, entry (P::highlight) },
        { ToolbarColourIds::customisationDialogBackgroundColourId, entry (P::windowBackground) },
        { juce::ComboBox::backgroundColourId, entry (P::widgetBackground) },
        { juce::ComboBox::focusedOutlineColourId, entry (P::highlight) },
        { juce::ComboBox::buttonColourId, entry (P::highlight) },
        { juce::ComboBox::arrowColourId, entry (P::highlight) },
        { juce::ComboBox::textColourId, entry (P::text) },
        { juce::ComboBox::outlineColourId, entry (P::outline) },
        { juce::ListBox::backgroundColourId, entry (P::widgetBackground) },
        { juce::ListBox::outlineColourId, entry (P::outline) },
        { juce::ListBox::textColourId, entry (P::text) },
        { juce::TabbedButtonBar::tabOutlineColourId, entry (P::shade2) },
        { juce::TabbedButtonBar::frontTextColourId, entry (P::text) },
        { juce::TabbedButtonBar::tabTextColourId, entry (P::text) },
        { juce::TabbedComponent::backgroundColourId, entry (P::shade1) },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, entry (P::shade0) },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, entry (P::text) },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, entry (P::highlight) },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, entry (P::shade1) },
        { juce::FileBrowserComponent::filenameBoxTextColourId, entry (P::text) },
        { juce::FileChooserDialogBox::titleTextColourId, entry (P::text) },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, entry (P::highlight) },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, entry (P::highlightedText) },
        { juce::DirectoryContentsDisplayComponent::textColourId, entry (P::text) },
        { juce::ProgressBar::backgroundColourId, C::transparentBlack },
        { juce::ProgressBar::foregroundColourId, entry (P::progress) },
        { juce::ScrollBar::thumbColourId, entry (P::highlight) },
        { juce::ColourSelector::backgroundColourId, C::transparentBlack },
        { juce::ColourSelector::labelTextColourId, entry (P::text) },
        { juce::KeyMappingEditorComponent::backgroundColourId, entry (P::shade2) },
        { juce::KeyMappingEditorComponent::textColourId, entry (P::text) },
    };

    using About = AboutComponentColourIds;
    using Progress = ProgressBarColourIds;
    using Status = StatusLabelColourIds;

    // The cast to uint8 is needed: withAlpha takes either a uint8 or a float, and a bare 0x80
    // would be ambiguous. It makes the button row about half opaque, 128 of 255. The alert text is
    // a fixed yellow, so it stays the same whatever the palette.
    const Row library[] = {
        { About::titleTextColourId, entry (P::text) },
        { About::footerBackgroundColourId, C::transparentBlack },
        { About::valueTextColourId, entry (P::text) },
        { About::linkTextColourId, entry (P::link) },
        { About::dismissTextColourId, entry (P::highlight) },
        { About::backgroundColourId, entry (P::shade2) },
        { About::makerTextColourId, entry (P::text, 0.3f) },
        { About::footerTextColourId, entry (P::text, 0.2f) },
        { About::buttonRowColourId, entry (P::shade1).withAlpha ((juce::uint8) 0x80) },
        { About::updateTextColourId, entry (P::yellow) },
        { FileBrowserDialogColourIds::backgroundColourId, C::transparentBlack },
        { Progress::backgroundColourId, C::transparentBlack },
        { Progress::barColourId, entry (P::progress) },
        { Progress::textColourId, entry (P::text) },
        { Progress::confirmColourId, entry (P::red) },
        { Status::backgroundColourId, entry (P::windowBackground) },
        { Status::invertedBackgroundColourId, entry (P::shade1) },
        { Status::textColourId, entry (P::track) },
        { Status::invertedTextColourId, entry (P::highlight) },
        { Status::flashTextColourId, entry (P::khaki) },
        { Status::alertTextColourId, C::yellow },
    };

    // Both tables are complete before the first colour is stored.
    for (const auto& row : framework)
        setColour (row.id, row.colour);

    // Stored second, so an id listed in both tables would end with the colour given here.
    for (const auto& row : library)
        setColour (row.id, row.colour);
}

} // namespace kor
