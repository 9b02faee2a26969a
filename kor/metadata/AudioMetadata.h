#pragma once

#include "kor/audio/ChannelOrderReader.h"
#include "kor/audio/SpeakerGeometry.h"
#include "kor/metadata/AudioTrackInfo.h"
#include "kor/metadata/CuePoint.h"
#include "kor/metadata/SampleLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

namespace kor
{

class AdmLinks;
struct SetSearchMemo;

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

    // The file data step of processing: records the file's path, describes the file as the
    // "FileData" node and the display section "File Data" (with the file-level rows of "bext" and
    // iXML), puts the metadata tree under a new root named after the file, and for a mono file
    // looks for the other files of its multi-mono set. setSearchMode: 0 no search, 1 by name,
    // 2 lenient (see findMultiMonoSet).
    void addFileData (const juce::File& file, int setSearchMode);

    // The display section of that type, empty on return: an existing one keeps its place and loses
    // its rows and sub-sections, a new one is appended at the end.
    juce::ValueTree getSection (const juce::String& type);

    // The "Info" section (AudioMetadataInfo.cpp).
    // Builds the section from the chunks, in this order: iXML production fields, broadcast
    // extension, cart, XMP, ADM programme and track counts, RIFF INFO, acid, slices, ID3 ("id3"
    // then "id3x"), the framework's tags, display chunks, and last the extra pairs as rows of
    // their own. Rebuilds m_ixmlSummary (iXML rows) and m_infoSummary (all later ones). A
    // section left without rows is removed.
    void addChunkInfo (const juce::StringPairArray& extra);

    //==============================================================================================
    // Queries. The static ones read a metadata tree of either shape (callers pass m_metadata) and
    // answer a neutral value (0, false, no value) for whatever the tree does not hold.

    // The number of set files for a multi-mono set (one file per channel), else "num_channels".
    int getNumChannels() const;

    // Whether the tree describes playable audio: not empty, and channels, bits per sample, bytes
    // per frame, sample rate and length all above 0.
    bool isValid() const;

    // The iXML timecode rate (the first "SPEED" node's TIMECODE_RATE, a fraction) in frames per
    // second; 0.0 when missing.
    static double getTimecodeRate (const juce::ValueTree& metadata);

    // The sampler chunk's "smpte_format"; no value without it (a stored 0 gives 0.0).
    static std::optional<double> getSmpteFormat (const juce::ValueTree& metadata);

    // "bits_per_sample" of "fmt", or its "valid_bits_per_sample" when preferred and present.
    static int getBitsPerSample (const juce::ValueTree& metadata, bool preferValidBits);

    static bool isFloatingPoint (const juce::ValueTree& metadata);
    static double getSampleRate (const juce::ValueTree& metadata);
    static juce::int64 getLengthInSamples (const juce::ValueTree& metadata);
    static int getBytesPerFrame (const juce::ValueTree& metadata);

    // The broadcast time reference in samples since midnight: "time_reference_low" +
    // "time_reference_high" x 2^32 of the first "bext" chunk. No value when a word is missing or
    // negative, or when the sum does not fit a signed 64-bit count.
    static std::optional<juce::int64> getTimeReference (const juce::ValueTree& metadata);

    // The "start" of the first "audioProgramme" of the ADM description, in seconds; 0.0 when missing.
    static double getProgrammeStartTime (const juce::ValueTree& metadata);

    // The format tag of "fmt" (1 PCM, 3 float, ...); 0 when missing.
    static int getFormatTag (const juce::ValueTree& metadata);

    // The iXML TIMECODE_FLAG of the first "SPEED" node ("DF", "NDF", ...); empty when missing.
    static juce::String getTimecodeFlag (const juce::ValueTree& metadata);

    // The sum of the two 32-bit words of a time reference, without overflow; no value when a word
    // is negative or the sum lies beyond the signed 64-bit range.
    static std::optional<juce::int64> combineTimeReference (juce::int64 low, juce::int64 high);

    // The facts the window of an open file shows that a lookup finds only by walking the metadata
    // tree (the iXML speed node may sit anywhere in it, the ADM description is searched for, the
    // cue points are gathered from several chunks). Found once per model, on the thread that reads
    // the file (findOpenFacts), so that what the window asks of an open file costs the same
    // whatever its documents hold.
    struct OpenFacts
    {
        // Seconds from which the file's times count: the time reference, else the programme start.
        double timeOffset = 0.0;
        // getTimecodeRate and getTimecodeFlag of the tree.
        double timecodeRate = 0.0;
        juce::String timecodeFlag;
        // findAdmFormat finds an ADM description.
        bool hasAdm = false;
        // getCuePoints and getSampleLoops; the open hands them on to its one user.
        std::vector<CuePoint> cuePoints;
        std::vector<SampleLoop> sampleLoops;
    };

    // Looks the facts up in the tree as it is now; a later call looks them up again.
    void findOpenFacts();

    // The facts, looked up first when they have not been yet.
    OpenFacts& getOpenFacts();

    //==============================================================================================
    // Cue points, sampler loops and the instrument section. The lists are built afresh from the
    // metadata tree on every call; the model keeps neither.

    // The iXML sync points, then the RIFF cue points, each completed by the labels, notes and
    // labelled texts of the LIST "adtl" chunks; an entry for an identifier that no cue point has
    // becomes a record of its own, at the end. Neither sorted nor freed of duplicates.
    std::vector<CuePoint> getCuePoints() const;

