/*
 * Checks the values the look hands out: metrics, palette, shades, typefaces and the default look's
 * lifetime. Nothing is painted; the tests build a look, or fetch the shared one, and compare what
 * its getters return. Most comparisons are exact, down to the ARGB value or the typeface pointer,
 * so a changed constant or a duplicated face shows up at once.
 */
#include "kor/gui/DefaultLook.h"
#include "look/QuorvelLook.h"

#include <gtest/gtest.h>

namespace
{

using Palette = kor::Look::Palette;

// Packs the fields into arrays so that one comparison covers them all; the order here is the order
// in which callers list their numbers. The extra parentheses keep the commas in the braces from
// splitting the macro's arguments.
void expectMetrics (const kor::Look::Metrics& m, const std::array<int, 8>& ints, const std::array<float, 3>& floats)
{
    EXPECT_EQ ((std::array<int, 8> { m.spacing, m.margin, m.rowHeight, m.controlWidth, m.extraWidth,
                                     m.extraHeight, m.extraSize, m.scrollbarWidth }), ints);
    EXPECT_EQ ((std::array<float, 3> { m.fontHeight, m.cornerSize, m.extraFraction }), floats);
}

} // namespace

TEST (Look, MetricsOfTheApplicationAndTheDefaultsUnderAnotherLook)
{
    qrv::Look look;
    expectMetrics (look.getMetrics(), { 5, 10, 25, 100, 100, 25, 1, 8 }, { 15.0f, 0.0f, 0.2f });
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 8);
    EXPECT_EQ (look.getArrowBounds(), juce::Rectangle<int> (0, 0, 6, 4));

    juce::LookAndFeel_V4 other;
    juce::Component plain, themed;
    plain.setLookAndFeel (&other);
    themed.setLookAndFeel (&look);

    // A component under another look gives null here, yet getMetricsFor still answers, with
    // defaults. These differ from the application's in controlWidth (50, not 100), font height
    // (16, not 15) and corner size (1, not 0).
    EXPECT_EQ (kor::Look::of (plain), nullptr);
    expectMetrics (kor::Look::getMetricsFor (plain), { 5, 10, 25, 50, 100, 25, 1, 8 }, { 16.0f, 1.0f, 0.2f });
    EXPECT_EQ (kor::Look::of (themed), &look);
    EXPECT_EQ (kor::Look::getMetricsFor (themed).controlWidth, 100);

    plain.setLookAndFeel (nullptr);
    themed.setLookAndFeel (nullptr);
}

TEST (Look, PaletteEntriesInTheirFixedOrder)
{
    const Palette defaults;
    // Colours repeat in this list (0xff55bcc9 is at 4, 20, 22 and 23), so two entries with equal
    // values can swap places unnoticed.
    const juce::uint32 expected[30] = {
        0xff111111, 0xff1a1a1a, 0xff2d2d30, 0xff3d3d50, 0xff55bcc9, 0xff3feee6, 0xffb8e2e5, 0xffcafafe, 0xff007acc, 0xff97caef,
        0xffb2ab8c, 0xfffc4445, 0xffe6af2e, 0xfffbca44, 0xff007acc, 0xff3d3d50, 0xff1a1a1a, 0xff3d3d50, 0xffb8e2e5, 0xffcafafe,
        0xff55bcc9, 0xff1a1a1a, 0xff55bcc9, 0xff55bcc9, 0xff007acc, 0xff97caef, 0xff1a1a1a, 0xffb8e2e5, 0xffb8e2e5, 0xffb8e2e5,
    };

    for (int i = 0; i < 30; ++i)
        EXPECT_EQ (defaults[i].getARGB(), expected[i]) << "entry " << i;

    EXPECT_EQ (defaults[Palette::red].getARGB(), 0xfffc4445u);
    EXPECT_EQ (defaults[Palette::track].getARGB(), 0xff55bcc9u);

    // The application passes teal for both variable entries; the rest stays.
    qrv::Look look;
    EXPECT_EQ (look.getPalette()[Palette::outline].getARGB(), 0xff55bcc9u);
    EXPECT_EQ (look.getPalette()[Palette::accent].getARGB(), 0xff55bcc9u);
    EXPECT_EQ (look.getPalette()[Palette::shade3].getARGB(), 0xff3d3d50u);
}

