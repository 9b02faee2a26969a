/*
 * Tests the settings panel as a whole: its tabs, close button, colours and page layouts, then the
 * keyboard reset and the settings screen inside the running program. Most tests take a panel from
 * makePanel() and compare bounds, names or snapshot pixels directly. Clicks, dialogs and screen
 * changes take effect on the message loop, so those checks poll with runMessageLoopUntil() before
 * reading the result. Expected colours come from paletteEntry(), which reads the look in force at
 * the time of the call. The last test uses the panel owned by the main component and leaves the
 * fixture's own panel empty.
 */
#include "kor/gui/Look.h"
#include "ui/settings/OptionEditors.h"
#include "ui/settings/SettingsFixture.h"

#include <gtest/gtest.h>

using qrvtest::findAll;

namespace
{
class SettingsPanel : public qrvtest::SettingsFixture
{
};

// Takes the entry from the default look when that is a kor::Look, and otherwise from
// kor::Look::Palette(), so the tests follow the palette in use instead of fixed colour values.
juce::Colour paletteEntry (int index)
{
    auto* look = dynamic_cast<kor::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel());
    return look != nullptr ? look->getPalette()[index] : kor::Look::Palette()[index];
}

TEST_F (SettingsPanel, ShowsSixTabsWithTheirPagesAndOpensOnOptions)
{
    auto& panel = makePanel();

    struct Tab
    {
        const char* caption;
        juce::Component* page;
        const char* name;
        const char* help;
    };

    // The position in this table is the tab index, so reordering the tabs means reordering these
    // rows; index 3, used further down, is Keyboard.
    const Tab tabs[] = {
        { "Options", &panel.getOptionsPage(), "options_props_panel", "Here you can find general application settings." },
        { "View", &panel.getViewPage(), "view_props_panel", "Here you can change view settings." },
        { "Analysis", &panel.getAnalysisPage(), "analysis_props_panel", "Here you can set the analysis configuration." },
        { "Keyboard", &panel.getKeyboardPage(), "key_props_panel", "Here you can assign keyboard shortcuts." },
        { "Audio", &panel.getAudioPage(), "audio_props_panel", "Here you can change the setting of the audio device." },
        { "Speakers", &panel.getSpeakersPage(), "speaker_map_panel", "Here you can map the output speakers." },
    };

    ASSERT_EQ (panel.getNumTabs(), 6);
    EXPECT_EQ (panel.getCurrentTabIndex(), 0);
    EXPECT_EQ (panel.getCurrentTabName(), "Options");

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (tabs[i].caption);
        EXPECT_EQ (panel.getTabNames()[i], tabs[i].caption);
        // Compares addresses: the tab must show the very page the getter returns, not another one
        // of the same type.
        EXPECT_EQ (panel.getTabContentComponent (i), tabs[i].page);
        EXPECT_EQ (tabs[i].page->getName(), tabs[i].name);
        EXPECT_EQ (tabs[i].page->getHelpText(), tabs[i].help);
        EXPECT_EQ (panel.getTabBackgroundColour (i), panel.findColour (qrv::SettingsPanel::tabColourId));
    }

    auto& close = panel.getCloseButton();
    EXPECT_EQ (close.getButtonText(), "X");
    EXPECT_EQ (close.getName(), "close_settings");
    EXPECT_EQ (close.getHelpText(), "Close the settings panel.");
    EXPECT_EQ (close.getParentComponent(), &panel);
    EXPECT_TRUE (close.isVisible());
    // The button sits in the top right corner: 580 - 25 = 555.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (555, 0, 25, 25));

    // Switching tabs hides pages but never deletes them: each keeps its state.
    auto* editor = panel.getKeyboardPage().getEditor();
    // This pointer is compared again after switching away and back, so a page that rebuilt its
    // editor on a tab change would fail.
    ASSERT_NE (editor, nullptr);
    panel.setCurrentTabIndex (3);
    EXPECT_TRUE (panel.getKeyboardPage().isVisible());
    EXPECT_FALSE (panel.getOptionsPage().isVisible());
    panel.setCurrentTabIndex (0);
    EXPECT_EQ (panel.getKeyboardPage().getEditor(), editor);
    EXPECT_EQ (panel.getTabContentComponent (3), &panel.getKeyboardPage());
    EXPECT_NE (panel.getOptionsPage().getPropertyPanel(), nullptr);
}

TEST_F (SettingsPanel, CloseButtonSquareShrinksWithThePanel)
{
    auto& panel = makePanel();

    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
    };

    // The square is cut to what the panel has, and its left edge stops at 0. A panel 20 wide gives
    // x = 0 and width 20, where 20 - 25 would be negative; one 12 high keeps the full width but
    // only 12 pixels of height.
    const Case cases[] = {
        { 580, 520, { 555, 0, 25, 25 } },
        { 20, 300, { 0, 0, 20, 25 } },
        { 300, 12, { 275, 0, 25, 12 } },
        { 0, 0, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        panel.setSize (c.width, c.height);
        EXPECT_EQ (panel.getCloseButton().getBounds(), c.expected);
    }
}

