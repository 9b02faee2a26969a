#pragma once

#include "kor/metadata/AudioTrackInfo.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kor
{

// Readers of the ADM link between a file's channels and its ADM description: the "chna" chunk
// gives each track (index from 1) its audio track UID, track format and pack format; the ADM
// format tree (kor::findAdmFormat) describes those formats. Both take the model's metadata tree.
// For many channels, kor::AdmLinks answers the same for each channel without searching again.

// Completes the record of the channel track.index (from 0): packFormatName from the pack format;
// formatDefinition from the track format; then, through its stream format to its channel format,
// name, nonSpeakerType and, for "DirectSpeakers" channels, channelType (from the block format's
// loudspeaker label, else the channel format's name; 0 when neither names a known speaker) and
// speakerLabel. A missing link ends the chain; what was set stays. IDs the file does not describe
// may be those of the common definitions' loudspeaker channels and packs, also in a chna chunk
// without an ADM description.
void fillTrackFromAdm (const juce::ValueTree& metadata, AudioTrackInfo& track);

// The "Objects" tree of a channel (from 0): one child per ADM audio object that plays the
// channel's track (any of the tracks it references), typed by the object's name ("Object" without
// one), with "Start" (from the programme start), "Duration" and, where a block format places it,
// "Azimuth", "Elevation" and "Distance", or for cartesian positions "X", "Y", "Z", "Width",
// "Height" and "Depth"; for an HOA component "Order", "Degree" and "Normalisation" instead, for a
// binaural channel its "Ear". An object that names a pack is placed by the channel's own channel
// format (the file's, else that of the common definitions, whose speakers stand where their
// labels say); only where none is known, by the first channel format of the pack. Times are
// written at the given timecode rate and flag. The first AdmLinks::maxObjectsPerChannel objects
// are listed; "Objects not listed" counts the rest. Invalid when no object plays the track (a
// track without a UID is played by none), or without a chna chunk or an ADM description. The
// trees of all of a file's channels come from AdmLinks::createObjectsTrees, which bounds them
// together.
juce::ValueTree createAdmObjectsTree (const juce::ValueTree& metadata, int channel, double timecodeRate,
                                      const juce::String& timecodeFlag);

} // namespace kor
