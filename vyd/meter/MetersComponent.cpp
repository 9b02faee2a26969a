#include "vyd/meter/MetersComponent.h"

namespace vyd::SoundMeter
{

MetersComponent::MetersComponent()
{
    setName ("meters_panel");
}

MetersComponent::~MetersComponent() = default;

void MetersComponent::clearPeakHold (juce::OwnedArray<MeterChannel>& channels, int count)
{
    for (int i = 0; i < juce::jmin (count, channels.size()); ++i)
    {
        if (auto* channel = channels[i])
        {
            for (auto& segment : channel->segments)
            {
                segment.peakHoldDb = MeterChannel::silenceDb;
                segment.needsRedraw = true;
            }
        }
    }

    repaint();
}

} // namespace vyd::SoundMeter
