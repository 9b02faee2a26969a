#include "support/LookFixture.h"
#include "support/PixelProbes.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// The alert box drawn by the library look into an image. An alert window needs a display even
// when it is never shown.

namespace
{

using Palette = kor::Look::Palette;
using qrvtest::closeTo;
using qrvtest::countNear;
using qrvtest::describe;
using qrvtest::paintImage;

class LookAlertBox : public qrvtest::LookFixture
{
};

} // namespace

TEST_F (LookAlertBox, IconHangsOutOfTheCornerAndTheWatermarkShowsWithoutIcon)
{
    const auto background = juce::Colour (0xff2d2d30), text = juce::Colours::white;
    const auto highlight = palette (Palette::highlight);

    const auto paintAlert = [&] (juce::MessageBoxIconType type)
    {
        juce::AlertWindow alert ("Title", {}, type);
        alert.setLookAndFeel (&look);
        alert.setSize (400, 170);
        alert.setColour (juce::AlertWindow::backgroundColourId, background);
        alert.setColour (juce::AlertWindow::textColourId, text);

        juce::AttributedString message;
        message.append ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", juce::Font (15.0f), text);
        juce::TextLayout layout;
        layout.createLayout (message, 2000.0f);

        auto image = paintImage (400, 170, [&] (juce::Graphics& g) { look.drawAlertBox (g, alert, { 90, 30, 220, 40 }, layout); });
        alert.setLookAndFeel (nullptr);
        return image;
    };

    // Information: a translucent disc centred at (50, 120), radius 70, with the "i" cut out.
    const auto info = paintAlert (juce::MessageBoxIconType::InfoIcon);
    const auto disc = background.overlaidWith (highlight.withAlpha (0.4f));
    EXPECT_TRUE (closeTo (info.getPixelAt (10, 150), disc)) << describe (info.getPixelAt (10, 150));
    EXPECT_TRUE (closeTo (info.getPixelAt (60, 40), background)) << "the disc starts 50 down";
    EXPECT_GT (countNear (info, { 40, 70, 20, 99 }, background), 100) << "the letter cut out of the disc";
    EXPECT_EQ (qrvtest::firstVisibleColumn (info, { 0, 30, 120, 20 }), 0);
    EXPECT_EQ (countNear (info, { 0, 30, 89, 20 }, text, 10), 0) << "text starts after the 90-pixel icon space";

    // Warning: a red triangle; no icon: the text from x 0, 30 down, and still the watermark.
    const auto warning = paintAlert (juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (closeTo (warning.getPixelAt (20, 165), palette (Palette::red))) << describe (warning.getPixelAt (20, 165));

    const auto plain = paintAlert (juce::MessageBoxIconType::NoIcon);
    EXPECT_GT (countNear (plain, { 0, 30, 20, 20 }, text, 10), 0);
    EXPECT_EQ (countNear (plain, { 0, 0, 400, 29 }, text, 10), 0);
    EXPECT_TRUE (closeTo (plain.getPixelAt (10, 150), background));

    const auto mark = background.overlaidWith (highlight.withAlpha (0.1f));
    for (const auto* image : { &info, &plain })
    {
        EXPECT_GT (countNear (*image, { 260, 0, 140, 170 }, mark, 2), 1000) << "watermark on the right half";
        EXPECT_EQ (countNear (*image, { 2, 2, 198, 26 }, mark, 2), 0) << "nothing on the left half above the text";
    }

    // A two-pixel outline of square corners.
    EXPECT_TRUE (closeTo (plain.getPixelAt (0, 0), look.findColour (juce::AlertWindow::outlineColourId)));
}

// A question that belongs to a control near a window's edge (the key page's "+" buttons) opens
// inside that window; one larger than the window is centred on it; both stay on the screen.
TEST_F (LookAlertBox, QuestionsOpenInsideTheWindowOfTheirControl)
{
    juce::DocumentWindow window ("Owner", juce::Colours::black, 0);
    juce::Component content;
    juce::TextButton plus ("+");
    content.setSize (600, 400);
    plus.setBounds (580, 20, 16, 16);
    content.addAndMakeVisible (plus);
    window.setContentNonOwned (&content, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return plus.isShowing(); }, 5000));

    const auto windowArea = window.getScreenBounds();
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (windowArea)->userArea;

    std::unique_ptr<juce::AlertWindow> question (look.createAlertWindow (
        "Change key-mapping", "This key is already assigned to the command \"Open File\"\n\nDo you want to re-assign it?",
        "Re-assign", "Cancel", {}, juce::MessageBoxIconType::WarningIcon, 2, &plus));
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (windowArea.contains (question->getBounds())) << question->getBounds().toString() << " in " << windowArea.toString();

    // Too wide for a small window: centred on it, inside the screen.
    window.setBounds (800, 400, 200, 120);
    std::unique_ptr<juce::AlertWindow> wide (look.createAlertWindow (
        "Change key-mapping", juce::String::repeatedString ("A long question ", 20), "Re-assign", "Cancel", {},
        juce::MessageBoxIconType::WarningIcon, 2, &plus));
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getBounds().getCentre(), window.getScreenBounds().getCentre()) << wide->getBounds().toString();
    EXPECT_TRUE (screen.contains (wide->getBounds())) << wide->getBounds().toString();

    question->setLookAndFeel (nullptr);
    wide->setLookAndFeel (nullptr);
}

// A chooser's question asks for its icon whole: drawn inside the alert's edges, where one hanging
// out of the corner is cut by the alert's window, the triangle's base and the "!" included.
TEST_F (LookAlertBox, AChoosersQuestionDrawsItsIconWhole)
{
    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (
        "File already exists", "There's already a file called: /home/u/mymix.mxs\n\nAre you sure you want to overwrite it?",
        "Overwrite", "Cancel", {}, juce::MessageBoxIconType::WarningIcon, 2, nullptr));
    ASSERT_NE (alert, nullptr);
    alert->getProperties().set (kor::Look::iconInsideProperty, true);
    alert->setLookAndFeel (&look);
    const auto shot = alert->createComponentSnapshot (alert->getLocalBounds());
    const auto h = shot.getHeight();
    const auto red = palette (Palette::red);

    juce::Rectangle<int> drawn;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < shot.getWidth() / 2; ++x)
            if (closeTo (shot.getPixelAt (x, y), red, 6))
                drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (drawn.isEmpty()) << "no icon";
    EXPECT_GE (drawn.getX(), 2) << drawn.toString();
    EXPECT_LE (drawn.getBottom(), h - 2) << drawn.toString();
    // The base shows along most of its width; the "!" is cut out of the middle, stroke and dot.
    EXPECT_GT (countNear (shot, { drawn.getX(), drawn.getBottom() - 3, drawn.getWidth(), 1 }, red, 6), drawn.getWidth() * 3 / 4);
    int edges = 0;
    for (int y = drawn.getY() + 4; y < drawn.getBottom() - 3; ++y)
        edges += closeTo (shot.getPixelAt (drawn.getCentreX(), y), red, 6) != closeTo (shot.getPixelAt (drawn.getCentreX(), y + 1), red, 6) ? 1 : 0;
    EXPECT_GE (edges, 4) << "the stroke and the dot of the \"!\"";
    qrvtest::saveScreenshot (shot, "LookAlertBox_chooser_question");

    alert->setLookAndFeel (nullptr);
}
