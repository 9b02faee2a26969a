/*
 * Lets the user choose which channel type each active device output feeds, and keeps that choice
 * in step between the rows, the application state and the audio processor. refreshOutputs rebuilds
 * the rows from the device and ends in storeSpeakerMap, which writes the choice out. A change made
 * elsewhere comes back through the state listener and only moves the selections. The panel around
 * the rows listens to the device manager, so a device change leads to new rows and then to a new
 * layout.
 */
#include "ui/mixer/SpeakerMapComponent.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/audio/SpeakerMap.h"
#include "kor/core/CommandEntry.h"
#include "kor/gui/Look.h"
#include "kor/metadata/ChannelLayout.h"

namespace qrv
{

namespace
{
const juce::Identifier speakerMapKey ("speaker_map");
constexpr int rowHeight = 25;
constexpr int labelWidth = 220;
constexpr int headerHeight = 25;
constexpr int inset = 5;

// The program's own tree object: listeners belong to the tree object they were added to.
juce::ValueTree* findState()
{
    // Without an application object there is no state: the component then works on its rows alone
    // and neither stores nor sends a map.
    return juce::JUCEApplicationBase::getInstance() != nullptr ? &QuorvelApplication::getApplicationState() : nullptr;
}

juce::Colour paletteEntry (const juce::Component& c, int index, juce::Colour fallback)
{
    const auto* look = kor::Look::of (c);
    return look != nullptr ? look->getPaletteColour (index) : fallback;
}
} // namespace

SpeakerMapComponent::SpeakerMapComponent (juce::AudioDeviceManager& deviceManager) : m_deviceManager (deviceManager)
{
    auto* state = findState();

    // No rows exist yet, so this only keeps the list; refreshOutputs then builds the rows from it.
    if (state != nullptr && state->hasProperty (speakerMapKey))
        setSpeakerMap (kor::parseIntList ((*state)[speakerMapKey].toString()));

    refreshOutputs();

    if (state != nullptr)
        state->addListener (this);
}

SpeakerMapComponent::~SpeakerMapComponent()
{
    if (auto* state = findState())
        state->removeListener (this);

    m_labels.clear();
    m_comboBoxes.clear();
}

void SpeakerMapComponent::setSpeakerMap (std::vector<int> speakerMap)
{
    // Rows past the end of the list keep their selection, and entries past the last row stay in
    // the list. Selecting silently keeps onChange, and with it a write back to the state, from
    // running.
    for (int i = 0; i < m_comboBoxes.size() && i < static_cast<int> (speakerMap.size()); ++i)
        m_comboBoxes[i]->setSelectedId (speakerMap[static_cast<size_t> (i)], juce::dontSendNotification);

    m_speakerMap = std::move (speakerMap);
}

void SpeakerMapComponent::refreshOutputs()
{
    auto* device = m_deviceManager.getCurrentAudioDevice();

    // With no device open the rows and the map stay as they are, and nothing is stored.
    if (device == nullptr)
        return;

    const auto names = device->getOutputChannelNames();
    const auto active = device->getActiveOutputChannels();
    const auto n = active.countNumberOfSetBits();
    const auto layout = kor::channelSetForNumChannels (n);
    const auto types = layout.getChannelTypes();

    juce::String builtFor;

    // The text identifies the outputs by position and name: channels 2 and 3 active, named A and
    // B, give "2:A;3:B;". With no active output the highest bit is -1, so the loop does not run.
    for (int b = 0; b <= active.getHighestBit(); ++b)
        if (active[b])
            builtFor << b << ":" << names[b] << ";";

    // A map chosen for these outputs (on the first build: one with an entry per output) holds;
    // opening the settings or a change of rate keeps it. Other outputs make another layout: a
    // map chosen for the old one would leave its new speakers unfed (ticking 3+4 and then 5+6
    // after 1+2 would keep L R Ls Rs Ls Rs), so the rows start again from the new layout's own.
    const auto outputsChanged = m_builtFor.isEmpty() ? static_cast<int> (m_speakerMap.size()) != n : builtFor != m_builtFor;
    m_builtFor = builtFor;

    if (outputsChanged)
        m_speakerMap.clear();

    m_labels.clear();
    m_comboBoxes.clear();

    int row = 0;

    // Rows count active outputs, not device channels: with channels 2 and 3 active, channel 2 is
    // row 0, reads map entry 0 and gets the number 1 in its label.
    for (int b = 0; b <= active.getHighestBit(); ++b)
    {
        if (! active[b])
            continue;

        auto* box = new juce::ComboBox ("output_channel_assigned");

        for (auto type : types)
        {
            const auto name = juce::AudioChannelSet::getChannelTypeName (type);

            // A ComboBox keeps the id 0 for "nothing selected", so a type of 0 cannot be an item.
            if (type != 0 && name.isNotEmpty() && ! name.contains ("Ambisonic") && ! name.contains ("Unknown"))
                box->addItem (name, static_cast<int> (type));
        }

        const auto stored = row < static_cast<int> (m_speakerMap.size()) ? m_speakerMap[static_cast<size_t> (row)] : 0;
        const auto known = std::find (types.begin(), types.end(), static_cast<juce::AudioChannelSet::ChannelType> (stored)) != types.end();
        box->setSelectedId (known ? stored : static_cast<int> (types[row]), juce::dontSendNotification);
        box->onChange = [this] { storeSpeakerMap(); };
        addAndMakeVisible (box);
        m_comboBoxes.add (box);

        ++row;
        const auto text = names[b].isNotEmpty() ? juce::String (row) + " " + names[b] : "Output " + juce::String (row);
        auto* label = new juce::Label ("output_channel_label", text);
        addAndMakeVisible (label);
        m_labels.add (label);
    }

    resized();

    // The setting and the engine take what the rows show: an entry no row could show is gone.
    storeSpeakerMap();
}

void SpeakerMapComponent::storeSpeakerMap()
{
    // Rebuilt from the boxes, the list ends with exactly one entry per row; two rows showing the
    // ids 1 and 2 store "1,2".
    m_speakerMap.clear();
    juce::StringArray ids;

    for (auto* box : m_comboBoxes)
    {
        m_speakerMap.push_back (box->getSelectedId());
        ids.add (juce::String (box->getSelectedId()));
    }

    const auto text = ids.joinIntoString (",");

    if (auto* state = findState())
    {
        // This object is left out of the notification because its rows already show the value;
        // other listeners still hear of it.
        state->setPropertyExcludingListener (this, speakerMapKey, text, nullptr);
        QuorvelApplication::getAudioProcessor().setSpeakerMap (text);
    }
}

void SpeakerMapComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == speakerMapKey)
        setSpeakerMap (kor::parseIntList (tree[property].toString()));
}

