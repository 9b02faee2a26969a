#include "kor/gui/FileBrowserList.h"

#include "kor/core/Logger.h"
#include "kor/core/TextBytes.h"
#include "kor/gui/Look.h"

namespace kor
{
namespace
{
constexpr int saveModeFlag = juce::FileBrowserComponent::saveMode;
constexpr int canSelectFilesFlag = juce::FileBrowserComponent::canSelectFiles;
constexpr int canSelectDirectoriesFlag = juce::FileBrowserComponent::canSelectDirectories;
constexpr int readOnlyNameFlags = juce::FileBrowserComponent::filenameBoxIsReadOnly | juce::FileBrowserComponent::canSelectMultipleItems;
constexpr int keepNameFlag = juce::FileBrowserComponent::doNotClearFileNameOnRootChange;
// How often the browser looks whether the program came back to the front, to read its folder
// again as the framework's browser does, and whether the folder shown is still there.
constexpr int foregroundCheckMs = 2000;

juce::String rootName (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isEmpty() ? juce::String (juce::File::getSeparatorString()) : path;
}

// The folder itself when it is one, else its nearest parent that is.
juce::File nearestFolder (juce::File f)
{
    while (! f.isDirectory())
    {
        const auto parent = f.getParentDirectory();

        if (parent == f)
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        f = parent;
    }

    return f;
}

juce::String capitalised (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

// What stands for the characters a shortened name leaves out.
const juce::String elision ("...");

// The rows of the text wrapped at the width: a row breaks after its last blank, or where it is
// full when it has none (a long name).
juce::StringArray wrapRows (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray rows;
    auto rest = text.trim();

    while (rest.isNotEmpty())
    {
        if (font.getStringWidthFloat (rest) <= width)
        {
            rows.add (rest);
            break;
        }

        // The most characters that fit, one at least.
        int low = 1, high = rest.length() - 1;

        while (low < high)
        {
            const auto middle = (low + high + 1) / 2;

            if (font.getStringWidthFloat (rest.substring (0, middle)) <= width)
                low = middle;
            else
                high = middle - 1;
        }

        auto cut = low;

        if (rest[cut] != ' ')
            if (const auto blank = rest.substring (0, cut).lastIndexOfChar (' '); blank > 0)
                cut = blank + 1;

        rows.add (rest.substring (0, cut).trimEnd());
        rest = rest.substring (cut).trimStart();
    }

    return rows;
}

// The text's longest stretch without a blank.
juce::String longestStretch (const juce::String& text)
{
    juce::String longest;

    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
        if (word.length() > longest.length())
            longest = word;

    return longest;
}
} // namespace

bool FileBrowserList::BrowserFilter::isFileSuitable (const juce::File& file) const
{
    return (m_owner.m_flags & canSelectFilesFlag) != 0 && (m_owner.m_filter == nullptr || m_owner.m_filter->isFileSuitable (file));
}

void FileBrowserList::NameBox::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);

    // The framework selects the whole name with the caret, and so the view, at its end.
    if (cause != focusChangedByMouseClick && getTotalNumChars() > 0 && getHighlightedRegion().getLength() == getTotalNumChars())
        selectAllFromStart();
}

void FileBrowserList::NameBox::selectAllFromStart()
{
    const auto length = getTotalNumChars();
    // From an empty selection at the end, a selection of the whole text puts the caret at its
    // start.
    setCaretPosition (length);
    setHighlightedRegion ({ 0, length });
}

