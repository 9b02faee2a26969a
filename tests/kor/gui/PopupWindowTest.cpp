#include "kor/gui/DefaultLook.h"
#include "kor/gui/PopupWindow.h"
#include "look/QuorvelLook.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
using Popup = kor::PopupWindow;

Popup::Properties properties (int type = Popup::warning, bool closeOnClick = false)
{
    Popup::Properties p;
    p.type = type;
    p.closeOnClick = closeOnClick;
    return p;
}

// Lets every message posted so far run: the queue is first in, first out.
void settle()
{
    ASSERT_TRUE (qrvtest::drainPostedCalls());
}

juce::MouseEvent clickOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (3.0f, 3.0f);
    return { source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false };
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
// The characters a text shows, without its blanks and line breaks.
juce::String inkOf (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n");
}

juce::String inkOf (juce::GlyphArrangement glyphs)
{
    juce::String ink;

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            ink += juce::String::charToString (glyphs.getGlyph (i).getCharacter());

    return ink;
}

// The glyphs of a text as the popup's paint lays it out into the area.
juce::GlyphArrangement layOut (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                               juce::Justification justification, int lines, float minimumScale)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          justification, lines, minimumScale);
    return glyphs;
}

bool contains (juce::Rectangle<int> area, juce::Rectangle<float> box)
{
    return area.toFloat().expanded (0.01f).contains (box);
}
} // namespace

TEST (PopupWindow, PanelSizeRules)
{
    struct Case { const char* name; float width; int popupWidth; int panelWidth; int panelX; };
    const Case cases[] = {
        { "wider than the popup less its margins", 500.0f, 300, 280, 10 },
        { "half of the popup", -0.5f, 800, 400, 200 },
        { "pixels", 500.0f, 800, 500, 150 },
        { "tiny popup", 500.0f, 15, 0, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = properties();
        p.width = c.width;
        Popup popup ("Title", "Message", p);
        popup.setSize (c.popupWidth, 400);
        EXPECT_EQ (popup.getPanelBounds().getWidth(), c.panelWidth);
        EXPECT_EQ (popup.getPanelBounds().getX(), c.panelX);
    }

    // Fractions round halves to even.
    EXPECT_EQ (Popup::sizeValue (-0.5f, 5), 2);
    EXPECT_EQ (Popup::sizeValue (-0.5f, 7), 4);
    EXPECT_EQ (Popup::sizeValue (12.5f, 100), 12);
}

TEST (PopupWindow, DefaultPropertiesAreTheProgramsWarningPopup)
{
    // Every popup of the program is built from these values: a warning (which gets its "OK")
    // that a click on it closes.
    const Popup::Properties p;
    EXPECT_EQ (p.type, Popup::warning);
    EXPECT_EQ (p.width, 500.0f);
    EXPECT_EQ (p.height, 200.0f);
    EXPECT_EQ (p.titleHeight, 50.0f);
    EXPECT_EQ (p.buttonHeight, 40.0f);
    EXPECT_EQ (p.buttonWidth, 150.0f);
    EXPECT_EQ (p.fontHeight, 17.0f);
    EXPECT_EQ (p.cornerSize, 5.0f);
    EXPECT_EQ (p.borderThickness, 1);
    EXPECT_EQ (p.closeButtonSize, 25);
    EXPECT_TRUE (p.closeOnClick);
}

TEST (PopupWindow, CloseButtonAndResultButtonSlots)
{
    Popup popup ("Warning!", "Cannot open device for playback!", properties());
    popup.setSize (800, 400);
    popup.resized();

    // Panel 500 x 200 at (150, 100); inner area (160, 110, 480, 180).
    auto& close = popup.getCloseButton();
    EXPECT_EQ (close.getName(), "close_popup");
    EXPECT_EQ (close.getButtonText(), "X");
    EXPECT_EQ (close.getTitle(), "Close");
    EXPECT_EQ (close.getDescription(), "Close the popup window.");
    EXPECT_EQ (close.getHelpText(), "Close the popup window.");
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (615, 110, 25, 25));

    EXPECT_EQ (popup.getMessageJustification(), juce::Justification::centred);
    const auto messageBefore = popup.getMessageArea();

    popup.addButton ("OK", "popup_ok", 1, juce::Colours::transparentBlack);
    popup.addButton ("Re-Initialize", "popup_re_init", 2, juce::Colours::darkred);

    // Slots of (480 - 10) / 2 = 235, buttons of 150 centred in them.
    EXPECT_EQ (popup.getButton (0).getBounds(), juce::Rectangle<int> (202, 250, 150, 40));
    EXPECT_EQ (popup.getButton (1).getBounds(), juce::Rectangle<int> (447, 250, 150, 40));
    EXPECT_EQ (popup.getButton (0).getName(), "popup_ok");
    EXPECT_EQ (popup.getButton (1).getTitle(), "Re-Initialize");

    EXPECT_FALSE (popup.getButton (0).isColourSpecified (juce::TextButton::buttonColourId)) << "no tint";
    EXPECT_EQ (popup.getButton (1).findColour (juce::TextButton::buttonColourId), juce::Colours::darkred);

    // The message moves to the top of the rows above the buttons at once.
    EXPECT_EQ (popup.getMessageJustification(), juce::Justification::centredTop);
    EXPECT_EQ (popup.getMessageArea().getY(), messageBefore.getY());
    EXPECT_EQ (popup.getMessageArea().getHeight(), messageBefore.getHeight() - 50);
}

