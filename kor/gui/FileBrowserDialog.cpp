#include "kor/gui/FileBrowserDialog.h"

#include "kor/core/Logger.h"
#include "kor/gui/ComponentColours.h"
#include "kor/gui/SizedPreview.h"

#include <iterator>

namespace kor
{
namespace
{
// The share of a wide dialog's width that the file information column prefers.
constexpr double fileInfoShare = 0.25;
// The most of the dialog's width that the file information column takes to show its rows whole:
// the browser keeps its least share and the folder selection some room.
constexpr double fileInfoMostShare = 0.4;

// A negative size is that fraction of the reference length.
int pixels (float size, int reference)
{
    return size < 0.0f ? juce::roundToInt ((float) reference * -size) : juce::roundToInt (size);
}
} // namespace

FileBrowserDialog::TextFilter::TextFilter (const juce::String& text) : juce::FileFilter ("Custom Filter"), m_text (text)
{
}

bool FileBrowserDialog::TextFilter::isFileSuitable (const juce::File& file) const
{
    return file.getFileName().containsIgnoreCase (m_text);
}

FileBrowserDialog::FileBrowserDialog (int browserFlags, const juce::File& initialFile, juce::FileFilter* filter,
                                      std::unique_ptr<juce::FilePreviewComponent> preview, Properties dialogProperties,
                                      Attributes attributes)
    : m_givenFilter (filter),
      m_browser (browserFlags, initialFile, filter),
      m_fileInfo (std::move (preview), attributes.fileInfo),
      m_firstDivider (&m_layout, 1, true),
      m_secondDivider (&m_layout, 5, true),
      m_properties (dialogProperties),
      m_attributes (attributes)
{
    setColourUnlessLookDefines (*this, backgroundColourId, juce::Colours::black);
    m_metrics = Look::getMetricsFor (*this);

    m_browser.onSelectionChanged = [this] { selectionChanged(); };
    m_browser.onFileDoubleClicked = [this] (const juce::File& file) { fileDoubleClicked (file); };
    m_browser.onRootChanged = [this] (const juce::File& root) { browserRootChanged (root); };
    setComponentInfo (m_browser, m_attributes.browser);

    const auto saveMode = m_browser.isSaveMode();
    const auto& actionRow = saveMode ? m_attributes.save : m_attributes.open;
    m_savedButtonColour = m_actionButton.findColour (juce::TextButton::buttonColourId);
    setComponentInfo (m_actionButton, actionRow);

    if (m_actionButton.getButtonText() != actionRow.getName())
        m_actionButton.setButtonText (actionRow.getName());

    m_actionButton.setEnabled (saveMode);
    m_actionButton.onClick = [this] { accept(); };

    setComponentInfo (m_cancelButton, m_attributes.cancel);
    m_cancelButton.setButtonText (m_attributes.cancel.getName());
    m_cancelButton.onClick = [this] { cancel(); };

    m_secondDivider.setName (m_attributes.fileInfoDivider.getKey());
    setComponentInfo (m_secondDivider, m_attributes.fileInfoDivider);

    const auto side = (double) m_properties.sideWidth;
    const auto divider = (double) m_properties.dividerWidth;
    const auto spacing = (double) m_metrics.spacing;
    m_layout.setItemLayout (0, 1.0, -0.7, side);
    m_layout.setItemLayout (1, divider, divider, divider);
    m_layout.setItemLayout (2, spacing, spacing, spacing);
    m_layout.setItemLayout (3, -0.3, -1.0, -0.7);

    if (m_fileInfo.getPreview() != nullptr)
    {
        m_layout.setItemLayout (4, spacing, spacing, spacing);
        m_layout.setItemLayout (5, divider, divider, divider);
        m_layout.setItemLayout (6, 1.0, -0.7, side);
        addAndMakeVisible (m_secondDivider);
    }

    // A preview that needs more room for the file it shows lays the columns out again.
    if (auto* sized = dynamic_cast<SizedPreview*> (m_fileInfo.getPreview()))
        sized->onPreferredWidthChanged = [this] { resized(); };

    m_folderSelection.onFolderSelected = [this] (const juce::File& folder) { m_browser.setRoot (folder); };
    m_folderSelection.onFilterChanged = [this] (const juce::String& text) { setFilterText (text); };

    addChildComponent (m_fileInfo);
    m_fileInfo.setVisible (m_fileInfo.getPreview() != nullptr);
    addAndMakeVisible (m_folderSelection);
    addAndMakeVisible (m_browser);
    addAndMakeVisible (m_firstDivider);
    addAndMakeVisible (m_cancelButton);
    addAndMakeVisible (m_actionButton);

    // The boxes made later (the path box's editor) are taken when they get the focus.
    m_escapeTaker.take (m_browser.getFilenameBox());
    m_escapeTaker.take (m_folderSelection.getFilterField());

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FileBrowserDialog::~FileBrowserDialog()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (auto* sized = dynamic_cast<SizedPreview*> (m_fileInfo.getPreview()))
        sized->onPreferredWidthChanged = nullptr;

    m_browser.onSelectionChanged = nullptr;
    m_browser.onFileDoubleClicked = nullptr;
    m_browser.onRootChanged = nullptr;
}

void FileBrowserDialog::accept()
{
    const auto chosen = m_browser.getSelectedFile (0);

    // A folder named where only files are chosen opens, as Return on its row does.
    if (chosen.isDirectory() && ! m_browser.canChooseFolders())
    {
        setPending (false);
        m_browser.setRoot (chosen);
        return;
    }

    // A name that names no file to write (".xml" alone, a slash at its end, a blank at either
    // end) is refused as typed, before the owner names the file it would write.
    if (m_browser.refuseName())
    {
        setPending (false);
        return;
    }

    // The file really written is the one checked and asked about: in save mode the owner's name
    // for it (an extension added), in open mode the file itself.
    const auto target = m_browser.isSaveMode() && m_targetNaming && ! chosen.isDirectory() ? m_targetNaming (chosen) : chosen;

    // What cannot be opened or written is said, with its reason, rather than handed on.
    if (m_browser.refuse (target))
    {
        setPending (false);
        return;
    }

    if (m_browser.isSaveMode())
    {
        if (m_asksBeforeOverwriting && ! (m_pending && target == m_questionFile) && target.existsAsFile())
        {
            m_questionFile = target;
            setPending (true);
            logDebug ("Asking before replacing [" + target.getFullPathName() + "]");
            m_browser.showNotice (target.getFileName() + " exists: \"Overwrite?!\" replaces it", target.getFileName());
            return;
        }
    }

    setPending (false);
    m_browser.refresh();

    if (onAccept)
        onAccept();
}

void FileBrowserDialog::cancel()
{
    if (m_pending)
    {
        setPending (false);
        m_browser.showNotice ({});
        return;
    }

    if (onCancel)
        onCancel();
}

void FileBrowserDialog::setPending (bool pending)
{
    m_pending = pending;

    if (! pending)
        m_questionFile = juce::File();

    if (! m_browser.isSaveMode())
        return;

    juce::Colour colour;
    juce::String text;

    if (pending)
    {
        const auto* look = Look::of (*this);
        colour = (look != nullptr ? look->getPalette() : Look::Palette())[Look::Palette::red].withMultipliedSaturation (1.0f);
        text = "Overwrite?!";
    }
    else
    {
        colour = m_savedButtonColour;
        text = m_attributes.save.getName();
    }

    m_actionButton.setColour (juce::TextButton::buttonColourId, colour);

    if (m_actionButton.getButtonText() != text)
    {
        m_actionButton.setButtonText (text);
        m_actionButton.repaint();
    }
}

void FileBrowserDialog::setFilterText (const juce::String& text)
{
    m_browser.setFileFilter (m_givenFilter);

    if (text.isEmpty())
        return;

    // The browser reads its filter on the message thread only, so the old one may go once the new
    // one is in place.
    auto replacement = std::make_unique<TextFilter> (text);
    m_browser.setFileFilter (replacement.get());
    m_customFilter = std::move (replacement);
}

void FileBrowserDialog::selectionChanged()
{
    // The question was about another file than the one chosen now.
    if (m_pending && m_browser.getSelectedFile (0) != m_questionFile
        && (! m_targetNaming || m_targetNaming (m_browser.getSelectedFile (0)) != m_questionFile))
        setPending (false);

    const auto valid = m_browser.currentFileIsValid();
    m_actionButton.setEnabled (valid || m_browser.isSaveMode());
    auto* preview = m_fileInfo.getPreview();

    // Nothing highlighted (another folder was entered, a folder was picked): the preview no
    // longer describes a file of the list.
    if (! valid)
    {
        if (preview != nullptr)
            preview->selectedFileChanged ({});

        return;
    }

    if (preview != nullptr)
        preview->selectedFileChanged (m_browser.getHighlightedFile());

    if (onSelectionChanged)
        onSelectionChanged();
}

void FileBrowserDialog::fileDoubleClicked (const juce::File&)
{
    accept();
}

void FileBrowserDialog::browserRootChanged (const juce::File&)
{
    selectionChanged();
}

FileBrowserDialog::EscapeTaker::EscapeTaker (FileBrowserDialog& owner) : m_owner (owner)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FileBrowserDialog::EscapeTaker::~EscapeTaker()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    for (auto& box : m_boxes)
        if (box != nullptr)
            box->removeKeyListener (this);
}