FileBrowserList::FileBrowserList (int browserFlags, const juce::File& initialFileOrDirectory, const juce::FileFilter* filter)
    : m_flags (browserFlags), m_treeLook ((browserFlags & juce::FileBrowserComponent::useTreeView) != 0), m_filter (filter)
{
    juce::String filename;

    if (initialFileOrDirectory == juce::File())
    {
        m_root = juce::File::getCurrentWorkingDirectory();
    }
    else if (initialFileOrDirectory.isDirectory())
    {
        m_root = initialFileOrDirectory;
    }
    else
    {
        m_root = initialFileOrDirectory.getParentDirectory();
        filename = initialFileOrDirectory.getFileName();
    }

    m_listing.onWillChange = [this] { rememberAnchor(); };
    m_listing.onChanged = [this] { listingChanged(); };
    m_listing.onFinished = [this] { listingFinished(); };

    m_list.setModel (this);
    m_list.setRowHeight (rowHeight);
    m_list.setName ("files");
    addAndMakeVisible (m_list);

    addAndMakeVisible (m_pathBox);
    m_pathBox.setEditableText (true);
    resetRecentPaths();
    m_pathBox.onChange = [this] { updateSelectedPath(); };

    addAndMakeVisible (m_filenameBox);
    m_filenameBox.setMultiLine (false);
    m_filenameBox.setSelectAllWhenFocused (true);
    m_filenameBox.setText (filename, false);
    m_filenameBox.onTextChange = [this]
    {
        // Told on the message loop's next turn, also of a name set here: only another text is
        // the user's own, no longer a row's, and ends what was said of the one before.
        if (m_filenameBox.getText() != m_nameSet)
        {
            m_nameSet = m_filenameBox.getText();
            m_nameFromRow = false;
            m_actionNotice.clear();
            updateNotice();
        }

        notifySelection();
    };
    m_filenameBox.onReturnKey = [this] { changeFilename(); };
    m_filenameBox.onFocusLost = [this]
    {
        if (! isSaveMode())
            notifySelection();
    };
    m_filenameBox.setReadOnly ((m_flags & readOnlyNameFlags) != 0);

    addAndMakeVisible (m_fileLabel);
    m_fileLabel.attachToComponent (&m_filenameBox, true);

    addChildComponent (m_noticeLine);
    m_noticeLine.setJustificationType (juce::Justification::centredLeft);
    m_noticeLine.setMinimumHorizontalScale (0.8f);

    lookAndFeelChanged();

    const auto root = m_root;
    m_root = juce::File();
    setRoot (root);

    if (filename.isNotEmpty())
        setFileName (filename);

    startTimer (foregroundCheckMs);
}

FileBrowserList::~FileBrowserList()
{
    m_listing.onWillChange = nullptr;
    m_listing.onChanged = nullptr;
    m_listing.onFinished = nullptr;
    m_list.setModel (nullptr);
}

bool FileBrowserList::isSaveMode() const noexcept
{
    return (m_flags & saveModeFlag) != 0;
}

bool FileBrowserList::canChooseFolders() const noexcept
{
    return (m_flags & canSelectDirectoriesFlag) != 0;
}

juce::String FileBrowserList::shownName (const FolderList::Entry& entry)
{
    return escapeControlCharacters (entry.name);
}

const FolderList::Entry* FileBrowserList::findShownEntry (const juce::String& text) const
{
    if (text.isEmpty())
        return nullptr;

    if (const auto row = m_listing.indexOf (text); row >= 0 && shownName (m_listing[row]) == text)
        return &m_listing[row];

    // Only a name shown escaped differs from what it shows.
    if (! text.containsChar ('\\'))
        return nullptr;

    for (int i = 0; i < m_listing.size(); ++i)
        if (shownName (m_listing[i]) == text)
            return &m_listing[i];

    return nullptr;
}

FileBrowserList::Named FileBrowserList::named() const
{
    const auto text = m_filenameBox.getText();

    if (m_nameFromRow && text == m_nameSet && m_rowFolder == m_root)
        return { m_rowFile, text, true, m_rowNameIsUtf8 };

    if (const auto* entry = findShownEntry (text))
        return { entry->file, text, true, entry->nameIsUtf8 };

    return { m_root.getChildFile (text), escapeControlCharacters (m_root.getChildFile (text).getFileName()), false, true };
}

juce::File FileBrowserList::getSelectedFile (int) const
{
    if ((m_flags & canSelectDirectoriesFlag) != 0 && m_filenameBox.getText().isEmpty())
        return m_root;

    return named().file;
}

bool FileBrowserList::currentFileIsValid() const
{
    const auto file = getSelectedFile (0);

    if ((m_flags & canSelectDirectoriesFlag) == 0 && file.isDirectory())
        return false;

    return isSaveMode() || file.exists();
}