void SpeakerMapComponent::paint (juce::Graphics& g)
{
    g.fillAll (paletteEntry (*this, 3, juce::Colour (0xff3d3d50)));
}

void SpeakerMapComponent::resized()
{
    auto y = 0;
    auto remaining = getHeight();
    const auto width = getWidth();

    for (int i = 0; i < m_comboBoxes.size(); ++i)
    {
        const auto h = juce::jmin (remaining, rowHeight);
        const auto labelW = juce::jmin (width, labelWidth);
        m_labels[i]->setBounds (0, y, labelW, h);
        m_comboBoxes[i]->setBounds (labelW, y, width - labelW, h);
        y += h;
        remaining -= h;
    }
}

SpeakerMapPanel::SpeakerMapPanel (juce::AudioDeviceManager& deviceManager)
    : m_deviceManager (deviceManager), m_component (deviceManager)
{
    setOpaque (true);
    m_header.addPanel (-1, &m_propertyPanel, false);
    m_header.setPanelHeaderSize (&m_propertyPanel, headerHeight);
    m_viewport.setViewedComponent (&m_component, false);

    if (const auto* entry = findCommandEntry ("output_channel_default"))
        kor::setComponentInfo (m_defaultButton, *entry);

    m_defaultButton.setButtonText ("Default");
    m_defaultButton.onClick = [this]
    {
        // Every row goes back to the layout's own type for its place; the result is stored.
        m_component.setSpeakerMap ({});
        // The list is now empty, so each row reads its missing entry as 0 and falls back to the
        // layout's type at its index.
        m_component.refreshOutputs();
        resized();
    };

    addAndMakeVisible (m_header);
    addAndMakeVisible (m_viewport);
    addAndMakeVisible (m_defaultButton);
    m_deviceManager.addChangeListener (this);
}

SpeakerMapPanel::~SpeakerMapPanel()
{
    // The property panel and the viewed component are members declared after the header and the
    // viewport, so they are destroyed first; both are detached here before that happens.
    m_deviceManager.removeChangeListener (this);
    m_viewport.setViewedComponent (nullptr, false);
    m_header.removePanel (&m_propertyPanel);
}

void SpeakerMapPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    m_component.refreshOutputs();
    resized();
}

void SpeakerMapPanel::paint (juce::Graphics& g)
{
    g.fillAll (paletteEntry (*this, 2, juce::Colour (0xff2d2d3c)));
}

void SpeakerMapPanel::resized()
{
    // At 400 by 300, w is 390 and h 290; header and button take 25 each and the gap 5, so the
    // viewport starts at y 60 with height 235 and ends 5 above the bottom edge.
    const auto w = getWidth() > 10 ? getWidth() - 10 : 0;
    const auto h = getHeight() > 10 ? getHeight() - 10 : 0;
    const auto header = juce::jmin (h, headerHeight);
    m_header.setBounds (inset, inset, w, header);
    const auto button = juce::jmax (0, juce::jmin (h - header, rowHeight));
    m_defaultButton.setBounds (inset, inset + header, juce::jmin (w, labelWidth), button);
    m_component.setSize (w, m_component.getNumRows() * rowHeight);
    const auto rest = h - header - button;
    const auto g = juce::jmin (rest, inset);
    m_viewport.setBounds (inset, inset + header + button + g, w, juce::jmax (0, rest - g));
}

} // namespace qrv
