/*
 * Pins the colours that a look holds once it is constructed. A table gives a palette entry or a
 * named colour for every id, with adjustments, and expectedColour() turns a row into the final
 * ARGB value to compare with findColour(). A second test spot-checks named ids and those that
 * should keep JUCE's defaults. The last one builds a look from the library scheme alone, with two
 * other palette colours, to show what the application's scheme otherwise covers up.
 */
#include "kor/gui/ColourIds.h"
#include "look/QuorvelLook.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

namespace
{

// The application's palette as ARGB, entries 0 to 29 (outline and accent both teal).
const juce::uint32 palette[30] = {
    0xff111111, 0xff1a1a1a, 0xff2d2d30, 0xff3d3d50, 0xff55bcc9, 0xff3feee6, 0xffb8e2e5, 0xffcafafe, 0xff007acc, 0xff97caef,
    0xffb2ab8c, 0xfffc4445, 0xffe6af2e, 0xfffbca44, 0xff007acc, 0xff3d3d50, 0xff1a1a1a, 0xff55bcc9, 0xff55bcc9, 0xffcafafe,
    0xff55bcc9, 0xff1a1a1a, 0xff55bcc9, 0xff55bcc9, 0xff007acc, 0xff97caef, 0xff1a1a1a, 0xffb8e2e5, 0xffb8e2e5, 0xffb8e2e5,
};

// One expected colour and the steps that lead to it. A row starts from a palette entry or from a
// named colour, and shade and brighter count for palette entries alone. Several entries share a
// value, 18, 22 and 23 all being 0xff55bcc9, so a passing row proves the final colour but not
// which entry the scheme took it from.
struct Row
{
    // Written as a number in the table, so a row does not follow its enumerator: if an id is
    // renumbered, the row has to be changed by hand.
    int id;
    bool application;     // the application's scheme sets it (and wins over the library's)
    int entry;            // palette entry, or -1 for the named colour
    juce::Colour named;
    float shade;
    float brighter;
    int alpha;            // alpha byte, or -1 to keep the colour's own
};

// Works out a row's colour independently of the look. The order is shade, saturation, extra
// brightening, alpha, and it matters because JUCE rounds to whole bytes after each step and the
// test compares exact values. A row with shade 0.5, no brightening and alpha -1 should come out as
// its plain palette entry.
juce::Colour expectedColour (const Row& row)
{
    // A named colour skips shade and brightening; at most its alpha is replaced. Black with alpha
    // 204 becomes 0xcc000000. This branch also has to come first because an entry of -1 would
    // index in front of the palette.
    if (row.entry < 0)
        return row.alpha < 0 ? row.named : row.named.withAlpha ((juce::uint8) row.alpha);

    auto colour = juce::Colour (palette[row.entry]);

    // A shade of 0.5 is neutral, and the distance from it is doubled into the amount for JUCE,
    // which expects it not to be negative, hence the two branches. Shade 0.30 gives darker (0.4),
    // which divides each channel by 1.4: the red of entry 19 goes from 202 to 144. Shade 0.70
    // gives brighter (0.4), which divides the distance to 255 instead: the red of entry 14 goes
    // from 0 to 72.
    if (row.shade < 0.5f)
        colour = colour.darker ((0.5f - row.shade) * 2.0f);
    else if (row.shade > 0.5f)
        colour = colour.brighter ((row.shade - 0.5f) * 2.0f);

    // A factor of 1.0 does not change the saturation, but the call still converts the colour to
    // hue, saturation and brightness and back. Rounding on that way can move a channel by a step,
    // so leaving the line out as a no-op could break the exact comparison for some rows.
    colour = colour.withMultipliedSaturation (1.0f);

    // A second brightening, separate from shade and applied after the saturation step. The amount
    // goes to JUCE as it is, without the doubling that shade gets: 0.4 here has the strength of
    // shade 0.70.
    if (row.brighter > 0.0f)
        colour = colour.brighter (row.brighter);

    // The alpha byte replaces the old one and is not multiplied with it, so entry 1 with 128 ends
    // as 0x801a1a1a. It comes last, when the colour channels are settled. The test is for >= 0
    // because 0 would be a valid, fully transparent alpha; -1 means that the colour's own alpha
    // stays.
    if (row.alpha >= 0)
        colour = colour.withAlpha ((juce::uint8) row.alpha);

    return colour;
}

} // namespace

