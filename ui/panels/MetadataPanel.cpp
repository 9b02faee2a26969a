/*
 * Shows a metadata tree under a header strip and opens or closes it as a whole. loadTree replaces
 * the root and picks the first expansion by the tree's form. Opening everything works off a queue
 * in timed slices on the message thread while the view holds back its row list; finishing or
 * cancelling ends that hold. An item's sub-items are made when it opens and deleted when it
 * closes, so parents are opened before their children are read. The panel owns the root and the
 * view only points to it, so the view lets go first.
 */
#include "ui/panels/MetadataPanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/core/FreeMemory.h"
#include "kor/core/Logger.h"
#include "kor/gui/ButtonSetup.h"
#include "kor/gui/ComponentColours.h"
#include "kor/gui/Look.h"
#include "kor/gui/PopupWindow.h"
#include "look/ResourceCache.h"

namespace qrv
{

namespace
{
constexpr int headerHeight = 25;
constexpr int treeGap = 5;
constexpr int titleInset = 10;
constexpr int typeButtonWidth = 43; // 25 × 1.73, rounded
constexpr float headerFontHeight = 15.0f;
// Out of 255, so about 2 % opaque. The uint8 type selects the withAlpha overload for 0 to 255; the
// float one expects 0 to 1.
constexpr juce::uint8 markAlpha = 5;

constexpr int metadataTypeCommand = 66;
constexpr int collapseCommand = 48;

bool isItemOpen (kor::IndexedTreeItem* item)
{
    if (item == nullptr)
        return false;

    // Items are closed by default in this tree view, so only an explicit opening counts.
    return item->getOpenness() == kor::IndexedTreeItem::Openness::opennessOpen
        || (item->getOpenness() == kor::IndexedTreeItem::Openness::opennessDefault && item->getOwnerView() != nullptr
            && item->getOwnerView()->areItemsOpenByDefault());
}

std::unique_ptr<juce::DrawableButton> makeCommandButton (const char* key, int commandId, const char* normalImage,
                                                         const char* downImage, int focusOrder, juce::Colour iconColour)
{
    auto button = std::make_unique<juce::DrawableButton> (key, juce::DrawableButton::ImageOnButtonBackground);
    kor::setupButton (*button, commandRow (key), {});
    // This button style draws its background in the TextButton colours, so both states are made
    // transparent to leave just the icon over the header.
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    if (auto* cache = ResourceCache::getInstance())
    {
        // setImages makes its own copies, so the cache keeps its drawables.
        auto* down = cache->getDrawable (downImage, iconColour);
        auto* normal = cache->getDrawable (normalImage, iconColour);

        if (down != nullptr)
            button->setImages (normal, nullptr, down);
    }

    // Without a running application the button has no command and a click does nothing. The last
    // argument keeps the command's description from being used as the tooltip.
    if (auto* app = QuorvelApplication::findApp())
        button->setCommandToTrigger (&app->getCommandManager().getApplicationCommandManager(), commandId, false);

    button->setExplicitFocusOrder (focusOrder);
    return button;
}
}

bool isTreeCollapsed (kor::IndexedTreeItem* root, bool raw)
{
    if (root == nullptr || root->getNumSubItems() < 2)
        return true;

    if (raw)
    {
        auto* metadata = root->getSubItem (1);

        if (metadata == nullptr)
            return false;

        // A closed "MetaData" item has no sub-items, since closing deletes them, so this also
        // covers the case where the user closed it by hand.
        if (metadata->getNumSubItems() == 0)
            return true;

        auto* chunks = metadata->getSubItem (0);

        if (chunks == nullptr)
            return false;

        for (int i = 0; i < chunks->getNumSubItems(); ++i)
            if (isItemOpen (chunks->getSubItem (i)))
                return false;

        return true;
    }

    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (isItemOpen (root->getSubItem (i)))
            return false;

    return true;
}

//==============================================================================
MetadataPanel::MetadataTreeView::MetadataTreeView() : kor::IndexedTreeView ("MetaData") {}

MetadataPanel::MetadataTreeView::~MetadataTreeView() = default;

bool MetadataPanel::MetadataTreeView::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void MetadataPanel::MetadataTreeView::filesDropped (const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;

    // Stored before the message goes out, because listeners fetch the file from the view. Change
    // messages are delivered later and merged, so two quick drops may arrive as one message with
    // the second file.
    m_droppedFile = juce::File (files[0]);
    sendChangeMessage();

    // The framework's call to bring the process to the front does nothing here; raising the
    // window itself does.
    if (auto* top = getTopLevelComponent())
        top->toFront (true);
}

//==============================================================================
MetadataPanel::MetadataPanel()
{
    setName ("MetaData");

    // These are set before any tree is loaded: paint and readItemColours look them up by id with
    // findColour.
    kor::setColourUnlessLookDefines (*this, backgroundColourId, juce::Colour (0xff2f4f4f));
    kor::setColourUnlessLookDefines (*this, itemTextColourId, juce::Colour (0xff969696));
    kor::setColourUnlessLookDefines (*this, itemHighlightColourId, juce::Colour (0xffd3d3d3));
    kor::setColourUnlessLookDefines (*this, itemSelectedTextColourId, juce::Colour (0xffd3d3d3));
    kor::setColourUnlessLookDefines (*this, itemExtraColour1Id, juce::Colour (0xffd3d3d3));
    kor::setColourUnlessLookDefines (*this, headerBackgroundColourId, juce::Colour (0xff2f4f4f));
    kor::setColourUnlessLookDefines (*this, headerTextColourId, juce::Colour (0xffc0c0c0));
    kor::setColourUnlessLookDefines (*this, itemExtraColour2Id, juce::Colour (0xffffffff));
    kor::setColourUnlessLookDefines (*this, itemLabelColourId, juce::Colour (0xff0000ff));

    const auto* look = kor::Look::of (*this);
    m_headerFont = look != nullptr ? juce::Font (look->getMonoBoldTypeface()).withHeight (headerFontHeight)
                                   : juce::Font (juce::Font::getDefaultMonospacedFontName(), headerFontHeight, juce::Font::bold);
    const auto iconColour = look != nullptr ? look->getPalette()[kor::Look::Palette::accent]
                                            : kor::Look::Palette()[kor::Look::Palette::accent];

    m_metadataTypeButton = makeCommandButton ("metadata_type", metadataTypeCommand, "_051rawmetadatadark_svg",
                                              "_050presmetadatadark_svg", 1, iconColour);
    addAndMakeVisible (*m_metadataTypeButton);

    m_collapseButton = makeCommandButton ("collapse", collapseCommand, "_053collapsedark_svg", "_053expanddark_svg", 2,
                                          iconColour);
    addAndMakeVisible (*m_collapseButton);

    kor::setComponentInfo (m_treeView, commandRow ("metadata_panel"));
    m_treeView.setName ("MetaData");
    m_treeView.setMultiSelectEnabled (true);
    m_treeView.setOpenCloseButtonsVisible (true);
    m_treeView.setDefaultOpenness (false);
    // The root is only a container. Its sub-items appear as the top level, so it has to be opened
    // in code, as loadTree does.
    m_treeView.setRootItemVisible (false);
    m_treeView.setExplicitFocusOrder (3);
    m_treeView.addChangeListener (this);
    addAndMakeVisible (m_treeView);
}

// Members are destroyed in reverse order, the root item before the tree view. Detaching first
// keeps the view from pointing to a deleted root during its own destruction.
MetadataPanel::~MetadataPanel()
{
    cancelOpening();
    detachRoot();
    m_treeView.removeAllChangeListeners();
}

// The list is positional and must keep the order of the fields in Colours. The items of a tree
// share one copy taken when the root is made, so a later colour change reaches them with the next
// loadTree.
MetadataTreeItem::Colours MetadataPanel::readItemColours() const
{
    return { findColour (itemTextColourId), findColour (itemHighlightColourId), findColour (itemExtraColour1Id),
             findColour (itemExtraColour2Id), findColour (itemSelectedTextColourId), findColour (itemLabelColourId) };
}

void MetadataPanel::detachRoot()
{
    if (m_treeView.getRootItem() != nullptr)
        m_treeView.setRootItem (nullptr);
}

void MetadataPanel::loadTree (const juce::ValueTree& tree)
{
    // Cancelling comes first: it drops queued items of the old tree and ends the hold on the rows,
    // so that the count below is of a current list. The old root must be gone before
    // releaseDroppedRows, or its memory would still be in use.
    cancelOpening();
    const int rowsBefore = m_treeView.getNumRowsInTree();
    detachRoot();
    m_rootItem.reset();
    releaseDroppedRows (rowsBefore);

    m_rootItem = std::make_unique<MetadataTreeItem> (tree, readItemColours());
    m_treeView.setRootItem (m_rootItem.get());
    // Opening the root creates the top-level items that both expansions below work on.
    m_rootItem->setOpen (true);

    m_isRawTree = tree.getChildWithName ("MetaData").isValid();

    if (m_isRawTree)
        expandDefault();
    else
        openItemsRecursively (m_rootItem.get(), 0);

    repaint();
}

void MetadataPanel::expandDefault()
{
    auto* root = m_rootItem.get();

    if (root == nullptr || root->getNumSubItems() < 2)
        return;

    // Each level is opened before the next is fetched, as opening is what creates the sub-items.
    root->getSubItem (0)->setOpen (true);

    auto* metadata = root->getSubItem (1);
    metadata->setOpen (true);

    if (metadata->getNumSubItems() == 0)
        return;

    auto* chunks = metadata->getSubItem (0);
    chunks->setOpen (true);

    // Needed after an "open everything"; on a fresh tree the chunks are closed already. Closing a
    // chunk also deletes the items below it.
    for (int i = 0; i < chunks->getNumSubItems(); ++i)
        chunks->getSubItem (i)->setOpen (false);
}

void MetadataPanel::openItemsRecursively (kor::IndexedTreeItem* item, int level)
{
    auto* metadataItem = dynamic_cast<MetadataTreeItem*> (item);

    if (metadataItem == nullptr || level > maximumOpeningLevel)
        return;

    // The back of the queue is taken next, so an item added during a running opening goes ahead of
    // what is already waiting.
    m_openingQueue.push_back ({ metadataItem, level });

    // The rows are made once the opening is done (and every openingShowRowsMs meanwhile), not
    // after each slice: each making is a pass over all the rows opened so far.
    if (! m_treeView.areRowsHeld())
    {
        m_treeView.setRowsHeld (true);
        m_rowsShownMs = juce::Time::getMillisecondCounterHiRes();
    }

    // With the timer running, its next call picks the new item up; otherwise the first slice runs
    // right here, and a small tree is fully open on return.
    if (! m_openingTimer.isTimerRunning())
        openNextSlice();
}

void MetadataPanel::OpeningTimer::timerCallback()
{
    // The timer's first call after a slice may come at once: its wait counts from the slice's
    // start.
    if (juce::Time::getMillisecondCounterHiRes() - m_panel.m_sliceEndedMs >= openingPauseMs)
        m_panel.openNextSlice();
}

void MetadataPanel::openNextSlice()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // The first look at the clock comes after 31 items, the next after 63, so a slice handles at
    // least 31 items if the queue has them, however slow they are.
    for (int opened = 0; ! m_openingQueue.empty(); ++opened)
    {
        // The clock is read now and then: reading it costs more than opening a small item.
        if (opened % 32 == 31 && juce::Time::getMillisecondCounterHiRes() - started >= openingSliceMs)
            break;

        auto next = m_openingQueue.back();
        m_openingQueue.pop_back();

        // Gone when the user closed one of its ancestors meanwhile.
        auto* item = next.item.get();

        if (item == nullptr || next.level > maximumOpeningLevel)
            continue;

        item->setOpen (true);

        // Items at level 200 are opened themselves, but their sub-items are not queued.
        if (next.level == maximumOpeningLevel)
            continue;

        // Added last to first, so that the first sub-item is taken next: for A, B, C the queue
        // ends in C, B, A, and A's own sub-items are opened before B. The tree thus fills from the
        // top down. Properties have nothing below them and are left out.
        for (int i = item->getNumSubItems(); --i >= 0;)
            if (auto* sub = dynamic_cast<MetadataTreeItem*> (item->getSubItem (i)))
                if (sub->mightContainSubItems())
                    m_openingQueue.push_back ({ sub, next.level + 1 });
    }

