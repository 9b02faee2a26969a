/*
 * Polls the input level by timer and repaints a bar through the look-and-feel once the level has
 * moved by more than 0.005.
 */
#include "ui/settings/SimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

namespace qrv
{

SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& deviceManager)
    : manager (deviceManager)
{
    startTimer (50);
    inputLevelGetter = manager.getInputLevelGetter();
}

SimpleDeviceManagerInputLevelMeter::~SimpleDeviceManagerInputLevelMeter() = default;

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (isShowing())
    {
        const auto newLevel = (float) inputLevelGetter->getCurrentLevel();

        if (std::abs (level - newLevel) > 0.005f)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        // After a hidden spell the level counts from zero, so the first tick that finds input
        // above 0.005 repaints.
        level = 0.0f;
    }
}

float SimpleDeviceManagerInputLevelMeter::displayValue (float value)
{
    // The logarithm needs a positive argument. A level of 0.001 fills a tenth of the bar.
    if (value <= 0.0f)
        return 0.0f;

    return (float) std::exp ((double) (std::log (value) / 3.0f));
}

void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), displayValue (level));
}

} // namespace qrv
