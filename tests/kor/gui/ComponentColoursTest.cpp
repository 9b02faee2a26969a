/*
 * Checks the order in which findColour looks for a colour, and that setColourUnlessLookDefines
 * writes to the component only when its look has no value for the id. The fixture gives the look
 * to the parent alone, so the child has to reach it through the parent.
 */
#include "kor/gui/ComponentColours.h"

#include <gtest/gtest.h>

namespace
{

// Only lookId gets a value in the fixture's look; unsetId stays unknown to it.
constexpr int lookId = 0x7700001, unsetId = 0x7700002;
const juce::Colour lookColour (0xff102030), ownColour (0xff405060), fallback (0xff708090);

struct Fixture
{
    Fixture()
    {
        look.setColour (lookId, lookColour);
        parent.setLookAndFeel (&look);
        parent.addAndMakeVisible (child);
    }
    ~Fixture() { parent.setLookAndFeel (nullptr); }

    // Declared before the components, so it is destroyed after them and outlives their use of it.
    juce::LookAndFeel_V4 look;
    juce::Component parent, child;
};

} // namespace

TEST (ComponentColours, FindColourTakesTheComponentThenTheLookThenTheFallback)
{
    Fixture f;

    EXPECT_EQ (kor::findColour (f.child, unsetId, fallback), fallback);
    EXPECT_EQ (kor::findColour (f.child, lookId, fallback), lookColour) << "the parent's look applies";

    f.child.setColour (lookId, ownColour);
    EXPECT_EQ (kor::findColour (f.child, lookId, fallback), ownColour);

    // A colour set on the parent is not inherited.
    f.parent.setColour (unsetId, ownColour);
    EXPECT_EQ (kor::findColour (f.child, unsetId, fallback), fallback);
}

TEST (ComponentColours, DefaultsYieldToTheLook)
{
    Fixture f;

    // The look defines this id, so ownColour must not be stored on the child.
    kor::setColourUnlessLookDefines (f.child, lookId, ownColour);
    EXPECT_FALSE (f.child.isColourSpecified (lookId));
    EXPECT_EQ (f.child.findColour (lookId), lookColour);

    kor::setColourUnlessLookDefines (f.child, unsetId, ownColour);
    EXPECT_EQ (f.child.findColour (unsetId), ownColour);

    // Without the look's value a second default replaces the first.
    kor::setColourUnlessLookDefines (f.child, unsetId, fallback);
    EXPECT_EQ (f.child.findColour (unsetId), fallback);
}