    if (m_openingQueue.empty())
    {
        finishOpening();
        return;
    }

    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (now - m_rowsShownMs >= openingShowRowsMs)
    {
        // Asking for the row count between the two calls is what makes the rows; without it the
        // hold would be back before the list was brought up to date.
        m_treeView.setRowsHeld (false);
        m_treeView.getNumRowsInTree();
        m_treeView.setRowsHeld (true);
        // Read again rather than reusing now, so the time spent making the rows does not count
        // towards the next 500 ms.
        m_rowsShownMs = juce::Time::getMillisecondCounterHiRes();
    }

    // Taken after the rows are made, so that even a slow pass over them is followed by the full
    // pause.
    m_sliceEndedMs = juce::Time::getMillisecondCounterHiRes();

    if (! m_openingTimer.isTimerRunning())
        m_openingTimer.startTimer (juce::roundToInt (openingPauseMs));
}

void MetadataPanel::finishOpening()
{
    m_openingTimer.stopTimer();
    m_treeView.setRowsHeld (false);
    kor::logDebug ("Metadata tree opened [" + juce::String (m_treeView.getNumRowsInTree()) + " rows].");
    repaint();
}

// Also harmless when nothing is pending. Items opened so far stay open; ending the hold lets their
// rows appear.
void MetadataPanel::cancelOpening()
{
    m_openingQueue.clear();
    m_openingTimer.stopTimer();
    m_treeView.setRowsHeld (false);
}

