/*
 * Builds one window holding a panel of widgets in fixed positions and states, lets the look draw
 * it, and compares pixel colours in the rendered images with colours taken from the look. Widgets
 * that can sit in the panel are real children; the rest are drawn by calling the look's methods
 * from painter components. The test shows the window and waits for the stripes of the unknown
 * progress bar, then takes one image for the static probes. After that it moves the pointer and
 * opens a combo box, taking fresh images of the single component, so the order of these steps
 * matters.
 */
#include "kor/gui/DefaultLook.h"
#include "kor/gui/DocumentWindowButton.h"
#include "look/QuorvelLook.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

// A window of the framework's widgets drawn by the application's look, with the framework's own
// title bar (there is no window manager under the test display). The screenshot is for review;
// the assertions probe the pixels of the parts the look fixes.

namespace
{

using Palette = kor::Look::Palette;
using qrvtest::closeTo;
using qrvtest::countNear;
using qrvtest::countVisible;
using qrvtest::describe;

// Paints with the look directly: the parts of widgets that live in windows of their own (menus,
// tooltips, alert boxes) or only appear under the mouse.
class Painter : public juce::Component
{
public:
    explicit Painter (std::function<void (juce::Graphics&, Painter&)> paintFunction) : m_paint (std::move (paintFunction)) {}
    void paint (juce::Graphics& g) override { m_paint (g, *this); }

private:
    // Must hold a target, because calling an empty std::function throws. The Painter passes itself
    // so that a callback can ask for its size, as the menu one does. The callbacks used here
    // capture the Sampler that owns the painters, so they do not outlive what they point to.
    std::function<void (juce::Graphics&, Painter&)> m_paint;
};

// The content component of the window. The constructor gives every widget a fixed state and its
// final setSize lays them out; the paint methods draw the remaining parts through the look.
// Positions are absolute for a 960 x 700 panel, and the test gets its probe areas from the
// accessors, so a widget with an accessor can move without changing the probes.
class Sampler : public juce::Component
{
public:
    explicit Sampler (qrv::Look& look) : m_look (look)
    {
        m_open.setButtonText ("Open");
        m_disabled.setButtonText ("Disabled");
        m_disabled.setEnabled (false);
        m_left.setButtonText ("Left");
        // Connected edges tell the look that the two buttons form one strip. The bounds must
        // agree: the left button starts at x 210 and is 70 wide, so it ends at 280, where the
        // right one begins.
        m_left.setConnectedEdges (juce::Button::ConnectedOnRight);
        m_right.setButtonText ("Right");
        m_right.setConnectedEdges (juce::Button::ConnectedOnLeft);
        m_loop.setToggleState (true, juce::dontSendNotification);
        m_loopOff.setEnabled (false);

        // The element type is spelled out because the list mixes TextButton and ToggleButton
        // pointers, from which no common type can be deduced. The later loops each hold pointers
        // of a single type and can leave it to the compiler.
        for (auto* c : std::initializer_list<juce::Component*> { &m_open, &m_disabled, &m_left, &m_right, &m_loop, &m_follow, &m_loopOff })
            addAndMakeVisible (c);

        for (auto* s : { &m_horizontal, &m_horizontalOff, &m_vertical, &m_bar, &m_twoValue })
        {
            s->setRange (0.0, 10.0);
            s->setValue (6.0);
            addAndMakeVisible (s);
        }

        m_horizontalOff.setEnabled (false);
        // Two thumbs at 2 and 7 on the 0 to 10 range, which leaves a stretch on both sides of the
        // selected part.
        m_twoValue.setMinAndMaxValues (2.0, 7.0);
        m_rotary.setName ("Gain");
        // The range is set before the value because setValue constrains its argument to the
        // current range.
        m_rotary.setRange (0.0, 1.0);
        m_rotary.setValue (0.3);
        addAndMakeVisible (m_rotary);

        for (auto* bar : { &m_half, &m_full, &m_unknown })
            addAndMakeVisible (bar);

        m_scroll.setRangeLimits (0.0, 100.0);
        // The arguments are a start and a size, not a start and an end: the thumb covers 20 to 50
        // of 100. A range that covered the whole limits would let the bar hide itself.
        m_scroll.setCurrentRange (20.0, 30.0);
        addAndMakeVisible (m_scroll);

        for (auto* box : { &m_combo, &m_narrowCombo })
        {
            // Item ids start at 1 because a ComboBox uses 0 for "nothing selected"; id 1 is
            // therefore "Waveform".
            box->addItemList ({ "Waveform", "Spectrogram", "Loudness" }, 1);
            box->setSelectedId (1, juce::dontSendNotification);
            addAndMakeVisible (box);
        }

        // The alert windows are not made visible here; they lend their size and colours to
        // paintAlerts. Side by side they need 380 + 10 + 300 = 690 pixels, which fits the 700
        // given to that painter, and the taller one needs 170 of its 180.
        m_alert.setSize (380, 170);
        m_warning.setSize (300, 150);
        // The painters must exist before the setSize call at the end of the constructor, since
        // resized() dereferences all five pointers.
        m_menu = std::make_unique<Painter> ([this] (juce::Graphics& g, Painter& p) { paintMenu (g, p); });
        m_popups = std::make_unique<Painter> ([this] (juce::Graphics& g, Painter&) { paintPopups (g); });
        m_rows = std::make_unique<Painter> ([this] (juce::Graphics& g, Painter& p) { paintRows (g, p); });
        m_alerts = std::make_unique<Painter> ([this] (juce::Graphics& g, Painter&) { paintAlerts (g); });
        m_resizers = std::make_unique<Painter> ([this] (juce::Graphics& g, Painter&) { paintResizers (g); });

        for (auto* painter : { m_menu.get(), m_popups.get(), m_rows.get(), m_alerts.get(), m_resizers.get() })
            addAndMakeVisible (painter);

        m_root.setOpenness (juce::TreeViewItem::Openness::opennessOpen);
        // The parent item takes ownership of sub-items, hence the plain new. "Chunks" says it
        // might contain items although it has none, so it is shown as expandable, while "fmt" is a
        // leaf.
        m_root.addSubItem (new Item ("Chunks", true));
        m_root.addSubItem (new Item ("fmt", false));
        m_tree.setRootItem (&m_root);
        addAndMakeVisible (m_tree);

        // The property panel takes ownership of the components passed to addSection and deletes
        // them. The last argument opens the first section and leaves the second closed, so both
        // header states appear.
        juce::Array<juce::PropertyComponent*> format { new juce::TextPropertyComponent (juce::Value ("48000"), "Sample rate", 20, false),
                                                       new juce::BooleanPropertyComponent (juce::Value (true), "Broadcast", "yes") };
        m_properties.addSection ("Format", format, true);
        m_properties.addSection ("Loop points", { new juce::TextPropertyComponent (juce::Value ("2"), "Loops", 20, false) }, false);
        addAndMakeVisible (m_properties);

        m_group.setText ("Channels");
        addAndMakeVisible (m_group);

        m_placesList.setName ("Places");
        m_drivesList.setName ("Drives");
        // Index -1 appends the panel. The concertina does not own the list boxes, which are
        // members, and their names set above provide the header texts.
        m_concertina.addPanel (-1, &m_placesList, false);
        m_concertina.addPanel (-1, &m_drivesList, false);
        addAndMakeVisible (m_concertina);

        // Comes last because it triggers resized(), which positions the painters created above.
        setSize (960, 700);
    }