void FileBrowserDialog::EscapeTaker::globalFocusChanged (juce::Component* focused)
{
    if (auto* box = dynamic_cast<juce::TextEditor*> (focused); box != nullptr && m_owner.isParentOf (box))
        take (*box);
}

void FileBrowserDialog::EscapeTaker::take (juce::TextEditor& box)
{
    box.addKeyListener (this);
    m_boxes.removeIf ([] (const auto& known) { return known == nullptr; });
    m_boxes.addIfNotAlreadyThere (&box);
}

bool FileBrowserDialog::EscapeTaker::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return false;

    // The path box's editor goes without taking what was typed into it.
    if (origin != nullptr)
        if (auto* label = dynamic_cast<juce::Label*> (origin->getParentComponent()))
            label->hideEditor (true);

    m_owner.cancel();
    return true;
}

bool FileBrowserDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        moveFocus (! key.getModifiers().isShiftDown());
        return true;
    }

    return false;
}

void FileBrowserDialog::moveFocus (bool forward)
{
    auto& pathBox = m_browser.getPathBox();
    juce::Label* pathText = nullptr;

    for (auto* child : pathBox.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isEditable())
            pathText = label;

    juce::Component* const stops[] = { &pathBox, &m_browser.getList(), &m_browser.getFilenameBox(), &m_cancelButton, &m_actionButton };
    const auto count = (int) std::size (stops);
    auto current = forward ? -1 : count;

    for (int i = 0; i < count; ++i)
        if (stops[i]->hasKeyboardFocus (true))
            current = i;

    // The path box's editor holds the keys (modally) while it shows: it goes, taking the path
    // typed, as a click elsewhere would take it.
    if (current == 0 && pathText != nullptr)
        pathText->hideEditor (false);

    for (int step = 1; step <= count; ++step)
    {
        auto* stop = stops[(current + (forward ? step : -step) + 2 * count) % count];

        if (! stop->isShowing() || ! stop->isEnabled() || (stop == &m_browser.getFilenameBox() && m_browser.getFilenameBox().isReadOnly()))
            continue;

        // The path box takes the keyboard in its text, ready for a path to be typed.
        if (stop == &pathBox && pathText != nullptr)
        {
            pathText->showEditor();

            if (auto* editor = pathText->getCurrentTextEditor())
                m_escapeTaker.take (*editor);

            return;
        }

        stop->grabKeyboardFocus();
        return;
    }
}