void MetadataPanel::releaseDroppedRows (int rowsBefore)
{
    // Below this many rows the memory is not worth a look through the heap.
    constexpr int manyRows = 10000;

    // Going from 12000 rows to 1500 drops 10500 and releases memory; going to 2500 drops 9500 and
    // does not. A tree that grew gives a negative difference.
    if (rowsBefore - m_treeView.getNumRowsInTree() >= manyRows)
        kor::releaseFreeMemory();
}

void MetadataPanel::toggleCollapse()
{
    // During a running opening the tree counts as expanded once a section or chunk is open, so a
    // second toggle stops the opening and closes the tree.
    if (isTreeCollapsed (m_rootItem.get(), m_isRawTree))
    {
        cancelOpening();
        openItemsRecursively (m_rootItem.get(), 0);
    }
    else
    {
        cancelOpening();
        const int rowsBefore = m_treeView.getNumRowsInTree();

        if (m_isRawTree)
        {
            expandDefault();
        }
        else if (m_rootItem != nullptr)
        {
            // The items below a section are deleted with the close, so which of them were open is
            // forgotten.
            for (int i = 0; i < m_rootItem->getNumSubItems(); ++i)
                m_rootItem->getSubItem (i)->setOpen (false);
        }

        releaseDroppedRows (rowsBefore);
    }

    repaint();
}

