/*
 * Builds the program's menus in different states and compares them, written out as text, with the
 * texts expected here. One helper turns a menu into a single line and another puts together the
 * line for a context menu, so a changed item, order or separator shows up as a string difference.
 * The menu bar model and the right-click menu are both checked, the latter for three types chosen
 * by the component it is rebuilt for. Other tests follow a choice id into the state tree, compare
 * item pictures as rendered images and open a real popup.
 */
#include "look/ResourceCache.h"
#include "support/FirstRunApp.h"
#include "support/PixelProbes.h"
#include "support/PropertyChanges.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/AppMenu.h"
#include "ui/main/MainMenu.h"
#include "vyd/meter/MetersComponent.h"

#include <gtest/gtest.h>

#include <map>

using qrv::AppMenu;
using qrv::MainAudioProcessor;
using Item = juce::PopupMenu::Item;

namespace
{
// Choice items carry their row's id times 1000 or more: no command id comes near.
bool isChoiceMenu (const juce::PopupMenu& menu)
{
    // Looks at the menu's own items without entering sub-menus. One id below 32000 is enough to
    // say no, which includes separators and nested sub-menus with their id of 0. Command 1536 lies
    // below the limit, choice 1569000 above it.
    juce::PopupMenu::MenuItemIterator it (menu);
    bool any = false;

    while (it.next())
    {
        if (it.getItem().itemID < 32 * 1000)
            return false;

        any = true;
    }

    // Still false for an empty menu, so a choice menu has at least one item.
    return any;
}

// The menu written out: items joined by "; ", "separator" for a separator, "[Name: ...]" for a
// sub-menu and "Name (choices)" for a radio sub-menu.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        const auto& item = it.getItem();

        // The choice test must come before the plain sub-menu test, because a choice menu would
        // pass that one too and be written out item by item.
        if (item.isSeparator)
            parts.add ("separator");
        else if (item.subMenu != nullptr && isChoiceMenu (*item.subMenu))
            parts.add (item.text + " (choices)");
        else if (item.subMenu != nullptr)
            parts.add ("[" + item.text + ": " + describe (*item.subMenu) + "]");
        else
            parts.add (item.text);
    }

    return parts.joinIntoString ("; ");
}

// The first item with this text anywhere in the menu, sub-menus included.
const Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    // The second argument makes the iterator enter sub-menus, each one right after the item that
    // opens it. The pointer returned refers to an item inside the menu, so it is valid only until
    // that menu is rebuilt or destroyed.
    juce::PopupMenu::MenuItemIterator it (menu, true);

    while (it.next())
        if (it.getItem().text == text)
            return &it.getItem();

    return nullptr;
}

// Per radio sub-menu: "all", "none" or "some" of its items enabled.
std::map<juce::String, juce::String> choiceEnabling (const juce::PopupMenu& menu)
{
    // Keyed by the item's text, so two radio sub-menus with the same text would share one entry.
    std::map<juce::String, juce::String> result;
    juce::PopupMenu::MenuItemIterator it (menu, true);

    while (it.next())
    {
        const auto& item = it.getItem();

        if (item.subMenu == nullptr || ! isChoiceMenu (*item.subMenu))
            continue;

        int enabled = 0, total = 0;

        // The total is counted in the loop's own step, once for each item.
        for (juce::PopupMenu::MenuItemIterator choice (*item.subMenu); choice.next(); ++total)
            enabled += choice.getItem().isEnabled ? 1 : 0;

        // The total is at least 1 here, since isChoiceMenu turns down empty menus, so "all" cannot
        // come from comparing 0 with 0.
        result[item.text] = enabled == total ? "all" : enabled == 0 ? "none" : "some";
    }

    return result;
}

juce::Image render (const juce::Drawable* drawable)
{
    // A missing drawable gives a null image instead of a crash, which leaves the failure to the
    // comparison.
    if (drawable == nullptr)
        return {};

    // Item pictures and cached pictures are both drawn at 32 x 32, so they can be compared
    // whatever their own sizes are.
    return qrvtest::paintImage (32, 32, [&] (juce::Graphics& g)
    {
        drawable->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
    });
}

