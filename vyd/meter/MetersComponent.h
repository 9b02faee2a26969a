#pragma once

#include "vyd/meter/MeterChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyd::SoundMeter
{

// The level meters of a set of channels.
class MetersComponent : public juce::Component
{
public:
    MetersComponent();
    ~MetersComponent() override;

    // Drops the peak hold of every segment of the first count channels back to silence.
    void clearPeakHold (juce::OwnedArray<MeterChannel>& channels, int count);

private:
    JUCE_DECLARE_NON_COPYABLE (MetersComponent)
};

} // namespace vyd::SoundMeter