    // The tree view does not own its root item. Detaching it first means no view refers to m_root
    // while the members are being destroyed.
    ~Sampler() override { m_tree.setRootItem (nullptr); }

    void resized() override
    {
        m_open.setBounds (10, 10, 90, 26);
        m_disabled.setBounds (110, 10, 90, 26);
        m_left.setBounds (210, 10, 70, 26);
        m_right.setBounds (280, 10, 70, 26);
        m_loop.setBounds (370, 10, 90, 26);
        m_follow.setBounds (460, 10, 90, 26);
        m_loopOff.setBounds (550, 10, 110, 26);

        m_horizontal.setBounds (10, 50, 200, 24);
        m_horizontalOff.setBounds (10, 80, 200, 24);
        m_twoValue.setBounds (10, 110, 200, 24);
        m_bar.setBounds (10, 140, 200, 22);
        m_vertical.setBounds (220, 50, 24, 120);
        m_rotary.setBounds (255, 50, 90, 115);
        m_scroll.setBounds (355, 50, 10, 120);

        m_half.setBounds (380, 50, 200, 18);
        m_full.setBounds (380, 75, 200, 18);
        m_unknown.setBounds (380, 100, 200, 18);
        m_combo.setBounds (380, 130, 160, 24);
        // Deliberately 14 pixels wide, less than the 16-pixel arrow zone, for the case where the
        // zone would not fit into the box.
        m_narrowCombo.setBounds (550, 130, 14, 24);

        m_menu->setBounds (600, 50, 240, 150);
        m_popups->setBounds (850, 50, 100, 150);
        m_rows->setBounds (10, 180, 580, 110);
        m_alerts->setBounds (10, 300, 700, 180);
        m_resizers->setBounds (720, 300, 230, 180);

        m_tree.setBounds (10, 490, 200, 100);
        m_properties.setBounds (220, 490, 300, 200);
        m_group.setBounds (530, 490, 200, 100);
        m_concertina.setBounds (740, 490, 210, 200);
    }