juce::String FileBrowserList::whyNotChosen (const juce::File& file) const
{
    if (const auto n = named(); n.isRow && n.file == file && ! n.nameIsUtf8)
        return "its name is not UTF-8";

    if (file.isDirectory())
        return (m_flags & canSelectDirectoriesFlag) != 0 ? juce::String() : juce::String ("it is a folder");

    const auto why = FolderList::whyNotUsable (file, ! isSaveMode());

    // A row listed a moment ago that is no longer there: removed or renamed meanwhile.
    if (why == "it does not exist" && isListedRow (file))
        return "it is gone";

    return why;
}

bool FileBrowserList::isListedRow (const juce::File& file) const
{
    return file.getParentDirectory() == m_root && m_listing.indexOf (file.getFileName()) >= 0;
}

bool FileBrowserList::refuse (const juce::File& file)
{
    const auto why = whyNotChosen (file);

    if (why.isEmpty())
        return false;

    const auto n = named();
    const auto name = n.isRow && n.file == file ? n.shown : escapeControlCharacters (file.getFileName());
    const auto line = juce::String (isSaveMode() ? "Cannot save to " : "Cannot open ") + name + ": " + why;
    logFault (line);

    // The folder shown is gone: its nearest existing parent shows, and says so. A row gone from
    // the folder shown leaves the list.
    if (! m_root.isDirectory())
        setRoot (m_root);
    else if (why == "it is gone")
        refresh();

    showNotice (line, name);
    return true;
}

juce::String FileBrowserList::whyNoFileName (const juce::String& typed)
{
    const auto separator = juce::File::getSeparatorChar();

    if (typed.isEmpty())
        return {};

    if (typed.getLastCharacter() == separator)
        return "it ends in a slash, as a folder's name does";

    const auto name = typed.fromLastOccurrenceOf (juce::String::charToString (separator), false, false);

    if (name.trimStart() != name)
        return "its name begins with a blank";

    if (name.trimEnd() != name)
        return "its name ends with a blank";

    // ".xml" alone: every save takes what follows the last dot for the extension, and would
    // write a hidden file of no name.
    if (name.length() > 1 && name.lastIndexOfChar ('.') == 0)
        return "it has no name before its extension";

    return {};
}

bool FileBrowserList::refuseName()
{
    if (! isSaveMode())
        return false;

    // A row's own name (a file listed under a name that begins with a blank), else what is typed.
    const auto n = named();
    const auto typed = m_filenameBox.getText();
    const auto why = whyNoFileName (n.isRow ? n.file.getFileName() : typed);

    if (why.isEmpty())
        return false;

    const auto name = n.isRow ? n.shown : escapeControlCharacters (typed);
    const auto line = "Cannot save to " + name + ": " + why;
    logFault (line);
    showNotice (line, name);
    return true;
}

juce::File FileBrowserList::getHighlightedFile() const
{
    const auto row = m_list.getSelectedRow();
    return row >= 0 && row < m_listing.size() ? m_listing[row].file : juce::File();
}

void FileBrowserList::setHighlightedFile (const juce::File& file)
{
    m_highlightedName = file.getParentDirectory() == m_root ? file.getFileName() : juce::String();
    const auto row = m_highlightedName.isEmpty() ? -1 : m_listing.indexOf (m_highlightedName);

    if (row >= 0)
    {
        m_revealHighlight = false;
        m_list.selectRow (row);
        return;
    }

    // Not listed (yet): nothing highlighted meanwhile, but the name is kept for the batch that
    // brings it, which shows it.
    m_revealHighlight = m_highlightedName.isNotEmpty();
    const juce::ScopedValueSetter<bool> setting (m_settingRow, true);
    m_list.deselectAllRows();
}

