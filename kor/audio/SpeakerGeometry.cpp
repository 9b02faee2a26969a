/*
 * Converts between speaker types, directions in degrees and positions in a box whose x runs left
 * to right, y back to front and z bottom to top, each from -1 to 1. Speaker types are looked up in
 * a fixed table, while directions are interpolated along the outline in `edge`.
 * getAzimuthOfPosition walks the same outline backwards, so a change to its corners alters both
 * conversions together. SpeakerArrangement applies the type lookup to a whole layout.
 */
#include "kor/audio/SpeakerGeometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kor
{

// The layout matters only for the front pair: types that share a place, such as the centre and
// both LFE channels, get equal coordinates and differ in `type` alone.
SpeakerPosition getSpeakerPosition (int type, const juce::AudioChannelSet& layout)
{
    using Set = juce::AudioChannelSet;

    const auto at = [type] (float x, float y, float z) { return SpeakerPosition { type, x, y, z }; };
    // When the layout has a wide left channel, the wide pair takes the front corners and left and
    // right move in to x = -0.5 and 0.5; otherwise left and right stand in the corners themselves.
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
        // A type without a place of its own goes to the middle of the box, for which
        // getAzimuthOfPosition finds no direction.
        default:                      return at (0.0f, 0.0f, 0.0f);
    }
}

namespace
{
// The box's edge from the front centre round the left side to the back centre, as (azimuth in
// degrees, distance from the median line, front-back position). The rear corner stands for all
// directions from 110 to 135 degrees.
struct Corner
{
    double azimuth, across, along;
};

// Covers one side only; callers mirror it by the sign of the azimuth or of x. Azimuths must rise
// strictly, because getPositionOfDirection divides by the difference between neighbours, and must
// end at 180 so that every turn falls into a section.
constexpr Corner edge[] = {
    { 0.0, 0.0, 1.0 }, { 30.0, 1.0, 1.0 }, { 90.0, 1.0, 0.0 }, { 110.0, 1.0, -1.0 }, { 135.0, 1.0, -1.0 }, { 180.0, 0.0, -1.0 },
};
} // namespace

SpeakerPosition getPositionOfDirection (double azimuth, double elevation, int type)
{
    // Within (-180, 180]; a direction that is no number is the front.
    auto a = std::isfinite (azimuth) ? std::fmod (azimuth, 360.0) : 0.0;

    // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough:
    // 270 becomes -90, and -180 becomes 180.
    if (a > 180.0)
        a -= 360.0;
    else if (a <= -180.0)
        a += 360.0;

    const auto turn = std::abs (a);
    double across = 0.0, along = -1.0;

    for (size_t k = 1; k < std::size (edge); ++k)
    {
        if (turn <= edge[k].azimuth)
        {
            const auto& from = edge[k - 1];
            // The share of the section already covered, in degrees. A turn of 60 lies halfway
            // between 30 and 90, which gives across 1 and along 0.5.
            const auto share = (turn - from.azimuth) / (edge[k].azimuth - from.azimuth);
            across = from.across + share * (edge[k].across - from.across);
            along = from.along + share * (edge[k].along - from.along);
            break;
        }
    }

    constexpr double layer = 30.0;
    const auto e = std::isfinite (elevation) ? juce::jlimit (-90.0, 90.0, elevation) : 0.0;
    // Height grows linearly up to 30 degrees and then stays at the top or bottom. Above that the
    // position moves inward instead: an elevation of 60 gives height 1 and inward 0.5, and 90 ends
    // at the centre of the ceiling.
    const auto height = juce::jlimit (-1.0, 1.0, e / layer);
    const auto inward = std::abs (e) > layer ? (90.0 - std::abs (e)) / (90.0 - layer) : 1.0;

    // Positive azimuths are to the left, where x is negative.
    const auto x = (a > 0.0 ? -across : across) * inward;
    return { type, (float) x, (float) (along * inward), (float) height };
}

// Gives the azimuths that getPositionOfDirection would place here, ignoring height. The result is
// a span because the rear corner stands for many directions; elsewhere both ends agree to within
// rounding. A position on the vertical axis has no azimuth and gives nullopt.
std::optional<AzimuthSpan> getAzimuthOfPosition (const SpeakerPosition& position)
{
    // A position moved inward (a speaker higher up than the top) keeps its direction: scaled
    // back out onto the box's edge it stands where its azimuth put it.
    const auto reach = std::max (std::abs ((double) position.x), std::abs ((double) position.y));
    constexpr double onEdge = 1.0e-4;

    if (reach <= onEdge)
        return std::nullopt;

    const auto across = std::abs ((double) position.x) / reach;
    const auto along = (double) position.y / reach;
    std::optional<AzimuthSpan> span;

    // Widens the span to take in the azimuth. A corner shared by two sections is reported by both,
    // and the duplicate changes nothing.
    const auto add = [&span] (double azimuth)
    {
        if (! span.has_value())
            span = AzimuthSpan { azimuth, azimuth };

        span->from = std::min (span->from, azimuth);
        span->to = std::max (span->to, azimuth);
    };

    // Sections are all checked, without stopping at the first match, because the rear corner needs
    // both its ends, 110 and 135.
    for (size_t k = 1; k < std::size (edge); ++k)
    {
        const auto& from = edge[k - 1];
        const auto& to = edge[k];
        const auto dAcross = to.across - from.across;
        const auto dAlong = to.along - from.along;
        // The squared length, as the projection below needs it. It is zero for the section from
        // 110 to 135 degrees, whose ends coincide, and dividing by it must be avoided.
        const auto length = dAcross * dAcross + dAlong * dAlong;

        // The rear corner: one place for a span of directions.
        if (length <= 0.0)
        {
            if (std::abs (across - from.across) <= onEdge && std::abs (along - from.along) <= onEdge)
            {
                add (from.azimuth);
                add (to.azimuth);
            }

            continue;
        }

        // Projects the point onto the section: 0 is its start and 1 its end. For across 1 and
        // along 0.5 on the section from 30 to 90 degrees this is 0.5.
        const auto share = ((across - from.across) * dAcross + (along - from.along) * dAlong) / length;

        if (share < -onEdge || share > 1.0 + onEdge)
            continue;

        const auto t = juce::jlimit (0.0, 1.0, share);

        // The projection alone also accepts points off to the side of the section, so the point
        // must lie within the tolerance of its foot as well.
        if (std::abs (from.across + t * dAcross - across) <= onEdge && std::abs (from.along + t * dAlong - along) <= onEdge)
            add (from.azimuth + t * (to.azimuth - from.azimuth));
    }

    // Positive azimuths are to the left, where x is negative; the median line belongs to the left.
    if (span.has_value() && position.x > (float) onEdge)
        span = AzimuthSpan { -span->from, -span->to };

    return span;
}

void SpeakerArrangement::setChannelSet (const juce::AudioChannelSet& newLayout)
{
    layout = newLayout;
    // Rebuilt from scratch in the order of the layout's channel types, so that speaker i describes
    // channel i.
    speakers.clear();

    for (const auto type : layout.getChannelTypes())
        speakers.push_back (getSpeakerPosition (type, layout));
}

} // namespace kor
