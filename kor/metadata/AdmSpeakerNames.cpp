// The speakers of ADM "DirectSpeakers" channels, by their loudspeaker label and by the name of
// their channel format.

#include "kor/metadata/NameTables.h"

#include "kor/metadata/AdmCommonDefinitions.h"
#include "kor/metadata/AudioTrackInfo.h"

#include <cmath>
#include <vector>

namespace kor
{

namespace
{
struct SpeakerOfName
{
    const char* name;
    int type;
};

// Loudspeaker labels: layer ("M" middle, "U" upper, "UH" above the upper, "T" top, "B" bottom),
// the azimuth's sign and three digits of degrees (positive to the left) or "SC" for a screen edge,
// and the LFE channels. Each becomes the framework's speaker at that place, so that the
// five-channel layouts with the surrounds at 110 degrees and the seven-channel ones with sides at
// 90 and backs at 135 degrees are the framework's own 5.1, 5.1.4, 7.1 and 7.1.4 layouts. Where
// the framework has no speaker of its own, a label takes a near one that the layouts holding
// that label leave free: the screen edges (inside the front pair) are the centre pair, the
// speakers at 45 degrees the wide pair, the back centre above the upper layer the top rear
// centre, the diffuse backs the backs, the left and right LFE channels the two LFE ones. A layout
// holds each speaker once: a second channel on one becomes a discrete channel of the layout that
// plays at its own label's place.
const SpeakerOfName speakerLabels[] = {
    { "M+000", 3 },  { "M+030", 1 },  { "M-030", 2 },  { "M+022", 7 },  { "M-022", 8 },
    { "M+SC", 7 },   { "M-SC", 8 },   { "M+045", 22 }, { "M-045", 23 },
    { "M+060", 22 }, { "M-060", 23 }, { "M+090", 10 }, { "M-090", 11 }, { "M+110", 5 },
    { "M-110", 6 },  { "M+135", 20 }, { "M-135", 21 }, { "M+180", 9 },
    { "M+135_Diff", 20 }, { "M-135_Diff", 21 },
    { "U+000", 14 }, { "U+030", 13 }, { "U-030", 15 }, { "U+045", 13 }, { "U-045", 15 },
    { "U+090", 28 }, { "U-090", 29 }, { "U+110", 16 }, { "U-110", 18 }, { "U+135", 16 },
    { "U-135", 18 }, { "U+180", 17 },
    { "UH+180", 17 },
    { "T+000", 12 },
    { "B+000", 63 }, { "B+045", 62 }, { "B-045", 64 },
    { "LFE", 4 },    { "LFE1", 4 },   { "LFE2", 19 }, { "LFEL", 4 }, { "LFER", 19 },
};

// The form of a label as a name: "urn:itu:bs:2051:<version>:speaker:M+030".
const juce::String labelUrnPrefix { "urn:itu:bs:2051:" };

// Channel format names: the names of the common definitions' speaker channels and the
// room-centric names. "Center" is read as "Centre" before the lookup.
const SpeakerOfName channelFormatNames[] = {
    { "FrontLeft", 1 },
    { "FrontRight", 2 },
    { "FrontCentre", 3 },
    { "LowFrequencyEffects", 4 },
    { "LowFrequencyEffects1", 4 },
    { "LowFrequencyEffects2", 19 },
    { "LowFrequencyEffectsL", 4 },
    { "LowFrequencyEffectsR", 19 },
    { "SurroundLeft", 5 },
    { "SurroundRight", 6 },
    { "FrontLeftOfCentre", 7 },
    { "FrontRightOfCentre", 8 },
    { "FrontLeftScreen", 7 },
    { "FrontRightScreen", 8 },
    { "FrontLeftMid", 22 },
    { "FrontRightMid", 23 },
    { "BackCentre", 9 },
    { "SideLeft", 10 },
    { "SideRight", 11 },
    { "TopCentre", 12 },
    { "TopFrontLeft", 13 },
    { "TopFrontCentre", 14 },
    { "TopFrontRight", 15 },
    { "TopBackLeft", 16 },
    { "TopSurroundLeft", 16 },
    { "TopBackCentre", 17 },
    { "UpperTopBackCentre", 17 },
    { "TopBackRight", 18 },
    { "TopSurroundRight", 18 },
    { "BackLeft", 20 },
    { "BackRight", 21 },
    { "BackLeftMidDiffuse", 20 },
    { "BackRightMidDiffuse", 21 },
    { "FrontLeftWide", 22 },
    { "FrontRightWide", 23 },
    { "TopSideLeft", 28 },
    { "TopSideRight", 29 },
    { "BottomFrontLeft", 62 },
    { "BottomFrontLeftMid", 62 },
    { "BottomFrontCentre", 63 },
    { "BottomFrontRight", 64 },
    { "BottomFrontRightMid", 64 },
    { "RoomCentricLeft", 1 },
    { "RoomCentricRight", 2 },
    { "RoomCentricCentre", 3 },
    { "RoomCentricLFE", 4 },
    { "RoomCentricLeftSideSurround", 10 },
    { "RoomCentricRightSideSurround", 11 },
    { "RoomCentricLeftRearSurround", 20 },
    { "RoomCentricRightRearSurround", 21 },
    { "RoomCentricLeftTopSurround", 16 },
    { "RoomCentricRightTopSurround", 18 },
    { "RoomCentricLeftSurround", 5 },
    { "RoomCentricRightSurround", 6 },
};

// The elevations of a layer's speakers that a direction may have and still stand on one of them,
// in degrees, around the elevation the layer's labels give.
struct LayerBand
{
    double nominal, lowest, highest;
};

const LayerBand layerBands[] = {
    { 0.0, -10.0, 15.0 }, { 30.0, 20.0, 55.0 }, { 45.0, 40.0, 60.0 }, { -30.0, -45.0, -15.0 }, { 90.0, 75.0, 90.0 },
};

// How far a direction's azimuth may be from a speaker's, in degrees, and still be on it.
constexpr double azimuthTolerance = 10.0;

// From this elevation up (the top layer) every azimuth is the same speaker.
constexpr double topElevation = 75.0;

double radians (double degrees)
{
    return degrees * juce::MathConstants<double>::pi / 180.0;
}

double degrees (double radians)
{
    return radians * 180.0 / juce::MathConstants<double>::pi;
}

// The angle between two azimuths, 0 to 180 degrees.
double azimuthDifference (double a, double b)
{
    const auto d = std::fmod (std::abs (a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The angle between two directions on the sphere, in degrees.
double angleBetween (const SpeakerDirection& a, const SpeakerDirection& b)
{
    const auto cosine = std::sin (radians (a.elevation)) * std::sin (radians (b.elevation))
                      + std::cos (radians (a.elevation)) * std::cos (radians (b.elevation)) * std::cos (radians (a.azimuth - b.azimuth));
    return degrees (std::acos (juce::jlimit (-1.0, 1.0, cosine)));
}

const LayerBand* bandOf (double nominalElevation)
{
    for (const auto& band : layerBands)
        if (band.nominal == nominalElevation)
            return &band;

    return nullptr;
}

int lookUp (const SpeakerOfName* begin, const SpeakerOfName* end, const juce::String& name)
{
    for (auto* entry = begin; entry != end; ++entry)
        if (name.equalsIgnoreCase (entry->name))
            return entry->type;

    return 0;
}
} // namespace

juce::String getShortAdmSpeakerLabel (const juce::String& label)
{
    const auto text = label.trim();
    return text.startsWithIgnoreCase (labelUrnPrefix) ? text.fromLastOccurrenceOf (":", false, false) : text;
}

juce::String getPlacedChannelName (const AudioTrackInfo& track)
{
    if (const auto label = getShortAdmSpeakerLabel (track.speakerLabel); label.isNotEmpty())
        return label;

    return track.name.isNotEmpty() ? track.name : getChannelTypeName (track.placedSpeaker);
}

int channelTypeFromAdmSpeakerLabel (const juce::String& label)
{
    return lookUp (std::begin (speakerLabels), std::end (speakerLabels), getShortAdmSpeakerLabel (label));
}

SpeakerOfDirection findSpeakerOfAdmDirection (const SpeakerDirection& direction)
{
    SpeakerOfDirection found;

    if (! std::isfinite (direction.azimuth) || ! std::isfinite (direction.elevation))
        return found;

    // The places of the labels, read once: a file of many channels asks for each of them.
    struct Place
    {
        int type;
        SpeakerDirection at;
    };

    static const auto places = []
    {
        std::vector<Place> list;

        // The LFE channels and the screen edges have no place of their own.
        for (const auto& entry : speakerLabels)
            if (const auto place = findAdmSpeakerPosition (entry.name); place.has_value() && place->azimuth.has_value())
                list.push_back ({ entry.type, { *place->azimuth, place->elevation } });

        return list;
    }();

    double nearest = 1000.0, nearestOn = 1000.0;

    for (const auto& [type, at] : places)
    {
        const auto angle = angleBetween (direction, at);

        if (angle < nearest)
        {
            nearest = angle;
            found.nearest = type;
        }

        const auto* band = bandOf (at.elevation);

        if (band == nullptr || direction.elevation < band->lowest || direction.elevation > band->highest)
            continue;

        const bool top = at.elevation >= topElevation;

        if ((top || azimuthDifference (direction.azimuth, at.azimuth) <= azimuthTolerance) && angle < nearestOn)
        {
            nearestOn = angle;
            found.speaker = type;
        }
    }

    return found;
}

std::optional<SpeakerDirection> getAdmDirectionOfCartesian (double x, double y, double z)
{
    // The square's edge from the front left clockwise round the listener: the azimuths at the
    // ends of each stretch (a stretch's left end first), which the tangent law joins.
    struct Stretch
    {
        double leftAzimuth, rightAzimuth;
    };

    static constexpr Stretch frontLeft { 30.0, 0.0 }, frontRight { 0.0, -30.0 }, right { -30.0, -110.0 }, rear { -110.0, -250.0 },
        left { 110.0, 30.0 };

    if (! std::isfinite (x) || ! std::isfinite (y) || ! std::isfinite (z))
        return std::nullopt;

    const auto across = juce::jmax (std::abs (x), std::abs (y));
    constexpr double origin = 1.0e-9;

    if (across < origin)
    {
        if (std::abs (z) < origin)
            return std::nullopt;

        return SpeakerDirection { 0.0, z > 0.0 ? 90.0 : -90.0 };
    }

    // The point on the square's edge and how far along its stretch it lies (0 at the left end).
    const auto u = x / across, v = y / across;
    const Stretch* stretch = nullptr;
    double along = 0.0;

    if (std::abs (v) >= std::abs (u))
    {
        if (v > 0.0)
        {
            stretch = u <= 0.0 ? &frontLeft : &frontRight;
            along = u <= 0.0 ? u + 1.0 : u;
        }
        else
        {
            stretch = &rear;
            along = (1.0 - u) / 2.0;
        }
    }
    else if (u > 0.0)
    {
        stretch = &right;
        along = (1.0 - v) / 2.0;
    }
    else
    {
        stretch = &left;
        along = (v + 1.0) / 2.0;
    }

    const auto middle = (stretch->leftAzimuth + stretch->rightAzimuth) / 2.0;
    const auto halfWidth = stretch->rightAzimuth - middle;
    const auto leftGain = std::cos (along * juce::MathConstants<double>::halfPi);
    const auto rightGain = std::sin (along * juce::MathConstants<double>::halfPi);
    const auto share = rightGain / (leftGain + rightGain);
    auto azimuth = middle + degrees (std::atan (2.0 * (share - 0.5) * std::tan (radians (halfWidth))));

    if (azimuth <= -180.0)
        azimuth += 360.0;

    // Up to the square's edge at Z = 1 the elevation grows to 30 degrees; past it, inward, to 90.
    const auto warped = degrees (std::atan2 (std::abs (z), across));
    const auto elevation = warped <= 45.0 ? 30.0 * warped / 45.0 : 30.0 + 60.0 * (warped - 45.0) / 45.0;
    return SpeakerDirection { azimuth, z < 0.0 ? -elevation : elevation };
}

int channelTypeFromAdmChannelFormatName (const juce::String& name)
{
    const auto text = name.trim().replace ("center", "centre", true);
    return lookUp (std::begin (channelFormatNames), std::end (channelFormatNames), text);
}

} // namespace kor
