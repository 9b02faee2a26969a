#pragma once

#include "kor/metadata/AudioMetadata.h"
#include "kor/wave/BlockInputStream.h"
#include "kor/wave/ChunkHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <utility>
#include <vector>

namespace kor
{

// The program's reader of WAV, BWF and RF64 files. All parsing happens in the constructor: it
// checks the RIFF or RF64 container, scans every chunk to the end of the stream, makes one node
// per chunk in a "Chunks" tree, parses the chunks it knows and hangs the tree under the
// "MetaData" tree of its own metadata model. Damaged headers, unknown chunks and bad formats are
// recorded (in the tree and in m_errorMessage), never thrown: the callers judge the result.
//
// The reader owns the stream from construction on. Its members are read by the format's reader
// factories, the engine and the file information.
class WaveAudioFormatReader : public juce::AudioFormatReader
{
public:
    // metadataLevel: 0 reads only "fmt " and "data" and stops once both are seen; 1 also parses
    // chunks below 1025 bytes; 2 parses every chunk. acceptEmptyData: a data chunk of size 0 takes
    // the rest of the stream instead of ending the scan. The stream must stand at the RIFF header.
    WaveAudioFormatReader (juce::InputStream* stream, int metadataLevel, bool acceptEmptyData);
    ~WaveAudioFormatReader() override;

    // Decodes frames of the data chunk into the framework's 32-bit sample words. Frames beyond the
    // end of the data, and bytes the stream cannot deliver, read as silence; the result is then
    // still true. False (with the destination cleared) only for a format checkSampleFormat refuses.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    // Per channel the lowest and highest sample of a range of frames, scaled to -1..1.
    void readMaxLevels (juce::int64 startSampleInFile, juce::int64 numSamples,
                        juce::Range<float>* results, int numChannelsToRead) override;
    using juce::AudioFormatReader::readMaxLevels;

    // The default layout for the channel count; the channel mask lives in the metadata tree.
    juce::AudioChannelSet getChannelLayout() override;

    // Empty when readSamples can convert the audio as the format chunk describes it (integers of
    // 8, 16, 24 or 32 bits, floats of 32 or 64 bits, frames of channels x bits / 8 bytes);
    // otherwise the reason, for a factory's error text.
    juce::String checkSampleFormat() const;

    // Converts frameCount interleaved little-endian frames of sourceChannels samples into the
    // destination channels from destOffset on: integers left-aligned in 32 bits, floats as the
    // bits of a 32-bit float. A destination beyond the source channels is cleared, a null one
    // skipped. Widths other than 8, 16, 24, 32 and 64-bit float leave the destination untouched.
    static void copySampleData (unsigned int bitsPerSample, bool floatingPoint, int* const* destChannels,
                                int destOffset, int numDestChannels, const void* sourceData,
                                int sourceChannels, int frameCount) noexcept;

    juce::int64 m_dataChunkStart = 0; // stream position of the first audio byte; 0 until a data chunk
    juce::int64 m_dataLength = 0;     // audio bytes: from "ds64" in an RF64 file, else the data chunk
    int m_bytesPerFrame = 0;          // bytes of one frame, all channels; 0: cannot be decoded
    bool m_isOggVorbis = false;       // the format chunk names Ogg Vorbis data
    AudioMetadata m_metadata;
    bool m_isRF64 = false;
    int m_metadataLevel = 0;
    bool m_acceptEmptyData = false;
    juce::String m_errorMessage;      // the last error; empty when none
    bool m_dataChunkFound = false;    // the scan reached a data chunk
    // The data chunk declares 0 bytes and the file goes on behind it: what a recorder leaves that
    // has not closed its file (accepting empty data takes the rest as audio).
    bool m_dataDeclaredEmpty = false;
    // Chunks the scan met past the first maxListedEntries and left out of the "Chunks" tree
    // (which says so as "chunks_not_listed"): a file of more is no file a recorder writes.
    juce::int64 m_chunksNotListed = 0;

