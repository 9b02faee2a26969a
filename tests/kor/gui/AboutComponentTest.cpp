/*
 * Builds an AboutComponent from a fixed product record and checks its geometry, update offer,
 * information rows, button actions and painted pixels. Clicks arrive through the message queue, so
 * a test triggers them and calls runQueuedMessages before it looks at the outcome. While an
 * OpenerRecorder lives it replaces the desktop opener, and addresses end up in its list instead of
 * a browser. The painting test first obtains the DefaultLook instance and then expects that look's
 * colours on a component that was given no look of its own.
 */
#include "kor/gui/AboutComponent.h"

#include "kor/gui/DefaultLook.h"
#include "kor/gui/DesktopOpener.h"
#include "look/QuorvelLook.h"
#include "look/ResourceCache.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using kor::AboutComponent;
using Action = AboutComponent::ActionButton::Action;

const kor::ProductInfo product { "Quorvel", "1.0.0", "Waveform audio player.", "Ferrant Audio",
                                 "(c) 2026 Ferrant Audio", "https://www.maker.invalid", "support@maker.invalid", "0000000" };

// The button made from this row takes its component name from the second field, and both its text
// and its title from the third. The address it opens is not part of the row but is passed to
// addButton.
const kor::CommandEntry homepageRow { 4102, "url_homepage", "Homepage", "0", kor::CommandEntry::isElement,
                                      nullptr, nullptr, nullptr, "Open the Ferrant Audio homepage.", nullptr };

// Posts a marker and runs the loop until it arrives. Messages are delivered in the order they were
// posted, so clicks triggered before this call have been handled when it returns. The function
// returns void because ASSERT_TRUE needs that, and a failure here ends only this helper, not the
// calling test.
void runQueuedMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&reached] { return reached; }, 5000));
}

// Records what would have gone to the desktop's opener, and answers with the given result.
struct OpenerRecorder
{
    // The installed function captures this, so the recorder has to stay at its address for as long
    // as it is installed. Passing false to toString leaves out any GET parameters.
    explicit OpenerRecorder (bool result = true)
        : m_previous (kor::replaceDesktopOpener ([this, result] (const juce::URL& url) {
              opened.add (url.toString (false));
              return result;
          }))
    {
    }
    // Putting the former opener back matters because the replacement refers to this object, which
    // is about to disappear.
    ~OpenerRecorder() { kor::replaceDesktopOpener (m_previous); }

    // Declared before m_previous, whose initialiser installs the opener: members are initialised
    // in declaration order, so the list exists before an address can be recorded.
    juce::StringArray opened;

private:
    kor::DesktopOpener m_previous;
};

// Gives the first button with the action, or nullptr if there is none. The component keeps
// ownership, so the pointer must not be used after the component is gone.
AboutComponent::ActionButton* findButton (const AboutComponent& about, Action action)
{
    for (const auto& button : about.getActionButtons())
        if (button->getAction() == action)
            return button.get();

    return nullptr;
}

// The three buttons of the about screen, in the order it adds them.
void addStandardButtons (AboutComponent& about)
{
    // A default Properties already carries the entries for the close and log folder buttons; the
    // web link uses the row and address given here. The order of the calls counts, because the
    // layout places the buttons from the right edge inwards.
    const AboutComponent::Properties defaults;
    about.addButton (defaults.closeEntry, Action::close);
    about.addButton (homepageRow, Action::webLink, "https://www.maker.invalid/");
    about.addButton (defaults.logFolderEntry, Action::logFolder);
}

