/*
 * Builds the toolbar's items from the command table and keeps the gain slider and the analyzer
 * selector in step with the application state tree. Each of these two widgets writes its property
 * when the user changes it and listens to the tree for changes made elsewhere. Updates arriving
 * from the tree are applied without a notification, so they aren't written back. The other
 * commands become icon buttons with drawables from the resource cache. Without a running
 * application the lookups give an invalid tree or null, so callers test the result before using
 * it.
 */
#include "ui/main/ToolbarItemFactory.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/QuorvelApplication.h"
#include "kor/gui/Look.h"
#include "look/ResourceCache.h"

#include <cmath>

namespace qrv
{

namespace
{
using Palette = kor::Look::Palette;

constexpr double minimumGainDb = -40.0;
constexpr double maximumGainDb = 0.0;
// The dB value that stands for silence.
constexpr double silenceDb = -200.0;
constexpr int comboHeight = 40;

// Lengths along the bar, shared by both widgets: 80 pixels by choice, squeezed to 40 or stretched
// to 150 as the toolbar shares out its room.
void applySizes (int& preferredSize, int& minSize, int& maxSize)
{
    preferredSize = 80;
    minSize = 40;
    maxSize = 150;
}
}

// Copies of a ValueTree refer to the same data, so each widget can store the result by value and
// still edit the shared state.
juce::ValueTree findApplicationState()
{
    if (QuorvelApplication::hasApp())
        return QuorvelApplication::getApplicationState();

    return {};
}

juce::ApplicationCommandManager* findApplicationCommandManager()
{
    if (auto* app = QuorvelApplication::findApp())
        return &app->getCommandManager().getApplicationCommandManager();

    return nullptr;
}

juce::Colour findPaletteColour (int paletteEntry)
{
    if (auto* look = dynamic_cast<kor::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        return look->getPaletteColour (paletteEntry);

    return Palette()[paletteEntry];
}

//==================================================================================================
ToolbarItemFactory::TotalGainSlider::TotalGainSlider (int id)
    : juce::ToolbarItemComponent (id, "Gain", false),
      m_state (findApplicationState())
{
    m_slider.setSliderStyle (juce::Slider::LinearHorizontal);
    m_slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The interval of 0 makes the slider continuous, so a gain coming from the tree isn't snapped
    // to a step.
    m_slider.setRange (minimumGainDb, maximumGainDb, 0.0);
    // Alpha 0 lets the toolbar's own background show through.
    m_slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00ffffff));
    m_slider.setColour (juce::Slider::trackColourId, findPaletteColour (Palette::track));
    m_slider.setColour (juce::Slider::thumbColourId, findPaletteColour (Palette::text));
    m_slider.setColour (juce::Slider::rotarySliderFillColourId, findPaletteColour (Palette::shade0));
    m_slider.setColour (juce::Slider::textBoxTextColourId, findPaletteColour (Palette::text));

    if (const auto* entry = findCommandEntry (totalGainId))
        kor::setComponentInfo (m_slider, *entry);

    m_slider.onValueChange = [this]
    {
        const double db = m_slider.getValue();
        // Decibels to linear gain, 10^(dB / 20): 0 dB gives 1.0, -20 dB gives 0.1 and the slider's
        // lower end, -40 dB, gives 0.01.
        const double gain = db > silenceDb ? std::pow (10.0, db * 0.05) : 0.0;

        // Setting the property calls this object's own listener before returning; the silent
        // update there ends the loop.
        if (m_state.isValid())
            m_state.setProperty ("total_gain", gain, nullptr);
    };

    addAndMakeVisible (m_slider);

    if (m_state.isValid())
        m_state.addListener (this);
}

// The tree's data can outlive the slider, so the listener has to be taken off before the slider
// goes.
ToolbarItemFactory::TotalGainSlider::~TotalGainSlider()
{
    if (m_state.isValid())
        m_state.removeListener (this);
}

bool ToolbarItemFactory::TotalGainSlider::getToolbarItemSizes (int, bool isVertical, int& preferredSize, int& minSize,
                                                                int& maxSize)
{
    // The toolbar asks for sizes when it lays out its items, so the slider's direction follows the
    // bar's orientation from here.
    m_slider.setSliderStyle (isVertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    applySizes (preferredSize, minSize, maxSize);
    return true;
}

void ToolbarItemFactory::TotalGainSlider::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    m_slider.setBounds (newArea);
}

void ToolbarItemFactory::TotalGainSlider::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                     const juce::Identifier& property)
{
    if (property != juce::Identifier ("total_gain"))
        return;

    const double gain = tree.getProperty (property);

    // Not a gain: the mixer refuses it and writes its own total back.
    if (! std::isfinite (gain))
        return;

    // Zero and negative gains have no logarithm and go straight to the silence value, which is
    // also the floor for tiny ones. A gain of 0.5 gives about -6 dB. The slider clamps what lies
    // outside its range: 0.001 is -60 dB and shows as -40, while the tree keeps 0.001.
    const double db = gain > 0.0 ? juce::jmax (silenceDb, 20.0 * std::log10 (gain)) : silenceDb;
    m_slider.setValue (db, juce::dontSendNotification);
}