TEST_F (SettingsPanel, ColoursComeFromTheLookOrFallBack)
{
    auto pixelOfTabBarGap = [] (qrv::SettingsPanel& p)
    {
        // Right of the last tab, left of the close button.
        return p.createComponentSnapshot (p.getLocalBounds()).getPixelAt (540, 5);
    };

    {
        auto& panel = makePanel();
        EXPECT_EQ (panel.findColour (qrv::SettingsPanel::backgroundColourId), paletteEntry (1));
        EXPECT_EQ (panel.findColour (qrv::SettingsPanel::tabColourId), paletteEntry (2));
        EXPECT_EQ (pixelOfTabBarGap (panel), paletteEntry (1));
        panel.setCurrentTabIndex (3);
        panel.setCurrentTabIndex (0);
    }

    // A look that knows nothing of the panel: its own fallbacks.
    juce::LookAndFeel_V4 plainLook;
    // Kept so that the application's look can be put back at the end; the default look is shared
    // by the whole process.
    auto* applicationLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (&plainLook);
    {
        // Constructed after the look was swapped, and destroyed at the end of this block while
        // plainLook still exists.
        qrv::SettingsPanel plain;
        plain.setSize (580, 520);
        plain.setVisible (true);
        EXPECT_EQ (plain.findColour (qrv::SettingsPanel::backgroundColourId), juce::Colour (juce::Colours::darkslategrey));
        EXPECT_EQ (plain.getTabBackgroundColour (0), juce::Colour (juce::Colours::lightgrey));
        EXPECT_EQ (pixelOfTabBarGap (plain), juce::Colour (juce::Colours::darkslategrey));
    }
    // Must happen before plainLook goes out of scope, or the default would point at a destroyed
    // object.
    juce::LookAndFeel::setDefaultLookAndFeel (applicationLook);
}

TEST_F (SettingsPanel, ScreenshotOfEveryPageShowsThePageFill)
{
    auto& panel = makePanel();

    // On its own in a window of the settings screen's size.
    juce::DocumentWindow window ("Settings", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    window.setUsingNativeTitleBar (false);
    // The fixture keeps ownership of the panel, so the window must not delete it. The second
    // argument makes the window fit the content, which is why the panel is still 580 wide below.
    window.setContentNonOwned (&panel, true);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return panel.isShowing(); }, 3000));
    EXPECT_EQ (panel.getBounds().getWidth(), 580);

    for (int i = 0; i < panel.getNumTabs(); ++i)
    {
        SCOPED_TRACE (panel.getTabNames()[i]);
        panel.setCurrentTabIndex (i);

        // The key-mapping tree lays its items out on the message loop.
        for (auto* tree : findAll<juce::TreeView> (*panel.getTabContentComponent (i)))
            ASSERT_TRUE (qrvtest::runMessageLoopUntil ([tree] { return tree->getViewport()->getViewedComponent()->getNumChildComponents() > 0; }, 3000));

        // Drawn after the tab switch and the wait above, so that a key-mapping tree is not
        // captured empty.
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        qrvtest::saveScreenshot (image, "SettingsPanel_" + panel.getTabNames()[i]);

        // The 5-pixel margin of every page shows the pages' fill.
        EXPECT_EQ (image.getPixelAt (2, 27), paletteEntry (2));
        // Three pixels in from the right and bottom edges of the 580 x 520 panel, diagonally
        // opposite the first probe.
        EXPECT_EQ (image.getPixelAt (577, 517), paletteEntry (2));
    }

    // The close button calls what its owner set.
    bool closed = false;
    // The handler refers to a local variable and triggerClick() only posts the click, so the wait
    // below has to see it arrive before the test ends.
    panel.getCloseButton().onClick = [&closed] { closed = true; };
    panel.getCloseButton().triggerClick();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return closed; }, 3000));
    // Detaches the panel while both it and the window are alive; the fixture deletes the panel
    // later, in TearDown().
    window.clearContentComponent();
}

