/*
 * Gives the look its colours: the library's palette scheme first, then two tables that pair a
 * colour id with a palette entry, at times made brighter or translucent, or with a fixed colour.
 * Everything ends in the look's single map from id to colour, where a later value replaces an
 * earlier one, so the order of the steps decides what a widget finds. The tables hold finished
 * colours, not links to the palette: a palette changed afterwards shows in these rows only when
 * the function runs again.
 */
#include "look/QuorvelLook.h"

#include "kor/gui/ColourIds.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace qrv
{

// These are the look's defaults. A colour set on a component itself wins over them:
// createCommandButton makes both TextButton background ids transparent on its button, so that
// button does not find the shade3 and accent given here. setColour sends no message to components,
// so running this again for a look in use also means telling them that the look has changed.
void Look::applyColourScheme()
{
    // Has to stay first: for an id that both this call and a table set, the table's value must be
    // the one that remains. An id with no row keeps what this call or the framework's own defaults
    // gave it; TextEditor::backgroundColourId, for example, is in neither table.
    applyPalette();

    using P = Palette;
    namespace C = juce::Colours;

    // Yields the palette colour by value, so brighter and withAlpha change a copy, and other rows
    // that name the same entry keep the plain colour. brighter (0.4f) divides each channel's
    // distance from 255 by 1.4: 100 is 155 away, 155 / 1.4 is about 110.7, and the channel becomes
    // 144. withAlpha replaces the alpha rather than scaling it.
    const auto entry = [this] (int index) { return getPaletteColour (index); };

    // A look keeps the ids of the framework, the library and the application in one number space.
    // Two ids with the same number share one colour even if their enums differ, so a new id needs
    // a number that nothing else uses; otherwise its row would also recolour the other widget, or
    // lose to that widget's row.
    struct Row { int id; juce::Colour colour; };

    // A transparent row is not the same as no row: it overrides whatever was set before. The
    // tree's selected, odd and even row colours have alpha 0, so an item that is to look selected
    // has to paint that itself. Some rows work as background and text pairs, such as the text
    // editor's selection, shade1 on accent, or a toggled DrawableButton, shade0 on the text
    // colour; changing one half alone can make the text unreadable.
    const Row framework[] = {
        { juce::ResizableWindow::backgroundColourId, entry (P::shade1) },
        { kor::ToolbarColourIds::customisationDialogBackgroundColourId, entry (P::shade1) },
        { juce::PopupMenu::backgroundColourId, entry (P::shade0) },
        { juce::PopupMenu::highlightedBackgroundColourId, entry (P::shade1) },
        { juce::Label::backgroundWhenEditingColourId, entry (P::shade2) },
        { juce::Label::outlineWhenEditingColourId, entry (P::highlight).brighter (0.4f) },
        { juce::PropertyComponent::backgroundColourId, entry (P::shade1) },
        { juce::TreeView::backgroundColourId, C::transparentBlack },
        { juce::TreeView::selectedItemBackgroundColourId, C::transparentBlack },
        { juce::TreeView::linesColourId, C::transparentBlack },
        { juce::TreeView::dragAndDropIndicatorColourId, entry (P::highlight) },
        { juce::TreeView::oddItemsColourId, C::transparentBlack },
        { juce::TreeView::evenItemsColourId, C::transparentBlack },
        { juce::ComboBox::backgroundColourId, entry (P::shade1) },
        { juce::ComboBox::buttonColourId, entry (P::shade1) },
        { juce::ComboBox::outlineColourId, C::transparentWhite },
        { juce::ListBox::backgroundColourId, entry (P::shade0) },
        { juce::ListBox::outlineColourId, entry (P::shade2) },
        { juce::TextEditor::highlightColourId, entry (P::accent) },
        { juce::TextEditor::highlightedTextColourId, entry (P::shade1) },
        { juce::TextEditor::focusedOutlineColourId, entry (P::highlight) },
        { juce::TextButton::textColourOnId, entry (P::text) },
        { juce::TextButton::buttonColourId, entry (P::shade3) },
        { juce::TextButton::buttonOnColourId, entry (P::accent) },
        { juce::DrawableButton::backgroundColourId, C::transparentBlack },
        { juce::DrawableButton::backgroundOnColourId, entry (P::text) },
        { juce::DrawableButton::textColourOnId, entry (P::shade0) },
        { juce::HyperlinkButton::textColourId, entry (P::text) },
        { juce::ToggleButton::tickDisabledColourId, entry (P::accent) },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, entry (P::shade0) },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, entry (P::shade1) },
        { juce::ProgressBar::foregroundColourId, entry (P::highlight) },
        { juce::ProgressBar::backgroundColourId, entry (P::shade3) },
        { juce::KeyMappingEditorComponent::backgroundColourId, entry (P::shade1) },
    };

    using Status = kor::StatusLabelColourIds;
    using StatusPanel = StatusPanelColourIds;
    using Folders = kor::FolderSelectionColourIds;
    using Folder = kor::FolderComponentColourIds;
    using Metadata = MetadataPanelColourIds;
    using Settings = SettingsPanelColourIds;
    namespace Meter = vyd::SoundMeter;
    using Spectrum = SpectrumComponentColourIds;
    using Spectrogram = kor::SpectrogramComponentColourIds;
    using Wave = kor::WaveComponentColourIds;
    using Loudness = kor::LoudnessComponentColourIds;
    using Dist = kor::LoudnessDistComponentColourIds;
    using Overlay = kor::ZoomableOverlayColourIds;
    using Matrix = kor::SliderMatrixColourIds;
    using Header = kor::SliderMatrixHeaderColourIds;
    using Popup = kor::PopupWindowColourIds;

    // Alpha bytes: 0x1a, 0x59, 0xb2 and 0xcc are what alphas of 0.1, 0.35, 0.7 and 0.8 give.
    const Row widgets[] = {
        { Status::backgroundColourId, entry (P::shade1) },
        { Status::invertedBackgroundColourId, entry (P::accent).withAlpha ((juce::uint8) 0x1a) },
        { Status::alertTextColourId, entry (P::red) },
        { Status::flashTextColourId, entry (P::highlight) },
        { Status::textColourId, entry (P::accent) },
        { Status::invertedTextColourId, entry (P::accent) },
        { StatusPanel::backgroundColourId, entry (P::shade1) },
        { StatusPanel::highlightColourId, entry (P::highlight) },
        { StatusPanel::textColourId, entry (P::accent) },
        { Folders::backgroundColourId, entry (P::shade0) },
        { Folders::filterBackgroundColourId, entry (P::shade1) },
        { Folders::iconColourId, entry (P::track) },
        { Folder::hoverBackgroundColourId, entry (P::paleCyan) },
        { Folder::textColourId, entry (P::text) },
        { Folder::hoverTextColourId, entry (P::shade0) },
        { Folder::deleteIconColourId, entry (P::shade0) },
        { Metadata::backgroundColourId, entry (P::shade3) },
        { Metadata::itemTextColourId, entry (P::text) },
        { Metadata::itemHighlightColourId, entry (P::accent) },
        { Metadata::itemSelectedTextColourId, entry (P::shade0) },
        { Metadata::itemExtraColour1Id, entry (P::text) },
        { Metadata::headerBackgroundColourId, entry (P::shade2) },
        { Metadata::headerTextColourId, entry (P::accent) },
        { Metadata::itemExtraColour2Id, entry (P::text).brighter (0.4f) },
        { Metadata::itemLabelColourId, entry (P::highlight).brighter (0.4f) },
        { Settings::backgroundColourId, entry (P::shade1) },
        { Settings::tabColourId, entry (P::shade2) },
        { kor::FileBrowserDialogColourIds::backgroundColourId, entry (P::shade2) },
        { Meter::backgroundColourId, entry (P::shade1) },
        { Meter::tickMarkColourId, entry (P::teal).withAlpha ((juce::uint8) 0xb2) },
        { Meter::spare1ColourId, entry (P::highlight) },
        { Meter::spare3ColourId, C::yellow },
        { Meter::spare2ColourId, entry (P::red) },
        { Meter::spare4ColourId, entry (P::highlight) },
        { Meter::spare5ColourId, C::darkgrey },
        { Meter::textColourId, entry (P::text) },
        { Meter::textValueColourId, entry (P::text) },
        { Meter::peakHoldColourId, entry (P::highlight) },
        { Spectrum::labelColourId, entry (P::shade1) },
        { Spectrum::textColourId, entry (P::text) },
        { Spectrum::gradientTopColourId, C::red },
        { Spectrum::fillColourId, C::yellow },
        { Spectrum::backgroundColourId, entry (P::accent) },
        { Spectrum::gridColourId, entry (P::teal) },
        { Spectrogram::backgroundColourId, C::transparentBlack },
        { Spectrogram::textColourId, entry (P::teal) },
        { Spectrogram::baseColourId, C::blue },
        { Spectrogram::axisLineColourId, entry (P::teal) },
        { Wave::backgroundColourId, entry (P::shade1) },
        { Wave::waveformColourId, entry (P::highlight) },
        { Wave::spareColourId, entry (P::accent) },
        // The names over the waveform in the text colour: the accent drew them too dim to read on
        // the waveform's blue, halo or not.
        { Wave::labelColourId, entry (P::text) },
        { Loudness::spareColourId, C::transparentBlack },
        { Loudness::shortTermColourId, entry (P::khaki) },
        { Loudness::integratedColourId, entry (P::text) },
        { Loudness::textColourId, entry (P::text) },
        { Loudness::targetZoneColourId, entry (P::red).withAlpha ((juce::uint8) 0x59) },
        { Loudness::gateZoneColourId, entry (P::shade2).withAlpha ((juce::uint8) 0x59) },
        { Loudness::momentaryColourId, entry (P::highlight) },
        { Dist::backgroundColourId, C::transparentBlack },
        { Dist::inRangeColourId, entry (P::highlight) },
        { Dist::textColourId, entry (P::text) },
        { Dist::spareColourId, entry (P::accent) },
        { Dist::outOfRangeColourId, entry (P::red) },
        { Overlay::backgroundColourId, C::transparentBlack },
        { Overlay::gridColourId, entry (P::shade3) },
        { Overlay::rulerBandColourId, entry (P::accent) },
        { Overlay::rulerBandAltColourId, entry (P::shade1) },
        { Overlay::cueColourId, entry (P::highlight) },
        { Overlay::loopColourId, entry (P::red) },
        { Overlay::rulerTextColourId, entry (P::text) },
        { Overlay::rulerTextAltColourId, entry (P::shade1) },
        { Overlay::cursorColourId, entry (P::shade3).brighter (0.6f) },
        { Overlay::cursorShadowColourId, entry (P::shade1) },
        { Matrix::cellColourId, entry (P::shade1) },
        { Matrix::backgroundColourId, entry (P::shade2) },
        { Matrix::sliderColourId, entry (P::highlight) },
        { Matrix::totalSliderColourId, entry (P::red) },
        { Matrix::textColourId, entry (P::text) },
        { Matrix::editorOutlineColourId, entry (P::highlight) },
        { Matrix::editorHighlightColourId, entry (P::text) },
        { Matrix::editorHighlightedTextColourId, entry (P::shade0) },
        { Matrix::edgeColourId, entry (P::shade3) },
        { Header::labelTextColourId, entry (P::text) },
        { Header::buttonTextColourId, entry (P::shade0) },
        { Header::buttonHoverTextColourId, entry (P::shade0) },
        { Header::buttonOutlineColourId, entry (P::shade1) },
        { Header::buttonOnOutlineColourId, C::transparentBlack },
        { Header::buttonOnTextColourId, entry (P::text) },
        { Header::levelBackgroundColourId, entry (P::shade0) },
        { Header::levelColourId, C::yellow },
        { Popup::backdropColourId, C::black.withAlpha ((juce::uint8) 0xcc) },
        { Popup::bodyColourId, entry (P::shade1) },
        { Popup::borderColourId, entry (P::teal) },
        { Popup::textColourId, entry (P::text) },
        { Popup::titleColourId, entry (P::highlight) },
        { Popup::iconColourId, entry (P::highlight).withAlpha ((juce::uint8) 0x1a) },
    };

    // The array sizes follow from the rows, so a row can be added without touching a count. If a
    // table named an id twice, the lower row would win without any warning.
    for (const auto& row : framework)
        setColour (row.id, row.colour);

    // Runs last, so these rows win over the framework's on an equal id. Some depend on their
    // alpha: the status label's inverted background and inverted text are both the accent, and
    // only the 0x1a, 26 of 255 or about a tenth, keeps the text apart from what is behind it. The
    // loudness zones at 0x59, 89 of 255, let about two thirds of what lies below show through. The
    // matrix header's button text is shade0 both at rest and hovered, so hovering leaves it
    // unchanged.
    for (const auto& row : widgets)
        setColour (row.id, row.colour);
}

} // namespace qrv