TEST (AboutComponentTest, LaysOutTitleButtonsTablesAndFooter)
{
    AboutComponent about (product, {});
    addStandardButtons (about);
    // The credits are set before setBounds so that the layout can count them: two rows of 25
    // pixels make the credits area 50 high.
    about.m_credits.set ("Framework", "JUCE");
    about.m_credits.set ("Icons", "Own");
    about.setBounds (0, 0, 600, 500);

    auto* close = findButton (about, Action::close);
    auto* web = findButton (about, Action::webLink);
    auto* logs = findButton (about, Action::logFolder);
    ASSERT_TRUE (close != nullptr && web != nullptr && logs != nullptr);

    // The close button keeps its best width at the right margin, 10 pixels left of it the web
    // link, then the log folder right beside that; the others are 90 wide.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (590 - close->getBestWidthForHeight (45), 50,
                                                         close->getBestWidthForHeight (45), 45));
    EXPECT_EQ (web->getBounds(), juce::Rectangle<int> (close->getX() - 10 - 90, 50, 90, 45));
    EXPECT_EQ (logs->getBounds(), juce::Rectangle<int> (web->getX() - 90, 50, 90, 45));

    EXPECT_EQ (about.getTitleArea(), juce::Rectangle<int> (0, 0, 600, 50));
    EXPECT_EQ (about.getButtonArea(), juce::Rectangle<int> (0, 50, 600, 45));
    // 5 pixels of spacing, five information rows, a row's gap, two credits, a row's gap.
    EXPECT_EQ (about.getInfoArea(), juce::Rectangle<int> (0, 100, 600, 125));
    // The information rows end at 100 + 5 * 25 = 225, and a gap of 25 puts the credits at 250.
    // They end at 300, and another gap puts the notice at 325. The notice area runs to the bottom
    // edge at 500, so its last 25 pixels lie under the footer.
    EXPECT_EQ (about.getCreditsArea(), juce::Rectangle<int> (0, 250, 600, 50));
    EXPECT_EQ (about.getNoticeArea(), juce::Rectangle<int> (0, 325, 600, 175));
    EXPECT_EQ (about.getFooterArea(), juce::Rectangle<int> (0, 475, 600, 25));

    // Too narrow for the button row: every action button is squeezed to nothing.
    about.setBounds (0, 0, 20, 500);
    for (const auto& button : about.getActionButtons())
        EXPECT_EQ (button->getWidth(), 0) << button->getName();

    // Too low for the tables: the later areas get what is left, never a negative height.
    about.setBounds (0, 0, 600, 120);
    EXPECT_EQ (about.getInfoArea(), juce::Rectangle<int> (0, 100, 600, 20));
    EXPECT_EQ (about.getCreditsArea().getHeight(), 0);
    EXPECT_EQ (about.getNoticeArea().getHeight(), 0);
    // The footer is measured from the bottom edge, 120 - 25 = 95, and not from the areas above it,
    // so at this height it covers the whole information area.
    EXPECT_EQ (about.getFooterArea(), juce::Rectangle<int> (0, 95, 600, 25));

    // With no size at all, the fixed heights of the strips must be cut down to nothing too.
    about.setBounds (0, 0, 0, 0);
    for (const auto& area : { about.getTitleArea(), about.getButtonArea(), about.getInfoArea(),
                              about.getCreditsArea(), about.getNoticeArea(), about.getFooterArea() })
        EXPECT_TRUE (area.getWidth() == 0 && area.getHeight() == 0) << area.toString();
}