void MetadataPanel::reset()
{
    cancelOpening();
    const int rowsBefore = m_treeView.getNumRowsInTree();
    detachRoot();
    m_rootItem.reset();
    releaseDroppedRows (rowsBefore);
    RefreshingComponent::reset();
}

void MetadataPanel::refresh (bool)
{
    repaint();
}

// Passes the tree view's drop message on to the panel's own listeners, which then read the file
// through getTreeView.
void MetadataPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

void MetadataPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // A panel squeezed to nothing hides itself and keeps its old layout; the next resize to more
    // than one pixel shows it again.
    if (h <= 1)
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    m_headerArea = { 0, 0, w, headerHeight };

    const int top = juce::jmin (h, headerHeight);
    m_treeView.setBounds (treeGap, top + treeGap, juce::jmax (w - 2 * treeGap, 0), juce::jmax (h - top - 2 * treeGap, 0));

    // The collapse button gets its width first, the type button what remains. At a width of 300
    // they sit at 275 (25 wide) and 232 (43 wide); at 50 each gets 25.
    const int collapseWidth = juce::jmin (w, headerHeight);
    m_collapseButton->setBounds (w - collapseWidth, 0, collapseWidth, headerHeight);
    const int typeWidth = juce::jmin (w - collapseWidth, typeButtonWidth);
    m_metadataTypeButton->setBounds (w - collapseWidth - typeWidth, 0, typeWidth, headerHeight);
}

