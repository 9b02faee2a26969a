/*
 * Checks how a component gathers marked areas into one dirty rectangle and turns that into the
 * pixels to repaint. Marking enlarges the rectangle, while painting or a reset empties it. The
 * probe subclass supplies the refresh that the tests call, and no window is needed.
 */
#include "kor/core/RefreshingComponent.h"

#include <gtest/gtest.h>

namespace
{
// Records the repaint requests that the dirty-area refresh makes.
class ProbeComponent : public kor::RefreshingComponent
{
public:
    void refresh (bool force) override
    {
        // Marking comes first because the repaint works from the dirty area. The request does not
        // clear that area: the component stays dirty until it is painted or reset.
        markDirtyIfForced (force);
        repaintDirtyArea();
    }

};
} // namespace

TEST (RefreshingComponent, DirtyAreaIsTheUnionOfMarkedAreas)
{
    ProbeComponent c;
    EXPECT_FALSE (c.isDirty());

    c.markDirty ({});
    EXPECT_FALSE (c.isDirty()) << "an empty area leaves a clean component clean";

    c.markDirty ({ 10.0f, 10.0f, 20.0f, 20.0f });
    c.markDirty ({ 50.0f, 0.0f, 10.0f, 10.0f });
    EXPECT_TRUE (c.isDirty());
    // The result is one bounding rectangle: x runs from 10 to 60 and y from 0 to 30, so it also
    // covers ground that neither area marked.
    EXPECT_EQ (c.getDirtyArea(), juce::Rectangle<float> (10.0f, 0.0f, 50.0f, 30.0f));

    // Without width this area is empty, though it has a height. Joined in regardless, it would
    // pull the left edge to 0.
    c.markDirty ({ 0.0f, 0.0f, 0.0f, 5.0f });
    EXPECT_EQ (c.getDirtyArea(), juce::Rectangle<float> (10.0f, 0.0f, 50.0f, 30.0f)) << "an empty area adds nothing";
    EXPECT_TRUE (c.isDirty());
}

TEST (RefreshingComponent, PaintAndResetLeaveItClean)
{
    ProbeComponent c;
    c.setSize (100, 50);

    c.markDirty ({ 1.0f, 1.0f, 5.0f, 5.0f });
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    c.paint (g);
    EXPECT_FALSE (c.isDirty());
    EXPECT_TRUE (c.getDirtyArea().isEmpty());

    c.refresh (true);
    EXPECT_TRUE (c.isDirty());
    // A forced refresh marks the whole component, whatever was marked before.
    EXPECT_EQ (c.getDirtyArea(), juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 50.0f));
    c.reset();
    EXPECT_FALSE (c.isDirty());
    EXPECT_TRUE (c.getDirtyArea().isEmpty());
}

TEST (RefreshingComponent, RepaintAreaIsRoundedAndClipped)
{
    struct Case { const char* name; juce::Rectangle<float> marked; juce::Rectangle<int> expected; };
    // The edges are rounded, not the size: 10.4 becomes 10 and the right edge 30.6 becomes 31,
    // which makes the width 21 although 20.2 was marked. Clipping to the 100 by 50 component then
    // turns -10 to 20 into 0 to 20.
    const Case cases[] = {
        { "inside, rounded to whole pixels", { 10.4f, 5.6f, 20.2f, 10.0f }, { 10, 6, 21, 10 } },
        { "partly outside on the left and top", { -10.0f, -5.0f, 30.0f, 20.0f }, { 0, 0, 20, 15 } },
        { "partly outside on the right and bottom", { 90.0f, 40.0f, 30.0f, 30.0f }, { 90, 40, 10, 10 } },
        { "wholly outside", { 200.0f, 10.0f, 10.0f, 10.0f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProbeComponent component;
        component.setSize (100, 50);
        component.markDirty (c.marked);
        EXPECT_EQ (component.getRepaintArea(), c.expected);
    }

    ProbeComponent clean;
    clean.setSize (100, 50);
    EXPECT_TRUE (clean.getRepaintArea().isEmpty());
}
