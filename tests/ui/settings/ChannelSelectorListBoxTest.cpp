/*
 * Checks the settings panel's channel list and input meter through table-driven and direct tests,
 * without opening a window or an audio device. The list's naming and toggling rules are called as
 * static functions on plain values, so no list box is built. Only the last test constructs a
 * component, and it calls the timer callback by hand.
 */
#include "ui/settings/ChannelSelectorListBox.h"
#include "ui/settings/SimpleDeviceManagerInputLevelMeter.h"

#include <gtest/gtest.h>

namespace
{
using List = qrv::AudioDeviceSettingsPanel::ChannelSelectorListBox;

// Bit n stands for index n, so { 0, 2 } becomes binary 101; repeated indices change nothing.
juce::BigInteger bits (std::initializer_list<int> indices)
{
    juce::BigInteger set;

    for (auto index : indices)
        set.setBit (index);

    return set;
}
} // namespace

TEST (ChannelSelectorList, PairNamesSplitOnlyAtABlank)
{
    struct Case
    {
        const char* first;
        const char* second;
        const char* expected;
    };
    // A shared prefix is dropped from the second name only up to a blank, ignoring case: "Out 10"
    // and "Out 11" share "Out 1", yet must give "10 + 11", not "10 + 1".
    const Case cases[] = {
        { "Out 1", "Out 2", "Out 1 + 2" },
        { "Output 5 ", " Output 6", "Output 5 + Output 6" },
        { "Out 10", "Out 11", "Out 10 + 11" },
        { "out 3", "OUT 4", "out 3 + 4" },
        { "Left", "Right", "Left + Right" },
        { "Front Left", "Front Right", "Front Left + Right" },
        { "Mic", "Microphone", "Mic + Microphone" },
        { "", "Out 2", " + Out 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.first);
        EXPECT_EQ (List::makePairName (c.first, c.second), c.expected);
    }
}

TEST (ChannelSelectorList, ToggleKeepsTheChannelCountWithinLimits)
{
    struct Case
    {
        const char* name;
        juce::BigInteger before;
        int index, minimum, maximum;
        juce::BigInteger after;
    };
    // At the maximum, the bit given up lies at the far end from the new one: adding 3 to { 0, 1 }
    // drops 0.
    const Case cases[] = {
        { "switch on below the maximum", bits ({ 0 }), 2, 1, 128, bits ({ 0, 2 }) },
        { "switch off above the minimum", bits ({ 0, 2 }), 0, 1, 128, bits ({ 2 }) },
        { "the only pair stays on", bits ({ 1 }), 1, 1, 128, bits ({ 1 }) },
        { "at the maximum, a new pair above drops the lowest", bits ({ 0, 1 }), 3, 1, 2, bits ({ 1, 3 }) },
        { "at the maximum, a new pair below drops the highest", bits ({ 1, 3 }), 0, 1, 2, bits ({ 0, 1 }) },
        { "maximum of one swaps the channel", bits ({ 2 }), 0, 0, 1, bits ({ 0 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The toggle edits its argument in place, so it needs a copy of the const case.
        auto set = c.before;
        List::toggleChannelBit (set, c.index, c.minimum, c.maximum);
        EXPECT_EQ (set.toString (2), c.after.toString (2));
    }
}

TEST (InputLevelMeter, ShowsTheCubeRootOfTheLevel)
{
    EXPECT_EQ (qrv::SimpleDeviceManagerInputLevelMeter::displayValue (0.0f), 0.0f);
    EXPECT_EQ (qrv::SimpleDeviceManagerInputLevelMeter::displayValue (-0.5f), 0.0f);
    EXPECT_NEAR (qrv::SimpleDeviceManagerInputLevelMeter::displayValue (0.125f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (qrv::SimpleDeviceManagerInputLevelMeter::displayValue (1.0f), 1.0f, 1.0e-6f);
}

TEST (InputLevelMeter, AHiddenMeterReadsSilence)
{
    juce::AudioDeviceManager devices;
    qrv::SimpleDeviceManagerInputLevelMeter meter (devices);
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 50);

    // A non-zero start proves that the callback itself resets the level.
    meter.level = 0.5f;
    meter.timerCallback();
    EXPECT_EQ (meter.level, 0.0f) << "not on screen";
}
