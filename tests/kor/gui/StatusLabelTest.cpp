/*
 * Runs a label through scrolling, flashing, layout and painting, with time taken from a counter
 * the tests advance. Passing time shows only when refresh is called, which steps a scroll or ends
 * a flash; painting finds that the rest of a scrolling text fits, so a scroll needs both to end
 * early. Flashes are set by writing the label's members, presses by calling mouseDown, and colours
 * are read back from snapshots. The counter is not reset between tests, so they rely on elapsed
 * time alone.
 */
#include "kor/gui/StatusLabel.h"

#include <gtest/gtest.h>

namespace
{
// Both of the label's clocks read this value while a test runs.
juce::uint32 fakeNow = 1000000;
juce::uint32 readFakeNow() { return fakeNow; }

// The label has two static clock pointers; both get the same source, so they cannot disagree about
// elapsed time. Declared before a label, this object restores them after the label is gone.
struct FakeClock
{
    FakeClock()
    {
        kor::StatusLabel::approximateMillisecondCounter = &readFakeNow;
        kor::StatusLabel::millisecondCounter = &readFakeNow;
    }

    ~FakeClock()
    {
        kor::StatusLabel::approximateMillisecondCounter = &juce::Time::getApproximateMillisecondCounter;
        kor::StatusLabel::millisecondCounter = &juce::Time::getMillisecondCounter;
    }
};

// The owner's part of a flash: the text, its start and time-out.
void flash (kor::StatusLabel& label, const juce::String& text, bool alert)
{
    // The flag is set last, when the fields it brings into view are filled in. Nothing here calls
    // onStatusChanged, so a test that counts changes sees only those the label makes.
    label.m_flashText = text;
    label.m_alert = alert;
    label.m_flashStart = fakeNow;
    label.m_timeout = 2000;
    label.m_flashShown.exchange (true);
}

juce::MouseEvent press (kor::StatusLabel& label, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (5.0f, 5.0f);
    return { source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &label, &label, now, at, now, 1, false };
}

// True when a pixel of the snapshot has exactly this colour.
bool shows (const juce::Image& image, juce::Colour colour)
{
    // An exact match leaves out the blended edges of glyphs, so a text colour is found only where
    // a pixel is fully covered.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                return true;

    return false;
}
} // namespace

TEST (StatusLabel, LongTextScrollsOneCharacterPerStepOnceThrough)
{
    FakeClock clock;
    kor::StatusLabel label;
    label.setBounds (0, 0, 120, 20);
    label.scroll (true);

    const juce::String text ("The quick brown fox jumps over the lazy dog");
    label.setText (text);
    ASSERT_FALSE (label.fits());
    ASSERT_TRUE (label.isScrolling());

    // No step within 100 ms of the last, one step after more than 100 ms.
    fakeNow += 101;
    label.refresh (false);
    const int first = label.getScrollPosition();
    EXPECT_EQ (first, 1);
    fakeNow += 100;
    label.refresh (false);
    EXPECT_EQ (label.getScrollPosition(), first);

    // Stepping (and painting, which notices that the rest fits) until the scroll ends.
    int steps = 0;

    // The limit, 43 + 2 steps here, ends the loop if the scroll fails to stop, and the checks
    // below then report it.
    while (label.isScrolling() && steps < text.length() + 2)
    {
        fakeNow += 101;
        label.refresh (false);
        label.createComponentSnapshot (label.getLocalBounds());
        ++steps;
    }

    EXPECT_FALSE (label.isScrolling());
    EXPECT_LT (steps, text.length()) << "stops once the remainder fits, not at the end";
    EXPECT_EQ (label.getShownText(), text) << "then shows from the start again";

    // A new text restarts it.
    label.setText (text + "!");
    EXPECT_TRUE (label.isScrolling());
    EXPECT_EQ (label.getScrollPosition(), 0);
}

TEST (StatusLabel, ScrollModeDecidesWhatTheNextTextDoes)
{
    FakeClock clock;
    kor::StatusLabel label;
    label.setBounds (0, 0, 120, 20);

    label.setText ("A long text that does not fit into the label at all");
    EXPECT_FALSE (label.isScrolling()) << "scroll mode off: cut with an ellipsis";

    label.scroll (true);
    EXPECT_FALSE (label.isScrolling()) << "switching the mode starts nothing";
    fakeNow += 500;
    label.refresh (false);
    EXPECT_EQ (label.getScrollPosition(), 0);

    label.setText ("Another long text that does not fit into the label");
    EXPECT_TRUE (label.isScrolling());
    label.scroll (false);
    EXPECT_TRUE (label.isScrolling()) << "nor stops anything";
}

