/*
 * Turns rows of the command table into property editors and shows them as sections of one page.
 * buildProperties goes through the categories and gives each row marked for the options page to
 * createEditor, which picks the editor by the row's id, then by its flags. The finished property
 * panel goes to the concertina, while a plain pointer stays here for later access. The derived
 * pages at the end differ only in the categories they pass.
 */
#include "ui/settings/OptionsPanel.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/QuorvelApplication.h"
#include "kor/gui/Look.h"
#include "ui/settings/OptionEditors.h"

namespace qrv
{

namespace
{
// The rows that get a choice box, and their lists; every stored choice is the item's index.
struct ChoiceRow
{
    juce::int32 id;
    const juce::StringArray& choices;
};

// An id missing here gets no choice box: createEditor goes on to the three special ids and ends
// with a tick box.
const ChoiceRow choiceRows[] = {
    { 1539, orientationNames },    { 1544, decayNames },          { 1547, scrollingNames },
    { 1556, decayNames },          { 1557, fileOpenModeNames },   { 1559, frequencyScaleNames },
    { 1560, loudnessGraphNames },  { 1561, windowingNames },      { 1562, zoomLocationNames },
    { 1570, qualityNames },        { 1574, colourModeNames },
};

constexpr juce::int32 toolbarSizeId = 1565;
constexpr juce::int32 waveformColourId = 1566;
constexpr juce::int32 loudnessTargetId = 1567;

const juce::StringArray* findChoices (juce::int32 id)
{
    for (const auto& row : choiceRows)
        if (row.id == id)
            return &row.choices;

    return nullptr;
}

// The tests run from specific to general, so a row with a choice list gets its choice box even
// when it is flagged as a command. The editors are plain pointers until addSection hands them to
// the property panel, which then owns them.
void createEditor (const kor::CommandEntry& entry, juce::Array<juce::PropertyComponent*>& editors)
{
    if (const auto* choices = findChoices (entry.id))
        OptionsPanel::createChoiceProperty (entry, *choices, editors);
    else if (entry.id == toolbarSizeId)
        editors.add (new SliderOptionsComponent());
    else if (entry.id == waveformColourId)
        editors.add (new ColorOptionsComponent());
    else if (entry.id == loudnessTargetId)
        editors.add (new LoudnessTargetComponent());
    else if (entry.hasFlag (kor::CommandEntry::isCommand))
        editors.add (new CommandOptionsComponent (entry));
    else
        editors.add (new ToggleOptionsComponent (entry));
}

juce::StringArray allCategories()
{
    juce::StringArray categories;

    for (const auto& entry : commandTable)
    {
        const auto category = entry.getCategory();

        if (category.isNotEmpty() && ! categories.contains (category))
            categories.add (category);
    }

    return categories;
}
} // namespace

OptionsPanel::OptionsPanel (const juce::StringArray& categories) : m_categories (categories)
{
    addAndMakeVisible (m_concertina);
}

OptionsPanel::~OptionsPanel() = default;

void OptionsPanel::createChoiceProperty (const kor::CommandEntry& entry, const juce::StringArray& choices,
                                         juce::Array<juce::PropertyComponent*>& editors)
{
    if (choices.isEmpty())
        return;

    // Reordering a list changes what saved settings mean: a stored 1 shows whichever item stands
    // second.
    juce::Array<juce::var> storedValues;

    for (int i = 0; i < choices.size(); ++i)
        storedValues.add (i);

    auto value = QuorvelApplication::getApplicationState().getPropertyAsValue (entry.getKey(), nullptr);
    editors.add (new juce::ChoicePropertyComponent (value, entry.getName(), choices, storedValues));
}

void OptionsPanel::buildProperties()
{
    const auto categories = m_categories.isEmpty() ? allCategories() : m_categories;
    auto propertyPanel = std::make_unique<juce::PropertyPanel> ("Options");

    for (const auto& category : categories)
    {
        juce::Array<juce::PropertyComponent*> editors;

        for (const auto& entry : commandTable)
            if (entry.hasFlag (kor::CommandEntry::inOptions) && entry.getCategory() == category)
                createEditor (entry, editors);

        // A category without marked rows leaves no empty heading. Sections start open and are
        // appended in category order.
        if (! editors.isEmpty())
            propertyPanel->addSection (category, editors, true, -1, 0);
    }

    // The pointer is taken before release gives the panel away; the true makes the concertina its
    // owner. A second call would add another panel beside the first.
    m_propertyPanel = propertyPanel.get();
    m_concertina.addPanel (-1, propertyPanel.release(), true);

    // No header strip: the sections show at once, and the panel scrolls when the page is lower.
    m_concertina.setMaximumPanelSize (m_propertyPanel, m_propertyPanel->getTotalContentHeight());
    m_concertina.setPanelHeaderSize (m_propertyPanel, 0);
}

void OptionsPanel::paintPage (juce::Component& page, juce::Graphics& g)
{
    const auto* look = kor::Look::of (page);
    const auto colour = look != nullptr ? look->getPalette()[kor::Look::Palette::shade2]
                                        : kor::Look::Palette()[kor::Look::Palette::shade2];
    g.fillAll (colour.withMultipliedSaturation (1.0f));
}

void OptionsPanel::paint (juce::Graphics& g)
{
    paintPage (*this, g);
}

void OptionsPanel::resized()
{
    // The margin is 5 pixels on each side, so a 300 by 200 page leaves 290 by 190. The lower bound
    // of 0 keeps a page smaller than its margins from giving a negative size.
    m_concertina.setBounds (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));
}

MiscOptionsPanel::MiscOptionsPanel() : OptionsPanel ({ "Audio", "File", "Transport" }) {}

ViewOptionsPanel::ViewOptionsPanel() : OptionsPanel ({ "View", "Toolbar", "Metadata", "Help" }) {}

AnalysisOptionsPanel::AnalysisOptionsPanel() : OptionsPanel ({ "Meter", "Spectrum", "Loudness" }) {}

} // namespace qrv
