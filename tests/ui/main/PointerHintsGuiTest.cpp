#include "kor/gui/ProgressBar.h"
#include "support/FirstRunApp.h"
#include "support/PixelProbes.h"
#include "support/Process.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/main/MainComponent.h"

#include <gtest/gtest.h>

using qrv::MainAudioProcessor;

namespace
{
using qrvtest::drainPostedCalls;

juce::MouseEvent eventOn (juce::Component& component, juce::Point<float> position = {}, juce::ModifierKeys mods = {})
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return { source, position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false };
}

const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

class PointerHintsGui : public qrvtest::FirstRunAppTest
{
protected:
    void SetUp() override
    {
        FirstRunAppTest::SetUp();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([this] { return main().isShowing(); }, 3000));
        app->state().setProperty ("show_tooltips", true, nullptr);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        drainPostedCalls();
        FirstRunAppTest::TearDown();
    }

    qrv::MainComponent& main() { return app->mainComponent(); }
    qrv::StatusPanel& status() { return main().getStatusPanel(); }

    // The hint line after the pointer entered a component.
    juce::String hintOnEntering (juce::Component& component)
    {
        qrv::QuorvelApplication::flashStatus ({}, true);
        drainPostedCalls();
        main().mouseEnter (eventOn (component));
        drainPostedCalls();
        return status().getShownText();
    }

    // Whether a right click on the component shows a popup menu, waiting up to waitMs for it: a
    // menu comes within a frame or two, which a busy machine may stretch; where none should come,
    // the wait need only be long enough for one that would.
    bool rightClickOpensMenu (juce::Component& component, int waitMs = 10000)
    {
        auto& desktop = juce::Desktop::getInstance();
        const int before = desktop.getNumComponents();
        main().mouseDown (eventOn (component, {}, rightButton));
        const bool opened = qrvtest::runMessageLoopUntil ([&] { return desktop.getNumComponents() > before; }, waitMs);

        if (opened)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            qrvtest::runMessageLoopUntil ([&] { return desktop.getNumComponents() == before; }, 2000);
        }

        return opened;
    }
};
} // namespace

TEST_F (PointerHintsGui, HintLineFollowsTheControlUnderThePointer)
{
    auto& toolbar = main().getToolbarPanel().getToolbar();
    juce::Component* about = nullptr;

    for (int i = 0; i < toolbar.getNumItems(); ++i)
        if (toolbar.getItemId (i) == 58)
            about = toolbar.getItemComponent (i);

    ASSERT_NE (about, nullptr);
    const auto standing = hintOnEntering (main().getMainPanel()); // no row: nothing flashed
    EXPECT_EQ (hintOnEntering (*about), "Show about panel.");

    // Leaving clears the line, also with the hints switched off; entering then shows nothing.
    main().mouseExit (eventOn (*about));
    drainPostedCalls();
    EXPECT_EQ (status().getShownText(), standing);
    app->state().setProperty ("show_tooltips", false, nullptr);
    EXPECT_EQ (hintOnEntering (*about), standing);
    app->state().setProperty ("show_tooltips", true, nullptr);

    // A disabled control with a hint of its own explains why it is disabled.
    auto* timestamp = status().getTimestampButton();
    ASSERT_NE (timestamp, nullptr);
    timestamp->setEnabled (false);
    EXPECT_EQ (hintOnEntering (*timestamp), "Cannot show recorded time-code (none recorded).");

    // The meters' label strip and the status line speak of the open file.
    juce::Component labelStrip ("label_strip");
    auto& statusLabel = status().getStatusLabel();
    EXPECT_EQ (hintOnEntering (labelStrip), standing) << "no row and no file: no hint";
    EXPECT_EQ (hintOnEntering (statusLabel), "The status bar, where you can see tooltips of the current controls");

    app->engine().changeState (MainAudioProcessor::FILE_LOADED);
    main().refreshAppState();
    drainPostedCalls();
    EXPECT_EQ (hintOnEntering (statusLabel), "Click to show audio metadata.");
}