void FileBrowserDialog::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

juce::Component* FileBrowserDialog::getFocusMarked() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // A text box draws its own focus outline.
    if (focused == nullptr || ! isParentOf (focused) || ! focused->isShowing() || dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return nullptr;

    // A list has the keys in whichever of its parts: the whole list is marked.
    for (auto* part = focused; part != nullptr && part != this; part = part->getParentComponent())
        if (dynamic_cast<juce::ListBox*> (part) != nullptr)
            return part;

    return focused;
}

juce::Rectangle<int> FileBrowserDialog::getFocusMarkArea() const
{
    auto* marked = getFocusMarked();
    return marked != nullptr ? getLocalArea (marked, marked->getLocalBounds()) : juce::Rectangle<int>();
}

void FileBrowserDialog::paintOverChildren (juce::Graphics& g)
{
    if (const auto area = getFocusMarkArea(); ! area.isEmpty())
        Look::drawFocusMark (g, area, *this);
}

void FileBrowserDialog::globalFocusChanged (juce::Component*)
{
    // The mark leaves the part that had the keys and goes to the one that has them.
    const auto area = getFocusMarkArea();

    if (area == m_markedArea)
        return;

    repaint (m_markedArea);
    repaint (area);
    m_markedArea = area;
}

void FileBrowserDialog::resized()
{
    // The marked part may move with the layout: the whole dialog repaints, mark and all.
    m_markedArea = {};

    const auto s = m_metrics.spacing;
    const auto mx = pixels (m_properties.horizontalMargin, getWidth());
    const auto my = pixels (m_properties.verticalMargin, getHeight());
    const auto bh = pixels (m_properties.buttonHeight, getHeight());

    const auto W = juce::jmax (0, getWidth() - 2 * mx);
    const auto H = juce::jmax (0, getHeight() - 2 * my);

    const auto H1 = H - juce::jmin (s, H);
    const auto b = juce::jmin (H1, bh);
    const auto H2 = H1 - b;

    const auto u = (W - s) / 2;
    const auto actionWidth = juce::jmin (W, u);
    m_actionButton.setBounds (mx + W - actionWidth, my + H2, actionWidth, b);
    m_cancelButton.setBounds (mx, my + H2, juce::jmin (u, W - actionWidth), b);

    const auto H3 = H2 - juce::jmin (s, H2);

    fitFileInfo (W);

    juce::Component* columns[] = { &m_folderSelection, &m_firstDivider, nullptr, &m_browser,
                                   nullptr, &m_secondDivider, &m_fileInfo };
    const auto numItems = m_fileInfo.getPreview() != nullptr ? 7 : 4;
    m_layout.layOutComponents (columns, numItems, mx, my, W, H3, false, true);
}

void FileBrowserDialog::fitFileInfo (int width)
{
    if (m_fileInfo.getPreview() == nullptr)
        return;

    double minimum = 1.0, maximum = -0.7, preferred = m_properties.sideWidth;
    m_layout.getItemLayout (6, minimum, maximum, preferred);

    // In a wide dialog the file information prefers a quarter of the width rather than the side
    // width. Set when the width changes only: a divider that the user drags lays the dialog out
    // again at the same width and keeps its place.
    if (width != m_laidOutWidth)
    {
        m_laidOutWidth = width;
        minimum = 1.0;
        preferred = juce::jmax ((double) m_properties.sideWidth, width * fileInfoShare);
    }

    // The column is at least as wide as the preview needs to show the rows of its file whole, up
    // to a share of the dialog. It keeps the widest need of the files shown at this width, so that
    // it does not jump back and forth from one file to the next.
    if (auto* sized = dynamic_cast<SizedPreview*> (m_fileInfo.getPreview()))
    {
        const auto needed = juce::jmin (sized->getPreferredWidth(), juce::roundToInt (width * fileInfoMostShare));
        minimum = juce::jmax (minimum, (double) needed);
    }

    m_layout.setItemLayout (6, minimum, maximum, preferred);
}

} // namespace kor
