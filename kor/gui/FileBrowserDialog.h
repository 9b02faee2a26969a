#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/FileBrowserList.h"
#include "kor/gui/FileInfoComp.h"
#include "kor/gui/FolderSelection.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kor
{

// The program's own open and save dialog inside the main window: the folder selection, the
// file browser and an optional preview of the highlighted file side by side with
// draggable dividers, and an action and a cancel button below. A file that cannot be opened (or
// written) is refused on the browser's notice line, naming it and why. In save mode, accepting a
// name whose file exists (the file the owner will really write, see setTargetNaming) first asks
// "Overwrite?!" on the action button (unless told not to ask); a second press accepts.
//
// The keyboard alone does all of it: Escape cancels whatever has the focus (a pending question
// first, as the cancel button does), also in a text box, which would take it for itself; Tab and
// Shift+Tab move the focus through the path box, the list, the filename box and the buttons.
// Wherever the focus is, it shows: a text box draws its own outline, and the dialog draws one as
// clear (the look's focus mark) over the list or the button that has it.
class FileBrowserDialog : public juce::Component,
                          public FileBrowserDialogColourIds,
                          private juce::FocusChangeListener
{
public:
    // Sizes in pixels; a negative margin or button height is that fraction of the dialog's
    // width (horizontal margin) or height (vertical margin, button height).
    struct Properties
    {
        float horizontalMargin = 0.0f;
        float verticalMargin = 0.0f;
        float buttonHeight = 25.0f;
        float sideWidth = 200.0f;    // preferred width of the folder selection and the file info
        float dividerWidth = 5.0f;
    };

    // The rows that name the dialog's parts. The folder selection's seven are carried for the
    // owner's table; the folder selection uses its own copies.
    struct Attributes
    {
        CommandEntry open { 0, "open_file", "Open File", "0", CommandEntry::isElement, "", "", "", "Open an audio file.", "" };
        CommandEntry save { 0, "save_file", "Save", "0", CommandEntry::isElement, "", "", "", "Save file.", "" };
        CommandEntry cancel { 0, "cancel_file", "Cancel", "0", CommandEntry::isElement, "", "", "", "Close the file browser.", "" };
        CommandEntry browser { 0, "file_browser", "File Browser", "0", CommandEntry::isElement, "", "", "", "Select an audio file to open or audition.", "" };
        CommandEntry fileInfo { 0, "file_info_panel", "File Info", "0", CommandEntry::isElement, "", "", "", "Additional file details.", "" };
        CommandEntry fileInfoDivider { 0, "file_info_resizer", "File Info Re-sizer", "0", CommandEntry::isElement, "", "", "", "Re-size the file info panel.", "" };
        CommandEntry back = FolderSelection::backRow;
        CommandEntry forward = FolderSelection::forwardRow;
        CommandEntry filter = FolderSelection::filterRow;
        CommandEntry localDrives = FolderSelection::localDrivesRow;
        CommandEntry removableDrives = FolderSelection::removableDrivesRow;
        CommandEntry quickLinks = FolderSelection::quickLinksRow;
        CommandEntry networkLinks = FolderSelection::networkLinksRow;
    };

    // Keeps the files and folders whose names contain a text, compared as plain text (wildcard
    // characters, ";" and "," included) and without regard to case. Every folder stays visible,
    // so the user can still walk the tree while filtering.
    class TextFilter : public juce::FileFilter
    {
    public:
        explicit TextFilter (const juce::String& text);

        bool isFileSuitable (const juce::File& file) const override;
        bool isDirectorySuitable (const juce::File&) const override { return true; }

    private:
        const juce::String m_text;
    };

    // browserFlags: those of juce::FileBrowserComponent. The filter is not owned and may be null; the
    // preview may be null.
    FileBrowserDialog (int browserFlags, const juce::File& initialFile, juce::FileFilter* filter,
                       std::unique_ptr<juce::FilePreviewComponent> preview, Properties dialogProperties,
                       Attributes attributes);
    ~FileBrowserDialog() override;

    std::function<void()> onCancel;
    std::function<void()> onAccept;
    std::function<void()> onSelectionChanged;

private:
    juce::FileFilter* m_givenFilter;
    std::unique_ptr<TextFilter> m_customFilter;
    FolderSelection m_folderSelection;

public:
    FileBrowserList m_browser;

    // The action button's press: in save mode an existing file first raises the question.
    void accept();
    // The cancel button's press: withdraws a pending question, or else cancels.
    void cancel();
    // The folder selection's filter text: files and folders whose names contain it.
    void setFilterText (const juce::String& text);

    bool isQuestionPending() const noexcept { return m_pending; }
    // Whether accepting an existing file in save mode asks first; it does unless told otherwise.
    void setAsksBeforeOverwriting (bool shouldAsk) noexcept { m_asksBeforeOverwriting = shouldAsk; }
    // The file the owner writes for a chosen one (a writer that adds its own extension): that
    // file is the one checked and asked about. None: the chosen file itself.
    void setTargetNaming (std::function<juce::File (const juce::File&)> naming) { m_targetNaming = std::move (naming); }
    // Gives the keyboard to where the user starts (the list, or in save mode the file name).
    void takeKeyboardFocus() { m_browser.takeKeyboardFocus(); }
    FolderSelection& getFolderSelection() noexcept { return m_folderSelection; }
    FileInfoComp& getFileInfo() noexcept { return m_fileInfo; }
    const juce::FileFilter* getCustomFilter() const noexcept { return m_customFilter.get(); }
    juce::TextButton& getActionButton() noexcept { return m_actionButton; }
    juce::TextButton& getCancelButton() noexcept { return m_cancelButton; }
    juce::StretchableLayoutResizerBar& getFirstDivider() noexcept { return m_firstDivider; }
    juce::StretchableLayoutResizerBar& getSecondDivider() noexcept { return m_secondDivider; }

    // The browser's highlighted entry or filename changed.
    void selectionChanged();
    // A file was double-clicked in the browser: accepted as by the action button.
    void fileDoubleClicked (const juce::File&);
    void browserRootChanged (const juce::File&);

    // Tab or Shift+Tab: the next or the previous of the path box, the list, the filename box and
    // the buttons that can take the keyboard.
    void moveFocus (bool forward);

    // The part that the focus mark outlines: the list (whichever of its parts has the keys), a
    // button or any other part of the dialog that has the keyboard focus and draws no mark of its
    // own (a text box does); null when none.
    juce::Component* getFocusMarked() const;
    // Its area in the dialog, or an empty one.
    juce::Rectangle<int> getFocusMarkArea() const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    // Hears Escape in the dialog's text boxes before they take it (each would keep it for itself),
    // and is added to each box when it gets the focus.
    class EscapeTaker : public juce::KeyListener,
                        private juce::FocusChangeListener
    {
    public:
        explicit EscapeTaker (FileBrowserDialog& owner);
        ~EscapeTaker() override;

        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        void take (juce::TextEditor& box);

    private:
        void globalFocusChanged (juce::Component* focused) override;

        FileBrowserDialog& m_owner;
        juce::Array<juce::Component::SafePointer<juce::TextEditor>> m_boxes;
    };

    void globalFocusChanged (juce::Component* focused) override;
    void setPending (bool pending);
    // Sets the file information column's sizes for the dialog's inner width.
    void fitFileInfo (int width);

    FileInfoComp m_fileInfo;
    juce::StretchableLayoutManager m_layout;
    juce::StretchableLayoutResizerBar m_firstDivider;
    juce::StretchableLayoutResizerBar m_secondDivider;
    Properties m_properties;
    Attributes m_attributes;
    Look::Metrics m_metrics;
    juce::TextButton m_cancelButton;
    juce::TextButton m_actionButton;
    juce::Colour m_savedButtonColour;
    bool m_pending = false;
    juce::File m_questionFile; // the file the pending question is about
    bool m_asksBeforeOverwriting = true;
    std::function<juce::File (const juce::File&)> m_targetNaming;
    int m_laidOutWidth = -1; // the inner width the file info column was last sized for
    juce::Rectangle<int> m_markedArea; // where the focus mark was last drawn, to repaint when it goes
    EscapeTaker m_escapeTaker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserDialog)
};

} // namespace kor
