/*
 * Lists the open device's channels as rows with tick boxes and turns a click, double click or
 * Return into a new device set-up. Names are cached in m_items by reloadChannels, while tick
 * states are read from the manager at each paint, so a change made elsewhere shows after a
 * repaint. A toggle edits a copy of the manager's set-up, keeps the number of active channels or
 * pairs within the limits and hands the copy back. The manager pointer is used unchecked and must
 * be set.
 */
#include "ui/settings/ChannelSelectorListBox.h"

#include "app/QuorvelApplication.h"
#include "ui/settings/DeviceChangeScope.h"

namespace qrv
{

AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setup,
                                                                          BoxType boxType,
                                                                          const juce::String& noItemsText)
    : juce::ListBox ({}, nullptr), m_setup (setup), m_type (boxType), m_noItemsMessage (noItemsText)
{
    // Names are loaded before the model is attached, so the first row count the list asks for is
    // already right.
    reloadChannels();
    setModel (this);
    setOutlineThickness (1);
}

AudioDeviceSettingsPanel::ChannelSelectorListBox::~ChannelSelectorListBox()
{
    // The model is this same object: detached while m_items still exists, so the base list cannot
    // call back into a half-destroyed one.
    setModel (nullptr);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::reloadChannels()
{
    m_items.clear();

    if (auto* device = m_setup.manager->getCurrentAudioDevice())
        m_items = m_type == audioOutputType ? device->getOutputChannelNames() : device->getInputChannelNames();

    if (m_setup.useStereoPairs)
    {
        juce::StringArray pairs;

        for (int i = 0; i < m_items.size(); i += 2)
        {
            // An odd channel count leaves the last channel a row of its own: five channels give
            // three rows.
            if (i + 1 >= m_items.size())
                pairs.add (m_items[i].trim());
            else
                pairs.add (makePairName (m_items[i], m_items[i + 1]));
        }

        m_items = pairs;
    }

    // updateContent picks up a new row count; the repaint is also needed when the count is
    // unchanged but names or ticks differ.
    updateContent();
    repaint();
}

juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::makePairName (const juce::String& first,
                                                                            const juce::String& second)
{
    juce::String common;

    for (int length = 0; length < first.length(); ++length)
        if (first.substring (0, length + 1).equalsIgnoreCase (second.substring (0, length + 1)))
            common = first.substring (0, length + 1);

    // Split only at a blank, so "Out 10" and "Out 11" do not read "Out 10 + 1".
    while (common.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (common.getLastCharacter()))
        common = common.dropLastCharacters (1);

    return first.trim() + " + " + second.substring (common.length()).trim();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return m_items.size();
}

bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowOn (int row) const
{
    const auto config = m_setup.manager->getAudioDeviceSetup();
    const auto& channels = m_type == audioOutputType ? config.outputChannels : config.inputChannels;

    // Row 1 stands for channels 2 and 3, and one of them being on is enough for a tick. A bit past
    // the end of the set reads as off.
    if (m_setup.useStereoPairs)
        return channels[row * 2] || channels[row * 2 + 1];

    return channels[row];
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                         int height, bool)
{
    // The list may ask for rows beyond the last item when it fills its visible area.
    if (! juce::isPositiveAndBelow (row, m_items.size()))
        return;

    const bool enabled = isRowOn (row);
    const int x = getTickX();
    // The box ends at the tick column's right edge: in a 20 pixel row it is 15 wide, from 5 to 20,
    // and the text starts at 25.
    const float tickSize = (float) height * 0.75f;

    getLookAndFeel().drawTickBox (g, *this, (float) x - tickSize, ((float) height - tickSize) * 0.5f, tickSize,
                                  tickSize, enabled, true, true, false);

    g.setFont ((float) height * 0.6f);
    g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f));
    g.drawText (m_items[row], x + 5, 0, width - x - 5, height, juce::Justification::centredLeft, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    selectRow (row);

    if (event.x < getTickX())
        toggleChannel (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    toggleChannel (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    toggleChannel (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::toggleChannel (int row)
{
    // Return can arrive with no row selected, as row -1.
    if (! juce::isPositiveAndBelow (row, m_items.size()))
        return;

    auto config = m_setup.manager->getAudioDeviceSetup();
    const bool outputs = m_type == audioOutputType;
    auto& channels = outputs ? config.outputChannels : config.inputChannels;
    const int minimum = outputs ? m_setup.minNumOutputChannels : m_setup.minNumInputChannels;
    const int maximum = outputs ? m_setup.maxNumOutputChannels : m_setup.maxNumInputChannels;

    if (m_setup.useStereoPairs)
    {
        juce::BigInteger pairs;

        // Limits count channels, so they are halved for pairs: 2 to 256 channels become 1 to 128
        // pairs.
        for (int pair = 0; pair < 128; ++pair)
            pairs.setBit (pair, channels[pair * 2] || channels[pair * 2 + 1]);

        toggleChannelBit (pairs, row, minimum / 2, maximum / 2);

        // Both channels of a pair get the same state, so a pair that was half on becomes fully on
        // or off.
        for (int channel = 0; channel < 256; ++channel)
            channels.setBit (channel, pairs[channel / 2]);
    }
    else
    {
        toggleChannelBit (channels, row, minimum, maximum);
    }

    // With the default flag left on, the manager would replace the picked channels with its own
    // default set.
    if (outputs)
        config.useDefaultOutputChannels = false;
    else
        config.useDefaultInputChannels = false;

    // A failure shows in the panel: the manager's change broadcast refreshes it and this list.
    const DeviceChangeScope change (*m_setup.manager);
    const QuorvelApplication::DeviceChoiceNote pick (*m_setup.manager, m_setup.manager->getCurrentAudioDeviceType(), config);
    m_setup.manager->setAudioDeviceSetup (config, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::toggleChannelBit (juce::BigInteger& channels, int index,
                                                                         int minimum, int maximum)
{
    const int numActive = channels.countNumberOfSetBits();

    if (channels[index])
    {
        if (numActive > minimum)
            channels.setBit (index, false);
    }
    else
    {
        if (numActive >= maximum)
        {
            // At the maximum, another channel gives way. With a maximum of 2, adding 3 to {0, 1}
            // drops 0 and gives {1, 3}; adding 0 to {2, 3} drops the highest and gives {0, 2}.
            const int firstActive = channels.findNextSetBit (0);

            if (firstActive >= 0 && index > firstActive)
                channels.setBit (firstActive, false);
            else
                channels.setBit (channels.getHighestBit(), false);
        }

        channels.setBit (index);
    }
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);

    if (m_items.isEmpty())
    {
        g.setColour (juce::Colour (0xff808080));
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (m_noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::preferredHeight (int maximumHeight)
{
    // The inner jmax keeps the upper limit from falling below two rows. With 20 pixel rows and a
    // maximum of 90, ten items get four rows, and one item still gets two.
    const int rows = juce::jlimit (2, juce::jmax (2, maximumHeight / getRowHeight()), m_items.size());
    return rows * getRowHeight() + getOutlineThickness() * 2;
}

} // namespace qrv