void FileBrowserList::setRoot (const juce::File& requested)
{
    auto folder = requested;
    juce::String folderNotice, folderName;

    // A folder that is gone (deleted or renamed while shown), or a place offered that is not
    // there: its nearest existing parent, and a word why.
    if (folder != juce::File() && ! folder.isDirectory())
    {
        folderName = escapeControlCharacters (folder.getFullPathName());
        folderNotice = "The folder " + folderName + (folder.exists() ? " is not a folder" : " does not exist");
        folder = nearestFolder (folder);
    }

    const auto changed = folder != m_root;

    if (changed)
    {
        m_list.scrollToEnsureRowIsOnscreen (0);
        const auto path = rootName (folder);
        juce::StringArray names, paths;
        juce::FileBrowserComponent::getDefaultRoots (names, paths);

        if (! paths.contains (path, true))
        {
            bool listed = false;

            for (int i = m_pathBox.getNumItems(); --i >= 0 && ! listed;)
                listed = m_pathBox.getItemText (i).equalsIgnoreCase (path);

            if (! listed)
                m_pathBox.addItem (path, m_pathBox.getNumItems() + 2);
        }

        // The filename box never names a file of the folder left: the name of a row goes, and in
        // open mode any name does. A name typed or proposed for saving stays for the new folder.
        if ((m_flags & keepNameFlag) == 0 && (! isSaveMode() || m_nameFromRow) && m_filenameBox.getText().isNotEmpty())
            setName ({}, nullptr, true);

        m_actionNotice.clear();
    }

    m_root = folder;

    // The same folder again is no reason to read it again, as with the framework's browser.
    if (changed || m_listing.getFolder() != m_root)
        startListing (false);

    m_pathBox.setText (rootName (m_root), juce::dontSendNotification);

    if (m_upButton != nullptr)
        m_upButton->setEnabled (m_root.getParentDirectory().isDirectory() && m_root.getParentDirectory() != m_root);

    setFolderNotice (folderNotice, folderName);

    if (changed && onRootChanged)
        onRootChanged (m_root);
}

bool FileBrowserList::showNearestIfGone()
{
    if (m_root == juce::File() || m_root.isDirectory())
        return false;

    setRoot (m_root);
    return true;
}

void FileBrowserList::goUp()
{
    // The folder left is highlighted in its parent, so that the way back is one key.
    const auto left = m_root;
    setRoot (m_root.getParentDirectory());

    if (m_root == left.getParentDirectory())
        setHighlightedFile (left);
}

void FileBrowserList::refresh()
{
    // A folder gone since it was read shows its nearest parent instead.
    if (! showNearestIfGone())
        startListing (true);
}

void FileBrowserList::setFileFilter (const juce::FileFilter* filter)
{
    if (filter == m_filter)
        return;

    m_filter = filter;
    refresh();
}

void FileBrowserList::setFileName (const juce::String& name)
{
    setName (name, nullptr, true);
    setHighlightedFile (m_root.getChildFile (name));
}

void FileBrowserList::setName (const juce::String& name, const FolderList::Entry* row, bool notify)
{
    m_nameSet = name;
    m_filenameBox.setText (name, notify);
    m_nameFromRow = row != nullptr && name.isNotEmpty();
    m_rowFile = row != nullptr ? row->file : juce::File();
    m_rowFolder = row != nullptr ? m_root : juce::File();
    m_rowNameIsUtf8 = row == nullptr || row->nameIsUtf8;

    // A long name is told apart by its start: the caret, and so the view, at the beginning.
    if (m_filenameBox.hasKeyboardFocus (false) && m_filenameBox.getHighlightedRegion().getLength() == name.length() && name.isNotEmpty())
        m_filenameBox.selectAllFromStart();
    else
        m_filenameBox.setCaretPosition (0);
}

void FileBrowserList::showNotice (const juce::String& text, const juce::String& name)
{
    m_actionNotice = text;
    m_actionName = name;
    updateNotice();
}

