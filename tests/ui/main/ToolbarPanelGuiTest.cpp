#include "kor/gui/ColourIds.h"
#include "look/ResourceCache.h"
#include "support/FirstRunApp.h"
#include "support/PixelProbes.h"
#include "support/PropertyChanges.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/ToolbarPanel.h"

#include <gtest/gtest.h>

using qrv::ToolbarItemFactory;

namespace
{
// The pixels of a drawable drawn into a 32 x 32 box, to tell pictures apart.
juce::Image render (const juce::Drawable& drawable)
{
    return qrvtest::paintImage (32, 32, [&] (juce::Graphics& g)
    {
        drawable.drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
    });
}

// The picture a toolbar button shows now is its one drawable child.
juce::Image shownPicture (juce::Component& button)
{
    for (auto* child : button.getChildren())
        if (auto* drawable = dynamic_cast<juce::Drawable*> (child); drawable != nullptr && drawable->isVisible())
        {
            // Drawn untransformed, as the cache holds it.
            auto copy = drawable->createCopy();
            copy->setTransform ({});
            return render (*copy);
        }

    return {};
}

juce::Image cachedPicture (const char* name)
{
    // The toolbar asked first, so the cache keeps the toolbar's colour for these names.
    auto* drawable = qrv::ResourceCache::getInstance()->getDrawable (name, juce::Colours::black);
    return drawable != nullptr ? render (*drawable) : juce::Image();
}

class Toolbar : public qrvtest::FirstRunAppTest
{
protected:
    qrv::ToolbarPanel& panel() { return app->mainComponent().getToolbarPanel(); }
    juce::Toolbar& toolbar() { return panel().getToolbar(); }

    template <typename Item>
    Item* findItem()
    {
        for (int i = 0; i < toolbar().getNumItems(); ++i)
            if (auto* item = dynamic_cast<Item*> (toolbar().getItemComponent (i)))
                return item;

        return nullptr;
    }

    juce::ToolbarItemComponent* findItemWithId (int id)
    {
        for (int i = 0; i < toolbar().getNumItems(); ++i)
            if (toolbar().getItemId (i) == id)
                return toolbar().getItemComponent (i);

        return nullptr;
    }
};
} // namespace

TEST_F (Toolbar, OffersTheToolbarRowsAndStartsWithTheDefaultSet)
{
    EXPECT_EQ (toolbar().toString(), "TB:32 1545 -1 36 38 40 35 39 37 -1 1536 1537 -1 4138 60 -3 50 51 52 53 54 55 -1 46 56 "
                                     "-3 57 65 58");

    juce::Array<int> all;
    panel().getFactory().getAllToolbarItemIds (all);
    const juce::Array<int> expected { 32, 1546, 34, 63, 33, 56, 57, 41, 42, 43, 44, 45, 1538, 1536, 1545, 1537, 1547, 36,
                                      35, 38, 37, 40, 39, 1569, 50, 51, 52, 53, 54, 55, 62, 1554, 46, 48, 60, 59, 1544,
                                      1541, 1540, 1542, 1543, 1551, 1553, 1549, 1550, 1539, 1548, 49, 65, 58, 4138, -1,
                                      -2, -3 };
    EXPECT_EQ (all, expected);

    // Every offered row can be made, and its buttons are named by their rows.
    for (const auto id : all)
    {
        if (id < 0)
            continue; // separators and spacers are the toolbar's own

        SCOPED_TRACE (id);
        std::unique_ptr<juce::ToolbarItemComponent> item (panel().getFactory().createItem (id));
        ASSERT_NE (item, nullptr);

        if (id == 35)
            EXPECT_EQ (item->getName(), "play");
    }

    // Ids without a row, and rows without a picture, make nothing.
    for (const auto id : { 99999, 4096, 1557 })
        EXPECT_EQ (panel().getFactory().createItem (id), nullptr) << id;

    EXPECT_EQ (panel().getName(), "toolbar");
    EXPECT_EQ (toolbar().getName(), "toolbar");
    EXPECT_TRUE (panel().isOpaque());
}

