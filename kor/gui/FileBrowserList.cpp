#include "kor/gui/FileBrowserList.h"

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
// again as the framework's browser does.
constexpr int foregroundCheckMs = 2000;

juce::String rootName (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    return path.isEmpty() ? juce::String (juce::File::getSeparatorString()) : path;
}
} // namespace

bool FileBrowserList::BrowserFilter::isFileSuitable (const juce::File& file) const
{
    return (m_owner.m_flags & canSelectFilesFlag) != 0 && (m_owner.m_filter == nullptr || m_owner.m_filter->isFileSuitable (file));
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

    m_listing.onChanged = [this] { listingChanged(); };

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
    m_filenameBox.onTextChange = [this] { notifySelection(); };
    m_filenameBox.onReturnKey = [this] { changeFilename(); };
    m_filenameBox.onFocusLost = [this]
    {
        if (! isSaveMode())
            notifySelection();
    };
    m_filenameBox.setReadOnly ((m_flags & readOnlyNameFlags) != 0);

    addAndMakeVisible (m_fileLabel);
    m_fileLabel.attachToComponent (&m_filenameBox, true);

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
    m_listing.onChanged = nullptr;
    m_list.setModel (nullptr);
}

bool FileBrowserList::isSaveMode() const noexcept
{
    return (m_flags & saveModeFlag) != 0;
}

juce::File FileBrowserList::getSelectedFile (int) const
{
    if ((m_flags & canSelectDirectoriesFlag) != 0 && m_filenameBox.getText().isEmpty())
        return m_root;

    return m_root.getChildFile (m_filenameBox.getText());
}

bool FileBrowserList::currentFileIsValid() const
{
    const auto file = getSelectedFile (0);

    if ((m_flags & canSelectDirectoriesFlag) == 0 && file.isDirectory())
        return false;

    return isSaveMode() || file.exists();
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
        m_list.selectRow (row);
        return;
    }

    // Not listed (yet): nothing highlighted meanwhile, but the name is kept for the batch that
    // brings it.
    const juce::ScopedValueSetter<bool> setting (m_settingRow, true);
    m_list.deselectAllRows();
}

void FileBrowserList::setRoot (const juce::File& folder)
{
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
    }

    m_root = folder;

    // The same folder again is no reason to read it again, as with the framework's browser.
    if (changed || m_listing.getFolder() != m_root)
        startListing (false);

    m_pathBox.setText (rootName (m_root), juce::dontSendNotification);

    if (m_upButton != nullptr)
        m_upButton->setEnabled (m_root.getParentDirectory().isDirectory() && m_root.getParentDirectory() != m_root);

    if (changed && onRootChanged)
        onRootChanged (m_root);
}

void FileBrowserList::goUp()
{
    setRoot (m_root.getParentDirectory());
}

void FileBrowserList::refresh()
{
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
    m_filenameBox.setText (name, true);
    setHighlightedFile (m_root.getChildFile (name));
}

void FileBrowserList::startListing (bool keepHighlight)
{
    // The rows go; the filename box keeps its text.
    if (! keepHighlight)
        m_highlightedName.clear();

    {
        const juce::ScopedValueSetter<bool> setting (m_settingRow, true);
        m_list.deselectAllRows();
    }

    FolderList::Options options;
    options.filter = &m_browserFilter;
    options.ignoreHidden = m_ignoreHidden;
    m_listing.start (m_root, options);
}

void FileBrowserList::listingChanged()
{
    m_list.updateContent();

    // Rows that a batch inserted before the highlighted entry moved it: highlight it where it is
    // now, or once it arrives.
    if (m_highlightedName.isNotEmpty())
    {
        const auto row = m_listing.indexOf (m_highlightedName);

        if (row >= 0 && row != m_list.getSelectedRow())
        {
            const juce::ScopedValueSetter<bool> setting (m_settingRow, true);
            m_list.selectRow (row);
        }
    }

    m_list.repaint();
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

    const auto sizeText = entry.isDirectory ? juce::String() : juce::File::descriptionOfSizeInBytes (entry.size);
    const auto dateText = entry.modified.formatted ("%d %b '%y %H:%M");
    const auto inner = width - m_indent;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (m_indent, 0);

    if (auto* look = dynamic_cast<Look*> (&getLookAndFeel()))
    {
        look->drawFileListRow (g, inner, height, entry.name, nullptr, sizeText, dateText, entry.isDirectory, selected, &m_list);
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
    g.drawFittedText (entry.name, 4, 0, inner - 4, height, juce::Justification::centredLeft, 1);
}

juce::String FileBrowserList::getNameForRow (int row)
{
    return row >= 0 && row < m_listing.size() ? m_listing[row].name : juce::String();
}

void FileBrowserList::selectedRowsChanged (int lastRowSelected)
{
    if (m_settingRow)
        return;

    if (lastRowSelected < 0 || lastRowSelected >= m_listing.size())
    {
        m_highlightedName.clear();
        notifySelection();
        return;
    }

    const auto& entry = m_listing[lastRowSelected];
    m_highlightedName = entry.name;

    if (isFileOrDirSuitable (entry.file))
        m_filenameBox.setText (entry.name, false);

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
        entryChosen (m_listing[row].file);
}

void FileBrowserList::returnKeyPressed (int row)
{
    if (row >= 0 && row < m_listing.size())
        entryChosen (m_listing[row].file);
}

void FileBrowserList::entryChosen (const juce::File& file)
{
    if (file.isDirectory())
    {
        setRoot (file);

        if ((m_flags & canSelectDirectoriesFlag) != 0 && (m_flags & keepNameFlag) == 0)
            m_filenameBox.setText ({});

        return;
    }

    if (onFileDoubleClicked)
        onFileDoubleClicked (file);
}

bool FileBrowserList::isFileOrDirSuitable (const juce::File& file) const
{
    if (file.isDirectory())
        return (m_flags & canSelectDirectoriesFlag) != 0 && (m_filter == nullptr || m_filter->isDirectorySuitable (file));

    return (m_flags & canSelectFilesFlag) != 0 && file.exists() && (m_filter == nullptr || m_filter->isFileSuitable (file));
}

void FileBrowserList::changeFilename()
{
    const auto text = m_filenameBox.getText();

    if (text.containsChar (juce::File::getSeparatorChar()))
    {
        const auto file = m_root.getChildFile (text);

        if (file.isDirectory())
        {
            setRoot (file);

            if ((m_flags & keepNameFlag) == 0)
                m_filenameBox.setText ({});
        }
        else
        {
            setRoot (file.getParentDirectory());
            m_filenameBox.setText (file.getFileName());
        }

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

    // A typed path: its nearest folder that exists.
    if (! juce::File::isAbsolutePath (text))
        return;

    for (juce::File f (text);; f = f.getParentDirectory())
    {
        if (f.isDirectory())
        {
            setRoot (f);
            return;
        }

        if (f.getParentDirectory() == f)
            return;
    }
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

    return false;
}

void FileBrowserList::timerCallback()
{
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
    // row, the filename box in the bottom row behind its label, the list between.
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
    m_list.setBounds (0, top + metrics.margin, width, juce::jmax (0, middle - 2 * metrics.margin));
}

} // namespace kor
