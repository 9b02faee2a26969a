/*
 * Both functions forward to a temporary AdmLinks built from the metadata and destroyed within the
 * call, so looping over channels repeats its construction each time.
 */
#include "kor/metadata/AdmTracks.h"

#include "kor/metadata/AdmLinks.h"

namespace kor
{

void fillTrackFromAdm (const juce::ValueTree& metadata, AudioTrackInfo& track)
{
    AdmLinks (metadata).fillTrack (track);
}

juce::ValueTree createAdmObjectsTree (const juce::ValueTree& metadata, int channel, double timecodeRate,
                                      const juce::String& timecodeFlag)
{
    return AdmLinks (metadata).createObjectsTree (channel, timecodeRate, timecodeFlag);
}

} // namespace kor