TEST (AboutComponentTest, PlacesTheLogoAndTheSecondImageAboveTheFooter)
{
    // The shapes are chosen for the two ways of fitting: the 2:1 logo must keep its proportions,
    // while the square image must lose them.
    juce::DrawableRectangle logo, image;
    logo.setRectangle (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 50.0f));
    image.setRectangle (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));

    AboutComponent::Properties properties;
    properties.logo = &logo;
    properties.image = &image;
    AboutComponent about (product, properties);
    about.setBounds (0, 0, 600, 500);

    // The drawable's own bounds are in its untransformed coordinates; applying its transform gives
    // the place where it appears in the component.
    const auto placed = [] (const juce::Drawable& d) { return d.getDrawableBounds().transformedBy (d.getTransform()); };

    auto* shownLogo = about.getLogo();
    ASSERT_NE (shownLogo, nullptr);
    EXPECT_NE (shownLogo, &logo) << "the component shows its own copy";
    EXPECT_EQ (shownLogo->getName(), "logo_image");
    EXPECT_FLOAT_EQ (shownLogo->getAlpha(), 0.6f);
    // Box (10, 100, 580, 370): the 2:1 logo fills the width and is centred vertically.
    const auto logoBounds = placed (*shownLogo);
    // Filling the width of 580 scales the logo by 5.8, to a height of 290. The remaining 370 - 290
    // = 80 is split evenly, so it starts at 100 + 40 = 140 and ends at 430.
    EXPECT_NEAR (logoBounds.getX(), 10.0f, 0.01f);
    EXPECT_NEAR (logoBounds.getRight(), 590.0f, 0.01f);
    EXPECT_NEAR (logoBounds.getY(), 140.0f, 0.01f);
    EXPECT_NEAR (logoBounds.getBottom(), 430.0f, 0.01f);

    // The second image is stretched into 94.975 x 50 with its corner 10 from the right and 5 above the footer.
    ASSERT_NE (about.m_image, nullptr);
    EXPECT_EQ (about.m_image->getName(), "vst_logo");
    const auto imageBounds = placed (*about.m_image);
    // The footer starts at 475, so the bottom edge is at 470 and the top at 420. The 10 x 10
    // square is scaled by 9.4975 across and 5 down.
    EXPECT_NEAR (imageBounds.getRight(), 590.0f, 0.01f);
    EXPECT_NEAR (imageBounds.getBottom(), 470.0f, 0.01f);
    EXPECT_NEAR (imageBounds.getWidth(), 94.975f, 0.01f);
    EXPECT_NEAR (imageBounds.getHeight(), 50.0f, 0.01f);
}

TEST (AboutComponentTest, UpdateOfferShowsItsTextAndTheDismissButton)
{
    struct Case { const char* version; bool dismissed; bool updateShown; bool dismissShown; const char* text; };
    const Case cases[] = {
        { "1.0.1", false, true, true, "Update to 1.0.1 available!" },
        { "1.0.1", true, true, false, "Update to 1.0.1 available!" },
        { "", false, false, false, "" },
        { "", true, false, false, "" },
    };

    // One component goes through the rows in order, so each row also checks that the state left by
    // the row before is replaced: the second has to hide the dismiss button again, and the third
    // has to clear the text.
    AboutComponent about (product, {});
    about.setBounds (0, 0, 600, 400);
    EXPECT_FALSE (about.m_updateButton.isVisible());
    EXPECT_FALSE (about.m_dismissButton.isVisible());
    EXPECT_EQ (about.m_updateButton.getName(), "update");
    EXPECT_EQ (about.m_dismissButton.getName(), "dismiss_update");
    EXPECT_EQ (about.m_dismissButton.getButtonText(), "Dismiss");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.version) + (c.dismissed ? " dismissed" : ""));
        about.setUpdateAvailable (c.version, c.dismissed);
        EXPECT_EQ (about.m_updateButton.isVisible(), c.updateShown);
        EXPECT_EQ (about.m_dismissButton.isVisible(), c.dismissShown);
        EXPECT_EQ (about.m_updateButton.getButtonText(), c.text);

        // The offer sits at the right end of the title strip, the dismiss button outermost.
        if (c.dismissShown)
            EXPECT_EQ (about.m_dismissButton.getBounds(), juce::Rectangle<int> (500, 0, 90, 50));

        if (c.updateShown)
        {
            // The width follows from the button's text, so only the right edge is fixed: 500
            // beside the 90 pixel dismiss button, or 590, the side margin, once that button is
            // hidden.
            const auto width = about.m_updateButton.getBestWidthForHeight (50);
            EXPECT_EQ (about.m_updateButton.getBounds(),
                       juce::Rectangle<int> ((c.dismissShown ? 500 : 590) - width, 0, width, 50));
        }
    }
}