    // The most "Unknown chunk" lines one reader writes; the rest are counted in one line.
    static constexpr int maxLoggedUnknownChunks = 16;

private:
    // Reads the container header (and "ds64" of an RF64 file); false ends construction.
    bool readContainer (juce::ValueTree& chunks);

    // What the scan counts beside the tree.
    struct ScanCounts
    {
        int listed = 0;                     // chunk nodes appended
        juce::int64 notListed = 0;          // chunks met past the bound, left out
        int unknownLogged = 0;              // "Unknown chunk" lines written
        juce::int64 unknownNotLogged = 0;   // unknown chunks met past those lines
    };

    // Scans the chunks, then says in the tree and the log what it left out; the source's name
    // (the file's, where the stream reads one) names the file in those lines.
    void scanChunks (juce::ValueTree& chunks, juce::InputStream* source);
    void scanChunkHeaders (juce::ValueTree& chunks, ScanCounts& counts);

    // The "Unknown chunk" line of a chunk, while the lines are within their bound.
    static void noteUnknownChunk (ChunkHeader& header, ScanCounts& counts);

    // Counts the frames of a data chunk that came before the format chunk, once the scan is over.
    void countFramesOfEarlyData (juce::ValueTree& chunks);

    void readFormatChunk (const ChunkHeader& header, juce::ValueTree& node);

    // Sets the audio layout from a data chunk; skipSize is how far the scan moves past it.
    // False: an empty data chunk that ends the scan.
    bool readDataChunk (const ChunkHeader& header, juce::ValueTree& node, juce::int64& skipSize);

    // A data chunk that is not whole: what it declares and what was recovered, as the node's
    // "Error" and a FAULT line.
    juce::String describeAudioBytes (juce::int64 numBytes) const;
    static void noteDamagedData (juce::ValueTree& node, const juce::String& message);

    // Hands a chunk other than "fmt " and "data" to its parser.
    void dispatchChunk (const ChunkHeader& header, juce::ValueTree& node);

    static bool readBextChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);
    static bool readUmidChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);
    static bool readFactChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node);

    bool isSampleWidthKnown() const noexcept;
    bool isFrameSizeConsistent() const noexcept;

    // What an RF64 file's "ds64" chunk states: the 64-bit sizes that the 32-bit size fields of the
    // RIFF header, the data chunk and the chunks its table lists hold as 0xFFFFFFFF. All 0, and no
    // table, when there was none.
    struct Ds64
    {
        juce::int64 riffSize = 0;
        juce::int64 dataSize = 0;
        juce::int64 sampleCount = 0;

        // The table: for chunks other than "data", the printable characters of a chunk id in
        // lower case, packed as a code (see printableKey in the source), and its size.
        std::vector<std::pair<juce::uint32, juce::int64>> chunkSizes;

        // The size the table gives a chunk id (compared ignoring case, by its key); none when it
        // lists none.
        std::optional<juce::int64> findChunkSize (juce::uint32 key) const;
    };

    // Reads "ds64" from its size field on; false when it is too short to hold its fixed fields.
    bool readDs64 (juce::uint32 ds64Size);

    // Looks for "ds64" among the chunks before the data chunk, from the stream's position; reads
    // it when found. The stream is left anywhere.
    void findLaterDs64();

    // The node of "ds64": its own size, and the data size it states as "data_length".
    juce::ValueTree createDs64Node (juce::int64 chunkStart, juce::uint32 ds64Size) const;

    // The size of a chunk whose size field reads 0xFFFFFFFF, from the "ds64" table; none when the
    // file is not RF64 or the table does not list the chunk.
    std::optional<juce::int64> findLargeChunkSize (const ChunkHeader& header) const;

    Ds64 m_ds64;
    bool m_ds64Read = false;

    // A "ds64" that stands behind other chunks: its data position (-1: none) and size field.
    juce::int64 m_ds64Position = -1;
    juce::uint32 m_ds64DeclaredSize = 0;

    // The stream read in blocks: by the scan, then by readSamples. Null without a stream.
    std::unique_ptr<BlockInputStream> m_blocks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveAudioFormatReader)
};

} // namespace kor
