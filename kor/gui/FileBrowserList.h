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
//
// What the user acts on is what shows: a row clicked or highlighted puts its own name into the
// filename box, whatever the row is (in save mode a folder row leaves the name to save under);
// going up highlights the folder left; rows keep their place under the pointer while a folder is
// still being read; a name shows with its control characters and its bytes that are no UTF-8
// escaped, on one line. What cannot be done (a folder that cannot be read, a file that cannot be
// opened) is said on a line below the list.
class FileBrowserList : public juce::Component,
                        private juce::ListBoxModel,
                        private juce::Timer
{
public:
    // browserFlags: those of juce::FileBrowserComponent. The filter is not owned and may be null.
    FileBrowserList (int browserFlags, const juce::File& initialFileOrDirectory, const juce::FileFilter* filter);
    ~FileBrowserList() override;

    bool isSaveMode() const noexcept;
    bool canChooseFolders() const noexcept;
    // As the framework's browser: the filename box's name in the current folder (a name shown
    // escaped stands for the file of its row).
    juce::File getSelectedFile (int index) const;
    bool currentFileIsValid() const;
    // The entry highlighted in the list, or none.
    juce::File getHighlightedFile() const;
    // Highlights the entry in the list, now or as soon as the reading brings it.
    void setHighlightedFile (const juce::File& file);

    const juce::File& getRoot() const noexcept { return m_root; }
    // Shows the folder; one that is not there shows its nearest existing parent and says so.
    void setRoot (const juce::File& folder);
    void goUp();
    // Reads the current folder again.
    void refresh();
    void setFileFilter (const juce::FileFilter* filter);
    // Sets the filename box and highlights that entry.
    void setFileName (const juce::String& name);
    juce::String getFileName() const { return m_filenameBox.getText(); }

    // Why the file cannot be chosen (opened in open mode, written in save mode), as the end of a
    // sentence that names it; empty when it can. A folder cannot be chosen unless the flags let
    // folders be chosen.
    juce::String whyNotChosen (const juce::File& file) const;
    // When the file cannot be chosen: says so on the notice line and in the log, naming it and
    // why, and shows the nearest existing folder where its own is gone; true then.
    bool refuse (const juce::File& file);

    // Why a name typed to save under names no file to write, as the end of a sentence that names
    // it; empty when it names one. Refused alike on every save: nothing before the extension
    // (".xml" alone), a slash at the end (a folder's name), a blank at the start or the end of
    // the name (kept by no save, so that no file is written under a name that looks like
    // another).
    static juce::String whyNoFileName (const juce::String& typed);
    // In save mode, when the name box's text names no file to write (whyNoFileName): says so on
    // the notice line and in the log, as refuse does; true then.
    bool refuseName();

    // The line below the list: a refusal or a question's subject (until the user picks another
    // entry or folder), else what keeps the folder from being listed; empty when there is none.
    // name: the part of the text shortened first, its middle elided, where the line has no room
    // for the whole text (the reason after it is read whole); none given, the text's longest
    // stretch without a blank (a path, as a rule).
    void showNotice (const juce::String& text, const juce::String& name = {});
    juce::String getNotice() const;

    // The text as it fits in at most maxRows rows of width pixels in the font, rows separated by
    // a line break: whole where it fits, else with the middle of name (a part of the text)
    // elided, as little as the room asks; cut at its end only where even the rest does not fit.
    static juce::String fitNotice (const juce::String& text, const juce::String& name, const juce::Font& font, float width,
                                   int maxRows);

    // Gives the keyboard to where the user starts: the list in open mode, the filename box with
    // its name selected in save mode.
    void takeKeyboardFocus();

    // The entry's name as the list and the filename box show it: control characters escaped.
    static juce::String shownName (const FolderList::Entry& entry);

    const FolderList& getListing() const noexcept { return m_listing; }
    juce::ListBox& getList() noexcept { return m_list; }
    juce::ComboBox& getPathBox() noexcept { return m_pathBox; }
    juce::TextEditor& getFilenameBox() noexcept { return m_filenameBox; }
    juce::Button* getGoUpButton() noexcept { return m_upButton.get(); }
    juce::Label& getNoticeLine() noexcept { return m_noticeLine; }

    // The highlighted entry or the filename box changed.
    std::function<void()> onSelectionChanged;
    // A file (not a folder) was double-clicked, or Enter pressed on it or on a path typed into
    // the filename box.
    std::function<void (const juce::File&)> onFileDoubleClicked;
    std::function<void (const juce::File&)> onRootChanged;

    // The row height of the framework's file lists and trees.
    static constexpr int rowHeight = 22;

    void resized() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The rows a notice may take below the list.
    static constexpr int maxNoticeRows = 2;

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

    // The filename box: given the keyboard, it selects its name with the start of it in view (a
    // long name is told apart by its start).
    class NameBox : public juce::TextEditor
    {
    public:
        void focusGained (FocusChangeType cause) override;
        // Selects the whole text, the caret and the view at its start.
        void selectAllFromStart();
    };

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void deleteKeyPressed (int row) override;

    void timerCallback() override;

    // Reads the root folder again; the highlighted entry is highlighted again when it comes back
    // unless the root changed.
    void startListing (bool keepHighlight);
    // Before a batch is merged: the row to keep in its place on screen.
    void rememberAnchor();
    void listingChanged();
    void listingFinished();
    void entryChosen (const juce::File& file);
    // Return or a double click on a row.
    void rowChosen (const FolderList::Entry& entry);
    // Whether the file is a row of the folder shown, as last listed.
    bool isListedRow (const juce::File& file) const;
    void changeFilename();
    void updateSelectedPath();
    void resetRecentPaths();
    void notifySelection();
    // Puts a text into the filename box with its start in view; row, when given, is the row of
    // the folder shown whose name it is.
    void setName (const juce::String& name, const FolderList::Entry* row, bool notify);
    // The listed entry that the filename box's text names as it shows, or null.
    const FolderList::Entry* findShownEntry (const juce::String& text) const;
    void setFolderNotice (const juce::String& text, const juce::String& name = {});
    // The folder shown is gone (deleted or renamed): shows its nearest existing parent instead.
    bool showNearestIfGone();
    void updateNotice();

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
    // A highlight asked for by the owner that has not been shown yet: scrolled into view once its
    // row is listed.
    bool m_revealHighlight = false;
    bool m_settingRow = false;
    // The text last put into the filename box by the browser itself.
    juce::String m_nameSet;
    // The filename box holds the name of a row of the folder shown (not one typed or proposed):
    // that row's file, whether its name is UTF-8, and the folder it was listed in. Kept while the
    // folder is read again, when the row is not listed for a moment.
    bool m_nameFromRow = false;
    juce::File m_rowFile, m_rowFolder;
    bool m_rowNameIsUtf8 = true;

    // What the filename box's text stands for: the row it was taken from (also while the folder
    // is read again), a listed row that shows as that text, or else the text as a name in the
    // folder shown.
    struct Named
    {
        juce::File file;
        juce::String shown;
        bool isRow = false;
        bool nameIsUtf8 = true;
    };
    Named named() const;
    bool m_wasForeground = true;

    // The row kept in its place while a batch is merged: its name and its distance from the top
    // of the view, in pixels.
    struct Anchor
    {
        juce::String name;
        int offset = 0;
    };
    Anchor m_anchor;

    juce::String m_actionNotice, m_folderNotice;
    // The part of each notice shortened first where the line has no room for it whole.
    juce::String m_actionName, m_folderName;
    // The notice the line shows, whole, and its part shortened first.
    juce::String m_shownNotice, m_shownName;

    juce::ComboBox m_pathBox { "path" };
    std::unique_ptr<juce::Button> m_upButton;
    juce::ListBox m_list;
    NameBox m_filenameBox;
    juce::Label m_fileLabel { "f", "file:" };
    juce::Label m_noticeLine { "notice" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserList)
};

} // namespace kor
