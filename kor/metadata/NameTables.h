#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace kor
{

struct AudioTrackInfo;
struct SpeakerDirection;

// The registered name of a WAVE format tag ("PCM", "IEEE float", "Extensible", ...); "Unknown"
// for a tag not in the table.
std::string getWaveFormatTagName (int tag);

// The maker's name for a one-byte MIDI manufacturer code as a sampler chunk carries it; "Unknown"
// for every other value, multi-byte codes and values with bits above the low byte included.
std::string getMidiManufacturerName (juce::uint32 code);

// The display name of an ID3v2 frame id (any case): "Title" for "TIT2"; empty for an unknown id.
juce::String getId3FrameDescription (const juce::String& frameId);

//==================================================================================================
// Speaker names. Channel types are juce::AudioChannelSet::ChannelType numbers: 1 to 99 named
// speakers and ambisonic channels, 128 and above discrete channels (128 is the first), 0 none.

// The channel type that a speaker or channel name stands for, as track names, file names and
// channel labels carry it; 0 when it names none. Leading digits n give the discrete channel
// 127 + n; then the abbreviations ("L", "Lfe", "Tsl", "ACN4", exact case), the full names of
// getChannelTypeName ("Left Surround Side", any case) and a few aliases ("Center", "Lsr", any case).
int channelTypeFromName (const juce::String& name);

// The loudspeaker that a track's function (an iXML track's "FUNCTION") names; 0 when it names
// none. The function is a loudspeaker's name as channelTypeFromName reads it, or its abbreviation
// in any letter case ("L", "ls", "LFE", "Left"), alone or followed by "-" and the name of a
// layout or mix ("L-5.1", "Rs-5.1", "R-MIX"). Numbers, ambisonic channels ("W") and names of no
// loudspeaker ("M-S") name none.
int channelTypeFromFunction (const juce::String& function);

// The speakers of a set of channels that names its surrounds "Ls"/"Rs" beside rear surrounds of
// its own ("Lsr"/"Rsr", "Lrs"/"Rrs"): there Ls and Rs are the side surrounds, each on its own
// speaker rather than on the rear one they would otherwise stand in for. A surround whose side
// speaker another channel has already stays as it is. Other types are left alone.
void takeSideSurroundsBesideRears (std::vector<int>& types);

// The speaker of an ADM "DirectSpeakers" channel from the loudspeaker label of its block format
// ("M+030", "U-110", "LFE1", also as "urn:itu:bs:2051:0:speaker:M+030"), and from the name of its
// channel format ("FrontLeft", "TopFrontLeft", "RoomCentricLeft", any case); 0 for none known.
int channelTypeFromAdmSpeakerLabel (const juce::String& label);
int channelTypeFromAdmChannelFormatName (const juce::String& name);

// The speaker of an ADM "DirectSpeakers" channel known only by its position: the speaker whose
// place (as its loudspeaker label gives it) the direction holds within the tolerance of the ITU
// layouts: an azimuth within 10 degrees of the speaker's, an elevation within its layer (middle
// -10 to 15 degrees, upper 20 to 55, above the upper 40 to 60, bottom -45 to -15, top from 75
// up, where the azimuth does not count); the nearest such speaker where several are. `speaker` is
// 0 when none is; `nearest` is then the speaker nearest to it, where it plays as a placed
// channel. LFE channels have no place and are never found so.
struct SpeakerOfDirection
{
    int speaker = 0;
    int nearest = 0;
};

SpeakerOfDirection findSpeakerOfAdmDirection (const SpeakerDirection& direction);

// The direction of an ADM cartesian position (X from -1 left to 1 right, Y from -1 behind to 1 in
// front, Z from -1 below to 1 above), as the ADM renderer maps the cube onto directions: the
// square's corners at 30 and 110 degrees, its front middle at 0, the edges between them by the
// tangent law; Z at the square's edge is 30 degrees up, straight above the middle 90. Nothing
// for the origin, which has no direction.
std::optional<SpeakerDirection> getAdmDirectionOfCartesian (double x, double y, double z);

// Whether a track or channel format name is one that the lookups above read as a loudspeaker's
// ("L", "Left", "FrontLeft"); not an ambisonic component's ("ACN4") nor a discrete number's.
bool namesALoudspeaker (const juce::String& name);

// A loudspeaker label as a name shows it: "M+030" for "urn:itu:bs:2051:0:speaker:M+030", trimmed.
juce::String getShortAdmSpeakerLabel (const juce::String& label);

// The name of a channel that plays at its own label's place because another channel has the
// speaker its label names (AudioTrackInfo::placedSpeaker): its label ("U+135"), else its own
// name, else the name of that speaker.
juce::String getPlacedChannelName (const AudioTrackInfo& track);

// The framework's names of a channel type, completed with the ambisonic channels 36 to 63
// (types 72 to 99), which this framework version does not name: "Ambisonic 36" and "ACN36".
// Any other type is named as juce::AudioChannelSet names it ("Unknown" and an empty
// abbreviation for a type it does not know).
juce::String getChannelTypeName (int type);
juce::String getAbbreviatedChannelTypeName (int type);

} // namespace kor
