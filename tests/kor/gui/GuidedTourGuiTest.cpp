#include "kor/gui/GuidedTour.h"

#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kor::GuidedTour;

juce::MouseEvent eventOn (juce::Component& c, juce::ModifierKeys mods)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (5.0f, 5.0f);
    return { source, at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
}

void click (GuidedTour& tour, juce::ModifierKeys::Flags button)
{
    tour.mouseDown (eventOn (tour, juce::ModifierKeys (button)));
}

void wheel (GuidedTour& tour, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    tour.mouseWheelMove (eventOn (tour, {}), details);
}

// A small window with five named controls (near each edge and in the middle) under a tour that
// covers all of it, drawn with the program's look.
class TourWindow
{
public:
    TourWindow()
    {
        m_content.setSize (400, 300);
        const std::pair<const char*, juce::Rectangle<int>> places[] = {
            // Wide controls at the sides and tall ones at the top and bottom: left to itself,
            // the framework would put a bubble above or below a wide control and beside a tall one.
            { "left", { 5, 140, 100, 20 } },   { "right", { 295, 140, 100, 20 } }, { "top", { 195, 2, 10, 50 } },
            { "bottom", { 195, 248, 10, 50 } }, { "middle", { 180, 130, 40, 40 } },
        };

        for (const auto& [name, bounds] : places)
        {
            auto& button = *m_buttons.emplace_back (std::make_unique<juce::TextButton> (name));
            button.setName (name);
            button.setBounds (bounds);
            m_content.addAndMakeVisible (button);
        }

        m_window.setContentNonOwned (&m_content, true);
        m_window.setTopLeftPosition (40, 40);
        m_window.setVisible (true);
    }

    bool waitUntilShowing() { return qrvtest::runMessageLoopUntil ([this] { return m_content.isShowing(); }, 5000); }

    // A fresh tour over the whole content.
    GuidedTour& makeTour()
    {
        m_tour = std::make_unique<GuidedTour>();
        m_tour->setBounds (m_content.getLocalBounds());
        m_content.addAndMakeVisible (*m_tour);
        return *m_tour;
    }

    juce::Component& content() { return m_content; }
    juce::Component* find (const juce::String& name)
    {
        for (auto& b : m_buttons)
            if (b->getName() == name)
                return b.get();
        return nullptr;
    }
    void removeButton (const juce::String& name)
    {
        m_buttons.erase (std::remove_if (m_buttons.begin(), m_buttons.end(), [&name] (auto& b) { return b->getName() == name; }),
                         m_buttons.end());
    }

private:
    std::shared_ptr<kor::DefaultLook<qrv::Look>> m_look = kor::DefaultLook<qrv::Look>::getInstance();
    juce::DocumentWindow m_window { "Tour", juce::Colours::darkgrey, 0 };
    // The window's own background under the controls, as the program's panels paint it.
    struct Content : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
    } m_content;
    std::vector<std::unique_ptr<juce::TextButton>> m_buttons;
    std::unique_ptr<GuidedTour> m_tour;
};


// Callback calls as text: "+1" for hint 1 shown, "-1" for hint 1 left, "end" for the end.
struct Recorder
{
    void attach (GuidedTour& tour)
    {
        tour.m_onHint = [this] (bool shown, const GuidedTour::Hint&, int index)
        { calls.add ((shown ? "+" : "-") + juce::String (index)); };
        tour.m_onEnd = [this] { calls.add ("end"); };
    }

    juce::String take()
    {
        const auto text = calls.joinIntoString (" ");
        calls.clear();
        return text;
    }

    juce::StringArray calls;
};

} // namespace

