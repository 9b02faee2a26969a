/*
 * Checks the overlay's arithmetic and layout directly, by calling its methods and reading the
 * state back, without putting it on the desktop. Much of the state meets in the visible range:
 * zooming, following and changes of display type all move it, and whether it covers the file
 * decides if the horizontal scrollbar takes space from the content. Public fields such as the play
 * position are plain inputs that take effect at the next call, so the tests set them first and
 * then call refresh, resized or a zoom method. Expected numbers come from a 1000 x 400 px overlay,
 * where a 100 s file gives 10 px per second when shown whole.
 */
#include "kor/views/ZoomableOverlayComponent.h"

#include <gtest/gtest.h>

namespace
{
using Overlay = kor::ZoomableOverlayComponent;
using Range = juce::Range<double>;

// An overlay as the analyzer panel holds it: 1000 x 400 px over a file of the given length.
struct OverlayOn
{
    // The callback is attached last, so notices raised during set-up are not counted. It captures
    // this, so the struct must stay where it was built for as long as the overlay can call back.
    explicit OverlayOn (double seconds, int type = Overlay::waveform)
    {
        overlay.setSize (1000, 400);
        overlay.setDisplayType (type);
        overlay.setTotalLength (seconds);
        overlay.onViewChanged = [this] { ++viewChanges; };
    }

    Overlay overlay;
    int viewChanges = 0;
};

// Compares with a tolerance because the bounds come out of floating-point arithmetic. A NaN bound
// fails here too, since no distance to NaN is within the tolerance.
void expectRange (const Range& actual, double start, double end)
{
    EXPECT_NEAR (actual.getStart(), start, 1.0e-9);
    EXPECT_NEAR (actual.getEnd(), end, 1.0e-9);
}
} // namespace

