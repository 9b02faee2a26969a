#include "kor/gui/PopupWindow.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
