#include "kor/metadata/ChannelLayout.h"

#include <numeric>

namespace kor
{

juce::AudioChannelSet channelSetForNumChannels (int numChannels)
{
    using Set = juce::AudioChannelSet;

    switch (numChannels)
    {
        case 1:  return Set::mono();
        case 2:  return Set::stereo();
        case 3:  return Set::createLCR();
        case 4:  return Set::quadraphonic();
        case 5:  return Set::create5point0();
        case 6:  return Set::create5point1();
        case 7:  return Set::create7point0();
        case 8:  return Set::create7point1();
        case 9:  return Set::create7point0point2();
        case 10: return Set::create7point1point2();
        case 11: return Set::create7point0point4();
        case 12: return Set::create7point1point4();
        case 14: return Set::create7point1point6();
        case 16: return Set::create9point1point6();
        default: break;
    }

    return numChannels > 0 ? Set::discreteChannels (numChannels) : Set();
}

bool holdsOnlyEnumeratedTypes (const juce::AudioChannelSet& layout)
{
    // Types within the range can be named to take them away; what remains lies past it.
    auto rest = layout;

    for (int type = 0; type <= lastEnumeratedChannelType && rest.size() > 0; ++type)
        rest.removeChannel (static_cast<juce::AudioChannelSet::ChannelType> (type));

    return rest.size() == 0;
}

std::vector<int> getDefaultLayoutTypes (int numChannels)
{
    // Up to 16 channels the framework's layouts, whose types all lie in its range; any more are
    // discrete channels from the first one up.
    constexpr int largestNamedLayout = 16;

    if (numChannels <= largestNamedLayout)
        return getChannelTypeNumbers (channelSetForNumChannels (numChannels));

    std::vector<int> types ((size_t) numChannels);
    std::iota (types.begin(), types.end(), (int) juce::AudioChannelSet::discreteChannel0);
    return types;
}

std::vector<int> getChannelTypeNumbers (const juce::AudioChannelSet& layout)
{
    const auto size = layout.size();
    std::vector<int> types;
    types.reserve ((size_t) juce::jmax (0, size));

    // Those within the range by asking for each; any further ones (a long discrete run) by their
    // position, each taken as a number at once.
    for (int type = 0; type <= lastEnumeratedChannelType && (int) types.size() < size; ++type)
        if (layout.getChannelIndexForType (static_cast<juce::AudioChannelSet::ChannelType> (type)) >= 0)
            types.push_back (type);

    for (auto i = (int) types.size(); i < size; ++i)
        types.push_back ((int) layout.getTypeOfChannel (i));

    return types;
}

} // namespace kor