//==================================================================================================
ToolbarItemFactory::AnalyzerTypeCombo::AnalyzerTypeCombo (int id)
    : juce::ToolbarItemComponent (id, "Select Analyzer", false),
      m_comboBox ("Select Analyzer"),
      m_state (findApplicationState())
{
    // Ids are the index plus 1 because a combo box reserves 0 for no selection. An empty name is
    // passed over without shifting the ids after it, so id - 1 still matches "analyzer_mode".
    for (int i = 0; i < analyzerNames.size(); ++i)
        if (analyzerNames[i].isNotEmpty())
            m_comboBox.addItem (analyzerNames[i], i + 1);

    m_comboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00ffffff));

    m_comboBox.onChange = [this]
    {
        if (m_state.isValid())
            m_state.setProperty ("analyzer_mode", m_comboBox.getSelectedId() - 1, nullptr);
    };

    const int current = m_state.isValid() ? static_cast<int> (m_state.getProperty ("analyzer_mode")) : 0;
    // The asynchronous notification runs onChange later from the message loop and writes the mode
    // back. That changes nothing when the property already holds it, but a tree without the
    // property receives 0.
    m_comboBox.setSelectedId (current + 1, juce::sendNotificationAsync);
    addAndMakeVisible (m_comboBox);

    if (m_state.isValid())
        m_state.addListener (this);
}

ToolbarItemFactory::AnalyzerTypeCombo::~AnalyzerTypeCombo()
{
    if (m_state.isValid())
        m_state.removeListener (this);
}

bool ToolbarItemFactory::AnalyzerTypeCombo::getToolbarItemSizes (int, bool isVertical, int& preferredSize,
                                                                  int& minSize, int& maxSize)
{
    // False leaves the selector out of a vertical toolbar.
    if (isVertical)
        return false;

    applySizes (preferredSize, minSize, maxSize);
    return true;
}

void ToolbarItemFactory::AnalyzerTypeCombo::contentAreaChanged (const juce::Rectangle<int>& newArea)
{
    // Keeps a pixel free above and below in a low bar: an area 30 high gives a box of 28, and from
    // 42 upwards it stays at 40, centred.
    const int height = newArea.getHeight() < comboHeight + 2 ? newArea.getHeight() - 2 : comboHeight;
    m_comboBox.setSize (newArea.getWidth() - 2, height);
    m_comboBox.setCentrePosition (newArea.getCentreX(), newArea.getCentreY());
}

void ToolbarItemFactory::AnalyzerTypeCombo::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                       const juce::Identifier& property)
{
    if (property == juce::Identifier ("analyzer_mode"))
        m_comboBox.setSelectedId (static_cast<int> (tree.getProperty (property)) + 1, juce::dontSendNotification);
}

//==================================================================================================
void ToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    for (const auto& entry : commandTable)
        if (entry.hasFlag (kor::CommandEntry::onToolbar))
            ids.add (entry.id);

    // These ids are built into the toolbar class, which makes such items itself without calling
    // createItem.
    ids.add (separatorBarId);
    ids.add (spacerId);
    ids.add (flexibleSpacerId);
}

void ToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    // The order here is the order on the bar. Separators and spacers may repeat.
    ids.addArray (std::initializer_list<int> { 32, 1545, separatorBarId, 36, 38, 40, 35, 39, 37, separatorBarId, 1536, 1537, separatorBarId,
                    totalGainId, 60, flexibleSpacerId, 50, 51, 52, 53, 54, 55, separatorBarId, 46, 56,
                    flexibleSpacerId, 57, 65, 58 });
}

juce::ToolbarItemComponent* ToolbarItemFactory::createItem (int itemId)
{
    // Returns before a command is attached: the slider acts through the state tree alone.
    if (itemId == totalGainId)
        return new TotalGainSlider (itemId);

    juce::ToolbarItemComponent* item = nullptr;

    if (itemId == analyzerModeId)
    {
        item = new AnalyzerTypeCombo (itemId);
    }
    else
    {
        const auto* entry = findCommandEntry (itemId);
        auto* cache = ResourceCache::getInstance();

        // Tested before anything is allocated. The toolbar skips an item for which it gets null.
        if (entry == nullptr || cache == nullptr)
            return nullptr;

        const auto textColour = findPaletteColour (Palette::text);
        const auto* icon = cache->getDrawable ((entry->getIcon() + "_svg").toStdString(), textColour);

        if (icon == nullptr)
            return nullptr;

        // The cache keeps the colour of the first request for a name.
        const auto* offIcon = entry->getToggledIcon().isNotEmpty()
                                ? cache->getDrawable ((entry->getToggledIcon() + "_svg").toStdString(), textColour)
                                : cache->getDrawable ((entry->getIcon() + "off_svg").toStdString(),
                                                      findPaletteColour (Palette::red));

        juce::ToolbarButton* button = nullptr;

        // The first image is for the untoggled state, the second for the toggled one, hence the
        // off icon comes first. Without an off icon the single image serves both states. The
        // button owns its images, so it gets copies and the cache keeps its originals.
        if (offIcon != nullptr)
            button = new juce::ToolbarButton (itemId, entry->getName(), offIcon->createCopy(), icon->createCopy());
        else
            button = new juce::ToolbarButton (itemId, entry->getName(), icon->createCopy(), nullptr);

        // Changes only the component name; the label drawn on the bar remains the entry's name.
        button->setName (entry->getKey());
        item = button;
    }

    // Clicks then invoke the command, and the button follows its enabled and ticked state. False
    // means that no tooltip is generated from the command.
    if (auto* commands = findApplicationCommandManager())
        item->setCommandToTrigger (commands, itemId, false);

    return item;
}

} // namespace qrv