juce::String FileBrowserList::fitNotice (const juce::String& text, const juce::String& name, const juce::Font& font, float width,
                                        int maxRows)
{
    const auto fits = [&] (const juce::String& t) { return wrapRows (t, font, width).size() <= maxRows; };
    const auto shown = [&] (const juce::String& t)
    {
        auto rows = wrapRows (t, font, width);
        rows.removeRange (maxRows, rows.size());
        return rows.joinIntoString ("\n");
    };

    if (width <= 0.0f || maxRows < 1 || fits (text))
        return shown (text);

    // The text with the part at `at` of `length` characters shortened to `kept` of them, half
    // from its start and half from its end.
    const auto shortened = [] (const juce::String& t, int at, int length, int kept)
    {
        const auto part = t.substring (at, at + length);
        return t.substring (0, at) + part.substring (0, kept - kept / 2) + elision + part.substring (length - kept / 2)
             + t.substring (at + length);
    };

    // Shortens the part as little as the room asks, keeping at least `least` of its characters;
    // true when the text then fits.
    auto current = text;
    const auto shorten = [&] (const juce::String& part, int least)
    {
        const auto at = current.indexOf (part);
        const auto length = part.length();

        if (at < 0 || length <= elision.length() + least)
            return false;

        if (! fits (shortened (current, at, length, least)))
        {
            current = shortened (current, at, length, least);
            return false;
        }

        int low = least, high = length - 1;

        while (low < high)
        {
            const auto middle = (low + high + 1) / 2;

            if (fits (shortened (current, at, length, middle)))
                low = middle;
            else
                high = middle - 1;
        }

        current = shortened (current, at, length, low);
        return true;
    };

    // The name first, down to its ends; then the longest stretch left (a folder's path in the
    // reason); what still has no room is cut at its end.
    constexpr int nameEnds = 8;

    if (name.isNotEmpty() && text.contains (name) && shorten (name, juce::jmin (nameEnds, name.length())))
        return shown (current);

    shorten (longestStretch (current), 0);
    return shown (current);
}

juce::String FileBrowserList::getNotice() const
{
    return m_actionNotice.isNotEmpty() ? m_actionNotice : m_folderNotice;
}

void FileBrowserList::setFolderNotice (const juce::String& text, const juce::String& name)
{
    m_folderNotice = text;
    m_folderName = name;
    updateNotice();
}

void FileBrowserList::updateNotice()
{
    const auto text = getNotice();
    const auto name = m_actionNotice.isNotEmpty() ? m_actionName : m_folderName;

    if (text == m_shownNotice && name == m_shownName && m_noticeLine.isVisible() == text.isNotEmpty())
        return;

    m_shownNotice = text;
    m_shownName = name;
    // Whole in the tooltip; the line shows it as it fits (see resized).
    m_noticeLine.setTooltip (text);
    m_noticeLine.setVisible (text.isNotEmpty());
    resized();

    // The line takes the list's bottom rows: the highlighted row stays in view above it.
    if (const auto row = m_list.getSelectedRow(); row >= 0)
        m_list.scrollToEnsureRowIsOnscreen (row);
}

void FileBrowserList::takeKeyboardFocus()
{
    if (isSaveMode() && ! m_filenameBox.isReadOnly())
    {
        m_filenameBox.grabKeyboardFocus();
        m_filenameBox.selectAllFromStart();
        return;
    }

    m_list.grabKeyboardFocus();
}

void FileBrowserList::startListing (bool keepHighlight)
{
    // The rows go; the filename box keeps its text.
    if (! keepHighlight)
    {
        m_highlightedName.clear();
        m_revealHighlight = false;
    }

    m_anchor = {};

    {
        const juce::ScopedValueSetter<bool> setting (m_settingRow, true);
        m_list.deselectAllRows();
    }

    FolderList::Options options;
    options.filter = &m_browserFilter;
    options.ignoreHidden = m_ignoreHidden;
    m_listing.start (m_root, options);

    // What keeps the folder from being read is known at once when it is not there at all.
    if (! m_listing.isLoading() && m_listing.getProblem().isNotEmpty() && m_folderNotice.isEmpty())
        setFolderNotice (capitalised (m_listing.getProblem()));
}

void FileBrowserList::rememberAnchor()
{
    m_anchor = {};
    const auto* viewport = m_list.getViewport();

    if (viewport == nullptr)
        return;

    const auto top = viewport->getViewPositionY();
    const auto shown = [&] (int row) { return row >= 0 && row * rowHeight >= top && (row + 1) * rowHeight <= top + viewport->getViewHeight(); };

    // The row under the pointer, else the highlighted row where it shows.
    int row = -1;

    if (m_list.isMouseOver (true))
    {
        const auto position = m_list.getMouseXYRelative();
        row = m_list.getRowContainingPosition (position.x, position.y);
    }

    if (row < 0 && shown (m_list.getSelectedRow()))
        row = m_list.getSelectedRow();

    if (row < 0 || row >= m_listing.size())
        return;

    m_anchor.name = m_listing[row].name;
    m_anchor.offset = row * rowHeight - top;
}