    // Where each probe looks, in the sampler's coordinates.
    juce::ComboBox& combo() { return m_combo; }
    juce::ComboBox& narrowCombo() { return m_narrowCombo; }
    // The first alert is painted at the painter's origin, so the painter's position combined with
    // the alert's size gives its area: (10, 300) with 380 x 170. The painter's full bounds would
    // also take in the warning beside it.
    juce::Rectangle<int> alertArea() const { return m_alerts->getBounds().withSize (m_alert.getWidth(), m_alert.getHeight()); }
    juce::Rectangle<int> groupArea() const { return m_group.getBounds(); }
    juce::Rectangle<int> concertinaArea() const { return m_concertina.getBounds(); }
    juce::Rectangle<int> rowsArea() const { return m_rows->getBounds(); }
    juce::Rectangle<int> menuArea() const { return m_menu->getBounds(); }
    juce::Rectangle<int> fullProgressArea() const { return m_full.getBounds(); }
    juce::ProgressBar& unknownProgress() { return m_unknown; }

private:
    // A tree item whose flag only decides whether it claims to have children; the real sub-items
    // are added separately.
    struct Item : juce::TreeViewItem
    {
        Item (juce::String name, bool children) : m_name (std::move (name)), m_children (children) {}
        bool mightContainSubItems() override { return m_children; }
        juce::String getUniqueName() const override { return m_name; }

        void paintItem (juce::Graphics& g, int width, int height) override
        {
            g.setColour (juce::Colours::white);
            g.drawText (m_name, 4, 0, width - 4, height, juce::Justification::centredLeft);
        }

        juce::String m_name;
        bool m_children;
    };

