#pragma once

#include "kor/metadata/AudioTrackInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace kor
{

// The metadata model of one audio file: the metadata tree ("MetaData" > "Chunks" > one node per
// chunk), the display sections built from it, the track records of its channels, the member files
// of a multi-mono set, a few flags, the start time and three summary texts.
//
// A value type. Assigning one model to another shares the two trees (the framework's reference
// counting) and copies or moves everything else. The members are read directly by the engine,
// the main window and the panels. A model has no lock: one thread at a time.
class AudioMetadata
{
public:
    AudioMetadata();
    ~AudioMetadata() = default;

    AudioMetadata (const AudioMetadata&) = default;
    AudioMetadata& operator= (const AudioMetadata&) = default;

    // Takes the other model over: exchanges the file path and the summaries with it, shares its
    // trees, takes its five lists (leaving them empty there) and copies its flags and start time.
    AudioMetadata& operator= (AudioMetadata&& other) noexcept;

    // Back to the initial state, except for m_setChannelNames: the set search empties and refills
    // those itself, and nothing reads them while m_setFiles is empty.
    void reset();

    // Forgets the multi-mono set: empties m_setFiles and m_setTracks.
    void clearTracks();

    // Appends a "Chunks" tree describing a framework reader's audio ("fmt", "juce" when the reader
    // has metadata values, "data"), the same shape a WAV file's tree has. The file is used only
    // for its extension. Callers reset the model first.
    void fillFromReader (const juce::AudioFormatReader& reader, const juce::File& file);

    // The broadcast time reference in samples since midnight: "time_reference_low" +
    // "time_reference_high" x 2^32 of the first "bext" chunk. No value when a word is missing or
    // negative, or when the sum does not fit a signed 64-bit count.
    static std::optional<juce::int64> getTimeReference (const juce::ValueTree& metadata);

    // The sum of the two 32-bit words of a time reference, without overflow; no value when a word
    // is negative or the sum lies beyond the signed 64-bit range.
    static std::optional<juce::int64> combineTimeReference (juce::int64 low, juce::int64 high);

    // The channel count: the number of files of the multi-mono set when there is one, else
    // "num_channels" of the "fmt" chunk; 0 when that is missing.
    int getNumChannels() const;

    // The track record of one channel, by value. On first need the records of all channels are
    // gathered from the tree (channel mask, iXML track list, the multi-mono set's records) and
    // kept in m_tracks, each with the channel layout deduced for the whole file. A channel beyond
    // the gathered ones (a negative one too) gives the default record for that index.
    AudioTrackInfo gatherAudioTracks (int channel);

    // One display name per channel: the track's name, else its function, else the framework's name
    // of the channel's speaker in the file's layout ("Left", "Discrete 3", "Unknown"). Channels
    // known only from the layout are left out unless all channels are asked for.
    juce::StringArray getChannelNames (bool allChannels);

    juce::String m_filePath;
    juce::ValueTree m_metadata;
    juce::ValueTree m_display;
    std::vector<AudioTrackInfo> m_tracks;
    std::vector<AudioTrackInfo> m_ixmlTracks;
    std::vector<AudioTrackInfo> m_setTracks;
    std::vector<juce::File> m_setFiles;
    std::vector<juce::String> m_setChannelNames;
    bool m_isValid = false;
    bool m_notPlainWave = true;
    bool m_detailsBuilt = false;
    double m_timeReferenceSeconds = -1.0; // -1.0: not computed yet
    juce::String m_ixmlSummary;
    juce::String m_infoSummary;
    juce::String m_librarySummary;

private:
    void gatherTracks();
    void readIxmlTrackList();

    JUCE_LEAK_DETECTOR (AudioMetadata)
};

} // namespace kor
