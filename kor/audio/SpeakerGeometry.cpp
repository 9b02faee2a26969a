#include "kor/audio/SpeakerGeometry.h"

namespace kor
{

SpeakerPosition getSpeakerPosition (int type, const juce::AudioChannelSet& layout)
{
    using Set = juce::AudioChannelSet;

    const auto at = [type] (float x, float y, float z) { return SpeakerPosition { type, x, y, z }; };
    const float frontX = layout.getChannelIndexForType (Set::wideLeft) >= 0 ? 0.5f : 1.0f;

    switch (type)
    {
        case Set::left:               return at (-frontX, 1.0f, 0.0f);
        case Set::right:              return at (frontX, 1.0f, 0.0f);
        case Set::centre:
        case Set::LFE:
        case Set::LFE2:               return at (0.0f, 1.0f, 0.0f);
        case Set::leftSurround:
        case Set::leftSurroundRear:   return at (-1.0f, -1.0f, 0.0f);
        case Set::rightSurround:
        case Set::rightSurroundRear:  return at (1.0f, -1.0f, 0.0f);
        case Set::leftCentre:         return at (-0.5f, 1.0f, 0.0f);
        case Set::rightCentre:        return at (0.5f, 1.0f, 0.0f);
        case Set::centreSurround:     return at (0.0f, -1.0f, 0.0f);
        case Set::leftSurroundSide:   return at (-1.0f, 0.0f, 0.0f);
        case Set::rightSurroundSide:  return at (1.0f, 0.0f, 0.0f);
        case Set::topMiddle:          return at (0.0f, 0.0f, 1.0f);
        case Set::topFrontLeft:       return at (-1.0f, 1.0f, 1.0f);
        case Set::topFrontCentre:     return at (0.0f, 1.0f, 1.0f);
        case Set::topFrontRight:      return at (1.0f, 1.0f, 1.0f);
        case Set::topRearLeft:        return at (-1.0f, -1.0f, 1.0f);
        case Set::topRearCentre:      return at (0.0f, -1.0f, 1.0f);
        case Set::topRearRight:       return at (1.0f, -1.0f, 1.0f);
        case Set::wideLeft:           return at (-1.0f, 1.0f, 0.0f);
        case Set::wideRight:          return at (1.0f, 1.0f, 0.0f);
        case Set::topSideLeft:        return at (-1.0f, 0.0f, 1.0f);
        case Set::topSideRight:       return at (1.0f, 0.0f, 1.0f);
        case Set::bottomFrontLeft:    return at (-1.0f, 1.0f, -1.0f);
        case Set::bottomFrontCentre:  return at (0.0f, 1.0f, -1.0f);
        case Set::bottomFrontRight:   return at (1.0f, 1.0f, -1.0f);
        case Set::proximityLeft:      return at (-1.0f, 1.0f, 0.0f);
        case Set::proximityRight:     return at (1.0f, 1.0f, 0.0f);
        case Set::bottomSideLeft:     return at (-1.0f, 0.0f, -1.0f);
        case Set::bottomSideRight:    return at (1.0f, 0.0f, -1.0f);
        case Set::bottomRearLeft:     return at (-1.0f, -1.0f, -1.0f);
        case Set::bottomRearCentre:   return at (0.0f, -1.0f, -1.0f);
        case Set::bottomRearRight:    return at (1.0f, -1.0f, -1.0f);
        default:                      return at (0.0f, 0.0f, 0.0f);
    }
}

void SpeakerArrangement::setChannelSet (const juce::AudioChannelSet& newLayout)
{
    layout = newLayout;
    speakers.clear();

    for (const auto type : layout.getChannelTypes())
        speakers.push_back (getSpeakerPosition (type, layout));
}

} // namespace kor
