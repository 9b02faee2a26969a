#include "kor/audio/MixMatrix.h"

#include "kor/audio/SpeakerGeometry.h"

#include <algorithm>
#include <cmath>

namespace kor
{
namespace
{
using Set = juce::AudioChannelSet;

// Gains of typed channels folded onto an output of one channel: into the centre, or into each of a pair.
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

bool isLfe (int type)
{
    return type == Set::LFE || type == Set::LFE2;
}

// Channels without a place (discrete or untyped) get outputs of their own where the file's
// speakers leave some free, in channel order; the LFE outputs are no place for them. Where there
// are too few, they share the other outputs in turn, each at no more than 1/sqrt(N) of an output
// that carries N channels: a boom and its lavaliers stay below the speaker channel they join,
// which keeps its own gain (the fold as a whole is held below full scale by the mixer).
void placeUnplacedChannels (const std::vector<int>& unplaced, const SpeakerArrangement& arrangement, int centre,
                            int left, int right, GainMatrix& matrix)
{
    if (unplaced.empty())
        return;

    const auto numOutputs = arrangement.speakers.size();
    const auto isUsed = [&matrix] (size_t o)
    { return std::any_of (matrix.begin(), matrix.end(), [o] (const auto& row) { return row[o] > 0.0f; }); };

    // A single such channel (a mono recording's named track) sits in the middle as it always
    // has: in the centre, else between the front pair, when nothing else plays there.
    if (unplaced.size() == 1)
    {
        auto& row = matrix[(size_t) unplaced.front()];

        if (centre >= 0 && ! isUsed ((size_t) centre))
        {
            row[(size_t) centre] = foldToOne;
            return;
        }

        if (centre < 0 && left >= 0 && right >= 0 && ! isUsed ((size_t) left) && ! isUsed ((size_t) right))
        {
            row[(size_t) left] = foldToPair;
            row[(size_t) right] = foldToPair;
            return;
        }

        if (const auto side = left >= 0 ? left : right; centre < 0 && (left < 0) != (right < 0) && ! isUsed ((size_t) side))
        {
            row[(size_t) side] = foldToOne;
            return;
        }
    }

    std::vector<size_t> free, taken;

    for (size_t o = 0; o < numOutputs; ++o)
        if (! isLfe (arrangement.speakers[o].type))
            (isUsed (o) ? taken : free).push_back (o);

    if (unplaced.size() <= free.size())
    {
        for (size_t k = 0; k < unplaced.size(); ++k)
            matrix[(size_t) unplaced[k]][free[k]] = 1.0f;

        return;
    }

    auto shared = free;
    shared.insert (shared.end(), taken.begin(), taken.end());

    // An output of LFE channels only: nothing else to share.
    if (shared.empty())
        for (size_t o = 0; o < numOutputs; ++o)
            shared.push_back (o);

    if (shared.empty())
        return;

    std::vector<bool> folded (numOutputs, false);

    for (size_t k = 0; k < unplaced.size(); ++k)
    {
        const auto o = shared[k % shared.size()];
        matrix[(size_t) unplaced[k]][o] = 1.0f;
        folded[o] = true;
    }

    for (size_t o = 0; o < numOutputs; ++o)
    {
        if (! folded[o])
            continue;

        const auto n = std::count_if (matrix.begin(), matrix.end(), [o] (const auto& row) { return row[o] > 0.0f; });
        const auto limit = 1.0f / std::sqrt ((float) n);

        for (const auto i : unplaced)
            if (auto& cell = matrix[(size_t) i][o]; cell > limit)
                cell = limit;
    }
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
    const auto numLfeOutputs = (int) std::count_if (arrangement.speakers.begin(), arrangement.speakers.end(),
                                                    [] (const auto& speaker) { return isLfe (speaker.type); });
    std::vector<int> unplaced;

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

        const bool typed = type >= 1 && type <= 127;

        if (numOutputs >= 2 && typed)
        {
            // A second LFE belongs on the LFE output the device has, as the first does.
            if (isLfe (type) && numLfeOutputs > 0)
            {
                for (int o = 0; o < numOutputs; ++o)
                    if (isLfe (arrangement.speakers[static_cast<size_t> (o)].type))
                        row[static_cast<size_t> (o)] = 1.0f;

                continue;
            }

            // The two nearest speakers; on equal distances the earlier one in layout order wins.
            // An LFE output carries LFE channels only: a full-range channel takes its nearest
            // two among the others (where there are any).
            const bool skipLfeOutputs = ! isLfe (type) && numLfeOutputs < numOutputs;
            const auto position = getSpeakerPosition (type, stereo);
            int nearest = -1;
            int second = -1;
            float nearestDistance = 0.0f;
            float secondDistance = 0.0f;

            for (int o = 0; o < numOutputs; ++o)
            {
                const auto& speaker = arrangement.speakers[static_cast<size_t> (o)];

                if (skipLfeOutputs && isLfe (speaker.type))
                    continue;

                const float d = distance (position, speaker);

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

            if (second < 0)
            {
                row[static_cast<size_t> (nearest)] = 1.0f;
                continue;
            }

            // Amplitude panning: the two gains sum to 1, the nearer speaker never gets less.
            const float share = nearestDistance / std::max (nearestDistance + secondDistance, 1.0f);
            row[static_cast<size_t> (nearest)] = 1.0f - share;
            row[static_cast<size_t> (second)] = share;
            continue;
        }

        // Placed after the file's speakers, on what those leave.
        if (! typed)
        {
            unplaced.push_back (i);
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

    placeUnplacedChannels (unplaced, arrangement, centre, left, right, matrix);
    applyStoredMixMatrix (matrix, input, output);
}

} // namespace kor