juce::Image cachedPicture (const char* name)
{
    return render (qrv::ResourceCache::getInstance()->getDrawable (name, juce::Colours::black));
}

const char* const fileMenu = "Open File; Open Multi-Mono; Open Corrupt; separator; Save Metadata; Save Image; separator; "
                             "Lenient Multi-Mono; Auto-Size Meters; separator; Exit";
// Kept apart because the toolbar's context menu leaves it out. It brings its own trailing "; ", so
// nothing stray remains without it.
const char* const toolbarSubMenu = "[Toolbar: Toolbar Orientation (choices); Show Toolbar; Edit Toolbar]; ";
const char* const viewMenuRest = "[Metadata: Show Metadata; Collapse Metadata; separator; Show Timecode; Show Timestamp; "
                                 "Show Cues; Show Loops; Show Grid; Show Ruler; separator; Read Metadata; Always Show "
                                 "Channel Names]; separator; Show Mixer; Show Settings; separator; Zooming Location "
                                 "(choices); Reset Zoom; separator; Always On Top; Use Gradients";
const char* const transportMenu = "Loop; Auto Play; Follow Playback; Scrolling (choices)";
const char* const analysisMenuStart = "Select Analyzer (choices); [Spectrum: Windowing Method (choices); separator; "
                                      "Freeze Spectrum; Spectrum Decay (choices); separator; Spectrogram Scale "
                                      "(choices); Spectrogram Quality (choices); Spectrogram Colors (choices); "
                                      "Re-calculate Spectrogram]; [Loudness: Loudness Graphs (choices); Show Zones; "
                                      "Show Loudness]";
// Brings its own leading "; " for the same reason. Meter Decay is a plain item here, while the
// meter's context menu has it as a radio sub-menu.
const char* const meterSubMenu = "; [Meter: Clear Peaks; Meter Decay]";
const char* const helpMenu = "Show Tooltips; Tutorial; About";

// Type 0 is the plain menu. Type 1, the toolbar's, drops the Toolbar sub-menu and type 2, the
// meter's, drops the Meter sub-menu; those menus have such items at their top instead.
juce::String menusOfType (int type)
{
    juce::StringArray menus;
    menus.add ("[File: " + juce::String (fileMenu) + "]");
    menus.add ("[View: " + juce::String (type == 1 ? "" : toolbarSubMenu) + viewMenuRest + "]");
    menus.add ("[Transport: " + juce::String (transportMenu) + "]");
    menus.add ("[Analysis: " + juce::String (analysisMenuStart) + (type == 2 ? "" : meterSubMenu) + "]");
    menus.add ("[Help: " + juce::String (helpMenu) + "]");
    return menus.joinIntoString ("; ");
}

class Menus : public qrvtest::FirstRunAppTest
{
protected:
    void TearDown() override
    {
        // Closes any popup that a failed assertion left open before the base class tears down.
        juce::PopupMenu::dismissAllActiveMenus();
        FirstRunAppTest::TearDown();
    }

    // Puts the engine into the state directly, without opening a file. Menus that already exist
    // are not rebuilt here, so callers do that afterwards.
    void setFileAndMode (bool loaded, int mode)
    {
        app->engine().changeState (loaded ? MainAudioProcessor::FILE_LOADED : MainAudioProcessor::PREPARED);
        app->mainComponent().getAnalyzerPanel().setMode (mode);
    }

    qrv::MainMenu& mainMenu() { return app->mainComponent().getMainMenu(); }
};
} // namespace

