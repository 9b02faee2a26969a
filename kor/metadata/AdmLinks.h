#pragma once

#include "kor/metadata/AudioTrackInfo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <unordered_map>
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
// A chna chunk without an ADM document still links the channels whose rows name track formats
// of the common definitions: those need no document to say what they are.
//
// Reads the metadata tree it is given; the tree must not change while this object is in use.
class AdmLinks
{
public:
    // The ADM objects listed under one channel. A track is played by one object, or by a few;
    // past this many the rest are counted, not listed.
    static constexpr int maxObjectsPerChannel = 1024;

    explicit AdmLinks (const juce::ValueTree& metadata);
    ~AdmLinks();

    // Whether the file has both a chna chunk and an ADM description.
    bool isLinked() const noexcept { return m_chna.isValid() && m_format.isValid(); }

    // Whether the ADM says what the file's channels are, and so gives its layout: an ADM
    // description, or a chna chunk whose rows name channels of the common definitions.
    bool describesLayout() const noexcept { return m_format.isValid() || m_namesCommonChannels; }

    // See kor::fillTrackFromAdm and kor::createAdmObjectsTree. Over all the channels of one
    // AdmLinks, the objects trees list the objects of a track UID no more often than there are
    // (channels that share a track UID would otherwise list them again for each): what they list
    // stays within what the ADM description holds.
    void fillTrack (AudioTrackInfo& track) const;
    juce::ValueTree createObjectsTree (int channel, double timecodeRate, const juce::String& timecodeFlag) const;

    // The objects that the trees made so far left out.
    juce::int64 getNumObjectsNotListed() const noexcept { return m_objectsNotListed; }

    // The type definition of a channel's channel format ("DirectSpeakers", "HOA", "Binaural"...);
    // empty when no channel format is known for it.
    juce::String getTypeDefinition (int channel) const;

private:
    class ChildLookup;

    // The channel format a chna row leads to: described in the file's ADM, else one of the
    // common definitions; `id` is its ID as the file's references write it.
    struct ChannelOfRow
    {
        juce::ValueTree format;
        const AdmCommonChannel* common = nullptr;
        juce::String id;

        bool isKnown() const noexcept { return format.isValid() || common != nullptr; }
    };

    // The channel formats a pack lists: the first, and the place of each (IDs in upper case).
    struct PackChannels
    {
        juce::ValueTree pack;
        juce::String first;
        std::unordered_map<juce::String, int> places;
    };

    juce::ValueTree findRow (int channel) const;
    ChannelOfRow findChannelOfRow (const juce::ValueTree& row) const;

    // The channel formats of a pack the file describes; null for any other ID.
    const PackChannels* findPackChannels (const juce::String& packId) const;

    // A loudspeaker channel of the common definitions, as a described one fills the track.
    static void fillFromCommonChannel (AudioTrackInfo& track, const AdmCommonChannel& channel);

    juce::ValueTree m_chna;
    juce::ValueTree m_format;
    bool m_namesCommonChannels = false;
    double m_programmeStart = 0.0;

    std::unique_ptr<ChildLookup> m_rows, m_packs, m_trackFormats, m_streamFormats, m_channelFormats;

    // An ADM element that plays tracks, with the packs it names: read once, however many
    // channels list it (an object of thousands of tracks has thousands of child elements).
    struct Player
    {
        juce::ValueTree element;
        juce::StringArray packIds;
    };

    std::vector<Player> m_players;

    // The players of one track, in document order (places in m_players), and how many more
    // times the objects trees may list one of them: each once, whichever channel names the track.
    struct TrackPlayers
    {
        std::vector<size_t> players;
        mutable juce::int64 listable = 0;
    };

    // The players of each track, by each "audioTrackUIDRef" text of theirs in upper case.
    std::map<juce::String, TrackPlayers> m_playersByTrackUid;

    mutable std::unordered_map<juce::String, std::unique_ptr<PackChannels>> m_packChannels;
    mutable juce::int64 m_objectsNotListed = 0;

    JUCE_DECLARE_NON_COPYABLE (AdmLinks)
};

} // namespace kor
