#include "kor/audio/MixMatrix.h"

#include "kor/audio/SpeakerGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// A surround channel whose own speaker the device lacks plays on the device's surround of its
// side: side, back and plain surrounds stand in for one another, the plain one first. Returns the
// output, or -1 when the channel is no surround or the device has none on its side.
int surroundOfItsSide (int type, const juce::AudioChannelSet& output)
{
    static constexpr int families[2][3] = { { Set::leftSurround, Set::leftSurroundSide, Set::leftSurroundRear },
                                            { Set::rightSurround, Set::rightSurroundSide, Set::rightSurroundRear } };

    for (const auto& family : families)
    {
        if (std::find (std::begin (family), std::end (family), type) == std::end (family))
            continue;

        for (const auto member : family)
            if (const int o = output.getChannelIndexForType (static_cast<Set::ChannelType> (member)); o >= 0)
                return o;
    }

    return -1;
}

float distance (const SpeakerPosition& a, const SpeakerPosition& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt (dx * dx + dy * dy + dz * dz);
}

// Positions are whole or half steps: anything closer than this is the same place.
constexpr float samePlace = 1.0e-4f;

bool onMedianLine (const SpeakerPosition& p)
{
    return std::abs (p.x) <= samePlace;
}

bool mirrorEachOther (const SpeakerPosition& a, const SpeakerPosition& b)
{
    return std::abs (a.x + b.x) <= samePlace && std::abs (a.y - b.y) <= samePlace && std::abs (a.z - b.z) <= samePlace;
}

bool isLfe (int type)
{
    return type == Set::LFE || type == Set::LFE2;
}

// Where the ear-level speakers stand, in degrees from the front, positive to the left. The box
// draws some of them elsewhere than a listener hears them: the front pair inward of a wide pair
// (where the wide pair stands at 60 degrees, the front pair keeps 30), and the surrounds and the
// backs at one rear corner (110 and 135 degrees).
std::optional<double> earLevelAzimuth (int type)
{
    switch (type)
    {
        case Set::centre:             return 0.0;
        case Set::leftCentre:         return 15.0;
        case Set::rightCentre:        return -15.0;
        case Set::left:               return 30.0;
        case Set::right:              return -30.0;
        case Set::wideLeft:           return 60.0;
        case Set::wideRight:          return -60.0;
        case Set::leftSurroundSide:   return 90.0;
        case Set::rightSurroundSide:  return -90.0;
        case Set::leftSurround:       return 110.0;
        case Set::rightSurround:      return -110.0;
        case Set::leftSurroundRear:   return 135.0;
        case Set::rightSurroundRear:  return -135.0;
        case Set::centreSurround:     return 180.0;
        default:                      return std::nullopt;
    }
}

// Pans a channel off the median line by its azimuth between the two ear-level speakers around it
// on its side of the line, the front and the back centre counting for both sides: between the
// nearest speaker toward the front and the nearest toward the back, in proportion to the angles
// between it and them; on a speaker alone where that stands at the channel's direction, and on
// the last (or first) speaker of its side where the channel lies past it. A raised or lowered
// channel is panned so only on a device without speakers at its height, as if it were at ear
// level. Returns false, leaving the row alone, for a channel on the median line, for one at a
// height where the device has speakers, and where the device has no ear-level speaker on the
// channel's side: the nearest speakers in the box take those. `azimuth` is the channel's own
// direction where its type gives one; otherwise its place gives it.
bool panByAzimuth (const SpeakerPosition& position, std::optional<double> azimuth, const SpeakerArrangement& arrangement,
                   const std::vector<int>& reachable, std::vector<float>& row)
{
    if (onMedianLine (position))
        return false;

    const auto& speakers = arrangement.speakers;
    const auto atHeight = [] (const SpeakerPosition& p, float z)
    { return z > samePlace ? p.z > samePlace : z < -samePlace ? p.z < -samePlace : std::abs (p.z) <= samePlace; };

    const bool earLevel = std::abs (position.z) <= samePlace;
    constexpr double sameDirection = 1.0e-3; // degrees

    if (! earLevel && std::any_of (reachable.begin(), reachable.end(), [&] (int o) { return atHeight (speakers[(size_t) o], position.z); }))
        return false;

    // The channel's directions, as the angle from the front on its side: a rear corner stands for
    // a span of them.
    auto span = azimuth.has_value() ? std::optional<AzimuthSpan> ({ *azimuth, *azimuth }) : getAzimuthOfPosition (position);

    if (! span.has_value())
        return false;

    const double nearest = std::abs (span->from);
    const double furthest = std::abs (span->to);
    const bool left = position.x < 0.0f;

    struct Speaker
    {
        int output;
        double angle; // from the front, on the channel's side
    };

    std::vector<Speaker> around;

    for (const auto o : reachable)
    {
        const auto& speaker = speakers[(size_t) o];

        if (std::abs (speaker.z) > samePlace)
            continue;

        auto direction = earLevelAzimuth (speaker.type);

        if (! direction.has_value())
            if (const auto own = getAzimuthOfPosition (speaker); own.has_value())
                direction = own->from;

        // Untyped and discrete outputs have no direction.
        if (! direction.has_value())
            continue;

        const double angle = std::abs (*direction);
        const bool median = angle <= sameDirection || angle >= 180.0 - sameDirection;

        if (median || (*direction > 0.0) == left)
            around.push_back ({ o, angle });
    }

    if (around.empty())
        return false;

    // A speaker at the channel's direction takes it alone (the first in layout order).
    for (const auto& speaker : around)
    {
        if (speaker.angle >= nearest - sameDirection && speaker.angle <= furthest + sameDirection)
        {
            row[(size_t) speaker.output] = 1.0f;
            return true;
        }
    }

    const double angle = 0.5 * (nearest + furthest);
    const Speaker* before = nullptr;
    const Speaker* after = nullptr;

    for (const auto& speaker : around)
    {
        if (speaker.angle < angle && (before == nullptr || speaker.angle > before->angle))
            before = &speaker;
        else if (speaker.angle > angle && (after == nullptr || speaker.angle < after->angle))
            after = &speaker;
    }

    if (before == nullptr || after == nullptr)
    {
        row[(size_t) (before != nullptr ? before : after)->output] = 1.0f;
        return true;
    }

    // Amplitude panning, as elsewhere: the two gains sum to 1.
    const auto share = (float) ((angle - before->angle) / (after->angle - before->angle));
    row[(size_t) before->output] = 1.0f - share;
    row[(size_t) after->output] = share;
    return true;
}