TEST_F (Menus, BarModelListsTheFiveMenusFromTheCommandTable)
{
    AppMenu model (*app->app().getMainWindow());
    EXPECT_EQ (model.getMenuBarNames(), juce::StringArray ({ "File", "View", "Transport", "Analysis", "Help" }));

    const juce::String expected[] = { fileMenu, juce::String (toolbarSubMenu) + viewMenuRest, transportMenu,
                                      juce::String (analysisMenuStart) + meterSubMenu, helpMenu };

    for (const bool loaded : { false, true })
    {
        // The expected text is the same with and without a file: items are not hidden, and only
        // their enabling may differ.
        setFileAndMode (loaded, 3);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (describe (model.getMenuForIndex (i, {})), expected[i]) << "menu " << i << " file " << loaded;
    }

    // The five menus have indices 0 to 4; one step outside on either side gives an empty menu.
    EXPECT_EQ (model.getMenuForIndex (5, {}).getNumItems(), 0);
    EXPECT_EQ (model.getMenuForIndex (-1, {}).getNumItems(), 0);

    // The plain right-click menu offers the same menus.
    mainMenu().rebuild (nullptr);
    EXPECT_EQ (describe (mainMenu()), menusOfType (0));
}

TEST_F (Menus, ChoiceItemsAreEnabledByFileAndAnalyzerMode)
{
    // Radio sub-menus, in menu order, and whether their items can be chosen.
    const juce::StringArray names { "Toolbar Orientation", "Zooming Location", "Scrolling", "Select Analyzer",
                                    "Windowing Method", "Spectrum Decay", "Spectrogram Scale", "Spectrogram Quality",
                                    "Spectrogram Colors", "Loudness Graphs" };

    // Character i of the string belongs to names[i]. For a file in mode 3, "1101110000" enables
    // Toolbar Orientation, Zooming Location, Select Analyzer, Windowing Method and Spectrum Decay.
    // Without a file only Toolbar Orientation can be used.
    struct Case { bool loaded; int mode; const char* enabled; };
    const Case cases[] = {
        { false, 0, "1000000000" },
        { false, 3, "1000000000" },
        { true, 0, "1111100000" },
        { true, 1, "1111101110" },
        { true, 2, "1111101110" },
        { true, 3, "1101110000" },
        { true, 4, "1101100001" },
        { true, 5, "1101100000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.loaded ? "file, mode " : "no file, mode ") + juce::String (c.mode));
        setFileAndMode (c.loaded, c.mode);
        mainMenu().rebuild (nullptr);
        const auto enabling = choiceEnabling (mainMenu());
        // An equal count rules out radio sub-menus that the list does not name. Meter Decay is
        // missing from the list because it is a plain item in this menu.
        ASSERT_EQ (enabling.size(), (size_t) names.size());

        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (enabling.at (names[i]), c.enabled[i] == '1' ? "all" : "none") << names[i];
    }
}

TEST_F (Menus, ChoiceIdsTicksAndWhatChoosingWrites)
{
    setFileAndMode (true, 0);
    // Index 4 is the fifth analyzer, so Loudness has to carry the tick.
    app->state().setProperty ("analyzer_mode", 4, nullptr);
    mainMenu().rebuild (nullptr);

    const auto* analyzer = findItem (mainMenu(), "Select Analyzer");
    ASSERT_NE (analyzer, nullptr);
    ASSERT_NE (analyzer->subMenu, nullptr);
    juce::StringArray items;

    // Each id is the row's id times 1000 plus the index: 1569 * 1000 + 4 = 1569004 for Loudness.
    for (juce::PopupMenu::MenuItemIterator it (*analyzer->subMenu); it.next();)
        items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isTicked ? " *" : ""));

    EXPECT_EQ (items.joinIntoString (", "), "1569000 Waveform, 1569001 Spectrogram, 1569002 Mixed, 1569003 Spectrum, "
                                            "1569004 Loudness *, 1569005 Distribution");

    // A copied ValueTree refers to the same data, so what a choice writes can be read here.
    auto state = app->state();
    // Starts from 0 so that choosing index 2 in the first row is a change.
    state.setProperty ("spectrogram_quality", 0, nullptr);
    qrvtest::PropertyChanges counter (state);

    // Returning true does not mean that something was written. 1000 and 58 are not handled,
    // whereas 1536 is reported as handled although it changes nothing. The last field is the
    // number of property changes heard during the call.
    struct Case { int id; bool handled; const char* key; int value; int changes; };
    const Case cases[] = {
        { 1570002, true, "spectrogram_quality", 2, 1 },
        { 1570002, true, "spectrogram_quality", 2, 0 }, // already chosen: nobody hears of it
        { 1561000, true, "windowing", 0, 1 },
        { 1539001, true, "toolbar_vertical", 1, 1 },
        { 1000, false, nullptr, 0, 0 },
        { 58, false, nullptr, 0, 0 },       // a command: the command manager carried it out
        { 1536, true, nullptr, 0, 0 },      // a command id above 1000 matches no choice
        { 4138000, true, nullptr, 0, 0 },   // a row that is in no menu
        { 1570999, true, nullptr, 0, 0 },   // beyond the last index a row can have
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Emptied for each row, so that changes from earlier rows are not counted again.
        counter.changed.clear();
        EXPECT_EQ (AppMenu::handleChoiceItem (c.id), c.handled);
        EXPECT_EQ (counter.changed.size(), c.changes) << counter.changed.joinIntoString (" ");

        if (c.key != nullptr)
            EXPECT_EQ (static_cast<int> (state.getProperty (c.key)), c.value);
    }

    // The bar model's selection goes the same way.
    AppMenu model (*app->app().getMainWindow());
    // The second argument is the index of the menu in the bar, 3 being Analysis. The id alone
    // holds the choice: row 1574, index 3.
    model.menuItemSelected (1574003, 3);
    EXPECT_EQ (static_cast<int> (state.getProperty ("spectrogram_colour_mode")), 3);
}