TEST (AboutComponentTest, InformationRowsInOrder)
{
    AboutComponent about (product, {});
    const auto& rows = about.getInfoRows();
    ASSERT_EQ (rows.size(), 5);

    const char* names[] = { "Version", "Host (DAW)", "OS", "CPU", "Memory" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (rows.getName (i).toString(), names[i]);

    // Date without time, so the text is day, short month name and year, as in "5 Mar 2026"; the
    // wildcard check below guards that form.
    const auto buildDate = juce::Time::getCompilationDate().toString (true, false, false, true);
    EXPECT_EQ (rows["Version"].toString(), "1.0.0 alpha - " + buildDate);
    EXPECT_TRUE (buildDate.matchesWildcard ("* ??? 20??", false)) << buildDate;
    EXPECT_EQ (rows["Host (DAW)"].toString(), "Unknown");
    // Name and architecture with a blank between them.
    EXPECT_TRUE (rows["OS"].toString().matchesWildcard ("Linux ?*", false)) << rows["OS"].toString();
   #if defined(__x86_64__)
    EXPECT_EQ (rows["OS"].toString(), "Linux x64");
   #endif
    EXPECT_EQ (rows["CPU"].toString(), juce::SystemStats::getCpuModel());
    EXPECT_EQ (rows["Memory"].toString(), juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " Mb");

    // Rebuilt on every update, the same each time.
    const auto os = rows["OS"].toString();
    about.update();
    EXPECT_EQ (about.getInfoRows().size(), 5);
    EXPECT_EQ (about.getInfoRows()["OS"].toString(), os);
}

TEST (AboutComponentTest, ActionButtonsRunTheOwnersFunctionsAtClickTime)
{
    OpenerRecorder opener;
    AboutComponent about (product, {});
    addStandardButtons (about);

    auto* close = findButton (about, Action::close);
    auto* web = findButton (about, Action::webLink);
    auto* logs = findButton (about, Action::logFolder);
    ASSERT_TRUE (close != nullptr && web != nullptr && logs != nullptr);

    EXPECT_EQ (close->getName(), "close_about");
    EXPECT_EQ (close->getButtonText(), "X");
    EXPECT_EQ (web->getName(), "url_homepage");
    EXPECT_EQ (web->getButtonText(), "Homepage");
    EXPECT_EQ (web->getTitle(), "Homepage");
    EXPECT_EQ (logs->getName(), "open_log_folder");
    EXPECT_EQ (logs->getButtonText(), "Log Folder");

    // No function yet: a click does nothing; set later, the same buttons run it.
    logs->triggerClick();
    close->triggerClick();
    // These clicks must be delivered before the functions are set. Left in the queue, they would
    // find the functions in place later, and each counter would reach 2 instead of 1.
    runQueuedMessages();

    int logClicks = 0, closeClicks = 0;
    about.m_onOpenLogFolder = [&logClicks] { ++logClicks; };
    about.m_onClose = [&closeClicks] { ++closeClicks; };
    logs->triggerClick();
    close->triggerClick();
    runQueuedMessages();
    EXPECT_EQ (logClicks, 1);
    EXPECT_EQ (closeClicks, 1);

    // The web link opens its own address; the default update action opens the product page.
    web->triggerClick();
    about.m_updateButton.triggerClick();
    runQueuedMessages();
    // The web link gives exactly the address passed to addButton, while the update address is the
    // product's homepage followed by its name in lower case.
    EXPECT_EQ (opener.opened, juce::StringArray ({ "https://www.maker.invalid/", "https://www.maker.invalid/quorvel" }));

    int updates = 0;
    about.m_onUpdate = [&updates] { ++updates; };
    about.m_updateButton.triggerClick();
    runQueuedMessages();
    EXPECT_EQ (updates, 1);
    // Still two addresses: once m_onUpdate is set it runs instead of the default action, not in
    // addition to it.
    EXPECT_EQ (opener.opened.size(), 2);
}

TEST (AboutComponentTest, AFailedBrowserLaunchIsLogged)
{
    // Answering false makes the launch count as failed, which is what leads to the logged fault.
    OpenerRecorder opener (false);
    qrvtest::LogCapture log;
    AboutComponent about (product, {});
    auto& web = about.addButton (homepageRow, Action::webLink, "https://www.maker.invalid/");

    web.triggerClick();
    runQueuedMessages();
    EXPECT_TRUE (log.containsFault ("Problem opening URL [https://www.maker.invalid/]"))
        << log.getLines().joinIntoString ("\n");
}

// The about view as the program shows it, painted into an image: the look's colours fill the
// component, the button row and the footer, and text stands in the title and the tables.
TEST (AboutComponentTest, PaintsWithTheProgramsLook)
{
    const auto look = kor::DefaultLook<qrv::Look>::getInstance();
    auto& programLook = look->getLook();
    const auto* logo = qrv::ResourceCache::getInstance()->getDrawable ("kor_logo_invert_svg",
                                                                       programLook.getPaletteColour (kor::Look::Palette::shade3));

    AboutComponent::Properties properties;
    properties.logo = logo;
    AboutComponent about (product, properties);
    addStandardButtons (about);
    about.m_credits.set ("Framework", "JUCE 7");
    about.m_noticeText = "A notice line below the credits.";
    about.setUpdateAvailable ("1.0.1", false);
    about.setBounds (0, 0, 640, 520);

    // At scale 1 one image pixel is one component unit, so the component's areas can be used
    // directly as pixel ranges below.
    const auto image = about.createComponentSnapshot (about.getLocalBounds(), true, 1.0f);

    // The folder sits beside the one that holds the test program: for build/tests/program the
    // image goes to build/screenshots.
    const auto screenshots = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                 .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    screenshots.createDirectory();
    juce::FileOutputStream out (screenshots.getChildFile ("AboutComponentTest.PaintsWithTheProgramsLook.png"));
    // A FileOutputStream opens an existing file at its end, so without going back to the start and
    // truncating, a second run would append its image to the old one.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);

    const auto colour = [&programLook] (int id) { return programLook.findColour (id); };
    // Counts exact matches only. The smoothed edges of glyphs blend with the background and are
    // left out, which is why the limits below are far under the full size of the text.
    const auto countPixels = [&image] (juce::Rectangle<int> area, juce::Colour wanted)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getARGB() == wanted.getARGB() ? 1 : 0;
        return n;
    };

    // Look colours, not the built-in defaults, are on the component.
    EXPECT_FALSE (about.isColourSpecified (AboutComponent::backgroundColourId));
    // All sampled points have x = 2, inside the side margin of 10, where neither text nor buttons
    // are drawn.
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), colour (AboutComponent::backgroundColourId).getARGB());
    // The button row and the footer are laid over the background (both may be translucent).
    const auto background = colour (AboutComponent::backgroundColourId);
    // Allows a difference of 1 per channel, since blending a translucent colour may round
    // differently in the renderer than in overlaidWith.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1
               && std::abs (a.getBlue() - b.getBlue()) <= 1;
    };
    // The button row spans y 50 to 95, so 60 lies inside it; at a height of 520 the footer spans
    // 495 to 520, which takes in 517.
    EXPECT_TRUE (near (image.getPixelAt (2, 60), background.overlaidWith (colour (AboutComponent::buttonRowColourId))))
        << image.getPixelAt (2, 60).toString();
    EXPECT_TRUE (near (image.getPixelAt (2, 517), background.overlaidWith (colour (AboutComponent::footerBackgroundColourId))))
        << image.getPixelAt (2, 517).toString();

    // Title text and table names in the title colour, values in the value colour (solid glyph cores).
    EXPECT_GT (countPixels (about.getTitleArea(), colour (AboutComponent::titleTextColourId)), 50);
    // Within the margins the table has a name column 90 pixels wide, x 10 to 100, and the values
    // take the rest up to 630.
    auto names = about.getInfoArea().reduced (10, 0).withWidth (90);
    EXPECT_GT (countPixels (names, colour (AboutComponent::titleTextColourId)), 20);
    auto values = about.getInfoArea().reduced (10, 0).withTrimmedLeft (90);
    EXPECT_GT (countPixels (values, colour (AboutComponent::valueTextColourId)), 20);
    EXPECT_EQ (countPixels (about.getInfoArea().withWidth (10), colour (AboutComponent::titleTextColourId)), 0)
        << "the tables are inset by the side margin";
}

} // namespace
