#pragma once

#include <juce_core/juce_core.h>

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

// The name of a common pack format ("4+7+0" for "AP_00010017"); empty for any other ID.
juce::String findAdmCommonPackName (const juce::String& id);

} // namespace kor
