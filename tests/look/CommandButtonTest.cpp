/*
 * Checks how a command table row becomes a button. kor::setupButton() copies the row's texts and
 * action onto an existing button, while the look's createCommandButton() makes a DrawableButton
 * with pictures for both toggle states. The tests render those pictures and compare them with
 * icons drawn straight from the resource cache, or count pixels of a given colour. The fixture
 * empties that shared cache around each test, so no icon carries over from one to the next.
 */
#include "app/CommandTable.h"
#include "kor/gui/ButtonSetup.h"
#include "look/QuorvelLook.h"
#include "look/ResourceCache.h"
#include "support/DrawablePixels.h"
#include "support/PixelProbes.h"

#include <gtest/gtest.h>

using qrvtest::countPixels;
using qrvtest::renderDrawable;

namespace
{

using Palette = kor::Look::Palette;

// Returns a reference into the command table. An unknown key throws, which fails the test at once
// with the key's name instead of going on with a null entry.
const kor::CommandEntry& row (const char* key)
{
    if (const auto* entry = qrv::findCommandEntry (key))
        return *entry;

    throw std::runtime_error (std::string ("no row ") + key);
}

// Pixels of the button's picture in the given toggle state.
juce::Image pictureOf (juce::DrawableButton& button, bool toggled)
{
    // The state has to be set first, because getNormalImage() picks the on or off picture by the
    // current toggle state. No notification is sent, so switching states here does not count as a
    // click.
    button.setToggleState (toggled, juce::dontSendNotification);
    auto* image = button.getNormalImage();
    return image != nullptr ? renderDrawable (*image) : juce::Image();
}

// A missing picture matches nothing, not even another missing one.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() && b.isValid() && qrvtest::sameImage (a, b);
}

class CommandButtonTest : public testing::Test
{
protected:
    void SetUp() override { qrv::ResourceCache::deleteInstance(); }
    void TearDown() override { qrv::ResourceCache::deleteInstance(); }

    juce::Image iconOf (const std::string& name, juce::Colour colour)
    {
        // The cache's result is dereferenced unchecked, so the name must be that of an existing
        // icon, with its "_svg" ending.
        return renderDrawable (*qrv::ResourceCache::getInstance()->getDrawable (name, colour));
    }

    // Must stay declared before the two colours, which are initialised from it in declaration
    // order.
    qrv::Look look;
    const juce::Colour track = look.getPaletteColour (Palette::track);
    const juce::Colour red = look.getPaletteColour (Palette::red);
};

} // namespace

TEST (ButtonSetup, NamesTheButtonFromTheRowAndRunsItsAction)
{
    juce::TextButton button;
    int clicks = 0;
    kor::setupButton (button, row ("stop"), [&clicks] { ++clicks; });

    EXPECT_EQ (button.getName(), "stop");
    EXPECT_EQ (button.getTitle(), "Stop");
    EXPECT_EQ (button.getDescription(), "Stop audio playback (or rewind).");
    EXPECT_EQ (button.getHelpText(), "Stop audio playback (or rewind).");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Calling an empty std::function throws, so the test stops here if no action was set.
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
    EXPECT_EQ (clicks, 1);

    // A second setup with an empty action has to clear the first one, or a reused button would
    // still run the old command.
    kor::setupButton (button, row ("play"), {});
    EXPECT_EQ (button.getName(), "play");
    EXPECT_TRUE (button.onClick == nullptr);
}

TEST_F (CommandButtonTest, EachToggleStateShowsItsOwnPicture)
{
    // Rows name the on-state picture first: stop is "_004rtz" / "_003stop", play "_002pause" / "_001play".
    struct Case { const char* key; const char* off; const char* on; };
    const Case cases[] = {
        { "stop", "_003stop_svg", "_004rtz_svg" },
        { "play", "_001play_svg", "_002pause_svg" },
        { "loop", "_009loopingoff_svg", "_009looping_svg" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        std::unique_ptr<juce::DrawableButton> button;
        int clicks = 0;
        look.createCommandButton (button, row (c.key), track, [&clicks] { ++clicks; });
        ASSERT_NE (button, nullptr);

        EXPECT_EQ (button->getName(), c.key);
        EXPECT_EQ (button->getStyle(), juce::DrawableButton::ImageOnButtonBackground);
        // With the ImageOnButtonBackground style the button paints a background behind the icon;
        // transparent colours for both states keep it out of sight.
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), juce::Colours::transparentBlack);
        button->onClick();
        EXPECT_EQ (clicks, 1);

        EXPECT_TRUE (samePixels (pictureOf (*button, false), iconOf (c.off, track)));
        EXPECT_TRUE (samePixels (pictureOf (*button, true), iconOf (c.on, track)));
        // Guards the two comparisons above: they would prove little if both states had the same
        // picture.
        EXPECT_FALSE (samePixels (pictureOf (*button, false), pictureOf (*button, true)));
        EXPECT_EQ (button->getOverImage(), button->getNormalImage()) << "hover shows the same picture";
    }
}

