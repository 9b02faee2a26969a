/*
 * Builds the folder column and its rows, and passes on what the user picks there. Four lists share
 * one concertina; each list takes its rows from a model, and each row is a component that calls
 * back into the column through that model. A click on a row goes through selectFolder, which
 * records the folder in the history before onFolderSelected runs, while the back and forward
 * buttons only move the position in that history. Drops and deletions change m_quickLinks first,
 * and setItems then copies it into the model, so the two must be kept in step. The constructor
 * adds the sections before it fills them, because setItems works on panels the concertina already
 * holds.
 */
#include "kor/gui/FolderSelection.h"

#include "kor/gui/ButtonSetup.h"
#include "kor/gui/ComponentColours.h"
#include "kor/gui/SvgDrawable.h"

namespace kor
{
namespace
{
// Built-in icons, drawn in opaque black and recoloured when they are made.
const char* const trashSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 416 512">)"
    R"(<path fill="#000000" fill-rule="evenodd" d="M144 0h128v40h120a24 24 0 0 1 24 24v40H0V64a24 24 0 0 1 24-24h120z)"
    R"(M176 24v16h64V24z M32 136h352l-28 348a32 32 0 0 1-32 28H92a32 32 0 0 1-32-28z)"
    R"(M120 184v272h36V184z M190 184v272h36V184z M260 184v272h36V184z"/></svg>)";

const char* const leftSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 150 330.0012">)"
    R"(<path fill="#000000" d="M132 8Q150 -2 150 20V310Q150 332 132 322L12 180Q0 165 12 150Z"/></svg>)";

// The left arrow mirrored in the same view box: each x is 150 minus its counterpart, so 132
// becomes 18 and 12 becomes 138. Change both together to keep the pair alike.
const char* const rightSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 150 330.0012">)"
    R"(<path fill="#000000" d="M18 8Q0 -2 0 20V310Q0 332 18 322L138 180Q150 165 138 150Z"/></svg>)";

// The even-odd rule turns the inner circle into a hole: radius 11 around radius 7, both centred on
// (20, 12), leaves a ring 4 wide, with the handle as a separate shape.
const char* const magnifierSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">)"
    R"(<path fill="#000000" fill-rule="evenodd" d="M20 1a11 11 0 1 1 0 22a11 11 0 1 1 0-22z M20 5a7 7 0 1 0 0 14a7 7 0 1 0 0-14z)"
    R"(M10.6 18.6l2.8 2.8l-9 9a2 2 0 0 1-2.8-2.8z"/></svg>)";

constexpr juce::int32 elementFlags = CommandEntry::isElement;
} // namespace

const CommandEntry FolderSelection::backRow { 0, "back_file", "Back", "0", elementFlags, "", "", "", "Go back.", "" };
const CommandEntry FolderSelection::forwardRow { 0, "forward_file", "Forward", "0", elementFlags, "", "", "", "Go forward.", "" };
// Used twice, for the magnifier and for the text field beside it, so both carry the same
// information.
const CommandEntry FolderSelection::filterRow { 0, "file_filter", "Filter Files", "0", elementFlags, "", "", "", "Filter the file results.", "" };
const CommandEntry FolderSelection::localDrivesRow { 0, "local_drive_list", "Local Drives", "0", elementFlags, "", "", "", "List of local drives.", "" };
const CommandEntry FolderSelection::removableDrivesRow { 0, "removable_drive_list", "Removable Drives", "0", elementFlags, "", "", "", "List of removable drives.", "" };
const CommandEntry FolderSelection::quickLinksRow { 0, "quick_links", "Quick Links", "0", elementFlags, "", "", "", "List of quick links (drag to create new ones).", "" };
const CommandEntry FolderSelection::networkLinksRow { 0, "network_links", "Network Links", "0", elementFlags, "", "", "", "List of network drives.", "" };
const CommandEntry FolderComponent::deleteRow { 0, "delete_quick_link", "Delete", "0", elementFlags, "", "", "", "Delete this quick link.", "" };