TEST (GuidedTourGui, StepsByButtonsAndWheelWithTheirCallbacks)
{
    TourWindow window;
    ASSERT_TRUE (window.waitUntilShowing());

    auto& tour = window.makeTour();
    Recorder recorder;
    recorder.attach (tour);

    for (const auto* name : { "left", "middle", "right" })
        tour.addHint (tour.createHintText (juce::String ("Hint at ") + name, {}), window.find (name), true, true);

    using M = juce::ModifierKeys;
    struct Step { const char* action; int index; const char* calls; };
    const Step steps[] = {
        { "start", 0, "+0" },
        { "left", 1, "-0 +1" },
        { "middle", 0, "-1 +0" },
        { "middle", 0, "" },          // back stops at hint 0
        { "wheel up", 1, "-0 +1" },
        { "wheel up", 2, "-1 +2" },
        { "wheel down", 1, "-2 +1" },
        { "wheel down", 0, "-1 +0" },
        { "wheel down", 0, "" },
        { "left", 1, "-0 +1" },
        { "left", 2, "-1 +2" },
        { "left", -1, "-2 end" },     // forward from the last hint ends the tour
        { "wheel down", 0, "+0" },    // a wheel step back from the end shows hint 0 again
        { "right", 0, "end" },        // the right button ends the tour without a leave call
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.action);
        const juce::String action (step.action);

        if (action == "start")
            tour.start();
        else if (action == "left")
            click (tour, M::leftButtonModifier);
        else if (action == "middle")
            click (tour, M::middleButtonModifier);
        else if (action == "right")
            click (tour, M::rightButtonModifier);
        else
            wheel (tour, action == "wheel up" ? 1.0f : -1.0f);

        EXPECT_EQ (tour.getCurrentIndex(), step.index);
        EXPECT_EQ (recorder.take(), step.calls);
        EXPECT_EQ (tour.getBubble().isVisible(), step.index >= 0);
    }

    // Without an end callback the right button steps forward like the others.
    tour.m_onEnd = nullptr;
    click (tour, M::rightButtonModifier);
    EXPECT_EQ (tour.getCurrentIndex(), 1);
}

TEST (GuidedTourGui, EndsAtOnceWithoutHintsAndStartsWithTheWheel)
{
    TourWindow window;
    ASSERT_TRUE (window.waitUntilShowing());

    auto& empty = window.makeTour();
    Recorder recorder;
    recorder.attach (empty);
    empty.start();
    EXPECT_EQ (empty.getCurrentIndex(), -1);
    EXPECT_EQ (recorder.take(), "end");

    // Hints without notify flags call nothing; a wheel step back before the start shows hint 0.
    auto& tour = window.makeTour();
    recorder.attach (tour);
    tour.addHint (tour.createHintText ("First", {}), window.find ("left"), false, false);
    tour.addHint (tour.createHintText ("Second", {}), window.find ("right"), false, false);
    wheel (tour, -1.0f);
    EXPECT_EQ (tour.getCurrentIndex(), 0);
    EXPECT_EQ (recorder.take(), "");
}

TEST (GuidedTourGui, TheBubbleStaysOnTheSideAwayFromTheNearestEdge)
{
    TourWindow window;
    ASSERT_TRUE (window.waitUntilShowing());
    auto& tour = window.makeTour();

    const char* names[] = { "left", "right", "top", "bottom", "middle" };
    for (const auto* name : names)
    {
        const bool wide = juce::String (name) == "left" || juce::String (name) == "right";
        tour.addHint (tour.createHintText (wide ? "A control near\nthe edge of\nthe window" : "Tall\none\nhere", {}),
                      window.find (name), false, false);
    }

    tour.start();

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (names[i]);
        ASSERT_EQ (tour.getCurrentIndex(), i);
        const auto target = window.find (names[i])->getBounds();
        const auto bubble = tour.getBubble().getBounds();
        ASSERT_TRUE (tour.getBubble().isVisible());

        // The bubble's bounds take in its arrow, which reaches over the target's edge: its
        // centre tells the side.
        const auto centre = bubble.getCentre();

        switch (i)
        {
            case 0: EXPECT_GT (centre.x, target.getRight()); break;   // right of it
            case 1: EXPECT_LT (centre.x, target.getX()); break;       // left of it
            case 2: EXPECT_GT (centre.y, target.getBottom()); break;  // below it
            case 3: EXPECT_LT (centre.y, target.getY()); break;       // above it
            default: break;                                           // any side
        }

        if (i < 4)
            EXPECT_TRUE (tour.getLocalBounds().contains (bubble)) << bubble.toString();
        click (tour, juce::ModifierKeys::leftButtonModifier);
    }
}

