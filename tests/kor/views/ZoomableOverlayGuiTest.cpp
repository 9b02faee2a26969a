/*
 * Drives the overlay through its mouse handlers while it stands on the desktop as a window, so a
 * running display is needed. Most tests build a mouse event by hand and call the handler directly,
 * which keeps positions exact and needs no waiting. Where the real pointer or a real click
 * matters, the test runs the message loop until the effect arrives. The shown overlay holds a 10 s
 * file over 1000 px, so 100 px are one second until it is zoomed, and it records each seek for the
 * checks.
 */
#include "kor/views/ZoomableOverlayComponent.h"

#include "kor/views/ViewImages.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Overlay = kor::ZoomableOverlayComponent;

// The overlay as a window of its own at a known place on the screen.
class ShownOverlay : public Overlay
{
public:
    // The known size and position let the tests work out screen points by hand. An opaque
    // component promises JUCE to fill all its pixels, which the paint method below does before the
    // overlay draws.
    ShownOverlay()
    {
        setBounds (100, 100, 1000, 400);
        setOpaque (true);
        addToDesktop (0);
        setVisible (true);
        setDisplayType (waveform);
        setTotalLength (10.0);
        onSeek = [this] (double t) { seeks.push_back (t); };
    }

    // Takes the window down while the members that painting and seeking write to still exist.
    ~ShownOverlay() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        Overlay::paint (g);
        painted = true;
    }

    // Positions are relative to the overlay. Giving downAt makes the event a drag that began
    // there. Without it the press point equals the position and the event counts as not dragged.
    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            std::optional<juce::Point<float>> downAt = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 this, this, now, downAt.value_or (position), now, 1, downAt.has_value() };
    }

    std::vector<double> seeks;
    bool painted = false;
};

// Sets all the fields, so that no flag depends on what a newly made struct happens to hold.
juce::MouseWheelDetails wheel (float deltaX, float deltaY)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}
} // namespace