// Replaces whatever the pointer held. The button exists even when no image can be made, so callers
// may use it without a null check.
void createIconButton (std::unique_ptr<juce::DrawableButton>& button, const CommandEntry& row, int iconKind,
                       juce::Colour colour, int& focusCounter, std::function<void()> onClick)
{
    button = std::make_unique<juce::DrawableButton> (row.getKey(), juce::DrawableButton::ImageOnButtonBackground);
    setupButton (*button, row, std::move (onClick));
    // This button style paints a normal button background behind the image; transparent colours
    // for both toggle states leave only the icon visible.
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button->setEdgeIndent (0);

    const char* svg = nullptr;

    switch (iconKind)
    {
        case trashIcon: svg = trashSvg; break;
        case leftIcon:  svg = leftSvg; break;
        case rightIcon: svg = rightSvg; break;
        // Returns before the focus counter is touched, so a button without an image uses up no
        // number.
        default:        return;
    }

    if (auto drawable = createDrawableFromSvg (svg, colour))
    {
        // The button keeps copies of the drawable, so the local one may go at the end of this
        // block.
        button->setImages (drawable.get());
        button->setExplicitFocusOrder (++focusCounter);
    }
}

//==============================================================================
FolderSelection::FolderModel::FolderModel (FolderSelection& owner, bool deletable, const juce::String& name)
    : m_owner (owner), m_deletable (deletable), m_name (name)
{
}

int FolderSelection::FolderModel::getNumRows()
{
    return (int) m_items.size();
}

// The list box hands over ownership of the old component with each call: it must come back as the
// result or be deleted here. A FolderComponent is reused and refilled; anything else is deleted
// and replaced, and deleting null does nothing.
juce::Component* FolderSelection::FolderModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    auto* component = dynamic_cast<FolderComponent*> (existing);

    if (component == nullptr)
    {
        delete existing;
        component = new FolderComponent (*this);
    }

    // The list box may also ask for rows past the last entry to fill its visible area; those get
    // an empty entry and so show no text.
    const auto entry = juce::isPositiveAndBelow (row, (int) m_items.size()) ? m_items[(size_t) row] : FolderEntry();
    component->setFolder (entry.first, entry.second);
    component->repaint();
    return component;
}

//==============================================================================
FolderSelection::QuickLinkList::QuickLinkList (FolderSelection& owner) : m_owner (owner)
{
}

// One folder among the dragged items is enough to accept the drag; filesDropped repeats the same
// tests for each item and skips the rest. The absolute-path test comes first because juce::File
// expects an absolute path.
bool FolderSelection::QuickLinkList::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return true;

    return false;
}

// With links H, D, M, dropping X and Y on row 1 gives H, X, D, M and then H, Y, X, D, M. A drop
// below the last row yields row -1, so the folders are appended in the order they were dragged.
void FolderSelection::QuickLinkList::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The row under the drop point is fixed before any insertion: each folder goes in right
    // before that row's entry, so the last dragged folder ends up on top.
    const auto dropRow = getRowContainingPosition (x, y);

    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File folder (path);

        if (! folder.isDirectory())
            continue;

        auto& links = m_owner.m_quickLinks;
        const FolderEntry entry { folder, folder.getFileName() };

        if (juce::isPositiveAndBelow (dropRow, (int) links.size()))
            links.insert (links.begin() + dropRow, entry);
        else
            links.push_back (entry);

        // Passes a copy: m_quickLinks stays the list to edit, and the model holds what is shown.
        m_owner.setItems (m_owner.m_quickLinkModel, *this, links);
    }
}