// Pans a placed channel over the outputs it may reach (`reachable`, in layout order): by its
// azimuth where panByAzimuth can; else by its distance to them in the box. A channel
// left of the median line stays on outputs left of it or on it, a right one likewise (unless the
// device has none there): it goes between the nearest two, the nearer never getting less. A
// channel on the median line must not lean to one side, so it goes to "units": an output on the
// line, or a pair of outputs that mirror each other, each sharing equally. The nearest unit takes
// it alone when that is a pair; else it goes between the nearest two units. Equal distances keep
// layout order.
void panPlacedChannel (const SpeakerPosition& position, std::optional<double> azimuth, const SpeakerArrangement& arrangement,
                       std::vector<int> reachable, std::vector<float>& row)
{
    if (panByAzimuth (position, azimuth, arrangement, reachable, row))
        return;

    const auto& speakers = arrangement.speakers;
    const auto at = [&speakers] (int o) -> const SpeakerPosition& { return speakers[static_cast<size_t> (o)]; };

    struct Unit
    {
        int first = -1;
        int second = -1; // the mirror of `first`, or -1
        float distance = 0.0f;
    };

    std::vector<Unit> units;

    if (! onMedianLine (position))
    {
        const bool left = position.x < 0.0f;
        std::vector<int> sameSide;

        for (const auto o : reachable)
            if (left ? at (o).x <= samePlace : at (o).x >= -samePlace)
                sameSide.push_back (o);

        if (! sameSide.empty())
            reachable = std::move (sameSide);

        for (const auto o : reachable)
            units.push_back ({ o, -1, distance (position, at (o)) });
    }
    else
    {
        std::vector<bool> taken (speakers.size(), false);

        for (size_t k = 0; k < reachable.size(); ++k)
        {
            const int o = reachable[k];

            if (taken[static_cast<size_t> (o)])
                continue;

            Unit unit { o, -1, distance (position, at (o)) };

            if (! onMedianLine (at (o)))
            {
                for (size_t j = k + 1; j < reachable.size() && unit.second < 0; ++j)
                {
                    const int m = reachable[j];

                    if (! taken[static_cast<size_t> (m)] && mirrorEachOther (at (o), at (m)))
                    {
                        unit.second = m;
                        taken[static_cast<size_t> (m)] = true;
                    }
                }
            }

            units.push_back (unit);
        }
    }

    // Stable: on equal distances the unit whose first output comes first in the layout wins.
    std::stable_sort (units.begin(), units.end(), [] (const Unit& a, const Unit& b) { return a.distance < b.distance; });

    const auto give = [&row] (const Unit& unit, float gain)
    {
        if (unit.second < 0)
        {
            row[static_cast<size_t> (unit.first)] = gain;
            return;
        }

        row[static_cast<size_t> (unit.first)] = 0.5f * gain;
        row[static_cast<size_t> (unit.second)] = 0.5f * gain;
    };

    if (units.empty())
        return;

    if (units.size() == 1 || units.front().second >= 0)
    {
        give (units.front(), 1.0f);
        return;
    }

    // Amplitude panning: the two gains sum to 1, the nearer unit never gets less.
    const float dn = units[0].distance;
    const float dx = units[1].distance;
    const float share = dn / std::max (dn + dx, 1.0f);
    give (units[0], 1.0f - share);
    give (units[1], share);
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

void buildMixMatrix (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, GainMatrix& matrix,
                     const PlacedChannels& placed)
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
        auto type = (int) inputTypes[i];

        // A channel with a place of its own plays there as a speaker the device lacks does, or,
        // when its label names an LFE channel, as one.
        const auto place = std::find_if (placed.begin(), placed.end(), [type] (const auto& p) { return p.channel == type; });
        const bool hasPlace = place != placed.end() && place->place.type >= 1 && place->place.type <= 127;

        if (hasPlace)
            type = place->place.type;

        const auto position = hasPlace && ! isLfe (type) ? place->place : getSpeakerPosition (type, stereo);

        if (! hasPlace)
        {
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

            if (const int surround = surroundOfItsSide (type, output); surround >= 0)
            {
                row[static_cast<size_t> (surround)] = 1.0f;
                continue;
            }
        }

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

            // An LFE output carries LFE channels only: a full-range channel goes to the others
            // (where there are any).
            const bool skipLfeOutputs = ! isLfe (type) && numLfeOutputs < numOutputs;
            std::vector<int> reachable;

            for (int o = 0; o < numOutputs; ++o)
                if (! (skipLfeOutputs && isLfe (arrangement.speakers[static_cast<size_t> (o)].type)))
                    reachable.push_back (o);

            panPlacedChannel (position, hasPlace ? std::nullopt : earLevelAzimuth (type), arrangement, std::move (reachable), row);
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