// Controls in the corners, like the first and last items of a toolbar: the side away from the
// nearest edge would still run the bubble over the edge beside it, so it goes to a side where all
// of it shows. A text taller than the window still stays inside, arrow or not.
TEST (GuidedTourGui, TheBubbleStaysInsideTheTourInTheCorners)
{
    TourWindow window;
    ASSERT_TRUE (window.waitUntilShowing());

    const std::pair<const char*, juce::Rectangle<int>> corners[] = {
        { "top left", { 2, 2, 24, 24 } },      { "top right", { 374, 2, 24, 24 } },
        { "bottom left", { 2, 274, 24, 24 } }, { "bottom right", { 374, 274, 24, 24 } },
        { "too long", { 190, 2, 24, 24 } },
    };
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    auto& tour = window.makeTour();

    for (const auto& [name, bounds] : corners)
    {
        auto& button = *buttons.emplace_back (std::make_unique<juce::TextButton> (name));
        button.setBounds (bounds);
        window.content().addAndMakeVisible (button);
        button.toBehind (&tour);
        const juce::String text = juce::String (name) == "too long" ? juce::String::repeatedString ("A very long hint text ", 14)
                                                                     : "Open an audio file\nfrom anywhere\nthat you like.";
        tour.addHint (tour.createHintText (text, {}), &button, false, false);
    }

    tour.start();

    for (size_t i = 0; i < std::size (corners); ++i)
    {
        SCOPED_TRACE (corners[i].first);
        ASSERT_EQ (tour.getCurrentIndex(), (int) i);
        ASSERT_TRUE (tour.getBubble().isVisible());
        const auto bubble = tour.getBubble().getBounds();
        EXPECT_TRUE (tour.getLocalBounds().contains (bubble)) << bubble.toString();

        if (i + 1 < std::size (corners))
            EXPECT_FALSE (bubble.contains (corners[i].second.getCentre())) << "the bubble hides its control";
        click (tour, juce::ModifierKeys::leftButtonModifier);
    }
}

TEST (GuidedTourGui, TitleAndBracketsAreStyledUnderTheProgramsLook)
{
    TourWindow window;
    auto& tour = window.makeTour();
    auto* look = kor::Look::of (tour);
    ASSERT_NE (look, nullptr);

    const juce::String text ("Press Play (or the space bar) to hear the file.");
    const auto styled = tour.createHintText (text, "Play");
    EXPECT_EQ (styled.getText(), text);

    // The style of each character as "b" (bold red), "i" (italic shade3) or "." (plain).
    const auto bold = look->getBoldTypeface();
    const auto italic = look->getItalicTypeface();
    const auto red = look->getPalette()[kor::Look::Palette::red];
    const auto shade3 = look->getPalette()[kor::Look::Palette::shade3];

    juce::String styles;
    for (int i = 0; i < styled.getNumAttributes(); ++i)
    {
        const auto& attribute = styled.getAttribute (i);
        const auto& font = attribute.font;
        EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
        char style = '.';

        if (font.getTypefacePtr() == bold && attribute.colour == red)
            style = 'b';
        else if (font.getTypefacePtr() == italic && attribute.colour == shade3)
            style = 'i';

        styles += juce::String::repeatedString (juce::String::charToString (style), attribute.range.getLength());
    }

    // The blank before the bracket goes with it.
    const juce::String expected = "......bbbb" + juce::String::repeatedString ("i", 19)
                                  + juce::String::repeatedString (".", text.length() - 29);
    EXPECT_EQ (styles, expected);

    // Under another look the text stays plain, and a bracket at the very start starts the range there.
    juce::LookAndFeel_V4 other;
    tour.setLookAndFeel (&other);
    EXPECT_EQ (tour.createHintText (text, "Play").getNumAttributes(), 1);
    tour.setLookAndFeel (nullptr);

    const auto leading = tour.createHintText ("(optional) step", {});
    ASSERT_GE (leading.getNumAttributes(), 1);
    EXPECT_EQ (leading.getAttribute (0).range, juce::Range<int> (0, 10));
    EXPECT_EQ (leading.getAttribute (0).colour, shade3);
}