    // Draws the background first and then stacks the rows over it, each starting where the last
    // one ended: 0, 26, 50, 74, 84 and 108. The flags are separator, active, highlighted, ticked
    // and submenu, in that order, so the rows show a plain item, a ticked one, a separator, a
    // highlighted one with a submenu, and a highlighted but inactive one.
    void paintMenu (juce::Graphics& g, Painter& p)
    {
        m_look.drawPopupMenuBackground (g, p.getWidth(), p.getHeight());
        m_look.drawPopupMenuSectionHeader (g, { 0, 0, 240, 26 }, "Transport");
        m_look.drawPopupMenuItem (g, { 0, 26, 240, 24 }, false, true, false, false, false, "Play", "space", nullptr, nullptr);
        m_look.drawPopupMenuItem (g, { 0, 50, 240, 24 }, false, true, false, true, false, "Loop", "ctrl+L", nullptr, nullptr);
        m_look.drawPopupMenuItem (g, { 0, 74, 240, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        m_look.drawPopupMenuItem (g, { 0, 84, 240, 24 }, false, true, true, false, true, "Analyzer", {}, nullptr, nullptr);
        m_look.drawPopupMenuItem (g, { 0, 108, 240, 24 }, false, false, true, false, false, "Export (no file)", {}, nullptr, nullptr);
    }

    void paintPopups (juce::Graphics& g)
    {
        {
            // Confines the tooltip to the top 40 rows. The inner scope has to end before the
            // bubble is drawn: its body starts at y 60, so under this clip nothing of it would
            // appear.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (0, 0, 100, 40);
            m_look.drawTooltip (g, "Play the file", 100, 40);
        }

        // The tip at (50, 145) lies below the body, which spans y 60 to 110, and is centred on it,
        // so the arrow points straight down.
        m_look.drawBubble (g, m_bubble, { 50.0f, 145.0f }, { 5.0f, 60.0f, 90.0f, 50.0f });
    }

    void paintRows (juce::Graphics& g, Painter&)
    {
        // File rows at two widths: the wider one shows size and date.
        juce::Graphics::ScopedSaveState state (g);
        m_look.drawFileBrowserRow (g, 300, 22, {}, "take 1.wav", nullptr, "1.5 MB", "12/12/2026 19:00", false, false, 0, m_fileList);
        // Origin shifts add up: the rows start at y 0, 24 and 48, and the key buttons at 48 + 26 =
        // 74, ending at 96 within the painter's 110.
        g.setOrigin (0, 24);
        m_look.drawFileBrowserRow (g, 460, 22, {}, "take 1.wav", nullptr, "1.5 MB", "12/12/2026 19:00", false, true, 1, m_fileList);
        g.setOrigin (0, 24);
        m_look.drawFileBrowserRow (g, 460, 22, {}, "Recordings", nullptr, "", "", true, false, 2, m_fileList);
        g.setOrigin (0, 26);
        m_keyButton.setSize (90, 22);
        m_look.drawKeymapChangeButton (g, 90, 22, m_keyButton, "Ctrl+L");
        g.setOrigin (100, 0);
        // An empty description is what JUCE's key mapping editor passes for its button that adds a
        // new key, as opposed to one showing an assigned key.
        m_look.drawKeymapChangeButton (g, 22, 22, m_keyButton, {});
    }

    void paintAlerts (juce::Graphics& g)
    {
        paintAlert (g, m_alert, "Information", "The file was read without its cue points.");
        // Puts the second alert at x 390. This works because paintAlert restores its clip region
        // on return; otherwise the first alert's clip would cut the second one away.
        g.setOrigin (m_alert.getWidth() + 10, 0);
        paintAlert (g, m_warning, "Warning", "The audio device could not be opened.");
    }

    // Rebuilds what a shown alert window would hand to the look: a laid out text, the text area
    // and a clip at the window's edges. The clip matters because the painter is larger than the
    // alert, so parts drawn beyond its edges would spill out.
    void paintAlert (juce::Graphics& g, juce::AlertWindow& alert, const juce::String& title, const juce::String& message)
    {
        juce::AttributedString text;
        text.append (title + "\n\n", m_look.getAlertWindowTitleFont(), alert.findColour (juce::AlertWindow::textColourId));
        text.append (message, m_look.getAlertWindowMessageFont(), alert.findColour (juce::AlertWindow::textColourId));
        juce::TextLayout layout;
        // Must match the width of the text area passed to drawAlertBox. It leaves 90 pixels on
        // either side: 380 - 180 = 200 for the information box, 300 - 180 = 120 for the warning.
        layout.createLayout (text, (float) alert.getWidth() - 180.0f);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, alert.getWidth(), alert.getHeight());
        m_look.drawAlertBox (g, alert, { 90, 30, alert.getWidth() - 180, 60 }, layout);
    }

    // Shows the corner resizer at rest, under the mouse and while dragged, at x 0, 30 and 60, then
    // a vertical layout bar under the mouse at x 90.
    void paintResizers (juce::Graphics& g)
    {
        juce::Graphics::ScopedSaveState state (g);
        m_look.drawCornerResizer (g, 20, 20, false, false);
        g.setOrigin (30, 0);
        m_look.drawCornerResizer (g, 20, 20, true, false);
        g.setOrigin (30, 0);
        m_look.drawCornerResizer (g, 20, 20, false, true);
        g.setOrigin (30, 0);
        m_look.drawStretchableLayoutResizerBar (g, 6, 60, true, true, false);
    }

    // Implements the pure virtual methods just so that a bubble object can be passed to
    // drawBubble; the tip and body are given there explicitly.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize (int& w, int& h) override { w = h = 10; }
        void paintContent (juce::Graphics&, int, int) override {}
    };

