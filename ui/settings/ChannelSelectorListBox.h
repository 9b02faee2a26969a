#pragma once

#include "ui/settings/AudioDeviceSettingsPanel.h"

namespace qrv
{

// The output (or input) channels of the open device, one tick box per row (per pair of channels
// with stereo pairs); a tick switches the channels on or off in the device manager.
class AudioDeviceSettingsPanel::ChannelSelectorListBox : public juce::ListBox, private juce::ListBoxModel
{
public:
    enum BoxType
    {
        audioInputType = 0,
        audioOutputType = 1
    };

    ChannelSelectorListBox (const AudioDeviceSetupDetails& setup, BoxType boxType, const juce::String& noItemsText);
    ~ChannelSelectorListBox() override;

    void reloadChannels();

    // The height the list wants: between two rows and maximumHeight, with its outline.
    int preferredHeight (int maximumHeight);

    const juce::StringArray& getItems() const noexcept { return m_items; }
    void toggleChannel (int row);

    // "Out 1" and "Out 2" give "Out 1 + 2": the second name loses the words it shares with the first.
    static juce::String makePairName (const juce::String& first, const juce::String& second);

    // Flips bit index of the set, keeping at least minimum and at most maximum bits set.
    static void toggleChannelBit (juce::BigInteger& channels, int index, int minimum, int maximum);

    void paint (juce::Graphics& g) override;

    // A click left of the text on the tick box toggles the row; elsewhere it only selects it.
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

private:
    // Whether the channel (or pair) of the row is on in the manager's current set-up.
    bool isRowOn (int row) const;
    int getTickX() const { return getRowHeight(); }

    const AudioDeviceSetupDetails m_setup;
    const BoxType m_type;
    const juce::String m_noItemsMessage;
    juce::StringArray m_items;

    JUCE_DECLARE_NON_COPYABLE (ChannelSelectorListBox)
};

} // namespace qrv