void FileBrowserList::listingChanged()
{
    m_list.updateContent();

    // The row that was under the pointer, or the highlighted one, stays where it was on screen:
    // the view moves by the rows the batch put before it.
    const auto anchored = m_anchor.name.isNotEmpty() ? m_listing.indexOf (m_anchor.name) : -1;

    if (anchored >= 0)
        if (auto* viewport = m_list.getViewport())
            viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (0, anchored * rowHeight - m_anchor.offset));

    m_anchor = {};

    // Rows that a batch inserted before the highlighted entry moved it: highlight it where it is
    // now, or once it arrives.
    if (m_highlightedName.isNotEmpty())
    {
        const auto row = m_listing.indexOf (m_highlightedName);

        if (row >= 0 && row != m_list.getSelectedRow())
        {
            const juce::ScopedValueSetter<bool> setting (m_settingRow, true);
            m_list.selectRow (row, ! m_revealHighlight);
        }

        if (row >= 0)
            m_revealHighlight = false;
    }

    m_list.repaint();
}

void FileBrowserList::listingFinished()
{
    if (m_listing.getProblem().isNotEmpty())
        setFolderNotice (capitalised (m_listing.getProblem()));
}

int FileBrowserList::getNumRows()
{
    return m_listing.size();
}

void FileBrowserList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= m_listing.size())
        return;

    const auto& entry = m_listing[row];

    // As the tree view draws its open boxes: a see-through background gives white ones.
    if (entry.isDirectory && m_treeLook)
    {
        const auto background = m_list.findColour (juce::ListBox::backgroundColourId);
        getLookAndFeel().drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, (float) m_indent, (float) height },
                                                   background.isTransparent() ? juce::Colours::white : background, false, false);
    }

    // One line per row: a line break in a name shows as its escape.
    const auto name = shownName (entry);
    const auto sizeText = entry.isDirectory ? juce::String() : juce::File::descriptionOfSizeInBytes (entry.size);
    // A row whose facts could not be read (a link to nothing, a loop) has no date to show.
    const auto dateText = entry.modified == juce::Time() ? juce::String() : entry.modified.formatted ("%d %b '%y %H:%M");
    const auto inner = width - m_indent;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (m_indent, 0);

    if (auto* look = dynamic_cast<Look*> (&getLookAndFeel()))
    {
        look->drawFileListRow (g, inner, height, name, nullptr, sizeText, dateText, entry.isDirectory, selected, &m_list);
        return;
    }

    if (selected)
    {
        g.setColour (m_list.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));
        g.fillRect (0, 0, inner, height);
    }

    g.setColour (m_list.findColour (selected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                             : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.7f);
    g.drawFittedText (name, 4, 0, inner - 4, height, juce::Justification::centredLeft, 1);
}

juce::String FileBrowserList::getNameForRow (int row)
{
    return row >= 0 && row < m_listing.size() ? shownName (m_listing[row]) : juce::String();
}

void FileBrowserList::selectedRowsChanged (int lastRowSelected)
{
    if (m_settingRow)
        return;

    m_actionNotice.clear();
    updateNotice();

    if (lastRowSelected < 0 || lastRowSelected >= m_listing.size())
    {
        m_highlightedName.clear();
        notifySelection();
        return;
    }

    const auto& entry = m_listing[lastRowSelected];
    m_highlightedName = entry.name;
    m_revealHighlight = false;

    // The row's own name, whatever the row is (a folder, a link to nothing, a pipe, a name that
    // is no UTF-8): what the action then does is done to this row (a folder opens), or refused
    // naming it. In save mode a folder leaves the name to save under as it is.
    if (! entry.isDirectory || ! isSaveMode() || (m_flags & canSelectDirectoriesFlag) != 0)
        setName (shownName (entry), &entry, false);

    notifySelection();
}

void FileBrowserList::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    // The plus box in front of a folder opens it, where the tree view opened it in place.
    if (m_treeLook && row >= 0 && row < m_listing.size() && m_listing[row].isDirectory && event.x < m_indent)
        entryChosen (m_listing[row].file);
}

void FileBrowserList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < m_listing.size())
        rowChosen (m_listing[row]);
}