TEST_F (Menus, CommandItemsShowThePictureOfTheChangeAndTheCommandsTick)
{
    for (const bool looping : { true, false })
    {
        SCOPED_TRACE (looping);
        app->state().setProperty ("loop", looping, nullptr);
        // addCategoryItems adds to the menu it is given. Each pass needs a new one, or findItem
        // would return the first pass's Loop item.
        juce::PopupMenu menu;
        AppMenu::addCategoryItems ("Transport", menu);
        const auto* loop = findItem (menu, "Loop");
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->itemID, 1536);
        EXPECT_EQ (loop->isTicked, looping);
        // The picture shows what choosing the item will do, the tick what holds now: while
        // looping, the item is ticked and has the "looping off" picture.
        EXPECT_TRUE (qrvtest::sameImage (render (loop->image.get()),
                                         cachedPicture (looping ? "_009loopingoff_svg" : "_009looping_svg")));
    }

    // A row without an alternate picture falls back to its icon's "off" resource.
    app->state().setProperty ("show_timestamp", true, nullptr);
    juce::PopupMenu metadata;
    AppMenu::addCategoryItems ("Metadata", metadata);
    const auto* timestamp = findItem (metadata, "Show Timestamp");
    ASSERT_NE (timestamp, nullptr);
    ASSERT_NE (timestamp->image, nullptr);
    EXPECT_TRUE (qrvtest::sameImage (render (timestamp->image.get()), cachedPicture ("_044timestampoff_svg")));

    // A plain command shows its icon, and rows without a picture none.
    const auto* reset = findItem (metadata, "Show Metadata");
    ASSERT_NE (reset, nullptr);
    EXPECT_TRUE (qrvtest::sameImage (render (reset->image.get()), cachedPicture ("_048presmetadata_svg")));
    juce::PopupMenu file;
    AppMenu::addCategoryItems ("File", file);
    EXPECT_EQ (findItem (file, "Open Multi-Mono")->image, nullptr);

    // A category that no row has adds nothing.
    juce::PopupMenu none;
    AppMenu::addCategoryItems ("Nothing", none);
    EXPECT_EQ (none.getNumItems(), 0);
}