TEST (ZoomableOverlayGui, PressBelowTheRulerSeeksAndOnItPans)
{
    ShownOverlay o;

    // Below the ruler a press seeks at once, over the content width.
    o.mouseDown (o.event ({ 250.0f, 30.0f }));
    ASSERT_EQ (o.seeks.size(), 1u);
    EXPECT_NEAR (o.seeks[0], 2.5, 1.0e-9);

    // At the right edge the seek stays inside the file.
    o.mouseDrag (o.event ({ 1200.0f, 30.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (250.0f, 30.0f)));
    // x = 1200 lies beyond the window, and the seek is held 0.0001 s before the end of the file.
    EXPECT_NEAR (o.seeks.back(), 9.9999, 1.0e-12);

    // On the ruler a drag of half the width moves the range left by half its width.
    o.setVisibleRange (4.0, 6.0);
    const auto seeks = o.seeks.size();
    o.mouseDown (o.event ({ 600.0f, 10.0f }));
    // 500 px of 1000 is half the 2 s range, so 4..6 moves by one second to 3..5. The content
    // follows the hand: dragging right shows earlier time.
    o.mouseDrag (o.event ({ 1100.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (600.0f, 10.0f)));
    EXPECT_NEAR (o.getVisibleRange().getStart(), 3.0, 1.0e-9);
    EXPECT_NEAR (o.getVisibleRange().getEnd(), 5.0, 1.0e-9);
    EXPECT_EQ (o.seeks.size(), seeks) << "no seek from the ruler";

    // With the spectrogram's vertical scrollbar the content narrows and the seek follows it.
    o.setDisplayType (Overlay::spectrogram);
    o.zoomVertically (1.0);
    ASSERT_EQ (o.getContentArea().getWidth(), 988);
    o.mouseDown (o.event ({ 494.0f, 200.0f }));
    // The range is still 3..5 from the drag, and 494 / 988 is its middle, 4 s.
    EXPECT_NEAR (o.seeks.back(), 4.0, 1.0e-9) << "the middle of the content is the middle of the range";
}

TEST (ZoomableOverlayGui, PressOnTheRulerStopsFollowing)
{
    ShownOverlay o;
    std::vector<bool> followChanges;
    o.onFollowChanged = [&followChanges] (bool follow) { followChanges.push_back (follow); };
    o.m_playing = true;

    o.mouseDown (o.event ({ 300.0f, 10.0f }));
    // With a callback in place the press only reports the wish to stop following and leaves the
    // flag to the host. This callback does not change it, so m_follow is still true further down.
    EXPECT_EQ (followChanges, std::vector<bool> { false });
    EXPECT_TRUE (o.seeks.empty());

    o.mouseDown (o.event ({ 300.0f, 100.0f }));
    EXPECT_EQ (o.seeks.size(), 1u) << "below the ruler it seeks instead";
    EXPECT_EQ (followChanges.size(), 1u);

    // Without a host callback the flag is cleared directly; a right press does nothing.
    o.onFollowChanged = nullptr;
    o.mouseDown (o.event ({ 300.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (o.m_follow);
    o.mouseDown (o.event ({ 300.0f, 10.0f }));
    EXPECT_FALSE (o.m_follow);
}

TEST (ZoomableOverlayGui, WheelScrollsAndZooms)
{
    ShownOverlay o;
    o.setVisibleRange (20.0, 30.0); // clamped to the 10 s file
    // The length has to grow before the range is set again, as the first attempt was limited to
    // the 10 s file.
    o.setTotalLength (100.0);
    o.setVisibleRange (20.0, 30.0);
    o.m_playPosition = 25.0;

    // deltaX scrolls by a tenth of the width per unit.
    o.mouseWheelMove (o.event ({ 500.0f, 200.0f }, {}), wheel (0.5f, 0.0f));
    // 0.5 * 10 s / 10 = 0.5 s, so the start goes from 20 to 20.5. The shifted wheel below moves it
    // a full second back.
    EXPECT_NEAR (o.getVisibleRange().getStart(), 20.5, 1.0e-9);

    // Shift swaps the axes; deltaY zooms by its amount of what is shown (at the play position).
    o.mouseWheelMove (o.event ({ 500.0f, 200.0f }, juce::ModifierKeys::shiftModifier), wheel (0.0f, -1.0f));
    EXPECT_NEAR (o.getVisibleRange().getStart(), 19.5, 1.0e-9);
    o.mouseWheelMove (o.event ({ 500.0f, 200.0f }, {}), wheel (0.0f, 0.5f));
    // Setting a range directly leaves the stored amount at 0. The step is scaled by the share in
    // view, 0.5 * 10 / 100 = 0.05, and the range then follows from the amount: 100 * 0.95 = 95 s,
    // wider than the 10 s shown before.
    EXPECT_NEAR (o.getHorizontalZoom(), 0.05, 1.0e-6);
    EXPECT_NEAR (o.getVisibleRange().getLength(), 95.0, 1.0e-4);

    // With Ctrl it zooms vertically.
    o.mouseWheelMove (o.event ({ 500.0f, 200.0f }, juce::ModifierKeys::ctrlModifier), wheel (0.0f, 0.4f));
    EXPECT_NEAR (o.getVerticalZoom(), 1.4, 1.0e-6);

    // Following continuously, the wheel zooms but does not scroll.
    o.setHorizontalZoom (0.9);
    o.m_playing = true;
    o.m_pageScrolling = false;
    // An amount of 0.9 shows 10 s around the play position. The refresh lets following settle
    // first, so the comparison below sees the wheel's effect alone.
    o.refresh (false);
    const auto before = o.getVisibleRange();
    o.mouseWheelMove (o.event ({ 500.0f, 200.0f }, {}), wheel (1.0f, 0.0f));
    EXPECT_EQ (o.getVisibleRange(), before);
    o.mouseWheelMove (o.event ({ 500.0f, 200.0f }, {}), wheel (1.0f, 0.1f));
    // deltaX is ignored again while deltaY still counts: 0.1 * 10 / 100 raises the amount from 0.9
    // to 0.91, which leaves 9 s.
    EXPECT_NEAR (o.getVisibleRange().getLength(), 9.0, 1.0e-4);
}

TEST (ZoomableOverlayGui, MagnifyAndDoubleClickZoom)
{
    // The X11 peer sends no magnify gesture: called directly.
    ShownOverlay o;
    o.m_playPosition = 5.0;
    // A magnify factor works as a step of factor - 1: 1.5 adds 0.5 to the horizontal amount, and 2
    // with Ctrl takes the vertical factor from 1 to 2.
    o.mouseMagnify (o.event ({ 500.0f, 200.0f }, {}), 1.5f);
    EXPECT_NEAR (o.getHorizontalZoom(), 0.5, 1.0e-6);
    o.mouseMagnify (o.event ({ 500.0f, 200.0f }, juce::ModifierKeys::ctrlModifier), 2.0f);
    EXPECT_NEAR (o.getVerticalZoom(), 2.0, 1.0e-6);

    int changes = 0;
    o.onViewChanged = [&changes] { ++changes; };
    o.mouseDoubleClick (o.event ({ 500.0f, 200.0f }));
    EXPECT_EQ (o.getVisibleRange(), juce::Range<double> (0.0, 10.0));
    EXPECT_DOUBLE_EQ (o.getVerticalZoom(), 1.0);
    EXPECT_GT (changes, 0);
}

TEST (ZoomableOverlayGui, ZoomAtTheMouseKeepsItsTimeInPlace)
{
    ShownOverlay o;
    o.m_zoomAtCursor = false;
    juce::Desktop::setMousePosition ({ 100 + 250, 300 });
    // The pointer is moved through the window system, so its new position may arrive later.
    // Zooming before that would anchor at the old one.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&o] { return o.getMouseXYRelative().x == 250; }, 5000));

    o.setHorizontalZoom (0.5);
    // The pointer is a quarter of the way across, at 2.5 s. The new range is 5 s wide and keeps
    // that time at a quarter: 2.5 - 0.25 * 5 = 1.25.
    EXPECT_NEAR (o.getVisibleRange().getStart(), 1.25, 1.0e-9);
    EXPECT_NEAR (o.getVisibleRange().getEnd(), 6.25, 1.0e-9);
}

TEST (ZoomableOverlayGui, MouseCursorPerDisplayType)
{
    ShownOverlay o;
    struct Case { int type; juce::MouseCursor::StandardCursorType below; };
    const Case cases[] = { { Overlay::waveform, juce::MouseCursor::IBeamCursor }, { Overlay::spectrogram, juce::MouseCursor::CrosshairCursor },
                           { Overlay::loudness, juce::MouseCursor::CrosshairCursor }, { Overlay::distribution, juce::MouseCursor::IBeamCursor } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        o.setDisplayType (c.type);
        o.mouseMove (o.event ({ 300.0f, 200.0f }, {}));
        EXPECT_EQ (o.getMouseCursor(), juce::MouseCursor (c.below));
    }

    o.setDisplayType (Overlay::waveform);
    o.mouseMove (o.event ({ 300.0f, 10.0f }, {}));
    EXPECT_EQ (o.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // The hand appears on the ruler once the range is shorter than the file, since there is
    // nothing to pan before that. The cursor is checked after a new move because the handler
    // chooses it.
    o.setVisibleRange (2.0, 4.0);
    o.mouseMove (o.event ({ 300.0f, 10.0f }, {}));
    EXPECT_EQ (o.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
}

TEST (ZoomableOverlayGui, KeepsThePointerPositionRelativeToTheContentArea)
{
    ShownOverlay o;
    const auto area = o.getContentArea();
    ASSERT_FALSE (area.isEmpty());

    o.mouseMove (o.event (area.getRelativePoint (0.25f, 0.5f).toFloat(), {}));
    EXPECT_NEAR (o.getRelativeMousePosition().x, 0.25f, 0.01f);
    EXPECT_NEAR (o.getRelativeMousePosition().y, 0.5f, 0.01f);

    // The point is 5 px right of the content and above the window, so x is held at 1 and y at 0.
    o.mouseMove (o.event ({ (float) area.getRight() + 5.0f, -3.0f }, {}));
    EXPECT_EQ (o.getRelativeMousePosition(), juce::Point<float> (1.0f, 0.0f)) << "held inside 0..1";

    o.setTotalLength (0.0);
    o.mouseMove (o.event (area.getCentre().toFloat(), {}));
    // -1 lies outside 0..1, so it cannot be mistaken for a real position.
    EXPECT_EQ (o.getRelativeMousePosition(), juce::Point<float> (-1.0f, -1.0f)) << "no file, no position";
}

TEST (ZoomableOverlayGui, RealClickSeeksThroughTheWindowSystem)
{
    ShownOverlay o;
    // A click sent before the window is up could miss it, so the test waits until it has been
    // painted.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&o] { return o.isShowing() && o.painted; }, 5000));
    qrvtest::saveScreenshot (o.createComponentSnapshot (o.getLocalBounds()), "ZoomableOverlayGui_Window");
    // Read back from the window, so the click lands in the right place wherever it really stands.
    const auto origin = o.getScreenPosition();
    const auto x = juce::String (origin.x + 750);
    const auto y = juce::String (origin.y + 200);

    ASSERT_TRUE (qrvtest::runProcess ({ "xdotool", "mousemove", x.toStdString(), y.toStdString(), "click", "1" }).exitCode == 0);
    // The click comes from another process and reaches the overlay only while the message loop
    // runs. At 750 of 1000 px it seeks to 7.5 s.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&o] { return ! o.seeks.empty(); }, 5000));
    EXPECT_NEAR (o.seeks.front(), 7.5, 1.0e-9);
}