// A shade of 0.5 is neutral, and the distance from it is doubled to give the amount: 0.45 darkens
// by 0.05 x 2 = 0.1, and 0.7 brightens by 0.2 x 2 = 0.4.
TEST (Look, PaletteColourShadesAreClampedAndDarkenOrBrighten)
{
    qrv::Look look;
    const auto teal = juce::Colour (0xff55bcc9);

    struct Case { const char* name; float shade; juce::Colour expected; };
    const Case cases[] = {
        { "the entry itself", 0.5f, teal },
        { "0 darkens by 1", 0.0f, teal.darker (1.0f) },
        { "below 0 as 0", -3.0f, teal.darker (1.0f) },
        { "0.45 darkens by 0.1", 0.45f, teal.darker (0.1f) },
        { "0.7 brightens by 0.4", 0.7f, teal.brighter (0.4f) },
        { "1 brightens by 1", 1.0f, teal.brighter (1.0f) },
        { "above 1 as 1", 7.0f, teal.brighter (1.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A factor of 1 keeps the saturation but takes the colour through HSB and back, which can
        // round a channel. The exact comparison needs that step on the expected side.
        EXPECT_EQ (look.getPaletteColour (Palette::teal, c.shade).getARGB(),
                   c.expected.withMultipliedSaturation (1.0f).getARGB());
    }

    EXPECT_EQ (look.getPaletteColour (Palette::shade1).getARGB(), 0xff1a1a1au);
    // Darkening by 1 halves each channel: 0x1a is 26, and 13 is 0x0d.
    EXPECT_EQ (look.getPaletteColour (Palette::shade1, 0.0f).getARGB(), 0xff0d0d0du);
}

TEST (Look, TwelveEmbeddedFacesEachMadeOnce)
{
    qrv::Look look;
    // A second look shows that the faces are shared between looks and not made once for each.
    const qrv::Look second;

    using Getter = juce::Typeface::Ptr (kor::Look::*)() const;
    struct Case { Getter getter; const char* family; const char* style; };
    // A null family leaves the name unchecked; the style is compared in every case.
    const Case cases[] = {
        { &kor::Look::getRegularTypeface, "Roboto", "Regular" },
        { &kor::Look::getItalicTypeface, "Roboto", "Italic" },
        { &kor::Look::getBoldTypeface, "Roboto", "Bold" },
        { &kor::Look::getBoldItalicTypeface, "Roboto", "Bold Italic" },
        { &kor::Look::getLightTypeface, "Roboto", "Light" },
        { &kor::Look::getLightItalicTypeface, "Roboto", "Light Italic" },
        { &kor::Look::getCondensedRegularTypeface, "Roboto Condensed", "Regular" },
        { &kor::Look::getCondensedBoldTypeface, "Roboto Condensed", "Bold" },
        { &kor::Look::getCondensedLightTypeface, "Roboto Condensed", "Light" },
        { &kor::Look::getMonoRegularTypeface, nullptr, "Regular" },
        { &kor::Look::getMonoBoldTypeface, nullptr, "Bold" },
        { &kor::Look::getMonoLightTypeface, nullptr, "Light" },
    };

    // Holds raw pointers just to count distinct faces: a getter that returned another one's face
    // would leave fewer than 12.
    std::set<juce::Typeface*> faces;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.style);
        auto face = (look.*c.getter)();
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face.get(), (look.*c.getter)().get());
        EXPECT_EQ (face.get(), (second.*c.getter)().get()) << "shared by every look";

        if (c.family != nullptr)
            EXPECT_EQ (face->getName(), c.family);

        EXPECT_EQ (face->getStyle(), c.style);
        faces.insert (face.get());
    }

    EXPECT_EQ (faces.size(), 12u);

    // Regular is the face of every font that asks for the default sans-serif name.
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain);
    EXPECT_EQ (look.getTypefaceForFont (font).get(), look.getRegularTypeface().get());
}

// Follows the holder's shared ownership: the look stays the default until the last reference is
// released, and can be installed again afterwards.
TEST (Look, SharedHolderInstallsTheLookWhileAlive)
{
    using Holder = kor::DefaultLook<qrv::Look>;

    // Whatever the process held before is released first (nothing else keeps a holder here).
    auto first = Holder::getInstance();
    auto again = Holder::getInstance();
    ASSERT_EQ (first, again);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getLook());

    // Kept for comparing addresses only, while `again` still holds the look alive.
    const auto* look = &first->getLook();
    first.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), look) << "still held once";

    again.reset();
    // Checks the type and not the address, since the old pointer is dead by now. JUCE supplies a
    // default look of its own when none is set, so there is an object to cast.
    EXPECT_EQ (dynamic_cast<qrv::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto renewed = Holder::getInstance();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &renewed->getLook());
}
