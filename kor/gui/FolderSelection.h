#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/Drives.h"
#include "kor/gui/Look.h"
#include "kor/gui/MouseAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// Icon kinds of createIconButton.
enum IconKind : int { trashIcon = 1, leftIcon = 2, rightIcon = 3 };

// Makes a flat icon button prepared from the row (name, texts, pointing hand, click action), with
// the built-in icon of the kind drawn in the colour. A button with an image takes the next value
// of the focus counter as its explicit focus order; an unknown kind leaves the button without
// an image.
void createIconButton (std::unique_ptr<juce::DrawableButton>& button, const CommandEntry& row, int iconKind,
                       juce::Colour colour, int& focusCounter, std::function<void()> onClick);

// The side column of the file browser dialog: back and forward through the visited folders, a
// filter field, and a concertina of quick links, local drives, removable drives and network
// links. It only reports: a folder to show and the filter text go to the owner's callbacks.
class FolderSelection : public juce::Component,
                        public FolderSelectionColourIds
{
public:
    class FolderModel : public juce::ListBoxModel
    {
    public:
        FolderModel (FolderSelection& owner, bool deletable, const juce::String& name);

        int getNumRows() override;
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;

        FolderSelection& m_owner;
        const bool m_deletable;
        const juce::String m_name;
        FolderEntries m_items;
    };

    // The quick-link list also takes folders dragged in from the desktop.
    class QuickLinkList : public juce::ListBox,
                          public juce::FileDragAndDropTarget
    {
    public:
        explicit QuickLinkList (FolderSelection& owner);

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

    private:
        FolderSelection& m_owner;
    };

    FolderSelection();
    ~FolderSelection() override;

    std::function<void (const juce::File&)> onFolderSelected;
    std::function<void (const juce::String&)> onFilterChanged;

    // Display order. The owner may replace it and then call setItems for the quick-link section.
    FolderEntries m_quickLinks;

private:
    Look::Metrics m_metrics;

public:
    FolderModel m_quickLinkModel;

    // Replaces the section's entries, refreshes its list and gives an empty section no header,
    // so it takes no room. The quick-link section's height follows its number of entries.
    void setItems (FolderModel& model, juce::ListBox& list, FolderEntries items);

    // A click on a folder row: shows the folder (its parent when it is gone or is a file) and
    // records it in the history.
    void selectFolder (const juce::File& folder);
    void stepBack();
    void stepForward();

    // Removes every quick link to the folder.
    void deleteQuickLink (const juce::File& folder);

    const std::vector<juce::File>& getHistory() const noexcept { return m_history; }
    int getHistoryPosition() const noexcept { return m_historyPosition; }

    juce::DrawableButton* getBackButton() const noexcept { return m_backButton.get(); }
    juce::DrawableButton* getForwardButton() const noexcept { return m_forwardButton.get(); }
    juce::TextEditor& getFilterField() noexcept { return m_filterField; }
    juce::ConcertinaPanel& getConcertina() noexcept { return m_concertina; }
    juce::ListBox& getLocalDriveList() noexcept { return m_localDriveList; }
    juce::ListBox& getRemovableDriveList() noexcept { return m_removableDriveList; }
    juce::ListBox& getNetworkList() noexcept { return m_networkList; }
    FolderModel& getLocalDriveModel() noexcept { return m_localDriveModel; }
    FolderModel& getRemovableDriveModel() noexcept { return m_removableDriveModel; }
    FolderModel& getNetworkModel() noexcept { return m_networkModel; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static const CommandEntry backRow, forwardRow, filterRow, localDrivesRow, removableDrivesRow, quickLinksRow,
        networkLinksRow;

private:
    void addSection (int index, juce::ListBox& list, const CommandEntry& row);

    FolderModel m_localDriveModel;
    FolderModel m_removableDriveModel;
    std::vector<juce::File> m_history;
    int m_historyPosition = -1; // -1 while the history is empty
    std::unique_ptr<juce::DrawableButton> m_backButton;
    std::unique_ptr<juce::DrawableButton> m_forwardButton;
    std::unique_ptr<juce::Drawable> m_filterIcon;
    juce::TextEditor m_filterField;

public:
    QuickLinkList m_quickLinkList;

private:
    juce::ListBox m_localDriveList;
    juce::ListBox m_removableDriveList;
    FolderModel m_networkModel;
    juce::ListBox m_networkList;
    juce::ConcertinaPanel m_concertina;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderSelection)
};

// The row of every folder list: the display name, highlighted under the pointer; rows of the
// quick links also show a delete button at their right end while hovered.
class FolderComponent : public juce::Component,
                        public juce::SettableTooltipClient,
                        public FolderComponentColourIds
{
public:
    explicit FolderComponent (FolderSelection::FolderModel& model);
    ~FolderComponent() override;

    void setFolder (const juce::File& folder, const juce::String& name);
    const juce::File& getFolder() const noexcept { return m_folder; }
    const juce::String& getDisplayName() const noexcept { return m_name; }
    // Nothing of the row's path existed when the row was filled: greyed, and a click does nothing.
    bool isMissing() const noexcept { return m_missing; }
    bool isHovered() const noexcept { return m_hovered; }
    juce::DrawableButton* getDeleteButton() const noexcept { return m_deleteButton.get(); }

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    static const CommandEntry deleteRow;

private:
    void leave();

    FolderSelection::FolderModel& m_model;
    Look::Metrics m_metrics;
    bool m_hovered = false;
    juce::File m_folder;
    juce::String m_name;
    bool m_missing = false;
    std::unique_ptr<juce::DrawableButton> m_deleteButton;
    std::unique_ptr<MouseAttachment> m_deleteAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderComponent)
};

} // namespace kor