TEST (ZoomableOverlay, VisibleRangeIsClampedIntoTheFile)
{
    struct Case { const char* name; double start, end; double expectedStart, expectedEnd; bool scrollBar; };
    // A range that sticks out is shifted, not cut: -3..7 is 10 s wide and becomes 0..10, and
    // 95..105 moves back by 5 to 90..100. It is cut to the file when it is wider than that.
    // 99.99995 is 0.00005 s short of the end, so the range is kept as asked but does not count as
    // zoomed. The reversed one collapses to an empty range at 100, which does.
    const Case cases[] = {
        { "before the start keeps its width", -3.0, 7.0, 0.0, 10.0, true },
        { "beyond the end keeps its width", 95.0, 105.0, 90.0, 100.0, true },
        { "wider than the file shows it all", 0.0, 250.0, 0.0, 100.0, false },
        { "a hair short of the file is not zoomed", 0.0, 99.99995, 0.0, 99.99995, false },
        { "a reversed range far right stays in the file", 150.0, 140.0, 100.0, 100.0, true },
        { "a range inside the file", 20.0, 30.0, 20.0, 30.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new overlay for each row, so that the scrollbar starts hidden and a dirty layout can
        // come from this row's range alone.
        OverlayOn o (100.0);
        o.overlay.setVisibleRange (c.start, c.end);
        expectRange (o.overlay.getVisibleRange(), c.expectedStart, c.expectedEnd);
        EXPECT_EQ (o.overlay.getHorizontalScrollBar().isVisible(), c.scrollBar);
        EXPECT_EQ (o.overlay.isLayoutDirty(), c.scrollBar) << "the scrollbar came";
    }

    OverlayOn o (100.0);
    o.overlay.setVisibleRange (10.0, 20.0);
    // NaN compares false with everything, so ordinary clamping could let it into the range and on
    // into each pixel position worked out from it. The call has to leave the range it found.
    o.overlay.setVisibleRange (std::numeric_limits<double>::quiet_NaN(), 5.0);
    expectRange (o.overlay.getVisibleRange(), 10.0, 20.0);
}

TEST (ZoomableOverlay, OnlyTheSameRangeGoesUnannounced)
{
    OverlayOn o (100.0);
    o.overlay.setVisibleRange (0.0, 10.0);
    // The count starts after the first range is in place, so it covers just the two calls below.
    o.viewChanges = 0;

    o.overlay.setVisibleRange (0.0, 10.0);
    EXPECT_EQ (o.viewChanges, 0);

    // Here -3..7 is shifted to 0..10, which is the range already held. A notice is still due, so
    // the decision cannot rest on comparing the clamped result with the held range.
    o.overlay.setVisibleRange (-3.0, 7.0);
    EXPECT_EQ (o.viewChanges, 1) << "clamped back to the old range, but asked differently";
    expectRange (o.overlay.getVisibleRange(), 0.0, 10.0);
}

TEST (ZoomableOverlay, ScrollBarAreaNarrowsTheContent)
{
    OverlayOn o (100.0);
    EXPECT_EQ (o.overlay.getRulerArea(), juce::Rectangle<int> (0, 0, 1000, 25));
    EXPECT_EQ (o.overlay.getContentArea(), juce::Rectangle<int> (0, 25, 1000, 375));

    o.overlay.setVisibleRange (10.0, 20.0);
    // The height is 400 - 25 for the ruler - 12 for the strip = 363. The strip begins at y = 388
    // and the bar sits 2 px inside it on each side, giving y = 390, height 8 and width 996.
    EXPECT_EQ (o.overlay.getContentArea(), juce::Rectangle<int> (0, 25, 1000, 363)) << "a 12 px scrollbar strip";
    EXPECT_EQ (o.overlay.getHorizontalScrollBar().getBounds(), juce::Rectangle<int> (2, 390, 996, 8));

    // The spectrogram's vertical scrollbar, once it zooms vertically, takes a strip at the right.
    o.overlay.setDisplayType (Overlay::spectrogram);
    // The range 10..20 survives the change of type, so both scrollbars now show. The right strip
    // begins at 1000 - 12 = 988, and its bar is inset by 2 px within the content's height: y = 25
    // + 2 = 27, height 363 - 4 = 359.
    o.overlay.zoomVertically (1.0);
    EXPECT_TRUE (o.overlay.getVerticalScrollBar().isVisible());
    EXPECT_EQ (o.overlay.getContentArea(), juce::Rectangle<int> (0, 25, 988, 363));
    EXPECT_EQ (o.overlay.getVerticalScrollBar().getBounds(), juce::Rectangle<int> (990, 27, 8, 359));
}

TEST (ZoomableOverlay, RulerStripAndCursorMarginsPerDisplayType)
{
    struct Case { int type; int height; bool showRuler; int rulerHeight; int topMargin; int bottomMargin; };
    // The spectrum has no ruler strip above its content, so its cursor margin takes over that
    // height: 25 + 3 = 28. The distribution keeps 25 px free at the bottom as well. The heights
    // 149 and 150 sit on either side of the limit below which the ruler is dropped, and the
    // distribution's bottom margin goes with it.
    const Case cases[] = {
        { Overlay::waveform, 400, true, 25, 3, 0 },
        { Overlay::spectrum, 400, true, 0, 28, 0 },
        { Overlay::distribution, 400, true, 25, 3, 25 },
        { Overlay::distribution, 149, true, 0, 3, 0 },
        { Overlay::loudness, 150, true, 25, 3, 0 },
        { Overlay::loudness, 400, false, 0, 3, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " at " + juce::String (c.height) + " px");
        OverlayOn o (100.0, c.type);
        o.overlay.m_showRuler = c.showRuler;
        o.overlay.setSize (1000, c.height);
        // Setting the field triggers nothing, and JUCE calls resized by itself just when the size
        // really changes, which it does not in the 400 px rows.
        o.overlay.resized(); // the host lays out again after a settings change
        EXPECT_EQ (o.overlay.getRulerArea().getHeight(), c.rulerHeight);
        EXPECT_EQ (o.overlay.getContentArea().getY(), c.rulerHeight);
        EXPECT_EQ (o.overlay.getCursorTopMargin(), c.topMargin);
        EXPECT_EQ (o.overlay.getCursorBottomMargin(), c.bottomMargin);
    }
}

TEST (ZoomableOverlay, FollowsThePlayPosition)
{
    struct Case { const char* name; bool page; Range before; double position; Range after; };
    // Continuous following puts the range half its width before the cursor: 50 - 10 / 2 = 45. At 2
    // s that would be -3..7, which is shifted to 0..10. Page mode moves the range when the cursor
    // is outside it, and the end counts as outside: 20.0 turns the page while 19.99 does not. The
    // new page starts at the cursor and keeps its width, so a cursor at 3 gives 3..13.
    const Case cases[] = {
        { "continuous keeps the cursor centred", false, { 0.0, 10.0 }, 50.0, { 45.0, 55.0 } },
        { "continuous near the start stays in the file", false, { 20.0, 30.0 }, 2.0, { 0.0, 10.0 } },
        { "page turns at the end of the page", true, { 10.0, 20.0 }, 20.0, { 20.0, 30.0 } },
        { "page stays before its end", true, { 10.0, 20.0 }, 19.99, { 10.0, 20.0 } },
        { "page jumps back to a cursor before it", true, { 10.0, 20.0 }, 3.0, { 3.0, 13.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OverlayOn o (100.0);
        o.overlay.m_pageScrolling = c.page;
        o.overlay.setVisibleRange (c.before.getStart(), c.before.getEnd());
        o.overlay.m_playPosition = c.position;

        // The same position is refreshed three times: stopped, playing without following, then
        // playing and following. The range may move in the last step only, so both flags are
        // needed.
        o.overlay.m_playing = false;
        o.overlay.refresh (false);
        expectRange (o.overlay.getVisibleRange(), c.before.getStart(), c.before.getEnd());

        o.overlay.m_playing = true;
        o.overlay.m_follow = false;
        o.overlay.refresh (false);
        expectRange (o.overlay.getVisibleRange(), c.before.getStart(), c.before.getEnd());

        o.overlay.m_follow = true;
        o.overlay.refresh (false);
        expectRange (o.overlay.getVisibleRange(), c.after.getStart(), c.after.getEnd());
    }
}

TEST (ZoomableOverlay, RefreshRepaintsOnlyTheCursorStrips)
{
    OverlayOn o (100.0);
    o.overlay.m_playPosition = 10.0;
    o.overlay.refresh (true);
    EXPECT_EQ (o.overlay.getCursorArea(), juce::Rectangle<int> (96, 33, 8, 362)) << "100 px, less half of 8 px";
    juce::Image image (juce::Image::ARGB, 1000, 400, true);
    juce::Graphics g (image);
    // Painting clears the pending area. Without it the next repaint area would still contain what
    // the first refresh asked for.
    o.overlay.paint (g);
    EXPECT_FALSE (o.overlay.isDirty());

    // The cursor moves one second (10 px): only the two strips, over the content height.
    o.overlay.m_playPosition = 11.0;
    o.overlay.refresh (false);
    // The old strip covers x = 96 to 104 and the new one 106 to 114, so the rectangle around both
    // is 96 to 114, 18 px wide. It runs over the whole content height, 25 to 400, which is more
    // than the cursor area itself.
    EXPECT_EQ (o.overlay.getRepaintArea(), juce::Rectangle<int> (96, 25, 18, 375));
    o.overlay.paint (g);

    // A cursor standing still asks for nothing.
    o.overlay.refresh (false);
    EXPECT_FALSE (o.overlay.isDirty());

    // A moved range repaints the ruler strip too, and hands the range to the scrollbar.
    o.overlay.setVisibleRange (0.0, 50.0);
    o.overlay.refresh (false);
    EXPECT_EQ (o.overlay.getHorizontalScrollBar().getCurrentRange(), Range (0.0, 50.0));
    const auto area = o.overlay.getRepaintArea();
    EXPECT_TRUE (area.contains (juce::Rectangle<int> (0, 0, 1000, 25)));
    // Zoomed to half the file, the overlay has its scrollbar again, and the area to repaint ends
    // above that 12 px strip.
    EXPECT_EQ (area.getHeight(), 400 - 12);
}

TEST (ZoomableOverlay, CursorMapsOverTheContentWidth)
{
    // The spectrogram zoomed vertically shows its scrollbar: the cursor at the middle of the range
    // stands at the middle of the narrower content, where the views draw that time.
    OverlayOn o (100.0, Overlay::spectrogram);
    o.overlay.zoomVertically (1.0);
    ASSERT_EQ (o.overlay.getContentArea().getWidth(), 988);
    o.overlay.m_playPosition = 50.0;
    o.overlay.refresh (false);
    // 50 s is half of the 100 s shown, so the cursor is at 988 / 2 = 494 and its 8 px area starts
    // 4 px before that. Mapping over the full 1000 px would put it 6 px too far right.
    EXPECT_EQ (o.overlay.getCursorArea().getX(), 494 - 4);
}

TEST (ZoomableOverlay, HorizontalZoomStopsAtTheViewsMinimum)
{
    struct Case { int type; double width; };
    // The widths are the shortest ranges in seconds each type can show. Waveform and mixed go ten
    // times closer than the spectrogram and the loudness view.
    const Case cases[] = { { Overlay::waveform, 0.005 }, { Overlay::mixed, 0.005 }, { Overlay::spectrogram, 0.05 }, { Overlay::loudness, 0.05 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        OverlayOn o (10.0, c.type);
        o.overlay.m_playPosition = 5.0;
        o.overlay.setHorizontalZoom (0.5);
        EXPECT_DOUBLE_EQ (o.overlay.getHorizontalZoom(), 0.5);
        // An amount of 1 would leave a range of no width: 10 * (1 - 1) = 0. The range stops at the
        // type's minimum instead, and the stored amount remains the last one that was reached in
        // full, here 0.5.
        o.overlay.setHorizontalZoom (1.0);
        EXPECT_NEAR (o.overlay.getVisibleRange().getLength(), c.width, 1.0e-12);
        EXPECT_DOUBLE_EQ (o.overlay.getHorizontalZoom(), 0.5) << "the amount stays where the minimum stopped it";
    }
}

TEST (ZoomableOverlay, ZoomAtTheCursorCentresThePlayPosition)
{
    OverlayOn o (10.0);
    o.overlay.m_playPosition = 8.0;
    o.overlay.setHorizontalZoom (0.5);
    // Half of 10 s centred on 8 would be 5.5..10.5, so it is shifted back to end with the file.
    expectRange (o.overlay.getVisibleRange(), 5.0, 10.0);

    o.overlay.m_playPosition = 6.0;
    // The step is scaled by the share of the file in view: 0.1 * 5 / 10 = 0.05 on top of 0.5. The
    // range is then 10 * 0.45 = 4.5 s wide and starts at 6 - 2.25 = 3.75. The wider tolerances
    // allow for the float argument.
    o.overlay.zoomHorizontally (0.1f); // a tenth of the half shown: amount 0.55
    EXPECT_NEAR (o.overlay.getHorizontalZoom(), 0.55, 1.0e-6);
    EXPECT_NEAR (o.overlay.getVisibleRange().getStart(), 6.0 - 4.5 / 2.0, 1.0e-5);
}

TEST (ZoomableOverlay, ZoomResetShowsTheWholeFileEvenFromTheMinimum)
{
    // One gesture straight to the end of the zoom leaves the stored amount at 0.
    OverlayOn o (10.0);
    o.overlay.m_playPosition = 5.0;
    o.overlay.zoomHorizontally (1.0f);
    EXPECT_DOUBLE_EQ (o.overlay.getHorizontalZoom(), 0.0);
    EXPECT_NEAR (o.overlay.getVisibleRange().getLength(), 0.005, 1.0e-12);

    // The amount is already 0 while 0.005 s is shown, so a reset that judged by the amount alone
    // would find nothing to undo. It has to restore the range itself.
    o.overlay.resetZoom();
    expectRange (o.overlay.getVisibleRange(), 0.0, 10.0);
    EXPECT_FALSE (o.overlay.getHorizontalScrollBar().isVisible());
}

TEST (ZoomableOverlay, VerticalZoomIsCappedAndPerDisplayType)
{
    OverlayOn o (10.0);

    // Steps add to the factor and do not multiply it: 1 + 5 * 0.2 = 2.
    for (int i = 0; i < 5; ++i)
        o.overlay.zoomVertically (0.2);

    EXPECT_NEAR (o.overlay.getVerticalZoom(), 2.0, 1.0e-9);

    o.viewChanges = 0;

    for (int i = 0; i < 25; ++i)
        o.overlay.zoomVertically (0.2);

    EXPECT_DOUBLE_EQ (o.overlay.getVerticalZoom(), 5.0);
    // From 2 to 5 takes 3 / 0.2 = 15 steps. The other 10 of the 25 calls change nothing and must
    // stay silent.
    EXPECT_EQ (o.viewChanges, 15) << "no notice once the factor stays at 5";

    // Loudness belongs here although it can be zoomed horizontally: the two directions are allowed
    // separately.
    for (const int type : { Overlay::spectrum, Overlay::loudness, Overlay::distribution })
    {
        SCOPED_TRACE (type);
        OverlayOn other (10.0, type);
        other.overlay.zoomVertically (0.2);
        EXPECT_DOUBLE_EQ (other.overlay.getVerticalZoom(), 1.0);
        EXPECT_FALSE (other.overlay.canZoomVertically());
    }

    OverlayOn none (0.0);
    none.overlay.zoomVertically (0.2);
    EXPECT_DOUBLE_EQ (none.overlay.getVerticalZoom(), 1.0) << "no file, no zoom";
}

TEST (ZoomableOverlay, SpectrogramScrollBarShowsThePartZoomedInto)
{
    OverlayOn o (10.0, Overlay::spectrogram);
    int layouts = 0;
    o.overlay.onLayoutChanged = [&layouts] { ++layouts; };
    EXPECT_FALSE (o.overlay.getVerticalScrollBar().isVisible());

    for (int i = 0; i < 5; ++i)
        o.overlay.zoomVertically (0.2);

    // At a factor of 2 half the height is visible, 1 / 2 = 0.5, centred on the middle: 0.25..0.75.
    EXPECT_NEAR (o.overlay.getVerticalRange().getStart(), 0.25, 1.0e-9);
    EXPECT_NEAR (o.overlay.getVerticalRange().getEnd(), 0.75, 1.0e-9);
    EXPECT_TRUE (o.overlay.getVerticalScrollBar().isVisible());
    // Five zoom steps give one layout notice, because the content area changes when the scrollbar
    // appears and not with each further step. Its disappearance below is the second.
    EXPECT_EQ (layouts, 1);

    for (int i = 0; i < 5; ++i)
        o.overlay.zoomVertically (-0.2);

    EXPECT_DOUBLE_EQ (o.overlay.getVerticalZoom(), 1.0);
    EXPECT_FALSE (o.overlay.getVerticalScrollBar().isVisible());
    EXPECT_EQ (layouts, 2);

    // Only the spectrogram keeps it.
    o.overlay.zoomVertically (1.0);
    o.overlay.setDisplayType (Overlay::waveform);
    EXPECT_FALSE (o.overlay.getVerticalScrollBar().isVisible());
}

TEST (ZoomableOverlay, ViewsWithoutTimeAxisShowTheWholeFile)
{
    for (const int type : { Overlay::spectrum, Overlay::distribution })
    {
        SCOPED_TRACE (type);
        OverlayOn o (10.0);
        o.overlay.m_playPosition = 2.0;
        // Both directions are zoomed first, so the change of type has something to undo.
        o.overlay.setHorizontalZoom (0.5);
        o.overlay.zoomVertically (1.0);

        o.overlay.setDisplayType (type);
        expectRange (o.overlay.getVisibleRange(), 0.0, 10.0);
        EXPECT_DOUBLE_EQ (o.overlay.getVerticalZoom(), 1.0);
        EXPECT_DOUBLE_EQ (o.overlay.getHorizontalZoom(), 0.0);
        EXPECT_FALSE (o.overlay.canZoomHorizontally());

        o.overlay.zoomHorizontally (0.1f);
        expectRange (o.overlay.getVisibleRange(), 0.0, 10.0);

        // Going back to the waveform does not bring the old 5 s range back: the zoom was dropped
        // on the way out, not set aside.
        o.overlay.setDisplayType (Overlay::waveform);
        expectRange (o.overlay.getVisibleRange(), 0.0, 10.0);
    }
}

TEST (ZoomableOverlay, ResetDropsTheFilesMarkersButKeepsItsLength)
{
    OverlayOn o (10.0, Overlay::loudness);
    o.overlay.m_sampleRate = 48000.0;
    o.overlay.m_timestamp = 3600.0;
    o.overlay.m_frameRate = 25.0;
    o.overlay.m_cuePoints.resize (3);
    o.overlay.m_sampleLoops.resize (2);
    o.overlay.setHorizontalZoom (0.5);

    // What describes the markers and timing goes back to its starting value, with 100 as the frame
    // rate. The sample rate, length and display type stay, so the overlay can go on showing the
    // same file unzoomed, and it needs a repaint for that.
    o.overlay.reset();
    EXPECT_TRUE (o.overlay.m_cuePoints.empty());
    EXPECT_TRUE (o.overlay.m_sampleLoops.empty());
    EXPECT_EQ (o.overlay.m_timestamp, 0.0);
    EXPECT_EQ (o.overlay.m_frameRate, 100.0);
    EXPECT_EQ (o.overlay.m_sampleRate, 48000.0);
    EXPECT_EQ (o.overlay.getTotalLength(), 10.0);
    EXPECT_EQ (o.overlay.getDisplayType(), Overlay::loudness);
    expectRange (o.overlay.getVisibleRange(), 0.0, 10.0);
    EXPECT_TRUE (o.overlay.isDirty());
}

TEST (ZoomableOverlay, AcceptsDroppedFilesByPattern)
{
    Overlay overlay;
    juce::StringArray dropped;
    overlay.onFilesDropped = [&dropped] (const juce::StringArray& files) { dropped = files; };

    EXPECT_FALSE (overlay.isInterestedInFileDrag ({}));
    EXPECT_TRUE (overlay.isInterestedInFileDrag ({ "/tmp/a.txt" })) << "\"*.*\" takes anything";

    overlay.setDropPatterns ({ ".wav", ".flac" });
    // Upper case in the name still matches the lower-case pattern.
    EXPECT_TRUE (overlay.isInterestedInFileDrag ({ "/tmp/TAKE.WAV" }));
    EXPECT_FALSE (overlay.isInterestedInFileDrag ({ "/tmp/a.txt", "/tmp/b.wav" })) << "the first file decides";

    overlay.filesDropped ({}, 0, 0);
    EXPECT_TRUE (dropped.isEmpty());
    overlay.filesDropped ({ "/tmp/b.wav" }, 3, 4);
    EXPECT_EQ (dropped, juce::StringArray ({ "/tmp/b.wav" }));
}

#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"

TEST (ZoomableOverlay, TheApplicationLooksColoursWin)
{
    // Under the application look the overlay keeps no colours of its own: the look's win.
    auto look = kor::DefaultLook<qrv::Look>::getInstance();
    Overlay overlay;

    for (const int id : { Overlay::rulerBandColourId, Overlay::cursorColourId, Overlay::gridColourId })
    {
        SCOPED_TRACE (id);
        // A colour set on the component itself would hide the one from the look, because JUCE asks
        // the component first.
        EXPECT_FALSE (overlay.isColourSpecified (id));
        EXPECT_EQ (overlay.findColour (id), overlay.getLookAndFeel().findColour (id));
    }

    // Without it the built-in colours stand.
    look.reset();
    // Built after the look has been let go, so this overlay is set up without it.
    Overlay plain;
    EXPECT_EQ (plain.findColour (Overlay::rulerBandAltColourId), juce::Colour (0xff6a6a6a));
}