TEST_F (Menus, ContextMenusOfTheMetersAndTheToolbar)
{
    using vyd::SoundMeter::MeterChannel;
    juce::Component host;
    MeterChannel channel (vyd::SoundMeter::Options(), { 0, 1, 0, 0 }, "meters_panel", false,
                          juce::AudioChannelSet::left);
    // The channel is added without being made visible, as only the parent links matter to this
    // test.
    host.addChildComponent (channel);

    // A chain of five components below the channel.
    std::vector<std::unique_ptr<juce::Component>> chain;
    juce::Component* parent = &channel;

    // Each component becomes the child of the one before it, so chain[0] is one level below the
    // channel and chain[4] five.
    for (int i = 0; i < 5; ++i)
    {
        chain.push_back (std::make_unique<juce::Component>());
        parent->addChildComponent (*chain.back());
        parent = chain.back().get();
    }

    const auto meterMenus = "Mute All; Clear Peaks; Meter Decay (choices); separator; " + menusOfType (2);

    setFileAndMode (false, 0);
    mainMenu().rebuild (chain[3].get()); // four levels below the channel
    EXPECT_EQ (mainMenu().getMenuType(), AppMenu::meterMenu);
    EXPECT_EQ (describe (mainMenu()), meterMenus);
    EXPECT_EQ (choiceEnabling (mainMenu()).at ("Meter Decay"), "all") << "also without a file";

    mainMenu().rebuild (chain[4].get()); // five levels below: too far
    EXPECT_EQ (mainMenu().getMenuType(), AppMenu::plainMenu);
    mainMenu().rebuild (&channel);
    EXPECT_EQ (mainMenu().getMenuType(), AppMenu::meterMenu);

    // Any toolbar button, or the toolbar itself.
    auto& toolbar = app->mainComponent().getToolbarPanel().getToolbar();
    // Orientation is a plain item at the top of this menu, not the radio sub-menu found in the
    // plain menu's Toolbar part.
    const auto toolbarMenus = "Edit Toolbar; Toolbar Orientation; Show Toolbar; separator; " + menusOfType (1);

    for (auto* component : { static_cast<juce::Component*> (&toolbar),
                             static_cast<juce::Component*> (toolbar.getItemComponent (0)),
                             static_cast<juce::Component*> (&app->mainComponent().getToolbarPanel()) })
    {
        mainMenu().rebuild (component);
        EXPECT_EQ (mainMenu().getMenuType(), AppMenu::toolbarMenu);
        EXPECT_EQ (describe (mainMenu()), toolbarMenus);
    }

    // The main component contains the toolbar and still gets the plain menu, so the type does not
    // come from a component's children.
    mainMenu().rebuild (&app->mainComponent());
    EXPECT_EQ (describe (mainMenu()), menusOfType (0));
}

TEST_F (Menus, ShownContextMenuScreenshot)
{
    auto& toolbar = app->mainComponent().getToolbarPanel().getToolbar();
    auto& desktop = juce::Desktop::getInstance();
    // The popup opens as a desktop window of its own, so a higher count shows that it has arrived.
    const int windowsBefore = desktop.getNumComponents();

    mainMenu().show (&toolbar);
    juce::Component* popup = nullptr;
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        if (desktop.getNumComponents() <= windowsBefore)
            return false;

        // The desktop lists its windows from back to front, so the last one is on top. It may not
        // be laid out yet, hence the wait for a height.
        popup = desktop.getComponent (desktop.getNumComponents() - 1);
        return popup->isShowing() && popup->getHeight() > 0;
    }, 3000));

    const auto snapshot = popup->createComponentSnapshot (popup->getLocalBounds());
    EXPECT_TRUE (qrvtest::saveScreenshot (snapshot, "ContextMenuOfTheToolbar"));
    EXPECT_GT (qrvtest::countNear (snapshot, snapshot.getBounds(), snapshot.getPixelAt (1, 1), 0), 0);

    // Dismissing does not delete the window at once. The SafePointer turns null when it is
    // deleted, which the wait below gives the message loop time to do.
    juce::Component::SafePointer<juce::Component> shown (popup);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return shown == nullptr; }, 2000));
}