//==============================================================================
FolderSelection::FolderSelection()
    : m_quickLinkModel (*this, true, quickLinksRow.getKey()),
      m_localDriveModel (*this, false, localDrivesRow.getKey()),
      m_removableDriveModel (*this, false, removableDrivesRow.getKey()),
      m_quickLinkList (*this),
      m_networkModel (*this, false, networkLinksRow.getKey())
{
    // Set before the findColour calls below read them. The icon and filter field colours are taken
    // once, here, while the column's background is looked up at every paint.
    setColourUnlessLookDefines (*this, iconColourId, juce::Colour (0xffc0c0c0));
    setColourUnlessLookDefines (*this, backgroundColourId, juce::Colour (0xff2f4f4f));
    setColourUnlessLookDefines (*this, filterBackgroundColourId, juce::Colour (0xff2f4f4f));

    // Needed before the setItems calls below, which size headers and the quick-link section by the
    // row height.
    m_metrics = Look::getMetricsFor (*this);

    addSection (0, m_quickLinkList, quickLinksRow);
    addSection (1, m_localDriveList, localDrivesRow);
    addSection (2, m_removableDriveList, removableDrivesRow);
    m_quickLinkList.setModel (&m_quickLinkModel);
    m_localDriveList.setModel (&m_localDriveModel);
    m_removableDriveList.setModel (&m_removableDriveModel);
    addSection (3, m_networkList, networkLinksRow);
    m_networkList.setModel (&m_networkModel);

    const auto iconColour = findColour (iconColourId);
    // Shared by both calls, so back takes focus order 1 and forward takes 2 when both icons can be
    // made.
    int focusCounter = 0;
    createIconButton (m_backButton, backRow, leftIcon, iconColour, focusCounter, [this] { stepBack(); });
    createIconButton (m_forwardButton, forwardRow, rightIcon, iconColour, focusCounter, [this] { stepForward(); });

    m_filterIcon = createDrawableFromSvg (magnifierSvg, iconColour);

    if (m_filterIcon != nullptr)
    {
        setComponentInfo (*m_filterIcon, filterRow);
        addAndMakeVisible (*m_filterIcon);
    }

    setComponentInfo (m_filterField, filterRow);
    addAndMakeVisible (*m_backButton);
    addAndMakeVisible (*m_forwardButton);
    m_filterField.setColour (juce::TextEditor::backgroundColourId, findColour (filterBackgroundColourId));
    addAndMakeVisible (m_filterField);
    m_filterField.onTextChange = [this]
    {
        if (onFilterChanged)
            onFilterChanged (m_filterField.getText());
    };

    addAndMakeVisible (m_concertina);

    if (m_quickLinks.empty())
    {
        // On Linux the framework takes these from the user's XDG folders (Movies is the Videos
        // folder); a missing folder only makes its row lead to the nearest existing parent.
        m_quickLinks = { { juce::File::getSpecialLocation (juce::File::userHomeDirectory), "Home Folder" },
                         { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "Documents" },
                         { juce::File::getSpecialLocation (juce::File::userMusicDirectory), "Music" },
                         { juce::File::getSpecialLocation (juce::File::userMoviesDirectory), "Movies" },
                         { juce::File::getSpecialLocation (juce::File::userPicturesDirectory), "Pictures" },
                         { juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "Desktop" } };
    }

    // The drives are looked up once, during construction; a drive that appears later shows up only
    // if setItems is called again for its section.
    auto drives = findDrives();

    setItems (m_quickLinkModel, m_quickLinkList, m_quickLinks);
    setItems (m_localDriveModel, m_localDriveList, std::move (drives.local));
    setItems (m_removableDriveModel, m_removableDriveList, std::move (drives.removable));
    setItems (m_networkModel, m_networkList, std::move (drives.network));

    repaint();
}

FolderSelection::~FolderSelection() = default;

void FolderSelection::addSection (int index, juce::ListBox& list, const CommandEntry& row)
{
    // The list is a member of this class, so the concertina must not own it; the header made below
    // is handed over for the concertina to delete.
    m_concertina.addPanel (index, &list, false);

    // The header is a plain text button of the look; it has no click action of its own, the
    // concertina resizes the sections by dragging it and expands or collapses on a double click.
    auto header = std::make_unique<juce::TextButton> (row.getName());
    setComponentInfo (*header, row);
    setComponentInfo (list, row);
    m_concertina.setCustomPanelHeader (&list, header.release(), true);
}

// The items are stored before updateContent, because that call makes the list ask the model for
// its row count and refill its rows. Those rows may be deleted or reused here, so a caller running
// inside a row must not touch the row afterwards.
void FolderSelection::setItems (FolderModel& model, juce::ListBox& list, FolderEntries items)
{
    model.m_items = std::move (items);
    list.updateContent();
    // Must come before setPanelSize below, which adds the header's height to the height it is
    // given. With a row height of 20, six links ask for 120 of list plus 20 of header.
    m_concertina.setPanelHeaderSize (&list, model.m_items.empty() ? 0 : m_metrics.rowHeight);

    // The concertina places header and list only when a section's bounds change; a new header
    // size inside unchanged bounds would leave the list where the old header ended.
    if (auto* holder = list.getParentComponent())
        holder->resized();

    // The quick links change by drops and deletions after construction: their section's
    // height follows the list so that it neither scrolls nor leaves empty space.
    if (&model == &m_quickLinkModel)
        m_concertina.setPanelSize (&list, (int) model.m_items.size() * m_metrics.rowHeight, false);

    list.repaint();
}

