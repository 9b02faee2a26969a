#pragma once

#include "kor/core/KeyedHash.h"
#include "kor/metadata/AudioTrackInfo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <utility>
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

    // The object nodes the trees of one file hold together. Each node is a row of the metadata
    // panel, made while the window waits: objects that name the tracks of many channels would
    // otherwise be listed again under every one of them.
    static constexpr int maxObjectsPerFile = 8192;

    explicit AdmLinks (const juce::ValueTree& metadata);
    ~AdmLinks();

    // Whether the file has both a chna chunk and an ADM description.
    bool isLinked() const noexcept { return m_chna.isValid() && m_format.isValid(); }

    // Whether the ADM says what the file's channels are, and so gives its layout: an ADM
    // description, or a chna chunk whose rows name channels of the common definitions.
    bool describesLayout() const noexcept { return m_format.isValid() || m_namesCommonChannels; }

    // See kor::fillTrackFromAdm.
    void fillTrack (AudioTrackInfo& track) const;

    // The objects trees of the channels 0 .. numChannels - 1 (see kor::createAdmObjectsTree),
    // made together so that they stay within maxObjectsPerFile. Each channel lists the first
    // maxObjectsPerChannel of the objects that play it. Where the file's bound does not leave
    // room for them all, objects that no channel lists yet come first, and a channel whose
    // objects are all listed already shows them only while room is left; a channel that does not
    // list all of its objects names the channels that list the others ("Objects listed under
    // channel") and counts those that no channel lists ("Objects not listed"). A track that
    // carries several UIDs (chna rows of one track index: objects that follow one another on it)
    // is listed by its first; the channel counts the others ("Other tracks not listed") and the
    // objects that play them that no channel lists ("Objects of other tracks not listed").
    struct ObjectsTrees
    {
        // One per channel; invalid where no object plays the channel.
        std::vector<juce::ValueTree> channels;

        // The objects that play one of the channels and are listed under none: each counted
        // once, however many channels it plays.
        juce::int64 numNotListed = 0;
    };

    ObjectsTrees createObjectsTrees (int numChannels, double timecodeRate, const juce::String& timecodeFlag) const;

    // The objects tree of one channel, as the only channel of the file.
    juce::ValueTree createObjectsTree (int channel, double timecodeRate, const juce::String& timecodeFlag) const;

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

    struct Player;

    // The channel formats a pack lists: the first, and the place of each (IDs in upper case).
    struct PackChannels
    {
        juce::ValueTree pack;
        juce::String first;
        KeyedHashMap<juce::String, int> places;

        // The player whose packs were read last that names it: each pack once per player.
        mutable const Player* namedBy = nullptr;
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

    // An ADM element that plays tracks, and whether it names a pack. What it names is read
    // once, however many channels list it (an object of thousands of tracks has thousands of
    // child elements).
    struct Player
    {
        juce::ValueTree element;
        bool namesPack = false;

        // The packs the file describes among those it names, each once, in the order it first
        // names them: found when it is first listed; and, for one that names many, the place of
        // each in that order, sorted by pack.
        mutable std::optional<std::vector<const PackChannels*>> packs;
        mutable std::vector<std::pair<const PackChannels*, size_t>> placeOfPack;
    };

    // The players of one track, in document order (places in m_players).
    using TrackPlayers = std::vector<size_t>;

    // A pack that lists a channel format, with the channel's place in it.
    using PackPlace = std::pair<const PackChannels*, int>;

    ObjectsTrees createTrees (const std::vector<int>& channels, double timecodeRate, const juce::String& timecodeFlag) const;

    // The node of one object as it plays on a channel whose own channel format is `own`.
    juce::ValueTree makeObjectNode (const Player& player, const ChannelOfRow& own, double timecodeRate,
                                    const juce::String& timecodeFlag) const;

    const std::vector<const PackChannels*>& packsOf (const Player& player) const;

    // The first pack the player names that lists the channel format (its ID in upper case);
    // null when none does.
    PackPlace findPackListing (const Player& player, const juce::String& channelId) const;

    // The packs the file describes that list a channel format (its ID in upper case).
    const std::vector<PackPlace>& packsListing (const juce::String& channelId) const;

    std::vector<Player> m_players;

    // The players of each track, by each "audioTrackUIDRef" text of theirs in upper case.
    KeyedHashMap<juce::String, TrackPlayers> m_playersByTrackUid;

    mutable KeyedHashMap<juce::String, std::unique_ptr<PackChannels>> m_packChannels;

    // Made when an object that names many packs is first listed: with it, finding the pack of
    // such an object that lists a channel costs no more than the few packs that list the channel.
    mutable std::optional<KeyedHashMap<juce::String, std::vector<PackPlace>>> m_packsListing;

    JUCE_DECLARE_NON_COPYABLE (AdmLinks)
};

} // namespace kor