TEST_F (PointerHintsGui, ValueAndCursorTimeFollowThePointerOverTheView)
{
    juce::AudioBuffer<float> samples (2, 10 * 44100);
    samples.clear();
    juce::MemoryAudioSource file (samples, false);
    auto& transport = app->engine().getTransport();
    transport.setSource (&file, 0, nullptr, 44100.0, 2);
    transport.setPosition (1.5);

    auto& analyzer = main().getAnalyzerPanel();
    auto& overlay = analyzer.getOverlay();
    overlay.setTotalLength (10.0);
    overlay.setBounds (0, 0, 600, 300);

    // Even sizes, so that the middle of the area is a whole pixel.
    if (overlay.getContentArea().getHeight() % 2 != 0)
        overlay.setBounds (0, 0, 600, 301);

    const auto area = overlay.getContentArea();
    const auto bounds = overlay.getBounds();
    ASSERT_EQ (area.getWidth() % 2, 0);
    ASSERT_FALSE (area.isEmpty());
    auto& value = status().getValueAtMouse();

    // The overlay hears the move first, then the main component as its listener.
    const auto moveTo = [&] (float x, float y)
    {
        // Switching the view lays the overlay out again.
        overlay.setTotalLength (10.0);
        overlay.setBounds ({});
        overlay.setBounds (bounds);
        // The spectrum has no ruler strip, so its content area is taller.
        const auto event = eventOn (overlay, overlay.getContentArea().getRelativePoint (x, y).toFloat());
        overlay.mouseMove (event);
        main().mouseMove (event);
    };

    // Nothing before a file is open.
    analyzer.setMode (4);
    const auto valueBefore = value.getText();
    moveTo (0.5f, 0.5f);
    EXPECT_EQ (value.getText(), valueBefore);
    const auto timeBefore = status().getCursorTime().getText();

    app->engine().changeState (MainAudioProcessor::FILE_LOADED);

    struct Case { int mode; float x; float y; const char* text; };
    const Case cases[] = {
        { 4, 0.3f, 0.5f, "-35.0 LUFS" },
        { 5, 0.5f, 0.3f, "-35 LUFS" },
        { 3, 0.0f, 0.3f, "20 Hz [D#0]" },
        { 5, 0.0f, 0.3f, nullptr }, // the left edge of the distribution has no value
        { 0, 0.5f, 0.5f, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        analyzer.setMode (c.mode);
        moveTo (c.x, c.y);
        EXPECT_EQ (value.isVisible(), c.text != nullptr);

        if (c.text != nullptr)
            EXPECT_EQ (value.getText(), c.text);
    }

    // The play position reaches the cursor-time field.
    EXPECT_NE (status().getCursorTime().getText(), timeBefore);
    EXPECT_TRUE (status().getCursorTime().getText().contains ("00:00:01")) << status().getCursorTime().getText();

    // Moves over other components change nothing.
    analyzer.setMode (4);
    main().mouseMove (eventOn (main().getToolbarPanel(), { 5.0f, 5.0f }));
    EXPECT_FALSE (value.isVisible());
    transport.setSource (nullptr);
}

TEST_F (PointerHintsGui, RightPressOpensTheContextMenuExceptOnProgressBarsAndAfterATour)
{
    auto& toolbar = main().getToolbarPanel().getToolbar();
    EXPECT_TRUE (rightClickOpensMenu (toolbar));
    EXPECT_EQ (main().getMainMenu().getMenuType(), qrv::AppMenu::toolbarMenu);

    // A left press opens nothing.
    auto& desktop = juce::Desktop::getInstance();
    const int before = desktop.getNumComponents();
    main().mouseDown (eventOn (toolbar, {}, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_FALSE (qrvtest::runMessageLoopUntil ([&] { return desktop.getNumComponents() > before; }, 300));

    kor::ProgressBar bar ("Loudness");
    EXPECT_FALSE (rightClickOpensMenu (bar, 500));

    // The press that ends a tour opens nothing; the next one does.
    main().startTour (false);
    main().closeTour();
    EXPECT_FALSE (rightClickOpensMenu (main().getMainPanel(), 500));
    EXPECT_TRUE (rightClickOpensMenu (main().getMainPanel()));
    EXPECT_EQ (main().getMainMenu().getMenuType(), qrv::AppMenu::plainMenu);

    // A press on the status line first puts its hover colours back.
    auto& statusLabel = status().getStatusLabel();
    auto& cursorTime = status().getCursorTime();
    cursorTime.setColour (kor::TimecodeComponent::backgroundColourId, juce::Colours::red);
    EXPECT_TRUE (rightClickOpensMenu (statusLabel));
    EXPECT_EQ (cursorTime.findColour (kor::TimecodeComponent::backgroundColourId),
               status().findColour (qrv::StatusPanel::backgroundColourId));

    // A press on the main component itself reaches it twice but opens one menu.
    const int windows = desktop.getNumComponents();
    const auto press = eventOn (main(), { 2.0f, 2.0f }, rightButton);
    main().mouseDown (press);
    main().mouseDown (press);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return desktop.getNumComponents() > windows; }, 10000));
    qrvtest::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (desktop.getNumComponents(), windows + 1);

    // The window with the menu over it, as the display shows it.
    const auto shot = qrvtest::screenshotFolder().getChildFile ("ContextMenuOverTheWindow.png");
    qrvtest::ChildProcess grab ({ "import", "-window", "root", shot.getFullPathName().toStdString() });
    EXPECT_EQ (grab.wait (10000).exitCode, 0);
}