TEST_F (SettingsPanel, HeaderPagesGiveTheHeaderWhatALowPageHas)
{
    auto& panel = makePanel();
    auto& page = panel.getKeyboardPage();
    auto& audio = panel.getAudioPage();
    ASSERT_NE (page.getEditor(), nullptr);

    struct Case
    {
        int height, headerHeight, editorTop, editorHeight;
    };

    // The header gets up to 25 of the height left between the 5-pixel margins, and the editor
    // starts where the header ends. At 495 that is 5 + 25 = 30, leaving 495 - 30 - 5 = 460. At 20
    // only 10 remain, all for the header, so the editor starts at 15 with height 0. At 3 nothing
    // remains for either.
    const Case cases[] = { { 495, 25, 30, 460 }, { 35, 25, 30, 0 }, { 20, 10, 15, 0 }, { 3, 0, 5, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        page.setSize (400, c.height);
        EXPECT_EQ (page.getHeader().getBounds(), juce::Rectangle<int> (5, 5, 390, c.headerHeight));
        EXPECT_EQ (page.getEditor()->getBounds(), juce::Rectangle<int> (5, c.editorTop, 390, c.editorHeight));

        audio.setSize (400, c.height);
        EXPECT_EQ (audio.getHeader().getBounds(), juce::Rectangle<int> (5, 5, 390, c.headerHeight));
        // Unlike the editor, the scroller keeps its top at 10 whatever the header's height; 495
        // gives it 475, and 20 or less gives it 0.
        EXPECT_EQ (audio.getScroller().getBounds(), juce::Rectangle<int> (5, 10, 390, juce::jmax (0, c.height - 20)));
    }
}

TEST_F (SettingsPanel, KeyboardResetLeavesNoDifferencesToStore)
{
    auto& page = makePanel().getKeyboardPage();
    auto* mappings = app->commands().getKeyMappings();
    ASSERT_NE (mappings, nullptr);

    // "Stop" gets F12 beside its default key.
    const juce::KeyPress extra (juce::KeyPress::F12Key);
    // Makes the mappings differ from the defaults, so that there is something to store before the
    // reset.
    mappings->addKeyPress (36, extra);

    // Saves first, then reads the stored XML back, so each call reflects the mappings at that
    // moment.
    auto storedMapping = [this]
    {
        app->app().saveSettings();
        return app->app().getApplicationProperties().getUserSettings()->getXmlValue ("key_mapping");
    };

    auto before = storedMapping();
    ASSERT_NE (before, nullptr);
    EXPECT_GT (before->getNumChildElements(), 0);

    juce::TextButton* reset = nullptr;

    // The button belongs to the key-mapping editor inside the page, so it is found by its caption.
    for (auto* button : findAll<juce::TextButton> (page))
        if (button->getButtonText() == "reset to defaults")
            reset = button;

    ASSERT_NE (reset, nullptr);
    reset->triggerClick();

    // The editor asks first; the answer "Reset" is result 1.
    juce::AlertWindow* question = nullptr;
    // The question appears only once the posted click has been handled. Until then the cast gives
    // null, also when some other component is modal, and the polling goes on.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        question = dynamic_cast<juce::AlertWindow*> (modal);
        return question != nullptr;
    }, 5000));
    question->exitModalState (1);

    // The answer is delivered through the message loop too, so the mappings change some time after
    // exitModalState() returns.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! mappings->containsMapping (36, extra); }, 5000));
    // The default key is still there: the reset restores the defaults instead of clearing the
    // command's keys.
    EXPECT_TRUE (mappings->containsMapping (36, juce::KeyPress ('w')));

    auto after = storedMapping();
    ASSERT_NE (after, nullptr);
    // The entry itself remains in the settings, but with no child elements, since only differences
    // from the defaults are stored in it.
    EXPECT_EQ (after->getNumChildElements(), 0) << after->toString();
}

} // namespace

namespace
{
TEST_F (SettingsPanel, SettingsScreenOfTheProgramHoldsTheFilledPanelAndClosesBackToMain)
{
    using Screen = qrv::MainComponent::Screen;
    auto& main = app->mainComponent();
    // Command 57 opens the settings screen, as the next check confirms; makePanel() is not
    // involved here.
    ASSERT_TRUE (app->perform (57));
    ASSERT_EQ (main.getCurrentScreen(), Screen::settings);

    auto* settings = dynamic_cast<qrv::SettingsPanel*> (main.getScreenPanel (Screen::settings));
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->isVisible());

    // The option pages were filled once, each with its sections.
    EXPECT_EQ (settings->getOptionsPage().getPropertyPanel()->getSectionNames(), juce::StringArray ({ "Audio", "File", "Transport" }));
    EXPECT_EQ (settings->getAnalysisPage().getPropertyPanel()->getSectionNames(), juce::StringArray ({ "Meter", "Spectrum", "Loudness" }));
    EXPECT_EQ (settings->getViewPage().getPropertyPanel()->getSectionNames(), juce::StringArray ({ "View", "Toolbar", "Metadata", "Help" }));

    // A setting changed anywhere reaches the tick box through the program's own announcement.
    auto* follow = qrvtest::findEditor<qrv::CommandOptionsComponent> (settings->getOptionsPage(), "Follow Playback");
    ASSERT_NE (follow, nullptr);
    EXPECT_TRUE (follow->getButton().getToggleState());
    state().setProperty ("follow", false, nullptr);
    // No commandStatusChanged() is called by the test, so the tick can only follow if the program
    // announces the change itself.
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! follow->getButton().getToggleState(); }, 3000));

    // A second visit shows the same panel.
    settings->getCloseButton().triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main.getCurrentScreen() == Screen::main; }, 3000));
    EXPECT_FALSE (settings->isVisible());
    ASSERT_TRUE (app->perform (57));
    // The same address as on the first visit: closing hid the panel without deleting it, which
    // also keeps the settings pointer valid.
    EXPECT_EQ (main.getScreenPanel (Screen::settings), settings);
}
} // namespace