TEST_F (Toolbar, RestoresAStoredArrangementSkippingUnknownIds)
{
    ASSERT_TRUE (toolbar().restoreFromString (panel().getFactory(), "TB:32 -1 99999 4138"));
    EXPECT_EQ (toolbar().toString(), "TB:32 -1 4138");
    EXPECT_NE (findItem<ToolbarItemFactory::TotalGainSlider>(), nullptr);
    EXPECT_NE (dynamic_cast<juce::ToolbarButton*> (findItemWithId (32)), nullptr);

    // Through the settings file at start-up, too.
    app.reset();
    qrvtest::writeSettingsFile (qrvtest::settingsFile(), { { "toolbar_items", "TB:1569 -2 77 48" } });
    app = std::make_unique<qrvtest::StartedApp>();
    EXPECT_EQ (toolbar().toString(), "TB:1569 -2 48");
}

TEST_F (Toolbar, GainSliderFollowsTotalGainBothWays)
{
    auto* item = findItem<ToolbarItemFactory::TotalGainSlider>();
    ASSERT_NE (item, nullptr);
    auto& slider = item->getSlider();
    auto state = app->state();

    EXPECT_EQ (slider.getName(), "total_gain");
    EXPECT_EQ (slider.getMinimum(), -40.0);
    EXPECT_EQ (slider.getMaximum(), 0.0);

    // The mixer also listens and keeps its own copy, in single precision.
    slider.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_NEAR (static_cast<double> (state.getProperty ("total_gain")), 0.01, 1.0e-8);
    slider.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (static_cast<double> (state.getProperty ("total_gain")), 0.501187, 1.0e-6);

    // Changes from elsewhere move the slider without the slider writing anything back.
    int writes = 0;
    slider.onValueChange = [&writes, write = slider.onValueChange]
    {
        ++writes;
        write();
    };

    struct Case { double gain; double db; };
    const Case cases[] = { { 0.0, -40.0 }, { 2.0, 0.0 }, { 0.5, -6.0206 }, { 1.0e-20, -40.0 }, { -1.0, -40.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        state.setProperty ("total_gain", c.gain, nullptr);
        EXPECT_NEAR (slider.getValue(), c.db, 1.0e-4);
    }

    EXPECT_EQ (writes, 0);
}

TEST_F (Toolbar, AnalyzerSelectorFollowsAnalyzerModeBothWays)
{
    ASSERT_TRUE (toolbar().restoreFromString (panel().getFactory(), "TB:1569"));
    auto* item = findItem<ToolbarItemFactory::AnalyzerTypeCombo>();
    ASSERT_NE (item, nullptr);
    auto& combo = item->getComboBox();
    auto state = app->state();

    EXPECT_EQ (combo.getName(), "Select Analyzer");
    EXPECT_EQ (combo.getNumItems(), 6);
    EXPECT_EQ (combo.getItemText (5), "Distribution");

    combo.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (static_cast<int> (state.getProperty ("analyzer_mode")), 3);

    qrvtest::PropertyChanges counter (state);
    state.setProperty ("analyzer_mode", 5, nullptr);
    EXPECT_EQ (combo.getText(), "Distribution");
    // The selector's own change message, had it sent one, would arrive through the message loop.
    qrvtest::runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_EQ (counter.changed.indexOf ("analyzer_mode"), 0);
    EXPECT_EQ (counter.changed.indexOf ("analyzer_mode", false, 1), -1) << "nothing written back";
}

TEST_F (Toolbar, VerticalToolbarLeavesOutTheSelectorAndTurnsTheSlider)
{
    toolbar().setBounds (0, 0, 1600, 42);
    auto* combo = findItem<ToolbarItemFactory::AnalyzerTypeCombo>();
    auto* gain = findItem<ToolbarItemFactory::TotalGainSlider>();

    // The selector is in the toolbar of a saved arrangement; the default set does not hold it.
    ASSERT_TRUE (toolbar().restoreFromString (panel().getFactory(), "TB:32 1569 4138"));
    combo = findItem<ToolbarItemFactory::AnalyzerTypeCombo>();
    gain = findItem<ToolbarItemFactory::TotalGainSlider>();
    ASSERT_NE (combo, nullptr);
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE (combo->isVisible());

    toolbar().setVertical (true);
    toolbar().setBounds (0, 0, 42, 800);
    EXPECT_FALSE (combo->isVisible());
    EXPECT_EQ (gain->getSlider().getSliderStyle(), juce::Slider::LinearVertical);

    toolbar().setVertical (false);
    toolbar().setBounds (0, 0, 1600, 42);
    EXPECT_TRUE (combo->isVisible());
    EXPECT_EQ (gain->getSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    // Inside a 42 pixel toolbar the combo is 2 pixels lower than its area, centred in it.
    EXPECT_LT (combo->getComboBox().getHeight(), 42);
}

TEST_F (Toolbar, TogglePicturesFollowTheTick)
{
    auto* play = findItemWithId (35);
    auto* loop = findItemWithId (1536);
    ASSERT_NE (play, nullptr);
    ASSERT_NE (loop, nullptr);

    // Play is not ticked while nothing plays: it offers to play.
    EXPECT_FALSE (play->getToggleState());
    EXPECT_TRUE (qrvtest::sameImage (shownPicture (*play), cachedPicture ("_001play_svg")));
    play->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (qrvtest::sameImage (shownPicture (*play), cachedPicture ("_002pause_svg")));

    auto& commands = app->commands().getApplicationCommandManager();

    for (const bool looping : { false, true, false })
    {
        SCOPED_TRACE (looping);
        app->state().setProperty ("loop", looping, nullptr);
        commands.commandStatusChanged();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return loop->getToggleState() == looping; }, 2000));
        EXPECT_TRUE (qrvtest::sameImage (shownPicture (*loop),
                                         cachedPicture (looping ? "_009looping_svg" : "_009loopingoff_svg")));
    }
}