void FileBrowserList::deleteKeyPressed (int)
{
    // The list takes Backspace as its delete key while a row is highlighted: it goes up, as
    // elsewhere in the list.
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::backspaceKey))
        goUp();
}

void FileBrowserList::returnKeyPressed (int row)
{
    if (row >= 0 && row < m_listing.size())
        rowChosen (m_listing[row]);
}

void FileBrowserList::rowChosen (const FolderList::Entry& entry)
{
    // A folder row whose folder went meanwhile: refused by its own name, not handed on as the
    // file that the filename box names (in save mode, the name to save under).
    if (entry.isDirectory && ! entry.file.isDirectory())
    {
        // Taken before the folder is read again, which lists the row no more.
        const auto file = entry.file;
        const auto name = shownName (entry);
        const auto line = "Cannot open " + name + ": " + (file.exists() ? juce::String ("it is no longer a folder") : juce::String ("it is gone"));
        logFault (line);
        refresh();
        showNotice (line, name);
        return;
    }

    entryChosen (entry.file);
}

void FileBrowserList::entryChosen (const juce::File& file)
{
    if (file.isDirectory())
    {
        setRoot (file);

        if ((m_flags & canSelectDirectoriesFlag) != 0 && (m_flags & keepNameFlag) == 0)
            setName ({}, nullptr, true);

        return;
    }

    if (onFileDoubleClicked)
        onFileDoubleClicked (file);
}

void FileBrowserList::changeFilename()
{
    const auto text = m_filenameBox.getText();

    if (text.isEmpty())
        return;

    // A path typed in full: its folder shows, and its file is chosen at once, as a name of the
    // folder shown is.
    if (text.containsChar (juce::File::getSeparatorChar()))
    {
        const auto file = m_root.getChildFile (text);

        if (file.isDirectory())
        {
            setRoot (file);

            if ((m_flags & keepNameFlag) == 0)
                setName ({}, nullptr, true);

            return;
        }

        // A name to save under that ends in a slash names a folder that is not there: chosen as
        // typed, to be refused as such, not taken for the file of its name without the slash.
        if (isSaveMode() && text.getLastCharacter() == juce::File::getSeparatorChar())
        {
            entryChosen (getSelectedFile (0));
            return;
        }

        if (file.getParentDirectory().isDirectory())
        {
            setRoot (file.getParentDirectory());
            setFileName (file.getFileName());
        }

        entryChosen (getSelectedFile (0));
        return;
    }

    entryChosen (getSelectedFile (0));
}

void FileBrowserList::updateSelectedPath()
{
    const auto text = m_pathBox.getText().trim().unquoted();

    if (text.isEmpty())
        return;

    juce::StringArray names, paths;
    juce::FileBrowserComponent::getDefaultRoots (names, paths);
    const auto index = m_pathBox.getSelectedId() - 1;

    if (paths[index].isNotEmpty())
    {
        setRoot (juce::File (paths[index]));
        return;
    }

    // A typed path: its nearest folder that exists; a file's path shows its folder with that file
    // highlighted and named.
    if (! juce::File::isAbsolutePath (text))
        return;

    const juce::File typed (text);

    if (! typed.isDirectory() && typed.exists() && typed.getParentDirectory().isDirectory())
    {
        setRoot (typed.getParentDirectory());
        setFileName (typed.getFileName());
        return;
    }

    setRoot (nearestFolder (typed));
}

void FileBrowserList::resetRecentPaths()
{
    m_pathBox.clear();
    juce::StringArray names, paths;
    juce::FileBrowserComponent::getDefaultRoots (names, paths);

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].isEmpty())
            m_pathBox.addSeparator();
        else
            m_pathBox.addItem (names[i], i + 1);
    }

    m_pathBox.addSeparator();
}

void FileBrowserList::notifySelection()
{
    if (onSelectionChanged)
        onSelectionChanged();
}

bool FileBrowserList::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isCommandDown() && (key.getKeyCode() == 'H' || key.getKeyCode() == 'h'))
    {
        m_ignoreHidden = ! m_ignoreHidden;
        refresh();
        return true;
    }

    // Backspace in the list goes up, as in the desktop's file managers; the text boxes take their
    // own.
    if (key == juce::KeyPress::backspaceKey && m_list.hasKeyboardFocus (true))
    {
        goUp();
        return true;
    }

    return false;
}