    // Held by reference, so the look must outlive the sampler.
    qrv::Look& m_look;
    juce::TextButton m_open, m_disabled, m_left, m_right;
    juce::ToggleButton m_loop { "Loop" }, m_follow { "Follow" }, m_loopOff { "Disabled" };
    juce::Slider m_horizontal { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider m_horizontalOff { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Slider m_twoValue { juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox };
    juce::Slider m_bar { juce::Slider::LinearBar, juce::Slider::TextBoxLeft };
    juce::Slider m_vertical { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::Slider m_rotary { juce::Slider::Rotary, juce::Slider::NoTextBox };
    juce::ScrollBar m_scroll { true };
    // The progress bars keep references to these doubles and read them when constructed, so the
    // values must stay declared before the bars. A negative value stands for unknown progress.
    double m_halfValue = 0.5, m_fullValue = 1.0, m_unknownValue = -1.0;
    juce::ProgressBar m_half { m_halfValue }, m_full { m_fullValue }, m_unknown { m_unknownValue };
    juce::ComboBox m_combo, m_narrowCombo;
    juce::AlertWindow m_alert { "Information", "", juce::MessageBoxIconType::InfoIcon };
    juce::AlertWindow m_warning { "Warning", "", juce::MessageBoxIconType::WarningIcon };
    std::unique_ptr<Painter> m_menu, m_popups, m_rows, m_alerts, m_resizers;
    Bubble m_bubble;
    // Each of the next three takes a reference to the one before, so their order fixes both
    // construction and destruction. They exist to provide the file list argument that
    // drawFileBrowserRow requires.
    juce::TimeSliceThread m_listThread { "sampler list" };
    juce::DirectoryContentsList m_contents { nullptr, m_listThread };
    juce::FileListComponent m_fileList { m_contents };
    juce::TextButton m_keyButton;
    // Declared before the tree so that it is destroyed after it. The list boxes precede the
    // concertina for the same reason.
    Item m_root { "Metadata", true };
    juce::TreeView m_tree;
    juce::PropertyPanel m_properties;
    juce::GroupComponent m_group;
    juce::ListBox m_placesList, m_drivesList;
    juce::ConcertinaPanel m_concertina;
};

class SamplerWindow : public juce::DocumentWindow
{
public:
    SamplerWindow() : juce::DocumentWindow ("Quorvel widget sampler", juce::Colours::black, juce::DocumentWindow::allButtons)
    {
        // A native title bar would be drawn by the system, leaving no title bar buttons for the
        // look to create and no bar area to probe.
        setUsingNativeTitleBar (false);
        // The second argument asks for a resizer in the bottom right corner rather than a
        // draggable border; the test probes that corner.
        setResizable (true, true);
    }

    // The JUCE base method asserts when a window with a close button does not override it. The
    // window's lifetime belongs to the test, so a click does nothing.
    void closeButtonPressed() override {}
};

// Moves the real pointer and waits until the component sees it.
bool hover (juce::Component& target, juce::Point<int> local)
{
    // The pointer takes screen coordinates, so the target must already be showing. The call only
    // moves it; the component learns of the move through the message loop, which is why the next
    // line pumps messages for up to five seconds and returns false on a timeout.
    juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (target.localPointToGlobal (local).toFloat());
    return qrvtest::runMessageLoopUntil ([&] { return target.isMouseOver (true); }, 5000);
}

} // namespace

TEST (LookDrawingSampler, WindowShowsEveryDrawnWidget)
{
    // Declared before the window, so it is released after the window and the sampler that refers
    // to the look are gone.
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    auto& look = holder->getLook();

    SamplerWindow window;
    auto* sampler = new Sampler (look);
    // The window takes ownership, so the raw sampler pointer is valid only as long as the window.
    // The second argument makes the window grow to fit the 960 x 700 content.
    window.setContentOwned (sampler, true);
    window.setTopLeftPosition (20, 20);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return sampler->isShowing() && window.getPeer() != nullptr; }, 10000));