TEST_F (Toolbar, EditToolbarSwitchesOnTopOffAndOpensTheDialog)
{
    app->state().setProperty ("on_top", true, nullptr);
    auto* modal = juce::ModalComponentManager::getInstance();
    const int before = modal->getNumModalComponents();

    EXPECT_TRUE (app->perform (61));
    EXPECT_FALSE (static_cast<bool> (app->state().getProperty ("on_top")));
    ASSERT_EQ (modal->getNumModalComponents(), before + 1);

    auto* dialog = modal->getModalComponent (0);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Add/remove items from toolbar");
    // The look's dialog colour, not the framework's white.
    auto* window = dynamic_cast<juce::ResizableWindow*> (dialog);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBackgroundColour(), panel().findColour (kor::ToolbarColourIds::customisationDialogBackgroundColourId));
    EXPECT_EQ (window->getBackgroundColour().getARGB(), 0xff1a1a1au);
    const auto snapshot = dialog->createComponentSnapshot (dialog->getLocalBounds());
    qrvtest::saveScreenshot (snapshot, "ToolbarCustomisationDialog");
    const auto below = snapshot.getPixelAt (dialog->getWidth() / 2, dialog->getHeight() - 10);
    EXPECT_TRUE (qrvtest::closeTo (below, window->getBackgroundColour())) << qrvtest::describe (below);

    juce::Component::SafePointer<juce::Component> closed (dialog);
    dialog->exitModalState (0);
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return closed == nullptr; }, 2000)) << "deleted when closed";
    EXPECT_FALSE (static_cast<bool> (app->state().getProperty ("on_top"))) << "not set back";

    // A dialog still open when the program ends goes with the toolbar it edits.
    app->perform (61);
    juce::Component::SafePointer<juce::Component> open (modal->getModalComponent (0));
    ASSERT_NE (open, nullptr);
    app->stop();
    EXPECT_EQ (open, nullptr);
    EXPECT_EQ (modal->getNumModalComponents(), before);
}

TEST_F (Toolbar, WindowScreenshotShowsTheToolbar)
{
    auto& main = app->mainComponent();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return main.isShowing() && panel().getHeight() > 0; }, 2000));
    const auto snapshot = main.createComponentSnapshot (main.getLocalBounds());
    EXPECT_TRUE (qrvtest::saveScreenshot (snapshot, "ToolbarWindow"));

    // The panel's gradient runs from the toolbar's colour at the top to five sixths of it below.
    const auto top = toolbar().findColour (juce::Toolbar::backgroundColourId);
    const auto pixel = snapshot.getPixelAt (panel().getX() + 1, panel().getY() + 1);
    EXPECT_TRUE (qrvtest::closeTo (pixel, top, 6)) << qrvtest::describe (pixel) << " " << qrvtest::describe (top);
}