void FileBrowserList::timerCallback()
{
    // A folder deleted or renamed while it is shown.
    if (showNearestIfGone())
        return;

    const auto foreground = juce::Process::isForegroundProcess();

    if (foreground != m_wasForeground)
    {
        m_wasForeground = foreground;

        if (foreground)
            refresh();
    }
}

void FileBrowserList::lookAndFeelChanged()
{
    auto& look = getLookAndFeel();
    m_upButton.reset (look.createFileBrowserGoUpButton());

    if (m_upButton != nullptr)
    {
        addAndMakeVisible (*m_upButton);
        m_upButton->onClick = [this] { goUp(); };
        m_upButton->setTooltip ("Go up to parent directory");
        m_upButton->setEnabled (m_root.getParentDirectory().isDirectory() && m_root.getParentDirectory() != m_root);
    }

    m_pathBox.setColour (juce::ComboBox::backgroundColourId, findColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId));
    m_pathBox.setColour (juce::ComboBox::textColourId, findColour (juce::FileBrowserComponent::currentPathBoxTextColourId));
    m_pathBox.setColour (juce::ComboBox::arrowColourId, findColour (juce::FileBrowserComponent::currentPathBoxArrowColourId));
    m_filenameBox.setColour (juce::TextEditor::backgroundColourId, findColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId));
    m_filenameBox.applyColourToAllText (findColour (juce::FileBrowserComponent::filenameBoxTextColourId));

    // The notice stands out as the look's alerts do.
    const auto* kor = Look::of (*this);
    m_noticeLine.setColour (juce::Label::textColourId, kor != nullptr ? kor->getPalette()[Look::Palette::red] : juce::Colour (0xfffc4445));

    if (m_treeLook)
    {
        juce::TreeView tree;
        tree.setLookAndFeel (&look);
        m_indent = look.getTreeViewIndentSize (tree);
        tree.setLookAndFeel (nullptr);
        m_list.setColour (juce::ListBox::backgroundColourId, findColour (juce::TreeView::backgroundColourId));
    }
    else
    {
        m_indent = 0;
        m_list.setOutlineThickness (1);
        m_list.setColour (juce::ListBox::backgroundColourId, findColour (juce::ListBox::backgroundColourId));
    }

    resized();
    repaint();
}

void FileBrowserList::resized()
{
    // As the look lays out the framework's browser: the path box and the go-up button in the top
    // row, the filename box in the bottom row behind its label, the list between; the notice,
    // when there is one, takes the list's last row.
    const auto metrics = Look::getMetricsFor (*this);
    const auto width = getWidth(), height = getHeight();
    const auto top = juce::jmin (height, metrics.rowHeight);
    const auto bottom = juce::jmin (height - top, metrics.rowHeight);
    const auto middle = height - top - bottom;
    const auto upWidth = metrics.controlWidth / 2;
    const auto gap = juce::jmin (upWidth, metrics.spacing);

    m_pathBox.setBounds (0, 0, width - upWidth, top);

    if (m_upButton != nullptr)
        m_upButton->setBounds (width - upWidth + gap, 0, upWidth - gap, top);

    const auto labelWidth = juce::jmin (width, upWidth);
    m_filenameBox.setBounds (labelWidth, top + middle, width - labelWidth, bottom);

    auto listArea = juce::Rectangle<int> (0, top + metrics.margin, width, juce::jmax (0, middle - 2 * metrics.margin));

    // Two rows for a notice too long for one, and a name shortened where even they are too few:
    // the reason comes last and must show.
    if (m_noticeLine.isVisible())
    {
        const auto room = (float) (width - m_noticeLine.getBorderSize().getLeftAndRight());
        const auto fitted = fitNotice (m_shownNotice, m_shownName, m_noticeLine.getFont(), room, maxNoticeRows);
        const auto rows = juce::jlimit (1, maxNoticeRows, juce::StringArray::fromLines (fitted).size());
        m_noticeLine.setText (fitted, juce::dontSendNotification);
        m_noticeLine.setBounds (listArea.removeFromBottom (juce::jmin (listArea.getHeight(), rows * rowHeight)));
    }

    m_list.setBounds (listArea);
}

} // namespace kor