void MetadataPanel::paint (juce::Graphics& g)
{
    clearDirty();

    const int w = getWidth();
    const auto background = findColour (backgroundColourId);
    bool gradients = false;

    // Read through text, so a stored number and its text form count alike; a missing property
    // gives 0 and a plain background.
    if (QuorvelApplication::hasApp())
        gradients = QuorvelApplication::getApplicationState().getProperty ("use_gradients").toString().getIntValue() != 0;

    if (gradients)
    {
        juce::Rectangle<int> outer;

        if (auto* parent = getParentComponent(); parent != nullptr && parent->getParentComponent() != nullptr)
            outer = parent->getParentComponent()->getLocalBounds();
        else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            outer = display->totalArea;

        const auto x = (float) getX();
        const auto y = (float) getY();
        // The end points are shifted back by the panel's position, so the gradient spans the outer
        // area instead of starting anew at the panel's corner. At (300, 40) in an area of 1200 by
        // 800 it runs from (-300, -40) to (900, 760).
        g.setGradientFill (juce::ColourGradient (background.darker (0.3f), -x, -y, background.darker (0.9f),
                                                 (float) outer.getWidth() - x, (float) outer.getHeight() - y, false));
        g.fillAll();
    }
    else
    {
        g.fillAll (background);
    }

    const auto textColour = findColour (headerTextColourId);
    auto mark = kor::PopupWindow::getNoteOutline();
    const juce::Rectangle<float> markArea ((float) w * 0.5f, 50.0f, (float) w * 0.5f - 10.0f, 500.0f);

    // The area has no width in a panel of 20 pixels or less, and an empty outline has no size to
    // scale from, so neither is fitted.
    if (markArea.getWidth() > 0.0f && ! mark.getBounds().isEmpty())
        mark.applyTransform (mark.getTransformToScaleToFit (markArea, true, juce::Justification::centred));

    g.setColour (textColour.withAlpha (markAlpha));
    g.fillPath (mark);

    g.setColour (findColour (headerBackgroundColourId));
    g.fillRect (m_headerArea);

    g.setColour (textColour);
    g.setFont (m_headerFont);

    // The type text sits right, before the buttons; the title gets what is left of it, so that
    // in a narrow panel the two are shortened rather than drawn over each other.
    int titleRight = m_headerArea.getRight();

    if (m_metadataTypeButton != nullptr)
    {
        const juce::String typeText (m_isRawTree ? "Show Readable" : "Show Raw");
        // For a width of 300 the room is 300 - 43 - 25 - 5 = 227. A type text 84 wide then leaves
        // the title a right edge of 227 - 84 - 10 = 133, and so 123 pixels after its left inset.
        const int room = juce::jmax (m_headerArea.getWidth() - m_metadataTypeButton->getWidth() - m_collapseButton->getWidth() - 5, 0);
        const int textWidth = juce::jmin (room, m_headerFont.getStringWidth (typeText));
        g.drawFittedText (typeText, m_headerArea.getX(), m_headerArea.getY(), room, m_headerArea.getHeight(),
                          juce::Justification::centredRight, 1);
        titleRight = m_headerArea.getX() + room - textWidth - titleInset;
    }

    g.drawFittedText ("Audio Metadata", m_headerArea.getX() + titleInset, m_headerArea.getY(),
                      juce::jmax (titleRight - m_headerArea.getX() - titleInset, 0), m_headerArea.getHeight(),
                      juce::Justification::centredLeft, 1);
}

} // namespace qrv
