#include "kor/audio/MixMatrix.h"

#include "kor/audio/SpeakerGeometry.h"

#include <cmath>

namespace kor
{
namespace
{
using Set = juce::AudioChannelSet;

// Gains of channels without a place: a channel folded into the centre, or into each of a pair.
constexpr float foldToOne = 0.69f;
constexpr float foldToPair = 0.49f;

bool isExactMatch (int inputType, int outputType)
{
    if (inputType == outputType)
        return true;

    // Surround and rear surround stand in for each other.
    return (inputType == Set::leftSurround && outputType == Set::leftSurroundRear)
        || (inputType == Set::leftSurroundRear && outputType == Set::leftSurround)
        || (inputType == Set::rightSurround && outputType == Set::rightSurroundRear)
        || (inputType == Set::rightSurroundRear && outputType == Set::rightSurround);
}

float distance (const SpeakerPosition& a, const SpeakerPosition& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt (dx * dx + dy * dy + dz * dz);
}
} // namespace

void buildMixMatrix (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, GainMatrix& matrix)
{
    const auto inputTypes = input.getChannelTypes();
    const int numOutputs = output.size();

    matrix.assign (static_cast<size_t> (inputTypes.size()), std::vector<float> (static_cast<size_t> (numOutputs), 0.0f));

    SpeakerArrangement arrangement;
    arrangement.setChannelSet (output);

    const int centre = output.getChannelIndexForType (Set::centre);
    const int left = output.getChannelIndexForType (Set::left);
    const int right = output.getChannelIndexForType (Set::right);
    const auto stereo = Set::stereo();

    for (int i = 0; i < inputTypes.size(); ++i)
    {
        auto& row = matrix[static_cast<size_t> (i)];
        const int type = inputTypes[i];
        bool matched = false;

        for (int o = 0; o < numOutputs; ++o)
        {
            if (isExactMatch (type, arrangement.speakers[static_cast<size_t> (o)].type))
            {
                row[static_cast<size_t> (o)] = 1.0f;
                matched = true;
            }
        }

        if (matched)
            continue;

        if (numOutputs >= 2 && type >= 1 && type <= 127)
        {
            // The two nearest speakers; on equal distances the earlier one in layout order wins.
            const auto position = getSpeakerPosition (type, stereo);
            int nearest = -1;
            int second = -1;
            float nearestDistance = 0.0f;
            float secondDistance = 0.0f;

            for (int o = 0; o < numOutputs; ++o)
            {
                const float d = distance (position, arrangement.speakers[static_cast<size_t> (o)]);

                if (nearest < 0 || d < nearestDistance)
                {
                    second = nearest;
                    secondDistance = nearestDistance;
                    nearest = o;
                    nearestDistance = d;
                }
                else if (second < 0 || d < secondDistance)
                {
                    second = o;
                    secondDistance = d;
                }
            }

            // Amplitude panning: the two gains sum to 1, the nearer speaker never gets less.
            const float share = nearestDistance / std::max (nearestDistance + secondDistance, 1.0f);
            row[static_cast<size_t> (nearest)] = 1.0f - share;
            row[static_cast<size_t> (second)] = share;
            continue;
        }

        if (centre >= 0)
        {
            row[static_cast<size_t> (centre)] = foldToOne;
        }
        else if (left >= 0 && right >= 0)
        {
            row[static_cast<size_t> (left)] = foldToPair;
            row[static_cast<size_t> (right)] = foldToPair;
        }
        else if (left >= 0 || right >= 0)
        {
            row[static_cast<size_t> (left >= 0 ? left : right)] = foldToOne;
        }
    }

    applyStoredMixMatrix (matrix, input, output);
}

} // namespace kor