void FolderSelection::selectFolder (const juce::File& folder)
{
    const auto target = folder.isDirectory() ? folder : folder.getParentDirectory();

    // Choosing the current folder again neither adds to the history nor calls the owner.
    if (m_historyPosition >= 0 && m_history[(size_t) m_historyPosition].getFullPathName() == target.getFullPathName())
        return;

    // At the newest entry, or with no history yet, the folder is appended: A, B at position 1 plus
    // C becomes A, B, C at position 2.
    if (m_history.empty() || m_historyPosition == (int) m_history.size() - 1)
    {
        m_history.push_back (target);
        m_historyPosition = (int) m_history.size() - 1;
    }
    else
    {
        // After a step back, the next slot is overwritten and later ones stay: A, B, C at position
        // 0, choosing D, becomes A, D, C at position 1.
        m_history[(size_t) ++m_historyPosition] = target;
    }

    if (onFolderSelected)
        onFolderSelected (target);
}

// Moves the position only; the entries stay, so stepForward can return to them. At position 0, or
// at -1 with an empty history, nothing happens and the owner is not called.
void FolderSelection::stepBack()
{
    if (m_history.empty() || m_historyPosition <= 0)
        return;

    --m_historyPosition;

    if (onFolderSelected)
        onFolderSelected (m_history[(size_t) m_historyPosition]);
}

void FolderSelection::stepForward()
{
    if (m_history.empty() || m_historyPosition >= (int) m_history.size() - 1)
        return;

    // The position moves before the callback, so an owner that reads getHistoryPosition there sees
    // the new one.
    ++m_historyPosition;

    if (onFolderSelected)
        onFolderSelected (m_history[(size_t) m_historyPosition]);
}

// Removes the link only, not the folder on disk or its history entries. Links are matched by full
// path, so a folder dropped twice loses both of its rows at once.
void FolderSelection::deleteQuickLink (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    m_quickLinks.erase (std::remove_if (m_quickLinks.begin(), m_quickLinks.end(),
                                        [&] (const FolderEntry& e) { return e.first.getFullPathName() == path; }),
                        m_quickLinks.end());
    setItems (m_quickLinkModel, m_quickLinkList, m_quickLinks);
}

void FolderSelection::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

// With a width of 200, a row height of 24 and a spacing of 4, back takes x 0 to 24, forward 24 to
// 48, the magnifier 176 to 200 and the filter field 52 to 176. The concertina gets all the height
// below the bar.
void FolderSelection::resized()
{
    auto area = getLocalBounds();
    const auto b = juce::jmin (getHeight(), m_metrics.rowHeight);
    const auto s = m_metrics.spacing;

    auto bar = area.removeFromTop (b);
    m_backButton->setBounds (bar.removeFromLeft (juce::jmin (bar.getWidth(), b)));
    m_forwardButton->setBounds (bar.removeFromLeft (juce::jmin (bar.getWidth(), b)));

    // Set aside even when there is no icon, so the field keeps its width either way.
    const auto iconSquare = bar.removeFromRight (juce::jmin (bar.getWidth(), b));

    if (m_filterIcon != nullptr)
        m_filterIcon->setTransformToFit (iconSquare.reduced (s).toFloat(), juce::RectanglePlacement::fillDestination);

    bar.removeFromLeft (juce::jmin (bar.getWidth(), s));
    m_filterField.setBounds (bar);

    m_concertina.setBounds (area);
}