TEST_F (CommandButtonTest, AnIconWithoutOffPictureIsRedUntilToggled)
{
    // show_timestamp names only "_044timestamp".
    std::unique_ptr<juce::DrawableButton> button;
    look.createCommandButton (button, row ("show_timestamp"), track, {});

    const auto off = pictureOf (*button, false);
    const auto on = pictureOf (*button, true);
    // Edges are blended, so the exact number of coloured pixels is left open: more than 50 of the
    // wanted colour and none of the other shows which tint was used.
    EXPECT_GT (countPixels (off, red), 50);
    EXPECT_EQ (countPixels (off, track), 0);
    EXPECT_GT (countPixels (on, track), 50);
    EXPECT_EQ (countPixels (on, red), 0);

    // The cached icon itself keeps its colour: the button recoloured a copy.
    EXPECT_TRUE (samePixels (iconOf ("_044timestamp_svg", red), on));
}

TEST_F (CommandButtonTest, OtherIconColoursLookAlikeInBothStates)
{
    // The red off state goes with the track colour. The same row asked for in this blue stays blue
    // in both states.
    const auto blue = juce::Colour (0xff007acc);
    std::unique_ptr<juce::DrawableButton> button;
    look.createCommandButton (button, row ("show_timestamp"), blue, {});
    EXPECT_TRUE (samePixels (pictureOf (*button, false), pictureOf (*button, true)));
    EXPECT_GT (countPixels (pictureOf (*button, false), blue), 50);
}

TEST_F (CommandButtonTest, MissingIconsLeaveTheButtonWithoutPictures)
{
    // The seventh field names the on picture and the eighth the off picture, so onlyOff gives an
    // off icon alone, which must then serve both states. The icon names in unknown match no
    // resource, and its button has to come out like that of none: named, but without pictures.
    const kor::CommandEntry onlyOff { 9001, "only_off", "Only Off", "", 0x01, "", "", "_001play", "Plays.", "" };
    const kor::CommandEntry none { 9002, "no_icons", "No Icons", "", 0x01, "", "", "", "Nothing.", "" };
    const kor::CommandEntry unknown { 9003, "unknown_icons", "Unknown", "", 0x01, "", "_999none", "_999noneoff", "Nothing.", "" };

    std::unique_ptr<juce::DrawableButton> button;
    look.createCommandButton (button, onlyOff, track, {});
    EXPECT_TRUE (samePixels (pictureOf (*button, false), pictureOf (*button, true)));
    EXPECT_TRUE (samePixels (pictureOf (*button, false), iconOf ("_001play_svg", track)));

    for (const auto* entry : { &none, &unknown })
    {
        SCOPED_TRACE (entry->key);
        look.createCommandButton (button, *entry, track, {});
        EXPECT_EQ (button->getName(), entry->key);
        EXPECT_EQ (button->getNormalImage(), nullptr);
        button->setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (button->getNormalImage(), nullptr);
    }
}

TEST_F (CommandButtonTest, ANewButtonReplacesTheOneHeldBefore)
{
    std::unique_ptr<juce::DrawableButton> button;
    look.createCommandButton (button, row ("stop"), track, {});
    juce::Component::SafePointer<juce::DrawableButton> first (button.get());

    juce::Component parent;
    look.createCommandButton (button, row ("play"), track, {});
    // A SafePointer turns null when its component is deleted, so this shows that the first button
    // was destroyed and not just let go.
    EXPECT_EQ (first.getComponent(), nullptr);

    // The parent does not take ownership; the unique_ptr still deletes the button.
    parent.addAndMakeVisible (*button);
    EXPECT_EQ (kor::findComponentForEntry (&parent, row ("play")), button.get());
}