    // Appends one record per child of the first node of that type in the tree: "SYNC_POINT_LIST"
    // (the iXML sync points) or "cue_list" (the points of the first RIFF "cue " chunk).
    void readCueList (const juce::String& listType, std::vector<CuePoint>& list) const;

    // The loops of the first "smpl" chunk in chunk order, each with the file's sample rate.
    std::vector<SampleLoop> getSampleLoops() const;
    static std::vector<SampleLoop> readSampleLoops (const juce::ValueTree& metadata);

    // The "Cue List" section of the display tree: one sub-section "Cue n" per cue point, in list
    // order. Nothing is left of the section when the file has no cue points.
    void addCueList();

    // The sub-sections of "Cue List" are named this prefix and the point's place in the list.
    static constexpr const char* cueSectionPrefix = "Cue ";

    // The "Instrument" section (instrument, sampler, acid and XMP key rows; removed again when it
    // stays empty) followed by one section per sampler loop. The first root note and the sampler's
    // frame rate also go into the info summary.
    void addInstrumentInfo();

    //==============================================================================================
    // Processing: the display tree of the file in its fixed order of sections, and the flags.

    // Builds the display tree once per model: "File Data", "Format" (with its time, loudness and
    // track sub-sections), and when detailed also "Info", "Cue List", "Instrument", one section
    // per sampler loop and "Library". Then settles m_isValid and m_notPlainWave, and sets
    // m_detailsBuilt when the detailed sections were built. A model that has a display tree
    // already is left as it is. setSearchMode as for addFileData; extra goes to addChunkInfo.
    void process (const juce::File& file, int setSearchMode, bool detailed, const juce::StringPairArray& extra);

    // The "Size" row of the "File Data" section: the size of all files of the multi-mono set the
    // model describes (two files or more), else of the file alone. The set search and the engine,
    // once it has settled which members play, call it (AudioMetadataFileData.cpp).
    void showSetSize();

    // The "Library" section: the sound library fields of the first "sndm" chunk, then the
    // Netmix texts of the first "nmix" chunk. Rebuilds m_librarySummary; the section is removed
    // again when it stays empty (AudioMetadataLibrary.cpp).
    void addLibraryInfo();

    //==============================================================================================
    // Channel layout and track records.

    // The track record of one channel, by value: the multi-mono set's record when the engine
    // stored one for the channel, else the gathered one. On first need the records of all
    // channels are gathered from the tree (channel mask, iXML track list, ADM description) and
    // kept in m_tracks, each with the channel layout deduced for the whole file. A channel beyond
    // the gathered ones (a negative one too) gives the default record for that index.
    AudioTrackInfo gatherAudioTracks (int channel);

    // The same, gathering (where it is needed) with the ADM links the caller has made of this
    // model's tree, which stays as it is meanwhile: the display build uses its own links for both.
    AudioTrackInfo gatherAudioTracks (int channel, const AdmLinks& adm);

    // One display name per channel: the track's name, else its function, else the name of the
    // channel's speaker in the file's layout ("Left", "Discrete 3", "Unknown"). Channels known only
    // from the layout are left out unless all channels are asked for.
    juce::StringArray getChannelNames (bool allChannels);

    // The channels of the layout that play at places of their own (gathering the records first):
    // ADM speaker channels whose speaker an earlier channel holds, each a discrete channel of the
    // layout placed where its loudspeaker label puts it (AudioTrackInfo::placedSpeaker). The
    // engine hands them to the channel mixer with the layout. None for a multi-mono set.
    PlacedChannels getPlacedChannels();

    // The channels whose iXML track names (or, where a name names no speaker, functions) name
    // another speaker than the channel mask gives them, which they play on (gathering the records
    // first): "channel 2 \"C\" plays as R, ..." with the first few of them and the count of
    // the rest. Empty when the mask stands for no channel or agrees with every name.
    juce::String describeMaskNameDisagreements();

    // The order in which the file's channels take the speakers of its layout (gathering the
    // records first): for each channel of the layout, the file channel that carries it. Nothing
    // for a multi-mono set, whose members are ordered when it is opened, and for a layout that
    // holds no channel order.
    std::optional<ChannelOrder> getLayoutOrder();

    // The file channel that the engine's input channel `input` carries: the engine reads a file
    // whose channels stand out of layout order in layout order (getLayoutOrder), so its input 6
    // may carry file channel 8. The channel itself for any other file or a channel past the order.
    int getFileChannelOfInput (int input);

    juce::String m_filePath;
    juce::ValueTree m_metadata;
    juce::ValueTree m_display;
    std::vector<AudioTrackInfo> m_tracks;
    std::vector<int> m_layoutTypes; // the speaker each channel takes in the layout, in file order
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
    std::optional<OpenFacts> m_openFacts; // none: not looked up yet
    // What the last set search learnt of the folder's files, for a later look at the same set.
    std::shared_ptr<const SetSearchMemo> m_setSearchMemo;

private:
    bool needsGathering (int channel) const;
    AudioTrackInfo recordOf (int channel) const;
    void gatherTracks (const AdmLinks& adm);
    void readIxmlTrackList();

    JUCE_LEAK_DETECTOR (AudioMetadata)
};

} // namespace kor