    // At scale 1 one image pixel equals one component pixel, so component bounds can be used
    // directly as probe areas.
    const auto snapshot = [&] { return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f); };
    const auto inWindow = [&] (juce::Rectangle<int> area) { return window.getLocalArea (sampler, area); };

    // The progress bars take their values on their own timer: wait until the bar of unknown
    // progress shows its stripes.
    auto& unknown = sampler->unknownProgress();
    const auto progressColour = unknown.findColour (juce::ProgressBar::foregroundColourId);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        const auto bar = unknown.createComponentSnapshot (unknown.getLocalBounds(), true, 1.0f);
        // Looks at a single row two pixels below the top, the same row the stripe checks read
        // later in the window image.
        return countNear (bar, { 0, 2, bar.getWidth(), 1 }, progressColour, 3) > 20;
    }, 5000));

    const auto image = snapshot();
    ASSERT_TRUE (qrvtest::saveScreenshot (image, "LookDrawingSampler"));

    // Title bar: the framework's, with our three buttons, each 1.2 x their height wide, close at
    // the far right, then maximise, then minimise.
    // The buttons are as high as the bar below its top edge (the window's one-pixel border).
    const auto bar = window.getTitleBarArea();
    // The cast truncates: a bar at y 1 with height 24 leaves 23 pixels, and 23 x 1.2 = 27.6 gives
    // a width of 27.
    const auto buttonWidth = (int) (juce::jmin (bar.getHeight(), bar.getHeight() - bar.getY()) * 1.2);
    auto* close = window.getCloseButton();
    auto* maximise = window.getMaximiseButton();
    auto* minimise = window.getMinimiseButton();
    // Checks that the look supplied its own button class. A null pointer fails the cast too, so
    // these are fatal assertions: the loop below dereferences the buttons.
    ASSERT_NE (dynamic_cast<kor::DocumentWindowButton*> (close), nullptr);
    ASSERT_NE (dynamic_cast<kor::DocumentWindowButton*> (maximise), nullptr);
    ASSERT_NE (dynamic_cast<kor::DocumentWindowButton*> (minimise), nullptr);

    // The slot counts from the right edge, starting at 1.
    struct TitleButton { juce::Button* button; juce::Colour colour; int slot; };
    const TitleButton titleButtons[] = {
        { close, look.getPaletteColour (Palette::red), 1 },
        { maximise, juce::Colour (0xff0a830a), 2 },
        { minimise, look.getPaletteColour (Palette::highlight), 3 },
    };

    for (const auto& t : titleButtons)
    {
        SCOPED_TRACE (t.button->getName());
        EXPECT_EQ (t.button->getWidth(), buttonWidth);
        // The buttons touch without gaps. With a width of 27, slot 3 must end 54 pixels left of
        // the bar's right edge.
        EXPECT_EQ (t.button->getRight(), bar.getRight() - (t.slot - 1) * buttonWidth);
        // Thin anti-aliased glyph lines: near the colour rather than exactly it.
        EXPECT_GT (countNear (image, t.button->getBounds(), t.colour, 60), 5);
    }

    const auto barColour = look.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    EXPECT_TRUE (closeTo (image.getPixelAt (bar.getX() + 2, bar.getCentreY()), barColour));

    // The corner resizer at the bottom right: a highlight triangle.
    const auto corner = juce::Rectangle<int> (window.getWidth() - 20, window.getHeight() - 20, 20, 20);
    EXPECT_GT (countNear (image, corner, look.getPaletteColour (Palette::highlight), 3), 40);

    // Exactly 1 fills the whole bar; unknown progress shows stripes with gaps.
    const auto full = inWindow (sampler->fullProgressArea());
    // Demands a match across all 200 pixels of the row, so a gap or a single pixel of text
    // crossing it fails the check.
    EXPECT_EQ (countNear (image, full.withHeight (1).withY (full.getY() + 2), progressColour, 3), full.getWidth());
    const auto stripes = inWindow (unknown.getBounds()).withHeight (1).translated (0, 2);
    EXPECT_GT (countNear (image, stripes, progressColour, 3), 20);
    // Together with the line above, this accepts 21 to 179 matching pixels out of 200, ruling out
    // both an empty bar and a solid one.
    EXPECT_LT (countNear (image, stripes, progressColour, 3), stripes.getWidth() - 20);

    // Alert box: the information icon hangs out of the lower left corner, the watermark is faint
    // on the right half.
    const auto alert = inWindow (sampler->alertArea());
    const auto background = look.findColour (juce::AlertWindow::backgroundColourId);
    // The icon is translucent, so the image holds the blended result. Flattening the 40 percent
    // highlight over the background gives the colour to search for.
    const auto iconColour = background.overlaidWith (look.getPaletteColour (Palette::highlight).withAlpha (0.4f));
    EXPECT_GT (countNear (image, alert.withTrimmedTop (alert.getHeight() - 60).withWidth (60), iconColour, 3), 300);
    // Trimming all but 20 pixels from the bottom leaves the top strip of the same 60 columns,
    // where no icon pixel may appear.
    EXPECT_EQ (countNear (image, alert.withTrimmedBottom (alert.getHeight() - 20).withWidth (60), iconColour, 3), 0);
    const auto markColour = background.overlaidWith (look.getPaletteColour (Palette::highlight).withAlpha (0.1f));
    // For the 380-pixel box this skips the left 190 + 60 = 250 columns and searches the remaining
    // 130.
    EXPECT_GT (countNear (image, alert.withTrimmedLeft (alert.getWidth() / 2 + 60), markColour, 2), 500);

    // Group outline and concertina header colours.
    EXPECT_GT (countNear (image, inWindow (sampler->groupArea()), look.getPaletteColour (Palette::accent), 2), 300);
    EXPECT_GT (countNear (image, inWindow (sampler->concertinaArea()), look.getPaletteColour (Palette::highlight), 2), 1000);

    // Combo box under the mouse: the 16-pixel arrow zone darkens with a separator; a box
    // narrower than that darkens whole.
    auto& combo = sampler->combo();
    // The point lies over the text part, not the arrow: hovering anywhere on the box must darken
    // the zone.
    ASSERT_TRUE (hover (combo, { 20, 12 }));
    auto hovered = combo.createComponentSnapshot (combo.getLocalBounds(), true, 1.0f);
    const auto fill = combo.findColour (juce::ComboBox::backgroundColourId).brighter (0.01f);
    const auto zone = fill.darker (0.1f);
    EXPECT_TRUE (closeTo (hovered.getPixelAt (combo.getWidth() - 3, 3), zone)) << describe (hovered.getPixelAt (combo.getWidth() - 3, 3));
    EXPECT_TRUE (closeTo (hovered.getPixelAt (combo.getWidth() - 15, 3), zone));
    // The box is 160 wide, so the zone begins at x 144. The probes at 157 and 145 fall inside it
    // and this one, at 143, just outside, which pins the edge; column 144 itself holds the
    // separator.
    EXPECT_TRUE (closeTo (hovered.getPixelAt (combo.getWidth() - 17, 3), fill)) << describe (hovered.getPixelAt (combo.getWidth() - 17, 3));
    EXPECT_GT (countNear (hovered, { combo.getWidth() - 16, 1, 1, combo.getHeight() - 2 }, combo.findColour (juce::ComboBox::arrowColourId), 3), 15)
        << "separator";
    ASSERT_TRUE (qrvtest::saveScreenshot (hovered, "LookDrawingSamplerComboHovered"));

    auto& narrow = sampler->narrowCombo();
    // The centre of the 14 x 24 box. Moving here also takes the pointer off the wide combo box, so
    // that one has to be hovered again before its list is opened.
    ASSERT_TRUE (hover (narrow, { 7, 12 }));
    const auto narrowImage = narrow.createComponentSnapshot (narrow.getLocalBounds(), true, 1.0f);
    const auto narrowZone = narrow.findColour (juce::ComboBox::backgroundColourId).brighter (0.01f).darker (0.1f);
    EXPECT_TRUE (closeTo (narrowImage.getPixelAt (1, 3), narrowZone)) << describe (narrowImage.getPixelAt (1, 3));

    // With its list open the zone takes the arrow colour and the arrow contrasts with it.
    ASSERT_TRUE (hover (combo, { 20, 12 }));
    combo.showPopup();
    // The popup state is awaited before the snapshot, because the open colours depend on it.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return combo.isPopupActive(); }, 5000));
    ASSERT_TRUE (hover (combo, { 20, 12 }));
    const auto open = combo.createComponentSnapshot (combo.getLocalBounds(), true, 1.0f);
    const auto arrowColour = combo.findColour (juce::ComboBox::arrowColourId);
    EXPECT_TRUE (closeTo (open.getPixelAt (combo.getWidth() - 3, 3), arrowColour)) << describe (open.getPixelAt (combo.getWidth() - 3, 3));
    // Searches a 6 x 4 patch at x 149 to 154 in the middle of the zone, where the arrow sits; a
    // few matching pixels are enough for such a small glyph.
    EXPECT_GT (countNear (open, { combo.getWidth() - 11, 10, 6, 4 }, arrowColour.contrasting (1.0f), 3), 2);
    EXPECT_FALSE (closeTo (open.getPixelAt (combo.getWidth() - 16, 3), arrowColour.contrasting (1.0f), 3)) << "no separator";
    combo.hidePopup();
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the menu finish closing while the combo box still exists, so that the window is not
    // torn down with a popup attached to it.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! combo.isPopupActive(); }, 5000));

    window.setVisible (false);
}
