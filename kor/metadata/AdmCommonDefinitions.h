#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kor
{

// The "DirectSpeakers" elements of the ADM common definitions: IDs a file may refer to in its
// chna rows and audioTrackUIDs without describing them in its own axml. A track format
// AT_0001nnnn_01 leads through the stream format AS_0001nnnn to the channel format AC_0001nnnn;
// the packs AP_0001nnnn are the loudspeaker layouts of the common definitions.
struct AdmCommonChannel
{
    int number;              // nnnn of AC_0001nnnn
    const char* name;        // its audioChannelFormatName
    const char* speakerLabel;
};

// The common channel format that a track format ID ("AT_0001000a_01"), a stream format ID
// ("AS_0001000a") or a channel format ID ("AC_0001000a") leads to, the hexadecimal digits in
// any case; null for any other ID.
const AdmCommonChannel* findAdmCommonChannel (const juce::String& id);

// The name of a common pack format ("4+7+0" for "AP_00010017"); empty for any other ID, and for
// the common packs whose names are not known here.
juce::String findAdmCommonPackName (const juce::String& id);

// Where a loudspeaker label places its speaker, in degrees, as the common definitions place it:
// the layer gives the elevation ("M" 0, "U" 30, "UH" 45, "T" 90, "B" -30), the digits the
// azimuth (positive to the left). A screen-edge speaker ("M+SC") follows the edge of the screen
// and has no azimuth of its own. Nothing for a label that names no place (the LFE channels).
// The label may be written as a name ("urn:itu:bs:2051:0:speaker:U+135").
struct AdmSpeakerPosition
{
    std::optional<double> azimuth;
    double elevation = 0.0;
};

std::optional<AdmSpeakerPosition> findAdmSpeakerPosition (const juce::String& label);

} // namespace kor
