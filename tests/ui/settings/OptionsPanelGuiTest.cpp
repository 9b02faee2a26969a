/*
 * Checks what the option pages hold and how they lay it out: which editor stands in which section,
 * which categories get a section, and how the concertina fits a page. The first test turns a built
 * page and a table of expected rows into the same kind of text, so a wrong section, label, editor
 * type or position shows up as a differing string. The second builds pages of its own from
 * category lists, and the third resizes a page and compares bounds. The pages are examined only
 * after buildProperties(), which makePanel() calls for its three option pages.
 */
#include "ui/settings/OptionEditors.h"
#include "ui/settings/SettingsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using qrvtest::findAll;

namespace
{
class OptionsPages : public qrvtest::SettingsFixture
{
};

// The values index the names in kindName(), so a new kind needs its text at the same position
// there.
enum Kind { choice, command, toggle, slider, colour, target };

const char* kindName (Kind kind)
{
    const char* names[] = { "choice", "command", "toggle", "slider", "colour", "target" };
    return names[kind];
}

// Tries the known editor classes in turn; an editor that matches none of them counts as target.
Kind kindOf (juce::PropertyComponent& editor)
{
    if (dynamic_cast<juce::ChoicePropertyComponent*> (&editor) != nullptr) return choice;
    if (dynamic_cast<qrv::CommandOptionsComponent*> (&editor) != nullptr) return command;
    if (dynamic_cast<qrv::ToggleOptionsComponent*> (&editor) != nullptr) return toggle;
    if (dynamic_cast<qrv::SliderOptionsComponent*> (&editor) != nullptr) return slider;
    if (dynamic_cast<qrv::ColorOptionsComponent*> (&editor) != nullptr) return colour;
    return target;
}

struct Row
{
    const char* section;
    const char* name;
    Kind kind;
};

// Section, label and editor of every editor of a page, from top to bottom.
std::vector<juce::String> describe (qrv::OptionsPanel& page)
{
    auto editors = findAll<juce::PropertyComponent> (page);
    // Tops are measured in page coordinates, because editors in different sections have different
    // parents and their own getY() values do not compare.
    auto top = [&page] (juce::Component* c) { return page.getLocalArea (c, c->getLocalBounds()).getY(); };
    // findAll() returns child order, which need not be screen order; the stable sort keeps child
    // order for editors with equal tops.
    std::stable_sort (editors.begin(), editors.end(), [&] (auto* a, auto* b) { return top (a) < top (b); });

    std::vector<juce::String> rows;

    // The section name is read from the editor's direct parent.
    for (auto* editor : editors)
        rows.push_back (editor->getParentComponent()->getName() + " | " + editor->getName() + " | " + kindName (kindOf (*editor)));

    return rows;
}

// Gives expected rows the same text form as a real page, for example "File | Open Corrupt |
// command".
std::vector<juce::String> describe (std::initializer_list<Row> rows)
{
    std::vector<juce::String> described;

    for (const auto& row : rows)
        described.push_back (juce::String (row.section) + " | " + row.name + " | " + kindName (row.kind));

    return described;
}

TEST_F (OptionsPages, HoldEveryMarkedRowByCategoryInTableOrder)
{
    // This reference hides the fixture's member of the same name, which still owns the panel.
    auto& panel = makePanel();

    // Sections follow the page's own category order: Audio comes first here, although it appears
    // last in the table's order used by the next test.
    EXPECT_EQ (describe (panel.getOptionsPage()), describe ({
        { "Audio", "Re-sampling Quality", toggle },
        { "File", "Open Multi-Mono", choice },
        { "File", "Open Corrupt", command },
        { "File", "Auto-Size Meters", command },
        { "Transport", "Loop", command },
        { "Transport", "Auto Play", command },
        { "Transport", "Follow Playback", command },
        { "Transport", "Scrolling", choice },
    }));

    EXPECT_EQ (describe (panel.getViewPage()), describe ({
        { "View", "Zooming Location", choice },
        { "View", "Always On Top", command },
        { "View", "Use Gradients", command },
        { "View", "Waveform Colour", colour },
        { "Toolbar", "Toolbar Orientation", choice },
        { "Toolbar", "Show Toolbar", command },
        { "Toolbar", "Toolbar Size", slider },
        { "Metadata", "Show Timecode", command },
        { "Metadata", "Show Timestamp", command },
        { "Metadata", "Show Cues", command },
        { "Metadata", "Show Loops", command },
        { "Metadata", "Show Grid", command },
        { "Metadata", "Show Ruler", command },
        { "Metadata", "Read Metadata", command },
        { "Metadata", "Always Show Channel Names", command },
        { "Help", "Show Tooltips", command },
    }));

    EXPECT_EQ (describe (panel.getAnalysisPage()), describe ({
        { "Meter", "Meter Decay", choice },
        { "Spectrum", "Windowing Method", choice },
        { "Spectrum", "Spectrum Decay", choice },
        { "Spectrum", "Spectrogram Scale", choice },
        { "Spectrum", "Spectrogram Quality", choice },
        { "Spectrum", "Spectrogram Colors", choice },
        { "Loudness", "Loudness Graphs", choice },
        { "Loudness", "Show Zones", command },
        { "Loudness", "Show Loudness", command },
        { "Loudness", "Loudness Target", target },
    }));

    for (auto* page : std::initializer_list<qrv::OptionsPanel*> { &panel.getOptionsPage(), &panel.getViewPage(), &panel.getAnalysisPage() })
    {
        SCOPED_TRACE (page->getName());
        auto* properties = page->getPropertyPanel();
        ASSERT_NE (properties, nullptr);
        EXPECT_EQ (properties->getName(), "Options");

        for (int i = 0; i < properties->getSectionNames().size(); ++i)
            EXPECT_TRUE (properties->isSectionOpen (i));

        for (auto* editor : findAll<juce::PropertyComponent> (*page))
            EXPECT_EQ (editor->getPreferredHeight(), 25);
    }
}

TEST_F (OptionsPages, SectionsOnlyForCategoriesWithMarkedRowsMatchedExactly)
{
    makePanel();

    struct Case
    {
        juce::StringArray categories;
        juce::StringArray sections;
    };

    // In the second case "loudness" differs from "Loudness" in its first letter only and still
    // yields no section, so one section remains of four names.
    const Case cases[] = {
        // An empty list stands for every category of the table, in order of first appearance.
        { {}, { "File", "View", "Transport", "Loudness", "Spectrum", "Metadata", "Meter", "Toolbar", "Help", "Audio" } },
        { { "Nothing", "loudness", "Loudness", "Misc" }, { "Loudness" } },
        { { "Misc" }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.categories.joinIntoString (","));
        qrv::OptionsPanel page (c.categories);
        page.buildProperties();
        // The property panel exists even when no section does, as in the last case.
        ASSERT_NE (page.getPropertyPanel(), nullptr);
        EXPECT_EQ (page.getPropertyPanel()->getSectionNames(), c.sections);
    }
}

TEST_F (OptionsPages, ConcertinaFillsThePageWithoutAHeaderAndNeverGoesNegative)
{
    auto& page = makePanel().getViewPage();
    auto* properties = page.getPropertyPanel();
    ASSERT_NE (properties, nullptr);
    // The concertina is two levels up, since it puts a holder component of its own around each
    // panel it is given.
    auto* concertina = properties->getParentComponent()->getParentComponent();
    ASSERT_NE (dynamic_cast<juce::ConcertinaPanel*> (concertina), nullptr);

    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
    };

    // Five pixels are kept free on each side: 580 x 495 leaves 570 x 485. A width of 8 would leave
    // -2 and a height of 6 would leave -4; both become 0.
    const Case cases[] = { { 580, 495, { 5, 5, 570, 485 } }, { 8, 495, { 5, 5, 0, 485 } }, { 400, 6, { 5, 5, 390, 0 } } };

    for (const auto& c : cases)
    {
        page.setSize (c.width, c.height);
        EXPECT_EQ (concertina->getBounds(), c.expected);
    }

    // The sections start at the top of the concertina: there is no header strip, and a page
    // lower than its content scrolls inside the property panel.
    page.setSize (580, 200);
    EXPECT_EQ (properties->getY(), 0);
    // The page height of 200 less the two 5-pixel margins.
    EXPECT_EQ (properties->getHeight(), 190);
    EXPECT_GT (properties->getTotalContentHeight(), 190);
}

} // namespace
