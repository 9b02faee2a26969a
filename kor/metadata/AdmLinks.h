#pragma once

#include "kor/metadata/AudioTrackInfo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <vector>

namespace kor
{

struct AdmCommonChannel;

// The ADM link of one file's channels, found once for all of them: the "chna" chunk node, the
// ADM format tree and the programme start, with indexes over their children. A lookup that
// kor::fillTrackFromAdm and kor::createAdmObjectsTree make per channel would otherwise walk the
// chunk list and every ADM element again for each channel, which makes a file of many channels
// take minutes. The answers are those of the plain lookups (juce::ValueTree::getChildWithProperty,
// a text compared ignoring case); the indexes only make them fast.
//
// Reads the metadata tree it is given; the tree must not change while this object is in use.
class AdmLinks
{
public:
    explicit AdmLinks (const juce::ValueTree& metadata);
    ~AdmLinks();

    // Whether the file has both a chna chunk and an ADM description.
    bool isLinked() const noexcept { return m_chna.isValid() && m_format.isValid(); }

    // See kor::fillTrackFromAdm and kor::createAdmObjectsTree.
    void fillTrack (AudioTrackInfo& track) const;
    juce::ValueTree createObjectsTree (int channel, double timecodeRate, const juce::String& timecodeFlag) const;

private:
    class ChildLookup;

    juce::ValueTree findRow (int channel) const;

    // A loudspeaker channel of the common definitions, as a described one fills the track.
    static void fillFromCommonChannel (AudioTrackInfo& track, const AdmCommonChannel& channel);

    // The channel format a track format leads to through its stream format; invalid where a link
    // is missing.
    juce::ValueTree findChannelFormat (const juce::ValueTree& trackFormat) const;

    juce::ValueTree m_chna;
    juce::ValueTree m_format;
    double m_programmeStart = 0.0;

    std::unique_ptr<ChildLookup> m_rows, m_packs, m_trackFormats, m_streamFormats, m_channelFormats;

    // The ADM elements by each of their "audioTrackUIDRef" texts in upper case, in document order.
    std::map<juce::String, std::vector<juce::ValueTree>> m_elementsByTrackUid;

    JUCE_DECLARE_NON_COPYABLE (AdmLinks)
};

} // namespace kor
