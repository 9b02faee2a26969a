#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/IndexedTreeView.h"
#include "ui/panels/MetadataTreeItem.h"

#include <memory>
#include <vector>

namespace qrv
{

// Collapsed test of the metadata tree. Raw form (raw true): collapsed when no chunk item (the
// sub-items of "Chunks", the first sub-item of "MetaData", the second top-level item) is open.
// Readable form: collapsed when no top-level section is open. No root, or fewer than two
// top-level items: collapsed.
bool isTreeCollapsed (kor::IndexedTreeItem* root, bool raw);

// The metadata of the open file as a tree, raw or readable, below a header strip with the
// title, the button that switches the form and the collapse button. Files dropped onto the tree
// are announced with a change message (the tree view's last dropped file).
class MetadataPanel : public kor::RefreshingComponent,
                      public juce::ChangeBroadcaster,
                      public juce::ChangeListener,
                      public MetadataPanelColourIds
{
public:
    // The tree finds its rows by index: a key, a scroll or a repaint at the end of tens of
    // thousands of rows costs what it costs at the start.
    class MetadataTreeView : public kor::IndexedTreeView,
                             public juce::ChangeBroadcaster
    {
    public:
        MetadataTreeView();
        ~MetadataTreeView() override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        // Keeps the first file, sends a change message and brings the window to the front.
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        const juce::File& getDroppedFile() const noexcept { return m_droppedFile; }

    private:
        juce::File m_droppedFile;

        JUCE_DECLARE_NON_COPYABLE (MetadataTreeView)
    };

    // "Open everything" works in slices of about this many milliseconds, with a pause of at least
    // openingPauseMs after each in which the window thread waits in its event loop: keys,
    // repaints and a quit request are taken up while a huge tree opens. The rows opened so far
    // are shown every openingShowRowsMs.
    static constexpr double openingSliceMs = 20.0;
    static constexpr double openingPauseMs = 5.0;
    static constexpr double openingShowRowsMs = 500.0;
    // "Open everything" goes no deeper than this.
    static constexpr int maximumOpeningLevel = 200;

    MetadataPanel();
    ~MetadataPanel() override;

    // Shows a tree: the raw metadata tree (with a child "MetaData") in its default expansion,
    // any other tree (the readable display tree) with everything open.
    void loadTree (const juce::ValueTree& tree);

    // Between everything open and the default expansion (raw) or all sections closed (readable).
    // A close, like a reset or another tree, that drops many rows gives their memory back to the
    // system.
    void toggleCollapse();
    bool isCollapsed() { return isTreeCollapsed (m_rootItem.get(), m_isRawTree); }

    // Raw tree: the two top-level items and "Chunks" open, every chunk closed.
    void expandDefault();

    // Opens the item and everything below it down to maximumOpeningLevel. The first slice is
    // opened now, the rest in later turns of the message loop (a timer's); filling, emptying or
    // collapsing the panel cancels what is left.
    void openItemsRecursively (kor::IndexedTreeItem* item, int level);
    bool isOpeningPending() const noexcept { return ! m_openingQueue.empty(); }

    MetadataTreeView& getTreeView() noexcept { return m_treeView; }
    MetadataTreeItem* getRootItem() const noexcept { return m_rootItem.get(); }
    bool isRawTree() const noexcept { return m_isRawTree; }
    juce::DrawableButton& getMetadataTypeButton() noexcept { return *m_metadataTypeButton; }
    juce::DrawableButton& getCollapseButton() noexcept { return *m_collapseButton; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return m_headerArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override;
    // Repaints the whole panel, whatever the flag.
    void refresh (bool force) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    struct PendingOpen
    {
        juce::WeakReference<MetadataTreeItem> item;
        int level;
    };

    // Runs the next slice when the pause after the last one is over.
    class OpeningTimer : public juce::Timer
    {
    public:
        explicit OpeningTimer (MetadataPanel& panel) : m_panel (panel) {}
        void timerCallback() override;

    private:
        MetadataPanel& m_panel;
    };

    // Opens the next slice of the queue; asks for another turn while items remain.
    void openNextSlice();
    void finishOpening();
    void cancelOpening();
    void detachRoot();
    // After a change that may have dropped many rows (a close, a reset, another tree): the list
    // of rows is made now and, when it shrank by many rows, the memory they held is given back.
    void releaseDroppedRows (int rowsBefore);
    MetadataTreeItem::Colours readItemColours() const;

    MetadataTreeView m_treeView;
    std::unique_ptr<MetadataTreeItem> m_rootItem;
    std::unique_ptr<juce::DrawableButton> m_metadataTypeButton;
    std::unique_ptr<juce::DrawableButton> m_collapseButton;
    bool m_isRawTree = false;
    juce::Rectangle<int> m_headerArea;
    juce::Font m_headerFont;

    // Depth first: the next item to open is at the back.
    std::vector<PendingOpen> m_openingQueue;
    OpeningTimer m_openingTimer { *this };
    // When the last slice ended and the rows were last shown, in the high-resolution millisecond
    // counter's time.
    double m_sliceEndedMs = 0.0;
    double m_rowsShownMs = 0.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MetadataPanel)
    JUCE_DECLARE_NON_COPYABLE (MetadataPanel)
};

} // namespace qrv
