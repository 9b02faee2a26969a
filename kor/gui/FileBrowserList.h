#pragma once

#include "kor/gui/FolderList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kor
{

// The open and save dialog's browser: a path box with the go-up button above, the current
// folder's entries in a list that finds its rows by index, and the filename box below. It takes
// the flags of juce::FileBrowserComponent and answers as that browser does (the selected file is
// the filename box's name in the current folder; Enter or a double click on a folder opens it, on
// a file chooses it; Ctrl+H shows or hides hidden entries), while its folder is read on a thread
// of its own: a folder of any size never holds the window, and a key, a scroll or a repaint at the
// end of a long list costs what it costs at the start. Subfolders open in place of their parent
// rather than inside the list; the folder selection beside the browser keeps the places.
class FileBrowserList : public juce::Component,
                        private juce::ListBoxModel,
                        private juce::Timer
{
public:
    // browserFlags: those of juce::FileBrowserComponent. The filter is not owned and may be null.
    FileBrowserList (int browserFlags, const juce::File& initialFileOrDirectory, const juce::FileFilter* filter);
    ~FileBrowserList() override;

    bool isSaveMode() const noexcept;
    // As the framework's browser: the filename box's name in the current folder.
    juce::File getSelectedFile (int index) const;
    bool currentFileIsValid() const;
    // The entry highlighted in the list, or none.
    juce::File getHighlightedFile() const;
    // Highlights the entry in the list, now or as soon as the reading brings it.
    void setHighlightedFile (const juce::File& file);

    const juce::File& getRoot() const noexcept { return m_root; }
    void setRoot (const juce::File& folder);
    void goUp();
    // Reads the current folder again.
    void refresh();
    void setFileFilter (const juce::FileFilter* filter);
    // Sets the filename box and highlights that entry.
    void setFileName (const juce::String& name);
    juce::String getFileName() const { return m_filenameBox.getText(); }

    const FolderList& getListing() const noexcept { return m_listing; }
    juce::ListBox& getList() noexcept { return m_list; }
    juce::ComboBox& getPathBox() noexcept { return m_pathBox; }
    juce::TextEditor& getFilenameBox() noexcept { return m_filenameBox; }
    juce::Button* getGoUpButton() noexcept { return m_upButton.get(); }

    // The highlighted entry or the filename box changed.
    std::function<void()> onSelectionChanged;
    // A file (not a folder) was double-clicked, or Enter pressed on it.
    std::function<void (const juce::File&)> onFileDoubleClicked;
    std::function<void (const juce::File&)> onRootChanged;

    // The row height of the framework's file lists and trees.
    static constexpr int rowHeight = 22;

    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // The framework browser's filter: folders always, files only where files may be chosen and
    // the given filter keeps them.
    class BrowserFilter : public juce::FileFilter
    {
    public:
        explicit BrowserFilter (FileBrowserList& owner) : juce::FileFilter ({}), m_owner (owner) {}
        bool isFileSuitable (const juce::File& file) const override;
        bool isDirectorySuitable (const juce::File&) const override { return true; }

    private:
        FileBrowserList& m_owner;
    };

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    void timerCallback() override;

    // Reads the root folder again; the highlighted entry is highlighted again when it comes back
    // unless the root changed.
    void startListing (bool keepHighlight);
    void listingChanged();
    bool isFileOrDirSuitable (const juce::File& file) const;
    void entryChosen (const juce::File& file);
    void changeFilename();
    void updateSelectedPath();
    void resetRecentPaths();
    void notifySelection();

    const int m_flags;
    // With the tree view flag the rows look as the framework's file tree draws them (indented, a
    // plus box in front of each folder, on the tree's background); otherwise as its file list.
    const bool m_treeLook;
    int m_indent = 0;
    const juce::FileFilter* m_filter;
    BrowserFilter m_browserFilter { *this };
    juce::File m_root;
    bool m_ignoreHidden = true;
    FolderList m_listing;
    // The name of the highlighted entry: kept across the rows that later batches insert.
    juce::String m_highlightedName;
    bool m_settingRow = false;
    bool m_wasForeground = true;

    juce::ComboBox m_pathBox { "path" };
    std::unique_ptr<juce::Button> m_upButton;
    juce::ListBox m_list;
    juce::TextEditor m_filenameBox;
    juce::Label m_fileLabel { "f", "file:" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserList)
};

} // namespace kor