TEST (StatusLabel, FlashTimesOutButAnAlertStaysUntilClicked)
{
    FakeClock clock;
    kor::StatusLabel label;
    label.setBounds (0, 0, 300, 20);
    label.setText ("Standing");
    int changes = 0, clicks = 0;
    label.onStatusChanged = [&] { ++changes; };
    label.onClick = [&] { ++clicks; };

    flash (label, "Saved", false);
    EXPECT_EQ (label.getShownText(), "Saved");
    fakeNow += 2000;
    label.refresh (false);
    EXPECT_EQ (label.getShownText(), "Saved") << "2000 ms is not yet past the time-out";
    // Now 2001 ms after the start: the flash ends only once the elapsed time exceeds the time-out,
    // and the standing text, kept meanwhile, comes back.
    fakeNow += 1;
    label.refresh (false);
    EXPECT_EQ (label.getShownText(), "Standing");
    EXPECT_EQ (changes, 1);

    flash (label, "Problem saving image file!", true);
    // The alert carries the same 2000 ms time-out, yet outlasts thirty times that, because m_alert
    // overrides it.
    fakeNow += 60000;
    label.refresh (false);
    EXPECT_EQ (label.getShownText(), "Problem saving image file!");
    EXPECT_EQ (changes, 1);

    label.mouseDown (press (label, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (label.m_alert) << "only the left button dismisses";

    // The alert uses up this press. The next one, with no alert showing, reaches onClick.
    label.mouseDown (press (label, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (label.m_alert);
    EXPECT_EQ (label.getShownText(), "Standing");
    EXPECT_EQ (clicks, 0) << "the click that dismisses an alert is not a click on the label";

    label.mouseDown (press (label, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (clicks, 1);

    // The millisecond counter wraps after 49.7 days; the time-out still counts 2000 ms.
    fakeNow = 0xffffffffu - 500;
    flash (label, "Across the wrap", false);
    // The start is 501 below 2^32, so the counter now reads 499; in unsigned 32-bit arithmetic 499
    // less the start is still 1000. The next advance takes it to 1500, or 2001 ms elapsed.
    fakeNow += 1000;
    label.refresh (false);
    EXPECT_EQ (label.getShownText(), "Across the wrap");
    fakeNow += 1001;
    label.refresh (false);
    EXPECT_EQ (label.getShownText(), "Standing");
}

TEST (StatusLabel, HintIconTakesASquareBeforeTheText)
{
    kor::StatusLabel label;
    label.setBounds (0, 0, 300, 30);
    label.setInsets (10, 0);
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<int> (15, 0, 275, 30)) << "inset, then the gap of 5";

    label.m_hintIcon = std::make_unique<juce::DrawableRectangle>();
    // addChildComponent neither takes ownership nor shows the icon; m_hintIcon keeps owning it.
    // The label's size does not change, so resized is called by hand to lay it out with the icon.
    label.addChildComponent (*label.m_hintIcon);
    label.m_hintIcon->setVisible (true);
    label.resized();

    // Side: the height less twice the gap (20), then the gap.
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<int> (35, 0, 255, 30));

    // Hides the icon but keeps the object, and gives its space back to the text without a further
    // resized call from here.
    label.reset();
    EXPECT_FALSE (label.m_hintIcon->isVisible());
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<int> (15, 0, 275, 30));
}

TEST (StatusLabel, ColoursOfEachState)
{
    FakeClock clock;
    kor::StatusLabel label;
    label.setBounds (0, 0, 200, 40);
    // Big bold strokes give pixels wholly inside a letter, which the exact colour comparison
    // needs.
    label.setFont (juce::Font (36.0f, juce::Font::bold));
    label.setText ("MW");

    using L = kor::StatusLabel;

    // Six colours that no edge blend of another text colour over either background can match
    // (two of the defaults are the same grey).
    const std::pair<int, juce::uint32> colours[] = {
        { L::backgroundColourId, 0xff000000 }, { L::invertedBackgroundColourId, 0xffffffff },
        { L::textColourId, 0xff00ff00 }, { L::invertedTextColourId, 0xff00ffff },
        { L::flashTextColourId, 0xff0000ff }, { L::alertTextColourId, 0xffff0000 },
    };

    for (const auto& [id, argb] : colours)
        label.setColour (id, juce::Colour (argb));

    // background and text are colour ids, looked up in the label when compared. Inversion takes
    // precedence: an inverted alert is expected in the same colours as an inverted standing text.
    struct Case { const char* name; bool flashed, alert, inverted; int background, text; };
    const Case cases[] = {
        { "standing", false, false, false, L::backgroundColourId, L::textColourId },
        { "flashed", true, false, false, L::backgroundColourId, L::flashTextColourId },
        { "alert", true, true, false, L::backgroundColourId, L::alertTextColourId },
        { "inverted alert", true, true, true, L::invertedBackgroundColourId, L::invertedTextColourId },
        { "inverted", false, false, true, L::invertedBackgroundColourId, L::invertedTextColourId },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Ends the flash or alert left by the case before, while the standing MW stays for the
        // cases that flash nothing.
        label.reset();

        if (c.flashed)
            flash (label, "MW", c.alert);

        label.invertColours (c.inverted);
        const auto image = label.createComponentSnapshot (label.getLocalBounds());

        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), label.findColour (c.background).getARGB());
        EXPECT_TRUE (shows (image, label.findColour (c.text)));

        // Another state's text colour anywhere in the picture fails the case, so one text cannot
        // be drawn over another unnoticed.
        for (const int other : { L::textColourId, L::flashTextColourId, L::alertTextColourId, L::invertedTextColourId })
            if (other != c.text)
                EXPECT_FALSE (shows (image, label.findColour (other))) << juce::String::toHexString (other);
    }
}