//==============================================================================
FolderComponent::FolderComponent (FolderSelection::FolderModel& model) : m_model (model)
{
    const juce::Colour grey (0xffc0c0c0);
    setColourUnlessLookDefines (*this, hoverBackgroundColourId, grey.darker (0.4f));
    setColourUnlessLookDefines (*this, textColourId, grey);
    setColourUnlessLookDefines (*this, hoverTextColourId, juce::Colour (0xff2f4f4f));
    setColourUnlessLookDefines (*this, deleteIconColourId, grey);

    // Rows of the other lists have no button at all, so each use of m_deleteButton below checks
    // for null.
    if (m_model.m_deletable)
    {
        int focusCounter = 0;
        createIconButton (m_deleteButton, deleteRow, trashIcon, findColour (deleteIconColourId), focusCounter, [this]
        {
            // The copy outlives this row, which the list may delete or reuse while the quick
            // links are replaced.
            const auto folder = m_folder;
            m_model.m_owner.deleteQuickLink (folder);
        });

        // When the pointer leaves the row by way of the button, the row itself gets no exit event;
        // the attachment reports it instead. Without it the row would stay highlighted.
        m_deleteAttachment = std::make_unique<MouseAttachment> (*m_deleteButton);
        m_deleteAttachment->onMouseExit = [this] (const juce::MouseEvent&) { leave(); };
        // Added hidden; mouseEnter shows it and leave hides it.
        addChildComponent (*m_deleteButton);
    }

    m_metrics = Look::getMetricsFor (*this);

    if (getName().isEmpty())
        setName (m_model.m_name);
}

FolderComponent::~FolderComponent()
{
    // The attachment was made on the button, so it goes first, whatever order the members are
    // declared in.
    m_deleteAttachment.reset();
}

// Rows are reused for other entries, so everything that depends on the entry is set again here.
// The hover state is left alone, since it follows the pointer and not the entry.
void FolderComponent::setFolder (const juce::File& folder, const juce::String& name)
{
    m_folder = folder;
    m_name = name;

    // A link to a folder that is not there (a fresh home has no Music or Videos folder, a
    // removable drive may be out) is greyed and leads nowhere; its tooltip says why. A link to
    // a file still leads to the file's folder.
    m_missing = folder != juce::File() && ! folder.exists();
    // An empty entry is not counted as missing, so a blank row gets no "folder not found" tooltip.
    setTooltip (folder.getFullPathName() + (m_missing ? " (folder not found)" : ""));
    repaint();
}

// Ends the hover for both ways out: mouseExit of the row and the attachment on the delete button.
void FolderComponent::leave()
{
    m_hovered = false;

    if (m_deleteButton != nullptr)
        m_deleteButton->setVisible (false);

    repaint();
}

void FolderComponent::mouseEnter (const juce::MouseEvent&)
{
    m_hovered = true;

    if (m_deleteButton != nullptr && m_model.m_deletable)
        m_deleteButton->setVisible (true);

    repaint();
}

void FolderComponent::mouseExit (const juce::MouseEvent& event)
{
    // Moving onto the delete button leaves the row for the button, which lies inside it.
    if (getLocalBounds().contains (event.getEventRelativeTo (this).getPosition()))
        return;

    leave();
}

// Acts on release and ignores a drag, so a press that turns into a movement opens nothing. Clicks
// on the delete button go to the button and do not reach this method.
void FolderComponent::mouseUp (const juce::MouseEvent& event)
{
    if (event.mouseWasDraggedSinceMouseDown() || m_missing)
        return;

    m_model.m_owner.selectFolder (m_folder);
}

void FolderComponent::paint (juce::Graphics& g)
{
    if (m_hovered)
        g.fillAll (findColour (hoverBackgroundColourId));

    const auto text = findColour (m_hovered ? hoverTextColourId : textColourId);
    // The fading applies to whichever text colour was chosen, so a missing folder still looks
    // faded while hovered.
    g.setColour (m_missing ? text.withMultipliedAlpha (0.4f) : text);
    g.setFont (m_metrics.fontHeight);
    g.drawText (m_name,
                juce::Rectangle<int> (m_metrics.margin, 0, juce::jmax (0, getWidth() - 2 * m_metrics.margin), getHeight()),
                juce::Justification::centredLeft, true);
}

void FolderComponent::resized()
{
    // A square at the right end: 200 wide and 24 high gives x 176 to 200. It lies over the text
    // area, so a long name runs beneath it while the row is hovered.
    if (m_deleteButton != nullptr)
        m_deleteButton->setBounds (getLocalBounds().withLeft (getWidth() - getHeight()));
}

} // namespace kor