// Every id either scheme sets, with the value it ends with after the application look is built.
TEST (LookColourScheme, EveryIdOfBothSchemesHasItsFinalColour)
{
    // Where both schemes set an id, the row holds the application's value and is marked true;
    // false means that the library's value is the final one. Reading one row: 0x1034731 takes
    // entry 18, 0xff55bcc9, at neutral shade and replaces its alpha by 26, or 0x1a, for a faint
    // tint. When an id is added to a scheme, add its row here and adjust the two totals after the
    // loop, since the loop itself can't notice an id that has no row.
    const Row rows[] = {
        { 0x1005700, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::ResizableWindow::backgroundColourId
        { 0x1005701, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::DocumentWindow::textColourId
        { 0x1000700, true, 0, {}, 0.50f, 0.0f, -1 }, // juce::PopupMenu::backgroundColourId
        { 0x1000900, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::PopupMenu::highlightedBackgroundColourId
        { 0x1000601, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::PopupMenu::headerTextColourId
        { 0x1000600, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::PopupMenu::textColourId
        { 0x1000800, false, 19, {}, 0.45f, 0.0f, -1 }, // juce::PopupMenu::highlightedTextColourId
        { 0x1000280, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::Label::backgroundColourId
        { 0x1000282, false, -1, juce::Colours::transparentWhite, 0.50f, 0.0f, -1 }, // juce::Label::outlineColourId
        { 0x1000281, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::Label::textColourId
        { 0x1000283, true, 2, {}, 0.50f, 0.0f, -1 }, // juce::Label::backgroundWhenEditingColourId
        { 0x1000284, false, 19, {}, 0.50f, 0.2f, -1 }, // juce::Label::textWhenEditingColourId
        { 0x1000285, true, 14, {}, 0.50f, 0.4f, -1 }, // juce::Label::outlineWhenEditingColourId
        { 0x1000200, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TextEditor::backgroundColourId
        { 0x1000201, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::TextEditor::textColourId
        { 0x1000205, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TextEditor::outlineColourId
        { 0x1000202, true, 18, {}, 0.50f, 0.0f, -1 }, // juce::TextEditor::highlightColourId
        { 0x1000203, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::TextEditor::highlightedTextColourId
        { 0x1000206, true, 14, {}, 0.50f, 0.0f, -1 }, // juce::TextEditor::focusedOutlineColourId
        { 0x1000207, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TextEditor::shadowColourId
        { 0x1000102, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::TextButton::textColourOffId
        { 0x1000103, true, 19, {}, 0.50f, 0.0f, -1 }, // juce::TextButton::textColourOnId
        { 0x1000100, true, 3, {}, 0.50f, 0.0f, -1 }, // juce::TextButton::buttonColourId
        { 0x1000101, true, 18, {}, 0.50f, 0.0f, -1 }, // juce::TextButton::buttonOnColourId
        { 0x1004011, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::DrawableButton::backgroundColourId
        { 0x1004012, true, 19, {}, 0.50f, 0.0f, -1 }, // juce::DrawableButton::backgroundOnColourId
        { 0x1004010, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::DrawableButton::textColourId
        { 0x1004013, true, 0, {}, 0.50f, 0.0f, -1 }, // juce::DrawableButton::textColourOnId
        { 0x1001f00, true, 19, {}, 0.50f, 0.0f, -1 }, // juce::HyperlinkButton::textColourId
        { 0x1006501, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::ToggleButton::textColourId
        { 0x1006502, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::ToggleButton::tickColourId
        { 0x1006503, true, 18, {}, 0.50f, 0.0f, -1 }, // juce::ToggleButton::tickDisabledColourId
        { 0x1001200, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::Slider::backgroundColourId
        { 0x1001311, false, 23, {}, 0.50f, 0.0f, -1 }, // juce::Slider::rotarySliderFillColourId
        { 0x1001312, false, 3, {}, 0.50f, 0.0f, -1 }, // juce::Slider::rotarySliderOutlineColourId
        { 0x1001310, false, 22, {}, 0.50f, 0.0f, -1 }, // juce::Slider::trackColourId
        { 0x1001300, false, 2, {}, 0.50f, 0.0f, -1 }, // juce::Slider::thumbColourId
        { 0x1001400, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::Slider::textBoxTextColourId
        { 0x1001700, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::Slider::textBoxOutlineColourId
        { 0x1001500, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::Slider::textBoxBackgroundColourId
        { 0x1001600, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::Slider::textBoxHighlightColourId
        { 0x100e401, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TextPropertyComponent::backgroundColourId
        { 0x100e403, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TextPropertyComponent::outlineColourId
        { 0x100e402, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::TextPropertyComponent::textColourId
        { 0x1008300, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::PropertyComponent::backgroundColourId
        { 0x1008301, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::PropertyComponent::labelTextColourId
        { 0x100e803, false, -1, juce::Colours::transparentWhite, 0.50f, 0.0f, -1 }, // juce::BooleanPropertyComponent::outlineColourId
        { 0x100e801, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::BooleanPropertyComponent::backgroundColourId
        { 0x1000af0, false, 4, {}, 0.50f, 0.0f, -1 }, // juce::BubbleComponent::backgroundColourId
        { 0x1000af1, false, 18, {}, 0.50f, 0.0f, -1 }, // juce::BubbleComponent::outlineColourId
        { 0x1001800, false, 2, {}, 0.50f, 0.0f, -1 }, // juce::AlertWindow::backgroundColourId
        { 0x1001810, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::AlertWindow::textColourId
        { 0x1001820, false, 3, {}, 0.50f, 0.0f, -1 }, // juce::AlertWindow::outlineColourId
        { 0x1001c00, false, 1, {}, 0.50f, 0.0f, -1 }, // juce::TooltipWindow::textColourId
        { 0x1001c10, false, 18, {}, 0.50f, 0.0f, -1 }, // juce::TooltipWindow::outlineColourId
        { 0x1001b00, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::TooltipWindow::backgroundColourId
        { 0x1003200, false, 3, {}, 0.50f, 0.0f, -1 }, // juce::Toolbar::backgroundColourId
        { 0x1003210, false, 18, {}, 0.50f, 0.0f, -1 }, // juce::Toolbar::separatorColourId
        { 0x1003220, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::Toolbar::buttonMouseOverBackgroundColourId
        { 0x1003230, false, 14, {}, 0.70f, 0.0f, -1 }, // juce::Toolbar::buttonMouseDownBackgroundColourId
        { 0x1003240, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::Toolbar::labelTextColourId
        { 0x1003250, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::Toolbar::editingModeOutlineColourId
        { 0x1003260, true, 1, {}, 0.50f, 0.0f, -1 }, // the toolbar's customisation dialog, like the window body
        { 0x1000b00, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::ComboBox::backgroundColourId
        { 0x1000f00, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::ComboBox::focusedOutlineColourId
        { 0x1000d00, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::ComboBox::buttonColourId
        { 0x1000e00, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::ComboBox::arrowColourId
        { 0x1000a00, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::ComboBox::textColourId
        { 0x1000c00, true, -1, juce::Colours::transparentWhite, 0.50f, 0.0f, -1 }, // juce::ComboBox::outlineColourId
        { 0x1002800, true, 0, {}, 0.50f, 0.0f, -1 }, // juce::ListBox::backgroundColourId
        { 0x1002810, true, 2, {}, 0.50f, 0.0f, -1 }, // juce::ListBox::outlineColourId
        { 0x1002820, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::ListBox::textColourId
        { 0x1005812, false, 2, {}, 0.50f, 0.0f, -1 }, // juce::TabbedButtonBar::tabOutlineColourId
        { 0x1005815, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::TabbedButtonBar::frontTextColourId
        { 0x1005813, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::TabbedButtonBar::tabTextColourId
        { 0x1005800, false, 1, {}, 0.50f, 0.0f, -1 }, // juce::TabbedComponent::backgroundColourId
        { 0x1000640, false, 0, {}, 0.50f, 0.0f, -1 }, // juce::FileBrowserComponent::currentPathBoxBackgroundColourId
        { 0x1000641, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::FileBrowserComponent::currentPathBoxTextColourId
        { 0x1000642, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::FileBrowserComponent::currentPathBoxArrowColourId
        { 0x1000643, true, 0, {}, 0.50f, 0.0f, -1 }, // juce::FileBrowserComponent::filenameBoxBackgroundColourId
        { 0x1000644, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::FileBrowserComponent::filenameBoxTextColourId
        { 0x1000850, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::FileChooserDialogBox::titleTextColourId
        { 0x1000540, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::DirectoryContentsDisplayComponent::highlightColourId
        { 0x1000542, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::DirectoryContentsDisplayComponent::highlightedTextColourId
        { 0x1000541, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::DirectoryContentsDisplayComponent::textColourId
        { 0x1001900, true, 3, {}, 0.50f, 0.0f, -1 }, // juce::ProgressBar::backgroundColourId
        { 0x1001a00, true, 14, {}, 0.50f, 0.0f, -1 }, // juce::ProgressBar::foregroundColourId
        { 0x1000400, false, 14, {}, 0.50f, 0.0f, -1 }, // juce::ScrollBar::thumbColourId
        { 0x1007000, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::ColourSelector::backgroundColourId
        { 0x1007001, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::ColourSelector::labelTextColourId
        { 0x100ad00, true, 1, {}, 0.50f, 0.0f, -1 }, // juce::KeyMappingEditorComponent::backgroundColourId
        { 0x100ad01, false, 19, {}, 0.50f, 0.0f, -1 }, // juce::KeyMappingEditorComponent::textColourId
        { 0x7934b101, false, 19, {}, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b104, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b105, false, 19, {}, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b106, false, 25, {}, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b108, false, 14, {}, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b100, false, 2, {}, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b102, false, 19, {}, 0.30f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b103, false, 19, {}, 0.20f, 0.0f, -1 }, // kor::AboutComponent
        { 0x7934b107, false, 1, {}, 0.50f, 0.0f, 128 }, // kor::AboutComponent
        { 0x7934b109, false, 13, {}, 0.50f, 0.0f, -1 }, // kor::AboutComponent
        { 0x3e05300, true, 2, {}, 0.50f, 0.0f, -1 }, // kor::FileBrowserDialog
        { 0x1376ae0, false, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::ProgressBar
        { 0x1376ae1, false, 24, {}, 0.50f, 0.0f, -1 }, // kor::ProgressBar
        { 0x1376ae3, false, 19, {}, 0.50f, 0.0f, -1 }, // kor::ProgressBar
        { 0x1376ae2, false, 11, {}, 0.50f, 0.0f, -1 }, // kor::ProgressBar
        { 0x1034730, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::StatusLabel
        { 0x1034731, true, 18, {}, 0.50f, 0.0f, 26 }, // kor::StatusLabel
        { 0x1034732, true, 18, {}, 0.50f, 0.0f, -1 }, // kor::StatusLabel
        { 0x1034733, true, 18, {}, 0.50f, 0.0f, -1 }, // kor::StatusLabel
        { 0x1034734, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::StatusLabel
        { 0x1034735, true, 11, {}, 0.50f, 0.0f, -1 }, // kor::StatusLabel
        { 0x1000500, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TreeView::backgroundColourId
        { 0x1000503, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TreeView::selectedItemBackgroundColourId
        { 0x1000501, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TreeView::linesColourId
        { 0x1000502, true, 14, {}, 0.50f, 0.0f, -1 }, // juce::TreeView::dragAndDropIndicatorColourId
        { 0x1000504, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TreeView::oddItemsColourId
        { 0x1000505, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // juce::TreeView::evenItemsColourId
        { 0x1048280, true, 1, {}, 0.50f, 0.0f, -1 }, // qrv::StatusPanel
        { 0x1048282, true, 14, {}, 0.50f, 0.0f, -1 }, // qrv::StatusPanel
        { 0x1048281, true, 18, {}, 0.50f, 0.0f, -1 }, // qrv::StatusPanel
        { 0x94b2c80, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::FolderSelection
        { 0x94b2c81, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::FolderSelection
        { 0x94b2c82, true, 22, {}, 0.50f, 0.0f, -1 }, // kor::FolderSelection
        { 0x5834a81, true, 6, {}, 0.50f, 0.0f, -1 }, // kor::FolderComponent
        { 0x5834a82, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::FolderComponent
        { 0x5834a83, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::FolderComponent
        { 0x5834a84, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::FolderComponent
        { 0x8000280, true, 3, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000281, true, 19, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000282, true, 18, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000283, true, 0, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000284, true, 19, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000285, true, 2, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000286, true, 18, {}, 0.50f, 0.0f, -1 }, // qrv::MetadataPanel
        { 0x8000287, true, 19, {}, 0.50f, 0.4f, -1 }, // qrv::MetadataPanel
        { 0x8000288, true, 14, {}, 0.50f, 0.4f, -1 }, // qrv::MetadataPanel
        { 0x1067280, true, 1, {}, 0.50f, 0.0f, -1 }, // qrv::SettingsPanel
        { 0x1067282, true, 2, {}, 0.50f, 0.0f, -1 }, // qrv::SettingsPanel
        { 0x1a03201, true, 1, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03202, true, 4, {}, 0.50f, 0.0f, 178 }, // vyd::SoundMeter
        { 0x1a03204, true, 14, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03207, true, -1, juce::Colours::yellow, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03206, true, 11, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03208, true, 14, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03209, true, -1, juce::Colours::darkgrey, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03203, true, 19, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03205, true, 19, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x1a03210, true, 14, {}, 0.50f, 0.0f, -1 }, // vyd::SoundMeter
        { 0x8005640, true, 1, {}, 0.50f, 0.0f, -1 }, // qrv::SpectrumComponent
        { 0x8005643, true, 19, {}, 0.50f, 0.0f, -1 }, // qrv::SpectrumComponent
        { 0x8005641, true, -1, juce::Colours::red, 0.50f, 0.0f, -1 }, // qrv::SpectrumComponent
        { 0x8005642, true, -1, juce::Colours::yellow, 0.50f, 0.0f, -1 }, // qrv::SpectrumComponent
        { 0x8005644, true, 18, {}, 0.50f, 0.0f, -1 }, // qrv::SpectrumComponent
        { 0x8005645, true, 4, {}, 0.50f, 0.0f, -1 }, // qrv::SpectrumComponent
        { 0x8003840, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::SpectrogramComponent
        { 0x8003841, true, 4, {}, 0.50f, 0.0f, -1 }, // kor::SpectrogramComponent
        { 0x8003842, true, -1, juce::Colours::blue, 0.50f, 0.0f, -1 }, // kor::SpectrogramComponent` (spectrogram colour handed to the spectrogram calculation)
        { 0x8003843, true, 4, {}, 0.50f, 0.0f, -1 }, // kor::SpectrogramComponent
        { 0x8000770, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::WaveComponent
        { 0x8000771, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::WaveComponent
        { 0x8000772, true, 18, {}, 0.50f, 0.0f, -1 }, // kor::WaveComponent
        { 0x8000773, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::WaveComponent (channel names, readable on the waveform)
        { 0x8577320, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::LoudnessComponent
        { 0x8577323, true, 10, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessComponent` (short-term-loudness curve)
        { 0x8577326, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessComponent` (integrated-loudness line and label)
        { 0x8577327, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessComponent
        { 0x8577324, true, 11, {}, 0.50f, 0.0f, 89 }, // kor::LoudnessComponent` (band from the loudness target up to 0 LUFS)
        { 0x8577325, true, 2, {}, 0.50f, 0.0f, 89 }, // kor::LoudnessComponent` (band from the absolute gate up to the relative gate)
        { 0x8577322, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessComponent` (momentary-loudness curve)
        { 0x594830, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::LoudnessDistComponent
        { 0x594831, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessDistComponent
        { 0x594833, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessDistComponent
        { 0x594834, true, 18, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessDistComponent
        { 0x594832, true, 11, {}, 0.50f, 0.0f, -1 }, // kor::LoudnessDistComponent
        { 0x8068470, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068477, true, 3, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068473, true, 18, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068474, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8006376, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8006377, true, 11, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068471, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068472, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068475, true, 3, {}, 0.50f, 0.6f, -1 }, // kor::ZoomableOverlayComponent
        { 0x8068476, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::ZoomableOverlayComponent
        { 0x1483c20, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c21, true, 2, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c22, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c23, true, 11, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c24, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c25, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c26, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c27, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x1483c28, true, 3, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrix
        { 0x3d5e620, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e621, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e622, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e623, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e624, true, -1, juce::Colours::transparentBlack, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e625, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e626, true, 0, {}, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x3d5e627, true, -1, juce::Colours::yellow, 0.50f, 0.0f, -1 }, // kor::SliderMatrixHeaderComponent
        { 0x58a2c400, true, -1, juce::Colours::black, 0.50f, 0.0f, 204 }, // kor::PopupWindow
        { 0x58a2c401, true, 1, {}, 0.50f, 0.0f, -1 }, // kor::PopupWindow
        { 0x58a2c402, true, 4, {}, 0.50f, 0.0f, -1 }, // kor::PopupWindow
        { 0x58a2c403, true, 19, {}, 0.50f, 0.0f, -1 }, // kor::PopupWindow
        { 0x58a2c404, true, 14, {}, 0.50f, 0.0f, -1 }, // kor::PopupWindow
        { 0x58a2c405, true, 14, {}, 0.50f, 0.0f, 26 }, // kor::PopupWindow
    };

    // Nothing is called on the look before the lookups, so its construction alone must have put
    // both schemes in place, in the order that lets the application's values win.
    qrv::Look look;
    int applicationRows = 0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::toHexString (row.id).toStdString());
        // Asked for an id that was not set, JUCE's findColour() asserts in debug builds and
        // returns black, which would look like a wrong colour and not a missing one. The assertion
        // ends the test at the first missing id, whereas a wrong colour below lets the remaining
        // rows run.
        ASSERT_TRUE (look.isColourSpecified (row.id));
        // Comparing the packed ARGB numbers covers alpha as well, and a failure prints the two
        // values.
        EXPECT_EQ (look.findColour (row.id).getARGB(), expectedColour (row).getARGB());
        // The flag has no part in the expected colour. It is just tallied, so a wrong flag shows
        // up in the total below and not in its own row.
        applicationRows += row.application ? 1 : 0;
    }

    // Guards the table itself: a row deleted by mistake would otherwise go unnoticed, as the loop
    // checks what is listed. With 131 of 209 rows marked as the application's, 78 are left to the
    // library's scheme.
    EXPECT_EQ (std::size (rows), 209u);
    EXPECT_EQ (applicationRows, 131);
}

TEST (LookColourScheme, ApplicationValuesWinAndUnsetIdsKeepTheFrameworkDefaults)
{
    qrv::Look look;

    // These lookups go through the enumerators, where the table uses bare numbers, so they also
    // tie names to values. The window background is entry 1 of the palette; the library scheme
    // alone would leave it at 0xff3d3d50, as the last test shows.
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff1a1a1au);
    // Entry 11 from the application's scheme. Under the library scheme alone this id is yellow.
    EXPECT_EQ (look.findColour (kor::StatusLabelColourIds::alertTextColourId).getARGB(), 0xfffc4445u);
    // The library scheme gives this id the palette's outline colour, so a transparent result shows
    // that the application's scheme was applied over it.
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentWhite);
    // Black at alpha 204, which is 0xcc: the one table row that combines a named colour with an
    // alpha of its own.
    EXPECT_EQ (look.findColour (kor::PopupWindowColourIds::backdropColourId).getARGB(), 0xcc000000u);

    // Ids neither scheme sets: the framework's own values, or nothing at all.
    juce::LookAndFeel_V4 framework;
    // Ids without a row in the table above. They are compared with a plain LookAndFeel_V4 and not
    // with written values, so the expectation follows the JUCE version in use.
    const int frameworkIds[] = { juce::CaretComponent::caretColourId, juce::ScrollBar::backgroundColourId,
                                 juce::ScrollBar::trackColourId, juce::TableHeaderComponent::textColourId,
                                 juce::SidePanel::backgroundColour };

    for (int id : frameworkIds)
    {
        SCOPED_TRACE (juce::String::toHexString (id).toStdString());
        // Whether the id is set at all has to agree first. If neither look has it, that is a pass,
        // and the value comparison is skipped because findColour() would assert on an unset id.
        ASSERT_EQ (look.isColourSpecified (id), framework.isColourSpecified (id));

        if (framework.isColourSpecified (id))
            EXPECT_EQ (look.findColour (id), framework.findColour (id));
    }

    // Here unset is the expected state, not an oversight in the table: a plain findColour() on the
    // look would assert and fall back to black, so a lookup has to ask isColourSpecified() first.
    EXPECT_FALSE (look.isColourSpecified (kor::SliderMatrixColourIds::flaggedCellColourId));
}

// Under another palette the library scheme follows the palette's two variable colours.
TEST (LookColourScheme, LibraryOutlinesFollowThePalette)
{
    // A look with the library scheme and nothing on top, so the lookups below show the values that
    // the application's scheme replaces in the tests above.
    struct OtherLook : public kor::Look
    {
        // The two colours differ on purpose of the test: in the application's palette outline and
        // accent are the same teal, so a mix-up between them could not be seen there.
        // applyPalette() runs in this constructor's body, once the base class with its palette
        // exists, and the lookups below rely on it having been called.
        OtherLook() : kor::Look (Palette (juce::Colour (0xff102030), juce::Colour (0xff405060))) { applyPalette(); }
        // This and the overrides below return empty metrics, an empty rectangle and null
        // typefaces. That is enough while the test looks up colours and draws nothing.
        Metrics getMetrics() const override { return {}; }
        juce::Rectangle<int> getArrowBounds() const override { return {}; }
        juce::Typeface::Ptr getRegularTypeface() const override { return {}; }
        juce::Typeface::Ptr getItalicTypeface() const override { return {}; }
        juce::Typeface::Ptr getBoldTypeface() const override { return {}; }
        juce::Typeface::Ptr getBoldItalicTypeface() const override { return {}; }
        juce::Typeface::Ptr getLightTypeface() const override { return {}; }
        juce::Typeface::Ptr getLightItalicTypeface() const override { return {}; }
        juce::Typeface::Ptr getCondensedRegularTypeface() const override { return {}; }
        juce::Typeface::Ptr getCondensedBoldTypeface() const override { return {}; }
        juce::Typeface::Ptr getCondensedLightTypeface() const override { return {}; }
        juce::Typeface::Ptr getMonoRegularTypeface() const override { return {}; }
        juce::Typeface::Ptr getMonoBoldTypeface() const override { return {}; }
        juce::Typeface::Ptr getMonoLightTypeface() const override { return {}; }
    };

    OtherLook look;
    // Both colours are read back by their palette index, so the expectations do not depend on
    // which constructor argument is which.
    const auto outline = look.getPaletteColour (kor::Look::Palette::outline);
    const auto accent = look.getPaletteColour (kor::Look::Palette::accent);

    // Outline ids follow the first of the two. In the application's look neither of these shows
    // it: the combo box outline is transparent there and the list box takes entry 2.
    EXPECT_EQ (look.findColour (juce::ComboBox::outlineColourId), outline);
    EXPECT_EQ (look.findColour (juce::ListBox::outlineColourId), outline);
    // Despite their names, the bubble and tooltip outlines take the accent and not the outline
    // colour, as does the toolbar's separator.
    EXPECT_EQ (look.findColour (juce::BubbleComponent::outlineColourId), accent);
    EXPECT_EQ (look.findColour (juce::TooltipWindow::outlineColourId), accent);
    EXPECT_EQ (look.findColour (juce::Toolbar::separatorColourId), accent);
    // This and the two backgrounds below are fixed in the library scheme: neither of the two
    // colours passed to the palette appears in them.
    EXPECT_EQ (look.findColour (kor::StatusLabelColourIds::alertTextColourId), juce::Colours::yellow);
    EXPECT_EQ (look.findColour (juce::ResizableWindow::backgroundColourId).getARGB(), 0xff3d3d50u);
    // The customisation dialog has the same background as the window body, here and in the
    // application's table, where both use entry 1. A change to one of them needs the same change
    // to the other.
    EXPECT_EQ (look.findColour (kor::ToolbarColourIds::customisationDialogBackgroundColourId).getARGB(), 0xff3d3d50u);
}