TEST (GuidedTourGui, CommandHintsFindTheirControlByKey)
{
    TourWindow window;
    auto& tour = window.makeTour();

    const kor::CommandEntry middle { 1, "middle", "Middle", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                     "The control in the middle.", nullptr };
    const kor::CommandEntry missing { 2, "absent", "Absent", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                      "Nowhere.", nullptr };

    // An empty text takes the row's description; a control that cannot be found adds nothing.
    tour.addCommandHint ({}, middle, &window.content(), {}, true, false);
    tour.addCommandHint ({}, missing, &window.content(), {}, true, false);
    tour.addCommandHint ({}, middle, nullptr, {}, true, false);
    tour.addCommandHint ("Own text", middle, &window.content(), {}, true, false);
    ASSERT_EQ (tour.getNumHints(), 2);

    juce::StringArray shown;
    tour.m_onHint = [&shown] (bool, const GuidedTour::Hint& hint, int)
    {
        shown.add (hint.text.getText() + " @ " + hint.component->getName());
    };
    tour.start();
    click (tour, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (shown, juce::StringArray ("The control in the middle. @ middle", "Own text @ middle"));
}

// A hint without a target dims everything and draws its text in a centred box 25 pixels a line
// plus twice the margin high; a hint with one leaves the target undimmed.
TEST (GuidedTourGui, HintsWithoutTargetAreBoxedAndTargetsStayUndimmed)
{
    TourWindow window;
    ASSERT_TRUE (window.waitUntilShowing());
    auto& tour = window.makeTour();

    tour.addHint (tour.createHintText ("The middle\n(a button)", "middle"), window.find ("middle"), false, false);
    tour.addHint (tour.createHintText ("Three lines\nof hint text\nwith no target", {}), nullptr, false, false);
    tour.addHint (tour.createHintText ("An area hint", {}), juce::Rectangle<int> (20, 30, 100, 60));
    tour.addHint (tour.createHintText ("Its control\nis gone", {}), window.find ("top"), false, false);
    window.removeButton ("top");

    tour.start();
    const auto first = window.content().createComponentSnapshot (window.content().getLocalBounds());
    qrvtest::screenshotFolder().createDirectory();
    {
        juce::FileOutputStream out (qrvtest::screenshotFolder().getChildFile ("GuidedTourGui.ComponentHint.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (first, out);
    }

    // The middle control shows as it is, a corner of the window is dimmed.
    const auto undimmed = window.find ("middle")->createComponentSnapshot (window.find ("middle")->getLocalBounds());
    EXPECT_EQ (first.getPixelAt (200, 150).getARGB(), undimmed.getPixelAt (20, 20).getARGB());
    const auto background = window.content().findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_EQ (first.getPixelAt (390, 290).getARGB(), background.overlaidWith (juce::Colour (0x99000000)).getARGB());

    click (tour, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (tour.getBubble().isVisible());
    const auto box = tour.getTextBoxArea (GuidedTour::Hint { {}, {}, tour.createHintText ("a\nb\nc", {}) });
    EXPECT_EQ (box.getHeight(), 95);
    EXPECT_EQ (box.getCentre(), tour.getLocalBounds().getCentre());

    const auto boxed = window.content().createComponentSnapshot (window.content().getLocalBounds());
    {
        juce::FileOutputStream out (qrvtest::screenshotFolder().getChildFile ("GuidedTourGui.BoxedHint.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (boxed, out);
    }

    const auto bubbleColour = tour.getBubble().findColour (juce::BubbleComponent::backgroundColourId);
    EXPECT_EQ (boxed.getPixelAt (box.getX() + 2, box.getY() + 2).getARGB(), bubbleColour.getARGB());
    EXPECT_EQ (boxed.getPixelAt (box.getRight() - 2, box.getBottom() - 2).getARGB(), bubbleColour.getARGB());
    EXPECT_NE (boxed.getPixelAt (box.getX() + 2, box.getY() - 2).getARGB(), bubbleColour.getARGB());
    EXPECT_NE (boxed.getPixelAt (box.getX() + 2, box.getBottom() + 1).getARGB(), bubbleColour.getARGB());

    // An area hint scales with the tour.
    click (tour, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (tour.getTargetArea (GuidedTour::Hint { {}, { 0.05f, 0.1f, 0.25f, 0.2f }, {} }),
               juce::Rectangle<int> (20, 30, 100, 60));
    EXPECT_TRUE (tour.getBubble().isVisible());

    // A vanished control leaves its hint in the centred box.
    click (tour, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (tour.getCurrentIndex(), 3);
    EXPECT_FALSE (tour.getBubble().isVisible());
}