TEST (PopupWindow, ResultAndCloseCallbacks)
{
    struct Case { const char* name; bool withResult, withClose; int results, closes; };
    const Case cases[] = {
        { "result callback", true, true, 1, 0 },
        { "close callback in its place", false, true, 0, 1 },
        { "neither", false, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Popup popup ("T", "M", properties());
        popup.setSize (800, 400);
        int closes = 0;
        juce::Array<int> results;

        if (c.withClose)
            popup.setOnClose ([&] { ++closes; });

        if (c.withResult)
            popup.onResult = [&] (int r) { results.add (r); };

        popup.addButton ("Re-Initialize", "popup_re_init", 2, {});
        popup.getButton (0).onClick();
        EXPECT_EQ (closes + results.size(), 0) << "not from inside the click";
        settle();

        EXPECT_EQ (results.size(), c.results);
        EXPECT_EQ (closes, c.closes);

        if (c.results > 0)
            EXPECT_EQ (results[0], 2);
    }
}

TEST (PopupWindow, ClosesByXEscapeAndClickWhenAllowed)
{
    struct Case { const char* name; bool closeOnClick; std::function<void (Popup&)> act; int closes; };
    const Case cases[] = {
        { "X", false, [] (Popup& p) { p.getCloseButton().onClick(); }, 1 },
        { "Escape", false, [] (Popup& p) { EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, 1 },
        // Return, with no result button to answer by, closes as Escape does.
        { "Return", false, [] (Popup& p) { EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); }, 1 },
        { "other key", false, [] (Popup& p) { EXPECT_FALSE (p.keyPressed (juce::KeyPress ('a'))); }, 0 },
        { "backdrop, closeOnClick", true, [] (Popup& p) { p.mouseUp (clickOn (p)); }, 1 },
        { "backdrop, not closeOnClick", false, [] (Popup& p) { p.mouseUp (clickOn (p)); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Popup popup ("T", "M", properties (Popup::info, c.closeOnClick));
        int closes = 0;
        popup.setOnClose ([&] { ++closes; });
        c.act (popup);
        settle();
        EXPECT_EQ (closes, c.closes);
    }

    // With no close callback a click on the backdrop does nothing.
    Popup popup ("T", "M", properties (Popup::info, true));
    popup.mouseUp (clickOn (popup));
    settle();
    // Return answers with the first result button, the default, as its click does: the key goes
    // no further, to what is behind the popup.
    Popup asked ("T", "M", properties());
    asked.setSize (800, 400);
    juce::Array<int> results;
    asked.onResult = [&] (int r) { results.add (r); };
    asked.addButton ("OK", "popup_ok", 3, {});
    asked.addButton ("Other", "popup_other", 4, {});
    EXPECT_TRUE (asked.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    settle();
    EXPECT_EQ (results, juce::Array<int> { 3 });
}

TEST (PopupWindow, OwnerMayDeleteItInsideItsCallbacks)
{
    for (const bool viaResult : { false, true })
    {
        SCOPED_TRACE (viaResult ? "result" : "close");
        auto slot = std::make_unique<Popup> ("T", "M", properties());
        slot->setSize (800, 400);
        std::weak_ptr<int> watch;
        bool stateAliveAfterDelete = false;

        {
            // Like an owner that empties its popup slot first and then uses what the callback
            // holds; afterwards only the popup holds the callback and its state.
            auto state = std::make_shared<int> (7);
            watch = state;
            auto callback = [&slot, &stateAliveAfterDelete, watch, state]
            {
                slot.reset();
                stateAliveAfterDelete = ! watch.expired() && *state == 7;
            };

            slot->setOnClose (callback);

            if (viaResult)
            {
                slot->onResult = [callback] (int) { callback(); };
                slot->addButton ("OK", "popup_ok", 1, {});
                slot->getButton (0).onClick();
            }
            else
            {
                slot->getCloseButton().onClick();
            }
        }

        settle();

        EXPECT_EQ (slot, nullptr);
        EXPECT_TRUE (stateAliveAfterDelete) << "the running callback outlived the popup";
        EXPECT_TRUE (watch.expired()) << "and nothing leaked";
    }

    // A popup deleted before its posted close runs is left alone.
    int closes = 0;
    auto popup = std::make_unique<Popup> ("T", "M", properties());
    popup->setOnClose ([&] { ++closes; });
    popup->getCloseButton().onClick();
    popup.reset();
    settle();
    EXPECT_EQ (closes, 0);
}

TEST (PopupWindow, IconPerType)
{
    const juce::Colour body (0xff000080), icon (0xff00ff00);

    const auto render = [&] (int type)
    {
        Popup popup ("", "", properties (type));
        popup.setColour (Popup::bodyColourId, body);
        popup.setColour (Popup::iconColourId, icon);
        popup.setSize (600, 300);
        return std::make_pair (popup.createComponentSnapshot (popup.getLocalBounds()), popup.getPanelBounds());
    };

    const auto pure = [icon] (juce::Colour c) { return c.getARGB() == icon.getARGB(); };
    // The icon colour at alpha 0x80 over the body.
    const auto half = [] (juce::Colour c)
    {
        return c.getRed() == 0 && std::abs (c.getGreen() - 0x80) <= 2 && std::abs (c.getBlue() - 0x40) <= 2;
    };

    // A warning is a solid triangle in the icon colour (no look to give it its red).
    {
        const auto [image, panel] = render (Popup::warning);
        EXPECT_GT (countPixels (image, panel, pure), 1000);

        // Whole inside the panel: none of it on the body's outer rows and columns, where the
        // panel's edge would cut it.
        const auto body = panel.reduced (2);

        for (const auto edge : { body.withHeight (1), body.withTop (body.getBottom() - 1), body.withWidth (1) })
            EXPECT_EQ (countPixels (image, edge, pure), 0) << edge.toString();
    }

    // Question and info: half-transparent circles with different characters cut out.
    const auto [question, panel] = render (Popup::question);
    const auto [info, panel2] = render (Popup::info);
    const auto [unknown, panel3] = render (42);
    EXPECT_EQ (countPixels (question, panel, pure), 0);
    EXPECT_GT (countPixels (question, panel, half), 1000);
    EXPECT_GT (countPixels (info, panel, half), 1000);

    int differing = 0, unknownDiffering = 0;
    for (int y = panel.getY(); y < panel.getBottom(); ++y)
        for (int x = panel.getX(); x < panel.getRight(); ++x)
        {
            differing += question.getPixelAt (x, y) != info.getPixelAt (x, y) ? 1 : 0;
            unknownDiffering += question.getPixelAt (x, y) != unknown.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_GT (differing, 100);
    EXPECT_EQ (unknownDiffering, 0) << "an unknown type draws as a question";

    // Plain: the note watermark, in the icon colour.
    const auto [plain, panel4] = render (Popup::plain);
    EXPECT_GT (countPixels (plain, panel4, pure), 1000);
    EXPECT_FALSE (Popup::getNoteOutline().isEmpty());
}

// The program's popups, drawn with its look in its window: the message is laid out whole, at its
// font, inside the panel and above the buttons, the panel growing for it from its smallest size
// (500 x 200); the title whole on its row, clear of the "X". A window too small for the text
// keeps it inside all the same, in smaller fonts.
TEST (PopupWindow, TheTextsStayInsideThePanelAndAboveTheButtons)
{
    const auto look = kor::DefaultLook<qrv::Look>::getInstance();
    const juce::String deep = "/home/somebody/recordings/the_long_session_folder_of_the_spring_concert_series/day_two/"
                              "afternoon_takes_from_the_second_stage/";
    const juce::String refusal = "Not a valid wave file! [Invalid RIFF file: bad.wav (should be 'RIFF').]\r\n\r\n"
                                 "Corrupt or unsupported.\r\n\r\n";
    const juce::String device = "Cannot open device for playback!\nThe sound server did not answer!\n"
                                "Select another device, close any program currently using it,\nor try to re-initialize.";

    struct Case
    {
        const char* name;
        juce::String title, message;
        int buttons;
        int width, height;
        bool roomy; // the window holds the text at its font
    };

    const Case cases[] = {
        { "short", "Warning!", "Error when trying to open audio device!", 1, 960, 520, true },
        { "with a detail", "Warning!", refusal + "/tmp/q/bad.wav.", 1, 960, 520, true },
        { "a path that wraps", "Warning!", refusal + deep + "bad.wav.", 1, 960, 520, true },
        { "the device failure", "Warning!", device, 2, 960, 520, true },
        { "an unexpected exception", "There was a problem in Quorvel [juce_MessageManager.cpp:135]!!",
          "An std::bad_alloc occurred in /usr/share/juce/modules/juce_events/messages/juce_MessageManager.cpp at line 135", 1,
          960, 520, true },
        { "no buttons", "Note", refusal + deep + "bad.wav.", 0, 960, 520, true },
        { "a window too small", "Warning!", refusal + deep + deep + deep + "bad.wav.", 1, 540, 230, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Popup popup (c.title, c.message, properties());

        for (int i = 0; i < c.buttons; ++i)
            popup.addButton (i == 0 ? "OK" : "Re-Initialize", i == 0 ? "popup_ok" : "popup_re_init", i + 1, {});

        popup.setSize (c.width, c.height);
        qrvtest::saveScreenshot (popup, juce::String ("PopupWindow_text_") + juce::String (c.name).replace (" ", "_"));

        // The panel: inside the popup, never smaller than its properties' size where there is room.
        const auto panel = popup.getPanelBounds();
        const auto text = panel.reduced (11);
        EXPECT_TRUE (popup.getLocalBounds().reduced (10).contains (panel)) << panel.toString();
        EXPECT_GE (panel.getWidth(), 500);
        EXPECT_GE (panel.getHeight(), juce::jmin (200, c.height - 20));

        // The message: inside the text area, below the title, above every button.
        const auto area = popup.getMessageArea();
        const auto close = popup.getCloseButton().getBounds();
        EXPECT_TRUE (text.contains (area)) << area.toString() << " in " << text.toString();
        EXPECT_GE (area.getY(), popup.getTitleArea().getBottom());
        EXPECT_FALSE (area.intersects (close));

        for (int i = 0; i < popup.getNumButtons(); ++i)
        {
            EXPECT_LE (area.getBottom(), popup.getButton (i).getY()) << popup.getButton (i).getName();
            EXPECT_TRUE (panel.contains (popup.getButton (i).getBounds()));
        }

        // As paint draws it, lines broken at the area's width (between words, or in a path
        // between characters): inside the area; whole, at its own font, where the window has
        // room for it.
        const auto font = popup.getMessageFont();
        const auto& message = popup.getMessageGlyphs();
        const auto box = message.getBoundingBox (0, -1, false);
        EXPECT_TRUE (contains (area, box)) << box.toString() << " in " << area.toString();

        if (c.roomy)
        {
            EXPECT_EQ (font.getHeight(), 17.0f);
            EXPECT_EQ (inkOf (message), inkOf (c.message));
        }
        else
        {
            EXPECT_GE (font.getHeight(), 8.0f);
        }

        // And so drawn: the message's colour, in pure green here, only in its area.
        popup.setColour (Popup::textColourId, juce::Colour (0xff00ff00));
        const auto image = popup.createComponentSnapshot (popup.getLocalBounds());
        const auto green = [] (juce::Colour p) { return p.getGreen() > p.getRed() + 60 && p.getGreen() > p.getBlue() + 60; };
        const auto drawn = area.expanded (1);
        const int all = countPixels (image, image.getBounds(), green);
        EXPECT_GT (countPixels (image, drawn, green), 200);
        EXPECT_EQ (all, countPixels (image, drawn, green)) << "message drawn outside its area";

        // The title: whole on its row at no less than the message's height, not squeezed, clear
        // of the close button.
        const auto titleArea = popup.getTitleArea();
        const auto titleFont = popup.getTitleFont();
        const auto title = layOut (titleFont, c.title, titleArea, juce::Justification::centred, 1, 0.0f);
        const auto titleBox = title.getBoundingBox (0, -1, false);
        juce::GlyphArrangement natural;
        natural.addLineOfText (titleFont, c.title, 0.0f, 0.0f);
        EXPECT_EQ (inkOf (title), inkOf (c.title));
        EXPECT_NEAR (titleBox.getWidth(), natural.getBoundingBox (0, -1, false).getWidth(), 0.5f) << "squeezed";
        EXPECT_TRUE (contains (text, titleBox)) << titleBox.toString();
        EXPECT_FALSE (titleBox.intersects (close.toFloat())) << titleBox.toString() << " over " << close.toString();
        EXPECT_GE (titleFont.getHeight(), c.roomy ? 17.0f : 8.0f);
        EXPECT_LE (titleFont.getHeight(), 50.0f);
    }

    // A title and a message that fit the smallest panel leave it, and the title's font, as they are.
    Popup fits ("Warning!", "Cannot open device for playback!", properties());
    fits.addButton ("OK", "popup_ok", 1, {});
    fits.setSize (960, 520);
    EXPECT_EQ (fits.getPanelBounds(), juce::Rectangle<int> (230, 160, 500, 200));
    EXPECT_EQ (fits.getTitleFont().getHeight(), 50.0f);
}

// Windows too low for the message at its font, down to the main window's smallest size: the
// title gives up its room first, then the message's font gets smaller, and a message that still
// does not fit is cut after its last whole line, which ends with "...". Every drawn line lies
// whole inside the message's area, above the buttons: none is cut through its glyphs.
TEST (PopupWindow, ASmallWindowDrawsWholeLinesAndEndsACutMessageWithDots)
{
    const auto look = kor::DefaultLook<qrv::Look>::getInstance();
    const juce::String refusal = "Not a valid wave file! [Invalid RIFF file: bad.wav (should be 'RIFF').]\r\n\r\n"
                                 "Corrupt or unsupported.\r\n\r\n";
    const juce::String folders = "recordings_of_the_spring_concert_series/the_second_day_on_the_open_air_stage/"
                                 "afternoon_takes_after_the_sound_check/the_engineers_own_copies_for_the_broadcast_mix/";
    const juce::String path = "/tmp/qrvtest_2f7c1a/" + folders + "bad.wav.";
    // Twice as deep: too long for the smallest window even at the smallest font.
    const juce::String deeper = "/tmp/qrvtest_2f7c1a/" + folders + folders + "bad.wav.";
    const juce::String device = "Cannot open device for playback!\nSelect another device, close any program currently using it,\n"
                                "or try to re-initialize.";

    struct Case
    {
        const char* name;
        juce::String message;
        int buttons, width, height;
        bool cut;           // not all of the text shows
        bool titleShrinks;  // the title's row gives up room for the message
    };

    const Case cases[] = {
        { "short, smallest window", "Error when trying to open audio device!", 1, 340, 191, false, false },
        { "long path, smallest window", refusal + path, 1, 340, 191, false, true },
        { "long path, 300 x 200", refusal + path, 1, 300, 200, false, true },
        { "long path, 420 x 240", refusal + path, 1, 420, 240, false, true },
        { "longer path, smallest window", refusal + deeper, 1, 340, 191, true, true },
        { "longer path, 300 x 200", refusal + deeper, 1, 300, 200, true, true },
        { "longer path, 420 x 240", refusal + deeper, 1, 420, 240, false, true },
        { "longer paths, no buttons, smallest window", refusal + deeper + " " + deeper + " " + deeper, 0, 340, 191, true, true },
        { "device failure, smallest window", device, 2, 340, 191, false, true },
        { "device failure, 300 x 200", device, 2, 300, 200, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Popup popup ("Warning!", c.message, properties());

        for (int i = 0; i < c.buttons; ++i)
            popup.addButton (i == 0 ? "OK" : "Re-Initialize", i == 0 ? "popup_ok" : "popup_re_init", i + 1, {});

        popup.setSize (c.width, c.height);
        qrvtest::saveScreenshot (popup, juce::String ("PopupWindow_small_") + juce::String (c.name).replace (" ", "_").replace (",", ""));

        const auto area = popup.getMessageArea();
        const auto& glyphs = popup.getMessageGlyphs();
        const float lineHeight = popup.getMessageFont().getHeight();
        float buttonsTop = (float) popup.getHeight();

        for (int i = 0; i < popup.getNumButtons(); ++i)
            buttonsTop = juce::jmin (buttonsTop, (float) popup.getButton (i).getY());

        // The drawn lines by their baselines, top to bottom: each inside the area and above the
        // buttons, a line's height below the one before.
        std::map<float, juce::Rectangle<float>> lines;

        for (const auto& glyph : glyphs)
            if (! glyph.isWhitespace())
            {
                auto& line = lines[glyph.getBaselineY()];
                line = line.isEmpty() ? glyph.getBounds() : line.getUnion (glyph.getBounds());
            }

        ASSERT_FALSE (lines.empty()) << "nothing drawn";
        float previous = -1.0e6f;

        for (const auto& [baseline, line] : lines)
        {
            EXPECT_TRUE (contains (area, line)) << line.toString() << " in " << area.toString();
            EXPECT_LE (line.getBottom(), buttonsTop + 0.01f) << line.toString();
            EXPECT_GE (baseline - previous, lineHeight - 0.01f) << "lines overlap";
            previous = baseline;
        }

        // What shows is the text from its start; where not all of it shows, the last line ends
        // with "..." right after what shows.
        const auto ink = inkOf (glyphs), whole = inkOf (c.message);
        EXPECT_EQ (ink != whole, c.cut) << ink;

        if (ink != whole)
        {
            EXPECT_TRUE (ink.endsWith ("...")) << ink;
            EXPECT_TRUE (whole.startsWith (ink.dropLastCharacters (3))) << ink;
            EXPECT_GT (ink.length(), whole.length() / 3) << "little of the text shows";
            EXPECT_EQ (popup.getMessageFont().getHeight(), 8.0f) << "cut before its font was at its smallest";
        }

        // The title first: the message's font gets smaller only once the title is down to it.
        const float titleHeight = popup.getTitleFont().getHeight();
        EXPECT_EQ (titleHeight < 50.0f, c.titleShrinks) << titleHeight;
        EXPECT_LE (popup.getTitleArea().getHeight(), c.titleShrinks ? (int) std::ceil (juce::jmax (17.0f, titleHeight)) : 50);
        EXPECT_GE (titleHeight, popup.getMessageFont().getHeight());

        if (popup.getMessageFont().getHeight() < 17.0f)
            EXPECT_EQ (titleHeight, 17.0f);

        // The title whole in its row, clear of the "X" and above the message.
        const auto title = layOut (popup.getTitleFont(), "Warning!", popup.getTitleArea(), juce::Justification::centred, 1, 0.0f);
        EXPECT_EQ (inkOf (title), "Warning!");
        EXPECT_TRUE (contains (popup.getTitleArea(), title.getBoundingBox (0, -1, false)));
        EXPECT_FALSE (area.intersects (popup.getCloseButton().getBounds()));

        // And so drawn: the message's colour only in its area.
        popup.setColour (Popup::textColourId, juce::Colour (0xff00ff00));
        const auto image = popup.createComponentSnapshot (popup.getLocalBounds());
        const auto green = [] (juce::Colour p) { return p.getGreen() > p.getRed() + 60 && p.getGreen() > p.getBlue() + 60; };
        EXPECT_GT (countPixels (image, area, green), 100);
        EXPECT_EQ (countPixels (image, image.getBounds(), green), countPixels (image, area.expanded (1), green)) << "message drawn outside its area";
    }
}
