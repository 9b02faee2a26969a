#include "kor/wave/WaveAudioFormatReader.h"

#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/core/TextBytes.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/ChunkIds.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/ExtensibleSubFormats.h"

#include <cmath>
#include <cstring>

#include <limits>
#include <tuple>
#include <utility>

namespace kor
{

namespace
{
constexpr int fourCC (const char (&id)[5])
{
    return (int) ((juce::uint32) (juce::uint8) id[0]
                  | ((juce::uint32) (juce::uint8) id[1] << 8)
                  | ((juce::uint32) (juce::uint8) id[2] << 16)
                  | ((juce::uint32) (juce::uint8) id[3] << 24));
}

// The four bytes of an id in file order, only 0x20..0x7E kept.
juce::String printableId (int id)
{
    juce::String text;

    for (int i = 0; i < 4; ++i)
    {
        const auto byte = (juce::uint8) (((juce::uint32) id >> (8 * i)) & 0xff);

        if (byte >= 0x20 && byte <= 0x7e)
            text += juce::String::charToString ((juce::juce_wchar) byte);
    }

    return text;
}

juce::String withPrintableId (const juce::String& prefix, int id, const juce::String& suffix)
{
    const auto text = printableId (id);
    return prefix + (text.isNotEmpty() ? ": " + text : juce::String()) + suffix;
}

// The printable characters (0x20..0x7E) of an id's four bytes, in lower case, packed from the
// lowest byte up: two ids have the same key exactly when their printable characters are equal
// ignoring case. Made without a text, for the "ds64" table.
juce::uint32 printableKey (juce::uint32 code)
{
    juce::uint32 key = 0;
    int kept = 0;

    for (int i = 0; i < 4; ++i)
    {
        auto byte = (code >> (8 * i)) & 0xff;

        if (byte < 0x20 || byte > 0x7e)
            continue;

        if (byte >= 'A' && byte <= 'Z')
            byte += 0x20;

        key |= byte << (8 * kept++);
    }

    return key;
}

// The name of the file a stream reads, for the lines that name it.
juce::String describeSource (juce::InputStream* source)
{
    if (auto* opened = dynamic_cast<RegularFileStream*> (source))
        return opened->getFile().getFileName();

    if (auto* file = dynamic_cast<juce::FileInputStream*> (source))
        return file->getFile().getFileName();

    return "the stream";
}

// Bytes between the stream's position and its end; the total length itself when it is unknown.
juce::int64 bytesLeft (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    return total < 0 ? total : total - stream.getPosition();
}

// Bytes of the blocks in which the stream is read: large enough that a system call costs little
// beside the copy it makes, small enough that a block and the samples converted from it stay in
// the second-level cache.
constexpr int readBlockSize = 64 * 1024;

// The first read of a file: a page, which holds the headers of most files (a broadcast extension
// among them), so that a look at the headers alone reads little more than them.
constexpr int firstReadSize = 4096;

// A bad header ends the scan once it is the fifth of the file.
constexpr int maxBadHeaders = 5;

// At metadata level 1 only chunks up to this size are parsed.
constexpr juce::uint32 level1MaxChunkSize = 1024;

// "ds64" holds at least the 64-bit RIFF size, data size and sample count, and a table length;
// then its table: per chunk a four-byte id and a 64-bit size.
constexpr juce::uint32 minDs64Size = 28;
constexpr juce::int64 ds64EntrySize = 12;

// Only chunks above 4 GiB need a table entry: a file has a handful at most.
constexpr juce::int64 maxDs64Entries = 256;

// The data size a writer leaves when it cannot come back to fill it in.
constexpr juce::uint32 sizeUnknown = 0xffffffff;

// The most channels and the highest rate the reader takes: the counts a signed field would hold,
// far beyond any recorder's.
constexpr int maxChannels = 0x7fff;
constexpr juce::int64 maxSampleRate = 0x7fffffff;

// Format tags.
constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xfffe;

bool isOggVorbisTag (int tag)
{
    switch (tag)
    {
        case 0x674f: case 0x6750: case 0x6751: // modes 1 to 3
        case 0x676f: case 0x6770: case 0x6771: // and their plus variants
            return true;
        default:
            return false;
    }
}

// An extensible format chunk carries its extension (size, valid bits, mask, GUID) from 40 bytes on.
constexpr juce::uint32 extensibleFormatSize = 40;

// The broadcast extension chunk: fixed fields up to the coding history at 602.
namespace bext
{
constexpr int description = 0, descriptionLength = 256;
constexpr int originator = 256, originatorLength = 32;
constexpr int originatorReference = 288, originatorReferenceLength = 32;
constexpr int originationDate = 320, originationDateLength = 10;
constexpr int originationTime = 330, originationTimeLength = 8;
constexpr int timeReferenceLow = 338;
constexpr int timeReferenceHigh = 342;
constexpr int version = 346;
constexpr int umid = 348, umidLength = 64;
constexpr int loudness = 412;
constexpr int loudnessRange = 414;
constexpr int maxTruePeakLevel = 416;
constexpr int maxMomentaryLoudness = 418;
constexpr int maxShortTermLoudness = 420;
constexpr int reserved = 422, reservedLength = 180;
constexpr int codingHistory = 602;
} // namespace bext

juce::String textField (const char* data, int offset, int length)
{
    return textFromBytes (data + offset, (size_t) juce::jmax (0, length));
}

// Version 2 loudness values outside what a measurement can give (0 for a field left unset, 0x7fff,
// positive loudness) are left out.
bool isStoredLoudness (int value) { return value >= -9998 && value <= -11; }
bool isStoredLoudnessRange (int value) { return value >= 1 && value <= 9998; }

// A true peak is a level, not a loudness: a loud master peaks at 0 dBTP and above, which is what a
// loudness check must show. Only 0x7fff marks the field as not set.
constexpr int truePeakNotSet = 0x7fff;
bool isStoredTruePeak (int value) { return value != truePeakNotSet; }

// The names of the properties that every scan gives the format and data chunks, made once: a name
// made anew is looked up in the framework's shared pool of names, under its lock, every time.
struct FormatPropertyIds
{
    const juce::Identifier format { "format" }, numChannels { "num_channels" }, bytesPerSec { "bytes_per_sec" },
        bitsPerSample { "bits_per_sample" }, floatingPoint { "floating_point" }, sampleRate { "sample_rate" },
        blockAlign { "block_align" }, validBitsPerSample { "valid_bits_per_sample" }, channelMask { "channel_mask" },
        subFormat { "sub_format" }, bytesPerFrame { "bytes_per_frame" }, lengthSamples { "length_samples" };
};

const FormatPropertyIds& formatPropertyIds()
{
    static const FormatPropertyIds ids;
    return ids;
}

// One row of the dispatch table: the chunk id, its parser (none where the chunk is kept as a
// bare node), whether the size gate is applied before the call, and whether the parser's result
// counts.
struct ChunkDispatch
{
    const char* id;
    ChunkParser parser;
    bool gated;
    bool resultTested;
};
} // namespace

WaveAudioFormatReader::WaveAudioFormatReader (juce::InputStream* stream, int metadataLevel, bool acceptEmptyData)
    : juce::AudioFormatReader (stream, "WAV file"),
      m_metadataLevel (metadataLevel),
      m_acceptEmptyData (acceptEmptyData)
{
    const auto startPosition = input != nullptr ? input->getPosition() : 0;
    juce::ValueTree chunks ("Chunks");

    // The scan and the chunk parsers read through the block stream: their many small reads and
    // seeks then cost a copy each rather than a system call.
    auto* const source = input;

    if (source != nullptr)
    {
        m_blocks = std::make_unique<BlockInputStream> (*source, readBlockSize, firstReadSize);
        input = m_blocks.get();
    }

    const auto containerRead = readContainer (chunks);

    if (containerRead)
    {
        scanChunks (chunks, source);
        countFramesOfEarlyData (chunks);
    }

    if (source != nullptr)
    {
        input = source;
        source->setPosition (m_blocks->getPosition());
    }

    if (! containerRead)
        return;

    m_metadata.m_metadata.appendChild (chunks, nullptr);

    // A factory hands the whole stream to an Ogg Vorbis reader.
    if (m_isOggVorbis)
        input->setPosition (startPosition);
}

WaveAudioFormatReader::~WaveAudioFormatReader() = default;

void WaveAudioFormatReader::countFramesOfEarlyData (juce::ValueTree& chunks)
{
    // A data chunk met before the format chunk could not be counted in frames when it was read:
    // it is counted now that the format is known.
    if (lengthInSamples != 0 || m_bytesPerFrame <= 0 || m_dataLength <= 0 || ! m_dataChunkFound)
        return;

    lengthInSamples = m_dataLength / m_bytesPerFrame;

    for (int i = chunks.getNumChildren(); --i >= 0;)
    {
        if (auto node = chunks.getChild (i); node.getType().toString().equalsIgnoreCase ("data"))
        {
            node.setProperty ("length_samples", lengthInSamples, nullptr);
            return;
        }
    }
}

bool WaveAudioFormatReader::readContainer (juce::ValueTree& chunks)
{
    const auto containerId = input != nullptr ? input->readInt() : 0;

    if (containerId == fourCC ("RIFF") || containerId == fourCC ("RMP3")
        || containerId == fourCC ("FORM") || containerId == fourCC ("SDSS"))
    {
        const auto riffSize = (juce::int64) (juce::uint32) input->readInt();
        const auto available = input->getTotalLength() - 8;
        const auto nodeSize = (riffSize == 0 || riffSize > available) ? available : riffSize;
        chunks.appendChild (createChunkNode ("RIFF", 0, nodeSize), nullptr);
    }
    else if (containerId == fourCC ("RF64"))
    {
        // The size field as the header holds it: 0xFFFFFFFF, with the real size in "ds64".
        const auto sizeField = (juce::int64) (juce::uint32) input->readInt();
        chunks.appendChild (createChunkNode ("RF64", 0, sizeField), nullptr);
        m_isRF64 = true;
    }
    else
    {
        m_errorMessage = withPrintableId ("Invalid RIFF file", containerId, " (should be 'RIFF')");
        return false;
    }

    const auto formType = input->readInt();

    if (formType != fourCC ("WAVE"))
    {
        m_errorMessage = withPrintableId ("Invalid RIFF type", formType, " (should be 'WAVE')");
        return false;
    }

    if (! m_isRF64)
        return true;

    const auto firstChunk = input->getPosition();

    if (input->readInt() != fourCC ("ds64"))
    {
        // A writer may reserve room with a filler chunk before "ds64": the scan meets it in its
        // place, with its sizes known before the data chunk needs them.
        input->setPosition (firstChunk);
        findLaterDs64();
        input->setPosition (firstChunk);
        return true;
    }

    const auto ds64Size = (juce::uint32) input->readInt();

    if (! readDs64 (ds64Size))
        return false;

    m_dataLength = m_ds64.dataSize;
    chunks.appendChild (createDs64Node (firstChunk, ds64Size), nullptr);
    return true;
}

juce::ValueTree WaveAudioFormatReader::createDs64Node (juce::int64 chunkStart, juce::uint32 ds64Size) const
{
    // The chunk's own size, as for every chunk; the data size it states goes beside it.
    auto node = createChunkNode ("ds64", chunkStart, ds64Size);
    node.setProperty ("data_length", m_ds64.dataSize, nullptr);
    return node;
}

void WaveAudioFormatReader::findLaterDs64()
{
    // Only the chunks before the data chunk, and only so many: a file that reserves room puts
    // one or two chunks first.
    constexpr int maxChunksBeforeDs64 = 64;
    const auto total = input->getTotalLength();

    for (int i = 0; i < maxChunksBeforeDs64 && input->getPosition() + 8 <= total; ++i)
    {
        const auto id = input->readInt();
        const auto size = (juce::uint32) input->readInt();
        const auto dataStart = input->getPosition();

        if (id == fourCC ("data") || size == sizeUnknown)
            return;

        if (id == fourCC ("ds64"))
        {
            if (readDs64 (size))
            {
                m_ds64Position = dataStart;
                m_ds64DeclaredSize = size;
                m_dataLength = m_ds64.dataSize;
            }

            return;
        }

        if (! input->setPosition (dataStart + (juce::int64) size + (size & 1u)))
            return;
    }
}

bool WaveAudioFormatReader::readDs64 (juce::uint32 ds64Size)
{
    if (ds64Size < minDs64Size)
        return false;

    const auto fieldsStart = input->getPosition();
    const auto end = fieldsStart + (juce::int64) ds64Size;
    m_ds64.riffSize = input->readInt64();
    m_ds64.dataSize = input->readInt64();
    m_ds64.sampleCount = input->readInt64();

    // The table lists each chunk besides "data" whose size does not fit its 32-bit field. Its
    // length is not trusted beyond the chunk, nor beyond what a file can reasonably hold.
    const auto tableLength = (juce::int64) (juce::uint32) input->readInt();
    const auto entries = juce::jmin (tableLength, (end - input->getPosition()) / ds64EntrySize, (juce::int64) maxDs64Entries);

    for (juce::int64 i = 0; i < entries && input->getPosition() + ds64EntrySize <= input->getTotalLength(); ++i)
    {
        const auto key = printableKey ((juce::uint32) input->readInt());
        const auto size = input->readInt64();
        m_ds64.chunkSizes.emplace_back (key, size);
    }

    input->setPosition (end + (ds64Size & 1u));
    m_ds64Read = true;
    return true;
}

std::optional<juce::int64> WaveAudioFormatReader::Ds64::findChunkSize (juce::uint32 key) const
{
    for (const auto& [tableKey, size] : chunkSizes)
        if (tableKey == key)
            return size;

    return std::nullopt;
}

std::optional<juce::int64> WaveAudioFormatReader::findLargeChunkSize (const ChunkHeader& header) const
{
    if (! m_isRF64 || header.declaredSize != 0xffffffffu)
        return std::nullopt;

    const auto size = m_ds64.findChunkSize (printableKey (header.code));

    // A negative size (an absurd field) would move the scan backwards.
    if (! size.has_value() || *size < 0)
        return std::nullopt;

    return size;
}

void WaveAudioFormatReader::scanChunks (juce::ValueTree& chunks, juce::InputStream* source)
{
    ScanCounts counts;
    scanChunkHeaders (chunks, counts);
    m_chunksNotListed = counts.notListed;

    if (counts.notListed > 0)
        noteEntriesLeftOut (chunks, "chunks_not_listed", "Chunks of " + describeSource (source), counts.notListed);

    if (counts.unknownNotLogged > 0)
        logDebug ("Unknown chunks of " + describeSource (source) + " not logged past the first "
                  + juce::String (maxLoggedUnknownChunks) + ": " + juce::String (counts.unknownNotLogged) + " left out");
}

void WaveAudioFormatReader::noteUnknownChunk (ChunkHeader& header, ScanCounts& counts)
{
    if (counts.unknownLogged >= maxLoggedUnknownChunks)
    {
        ++counts.unknownNotLogged;
        return;
    }

    ++counts.unknownLogged;
    header.makeTexts();
    logDebug ("Unknown chunk: " + header.id + ".");
}

void WaveAudioFormatReader::scanChunkHeaders (juce::ValueTree& chunks, ScanCounts& counts)
{
    int badHeaders = 0;
    bool formatSeen = false;
    bool dataSeen = false;

    // Each chunk node costs memory and time, in the reader and wherever the tree is shown; a file
    // of millions of empty chunks is a few megabytes. The chunks past the first maxListedEntries
    // are read as a code and a size (no text, no node, no allocation) and counted; only the format
    // and data chunks are still read there, once each, since the audio depends on them.
    const auto append = [&chunks, &counts] (const juce::ValueTree& node)
    {
        chunks.appendChild (node, nullptr);
        ++counts.listed;
    };

    // A reader made on a thread that is asked to stop (an open given up) reads no further. The
    // thread is looked up once: the test between two chunks is then one atomic read.
    auto* const thread = juce::Thread::getCurrentThread();

    for (;;)
    {
        if (thread != nullptr && thread->threadShouldExit())
            return;

        const auto remaining = bytesLeft (*input);

        if (input->getTotalLength() < 0 || remaining < 9)
        {
            // A data chunk header that ends the file is a data chunk of no audio (a recorder
            // that wrote the header and nothing more), not a missing one: no chunk is read
            // there, but the refusal should say what the file holds.
            if (remaining == 8 && ! dataSeen)
            {
                char id[4] {};

                if (input->read (id, 4) == 4 && std::memcmp (id, "data", 4) == 0)
                    m_dataChunkFound = true;
            }

            return;
        }

        ChunkHeader header;

        if (! header.readCode (input, ChunkHeader::auto_in_place))
        {
            header.makeTexts();
            const auto id = header.id.trim();
            const auto n = juce::String (++badHeaders);
            const auto message = id.isEmpty() ? "Empty chunk [corrupt #" + n + "]"
                                              : "Corrupt header: " + id + " [corrupt #" + n + "]";

            auto node = createChunkNode (id.isEmpty() ? juce::String ("[corrupt]") : id + " [corrupt]",
                                         header.position, header.size);
            node.setProperty ("Error", message, nullptr);
            logFault (message);

            if (badHeaders >= maxBadHeaders)
            {
                node.setProperty ("Error", message + " Opening aborted.", nullptr);
                append (node);
                return;
            }

            // Goes on behind the id that was read, or where the failed attempt started; the count
            // bounds how often that can happen.
            input->setPosition (header.position + header.size);
            append (node);
            continue;
        }

        const auto code = header.lowerCode();
        const bool listing = counts.listed < maxListedEntries;

        // A chunk of an RF64 file whose size field reads 0xFFFFFFFF has its size in the "ds64"
        // table. One that still fits 32 bits is read as if its field had held it; a larger one is
        // too large for any parser, and the scan moves past it without reading it.
        if (const auto tableSize = findLargeChunkSize (header); tableSize.has_value() && code != fourCharCode ("data"))
        {
            const auto available = juce::jmax ((juce::int64) 0, bytesLeft (*input));
            const auto padded = juce::jmin (*tableSize + (*tableSize & 1), available);

            if (*tableSize >= 0xffffffffLL)
            {
                // As for any chunk, what the file holds of it when it is cut short.
                if (*tableSize > available)
                    logFault ("Not enough bytes left in the file for reported data size");

                if (listing)
                {
                    header.makeTexts();
                    append (createChunkNode (header.fileId.trim(), header.position, juce::jmin (*tableSize, available)));
                }
                else
                {
                    ++counts.notListed;
                }

                input->setPosition (header.position + padded);
                continue;
            }

            header.declaredSize = (juce::uint32) *tableSize;
            header.size = (juce::uint32) padded;
        }

        // The "ds64" chunk of an RF64 file that has other chunks before it, read before the scan.
        if (m_isRF64 && code == fourCharCode ("ds64") && header.position == m_ds64Position)
        {
            if (listing)
                append (createDs64Node (header.position, m_ds64DeclaredSize));
            else
                ++counts.notListed;

            input->setPosition (header.position + header.size);
            continue;
        }

        const bool unknown = header.size != 0 && ! isKnownChunkCode (code);
        const bool isFormat = code == fourCharCode ("fmt ");
        const bool isData = code == fourCharCode ("data");

        if (! listing && ! (isFormat && ! formatSeen) && ! (isData && ! dataSeen))
        {
            if (unknown)
                noteUnknownChunk (header, counts);

            ++counts.notListed;
            input->setPosition (header.position + header.size);
            continue;
        }

        header.makeTexts();

        // Named as the file writes the id; the lower-cased id is what the scan matches.
        auto node = createChunkNode (header.fileId.trim(), header.position, header.shownSize());

        // Without an entry in "ds64" such a size says nothing: the chunk's data is then read as
        // the next chunk headers.
        if (m_isRF64 && header.declaredSize == sizeUnknown && ! isData && ! findLargeChunkSize (header).has_value())
        {
            const auto message = header.fileId.trim() + " chunk size is 0xFFFFFFFF and no ds64 chunk gives its size";
            node.setProperty ("Error", message, nullptr);
            logFault (message);
        }

        if (unknown)
        {
            noteUnknownChunk (header, counts);
            node.setProperty ("Note", "Unknown chunk", nullptr);
        }

        juce::int64 skipSize = header.size;

        if (isFormat)
        {
            readFormatChunk (header, node);
            formatSeen = true;
        }
        else if (isData)
        {
            if (! readDataChunk (header, node, skipSize))
                return;

            dataSeen = true;
        }
        else if (m_metadataLevel != 0 && (header.size <= level1MaxChunkSize || m_metadataLevel != 1))
        {
            dispatchChunk (header, node);
        }

        input->setPosition (header.position + skipSize);

        if (node.isValid())
            append (node);

        if (m_metadataLevel == 0 && formatSeen && dataSeen)
            return;
    }
}

void WaveAudioFormatReader::dispatchChunk (const ChunkHeader& header, juce::ValueTree& node)
{
    // The iXML parser gives no result: the reader does not judge that chunk.
    static constexpr ChunkParser readIxml = [] (juce::InputStream& chunkData, juce::uint32 chunkSize, juce::ValueTree& chunkNode)
    {
        readIxmlChunk (chunkData, chunkSize, chunkNode);
        return true;
    };

    // Every chunk the reader parses besides "fmt " and "data". A chunk whose id is not here
    // (the filler, Avid and skipped chunks, and unknown ones) keeps its bare node, and so does
    // one whose parser is not given.
    static const ChunkDispatch dispatchTable[] = {
        { "bext", readBextChunk, true,  true  },
        { "smpl", readSmplChunk, true,  true  },
        { "inst", readInstChunk, true,  true  },
        { "cue ", readCueChunk,  false, true  },
        { "chna", readChnaChunk, false, true  },
        { "_pmx", readAxmlChunk, false, true  },
        { "axml", readAxmlChunk, false, true  },
        { "ixml", readIxml,      false, false },
        { "nmix", readNmixChunk, false, true  },
        { "disp", readDispChunk, false, true  },
        { "sndm", readSndmChunk, false, true  },
        { "id3x", readId3Chunk,  false, true  },
        { "id3 ", readId3Chunk,  false, true  },
        { "list", readListChunk, false, true  },
        { "acid", readAcidChunk, false, true  },
        { "strc", readStrcChunk, false, true  },
        { "cart", readCartChunk, false, true  },
        { "trkn", readTrknChunk, false, true  },
        { "umid", readUmidChunk, false, false },
        { "fact", readFactChunk, false, false },
    };

    for (const auto& entry : dispatchTable)
    {
        if (header.id != entry.id)
            continue;

        bool valid = true;

        if (entry.gated && ! chunkPassesGate (*input, header.size, node))
            valid = false;
        else if (entry.parser != nullptr)
            valid = entry.parser (*input, header.size, node) || ! entry.resultTested;

        // A parser on a thread asked to stop gives up part way: the chunk is not at fault.
        if (! valid && juce::Thread::currentThreadShouldExit())
        {
            logDebug ("The reading stopped in the chunk: " + header.id);
            return;
        }

        if (! valid)
        {
            logFault ("Not a valid chunk: " + header.id);
            node.setProperty ("Error", "Invalid chunk!", nullptr);
        }

        return;
    }
}

void WaveAudioFormatReader::readFormatChunk (const ChunkHeader& header, juce::ValueTree& node)
{
    // The first 16 bytes are read whatever the chunk's size says. The channel count and the rate
    // are unsigned fields.
    const auto tag = (int) (juce::uint16) input->readShort();
    const auto channels = (int) (juce::uint16) input->readShort();
    const auto rate = (juce::int64) (juce::uint32) input->readInt();
    const auto bytesPerSecond = input->readInt();
    const auto blockAlign = (int) input->readShort();
    const auto bits = (int) input->readShort();

    numChannels = (unsigned int) channels;
    sampleRate = rate <= maxSampleRate ? (double) rate : 0.0;
    bitsPerSample = (unsigned int) bits;

    if ((bits & 0xffff) <= 64 || channels == 0)
    {
        if (channels == 0)
            m_errorMessage = "No audio channels";

        if (bitsPerSample > 64)
            m_errorMessage = "Invalid bits per sample: " + juce::String (bitsPerSample);

        m_bytesPerFrame = bits * channels / 8;
    }
    else if (rate != 0)
    {
        // A stated depth above 64 bits: derive the frame from the data rate. In 64 bits, so that
        // absurd fields (a rate of -1 with the lowest data rate) cannot overflow the division.
        m_bytesPerFrame = (int) ((juce::int64) bytesPerSecond / rate);
        bitsPerSample = (unsigned int) (8 * ((juce::int64) m_bytesPerFrame / channels));
    }

    if (channels > maxChannels)
    {
        m_errorMessage = "Too many channels: " + juce::String (channels);
        m_bytesPerFrame = 0;
    }

    if (rate == 0 || rate > maxSampleRate)
        m_errorMessage = "Sample-rate is invalid: " + juce::String (rate);

    const bool extensible = tag == formatExtensible && header.size >= extensibleFormatSize;
    int validBits = 0;
    int channelMask = 0;
    juce::String subFormat;

    if (extensible)
    {
        input->skipNextBytes (2); // size of the extension
        validBits = (int) (juce::uint16) input->readShort();
        channelMask = input->readInt();

        juce::uint8 guid[16] {};
        input->read (guid, (int) sizeof (guid));
        subFormat = getExtensibleSubFormatName (guid);
    }

    const bool isFloat = tag == formatFloat || (extensible && subFormat == "Float");

    if (isFloat)
        usesFloatingPointData = true;

    const auto& ids = formatPropertyIds();
    node.setProperty (ids.format, tag, nullptr);
    node.setProperty (ids.numChannels, channels, nullptr);
    node.setProperty (ids.bytesPerSec, bytesPerSecond, nullptr);
    node.setProperty (ids.bitsPerSample, (int) bitsPerSample, nullptr);
    node.setProperty (ids.floatingPoint, isFloat, nullptr);
    node.setProperty (ids.sampleRate, (double) rate, nullptr);
    node.setProperty (ids.blockAlign, blockAlign, nullptr);

    if (extensible)
    {
        node.setProperty (ids.validBitsPerSample, validBits, nullptr);
        node.setProperty (ids.channelMask, channelMask, nullptr);
        node.setProperty (ids.subFormat, subFormat, nullptr);

        if (subFormat != "PCM" && subFormat != "Ambisonic" && subFormat != "Float")
        {
            m_errorMessage = "Unsupported extensible format: " + subFormat;
            m_bytesPerFrame = 0;
        }
    }
    else if (tag == formatExtensible)
    {
        // Too short to name its sub-format: nothing to decode by.
        m_bytesPerFrame = 0;
    }
    else if (isOggVorbisTag (tag))
    {
        m_errorMessage = "OGG format";
        m_isOggVorbis = true;
        m_bytesPerFrame = 0;
        return;
    }
    else if (tag != formatPcm && tag != formatFloat)
    {
        m_errorMessage = "Un-supported format: " + juce::String (getWaveFormatTagName (tag));
        m_bytesPerFrame = 0;
    }

    node.setProperty (ids.bytesPerFrame, m_bytesPerFrame, nullptr);
}

bool WaveAudioFormatReader::readDataChunk (const ChunkHeader& header, juce::ValueTree& node, juce::int64& skipSize)
{
    const auto available = juce::jmax ((juce::int64) 0, bytesLeft (*input));
    juce::int64 dataSize = 0;
    m_dataChunkFound = true;
    // In an RF64 file that is the rule: "ds64" holds the size.
    const bool sizeNotSet = ! m_isRF64 && header.declaredSize == sizeUnknown;

    if (m_isRF64)
    {
        // A truncated RF64 recording keeps what the file holds; a negative size (an absurd field)
        // would move the scan backwards.
        dataSize = juce::jlimit ((juce::int64) 0, available, m_ds64.dataSize);
        skipSize = dataSize;
    }
    else if (sizeNotSet)
    {
        // A writer that could not come back to fill in the size (it wrote to a pipe) leaves the
        // largest one: the audio runs to the end of the file.
        dataSize = available;
        skipSize = dataSize;
    }
    else
    {
        // The pad byte of an odd-sized chunk is not audio; a size past the end of the file was
        // clamped to the bytes left by the header.
        dataSize = juce::jmin ((juce::int64) header.declaredSize, (juce::int64) header.size);
    }

    m_dataLength = dataSize;

    const auto declared = m_isRF64 ? m_ds64.dataSize : (juce::int64) header.declaredSize;

    // An RF64 file whose "ds64" was not found: its data size is nowhere, and the refusal says so
    // rather than blaming a data chunk of 0 bytes.
    const bool sizeMissing = m_isRF64 && ! m_ds64Read && header.declaredSize == sizeUnknown;

    if (sizeMissing)
    {
        m_errorMessage = "Data chunk size is 0xFFFFFFFF and no ds64 chunk gives its size";
        node.setProperty ("Error", m_errorMessage, nullptr);
        logFault (m_errorMessage);
    }

    if (dataSize == 0)
    {
        if (! m_acceptEmptyData)
        {
            m_dataDeclaredEmpty = declared == 0 && available > 0 && ! sizeMissing;
            return false;
        }

        m_dataLength = bytesLeft (*input);
        skipSize = 0;

        if (declared == 0 && ! sizeMissing)
            noteDamagedData (node, "Data chunk declares 0 bytes: the audio was taken to the end of the file, "
                                       + describeAudioBytes (m_dataLength));
    }
    else if (sizeNotSet)
    {
        noteDamagedData (node, "Data chunk size not set (0xFFFFFFFF): the audio was taken to the end of the file, "
                                   + describeAudioBytes (dataSize));
    }
    else if (declared > dataSize)
    {
        noteDamagedData (node, "Data chunk cut short: it declares " + describeAudioBytes (declared) + ", the file holds "
                                   + describeAudioBytes (dataSize));
    }

    // The size field of an RF64 data chunk reads 0xFFFFFFFF: its size is the one of "ds64", as far
    // as the file holds it.
    if (m_isRF64 && header.declaredSize == 0xffffffffu)
        node.setProperty ("chunk_size", dataSize, nullptr);

    m_dataChunkStart = input->getPosition();
    lengthInSamples = m_bytesPerFrame >= 1 ? m_dataLength / m_bytesPerFrame : 0;
    node.setProperty (formatPropertyIds().lengthSamples, lengthInSamples, nullptr);
    return true;
}

juce::String WaveAudioFormatReader::describeAudioBytes (juce::int64 numBytes) const
{
    juce::String text (numBytes);
    text << " bytes";

    // Known when the format chunk came first.
    if (m_bytesPerFrame > 0 && sampleRate > 0.0)
        text << " (" << juce::String ((double) (numBytes / m_bytesPerFrame) / sampleRate, 3) << " s)";

    return text;
}

void WaveAudioFormatReader::noteDamagedData (juce::ValueTree& node, const juce::String& message)
{
    node.setProperty ("Error", message, nullptr);
    logFault (message);
}

bool WaveAudioFormatReader::readBextChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    // The buffer is zeroed and spans every fixed field, so a short chunk reads as empty texts
    // and zeros instead of failing.
    const auto block = readChunkData (stream, size, bext::codingHistory + 1);

    if (! block.has_value())
        return false;

    const auto* data = static_cast<const char*> (block->getData());
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    const auto version = (int) juce::ByteOrder::littleEndianShort (bytes + bext::version);
    const auto codingHistoryLength = size > (juce::uint32) bext::codingHistory ? (int) (size - bext::codingHistory) : 0;

    node.setProperty ("version", version, nullptr);
    node.setProperty ("description", textField (data, bext::description, bext::descriptionLength), nullptr);
    node.setProperty ("originator", textField (data, bext::originator, bext::originatorLength), nullptr);
    node.setProperty ("originator_reference", textField (data, bext::originatorReference, bext::originatorReferenceLength), nullptr);
    node.setProperty ("origination_date", textField (data, bext::originationDate, bext::originationDateLength), nullptr);
    node.setProperty ("origination_time", textField (data, bext::originationTime, bext::originationTimeLength), nullptr);
    node.setProperty ("umid", textField (data, bext::umid, bext::umidLength), nullptr);
    node.setProperty ("reserved", textField (data, bext::reserved, bext::reservedLength), nullptr);
    node.setProperty ("coding_history", textField (data, bext::codingHistory, codingHistoryLength), nullptr);
    node.setProperty ("time_reference_low", (juce::int64) juce::ByteOrder::littleEndianInt (bytes + bext::timeReferenceLow), nullptr);
    node.setProperty ("time_reference_high", (juce::int64) juce::ByteOrder::littleEndianInt (bytes + bext::timeReferenceHigh), nullptr);

    if (version == 2)
    {
        const auto signedField = [bytes] (int offset) { return (int) (juce::int16) juce::ByteOrder::littleEndianShort (bytes + offset); };

        using Accepts = bool (*) (int);

        for (const auto& [key, offset, accepts] : { std::tuple<const char*, int, Accepts> { "loudness", bext::loudness, isStoredLoudness },
                                                    { "max_true_peak_level", bext::maxTruePeakLevel, isStoredTruePeak },
                                                    { "max_momentary_loudness", bext::maxMomentaryLoudness, isStoredLoudness },
                                                    { "max_short_term_loudness", bext::maxShortTermLoudness, isStoredLoudness } })
        {
            const auto value = signedField (offset);

            if (accepts (value))
                node.setProperty (key, value, nullptr);
        }

        const auto range = (int) juce::ByteOrder::littleEndianShort (bytes + bext::loudnessRange);

        if (isStoredLoudnessRange (range))
            node.setProperty ("loudness_range", range, nullptr);
    }

    return true;
}

bool WaveAudioFormatReader::readUmidChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (size > (juce::uint32) std::numeric_limits<int>::max())
        return false;

    const auto text = readString (stream, (int) size, false);

    if (! text.has_value())
        return false;

    node.setProperty ("umid", *text, nullptr);
    return true;
}

bool WaveAudioFormatReader::readFactChunk (juce::InputStream& stream, juce::uint32 /*size*/, juce::ValueTree& node)
{
    // The sample count is read whatever the chunk's size says.
    const auto sampleLength = stream.readInt();

    if (sampleLength <= 0)
        return false;

    node.setProperty ("fact_sample_length", sampleLength, nullptr);
    return true;
}

namespace
{
void clearChannels (int* const* destChannels, int numDestChannels, int destOffset, int frameCount) noexcept
{
    if (frameCount <= 0)
        return;

    for (int i = 0; i < numDestChannels; ++i)
        if (auto* dest = destChannels[i])
            juce::zeromem (dest + destOffset, (size_t) frameCount * sizeof (int));
}
} // namespace

bool WaveAudioFormatReader::isSampleWidthKnown() const noexcept
{
    const auto bits = bitsPerSample;
    return usesFloatingPointData ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

bool WaveAudioFormatReader::isFrameSizeConsistent() const noexcept
{
    // A frame size derived from the data rate need not match the channels: the samples could not
    // be found in it.
    return numChannels != 0 && (juce::int64) m_bytesPerFrame == (juce::int64) numChannels * (bitsPerSample / 8);
}

juce::String WaveAudioFormatReader::checkSampleFormat() const
{
    const auto bits = bitsPerSample;

    if (! isSampleWidthKnown())
        return "Unsupported sample format: " + juce::String (bits) + "-bit "
               + (usesFloatingPointData ? "floating point" : "integer");

    if (! isFrameSizeConsistent())
        return "Unsupported frame size: " + juce::String (m_bytesPerFrame) + " bytes for "
               + juce::String (numChannels) + " channels of " + juce::String (bits) + " bits";

    return {};
}

bool WaveAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                         juce::int64 startSampleInFile, int numSamples)
{
    if (destChannels == nullptr || numSamples <= 0)
        return true;

    // Frames before the file's start read as silence (the framework's read does the same before
    // it gets here).
    if (startSampleInFile < 0)
    {
        const auto silence = (int) juce::jmin ((juce::int64) numSamples, -startSampleInFile);
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, silence);
        startOffsetInDestBuffer += silence;
        numSamples -= silence;
        startSampleInFile = 0;
    }

    const auto available = lengthInSamples - startSampleInFile;

    if (available < numSamples)
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        numSamples = (int) juce::jmax ((juce::int64) 0, available);
    }

    if (numSamples <= 0)
        return true;

    if (m_blocks == nullptr || ! isSampleWidthKnown() || ! isFrameSizeConsistent())
    {
        clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        return false;
    }

    auto& blocks = *m_blocks;
    blocks.setPosition (m_dataChunkStart + startSampleInFile * m_bytesPerFrame);
    const int blockSize = blocks.getBlockSize();

    if (m_bytesPerFrame <= blockSize)
    {
        const int framesPerPass = blockSize / m_bytesPerFrame;

        while (numSamples > 0)
        {
            // What the block still holds is taken first, so that it is not read again.
            const auto held = blocks.getBytesHeld() / m_bytesPerFrame;
            const auto frames = juce::jmin (held > 0 ? held : framesPerPass, numSamples);
            const char* data = nullptr;
            blocks.readInPlace (data, frames * m_bytesPerFrame);
            copySampleData (bitsPerSample, usesFloatingPointData, destChannels, startOffsetInDestBuffer,
                            numDestChannels, data, (int) numChannels, frames);
            startOffsetInDestBuffer += frames;
            numSamples -= frames;
        }

        return true;
    }

    // A frame wider than a block: each frame is read in slices of whole samples, each slice
    // converted into the channels it holds.
    const int bytesPerSample = (int) bitsPerSample / 8;
    const int channelsPerSlice = blockSize / bytesPerSample;
    const int sourceChannels = (int) numChannels;

    for (int frame = 0; frame < numSamples; ++frame)
    {
        for (int first = 0; first < sourceChannels; first += channelsPerSlice)
        {
            const auto sliceChannels = juce::jmin (channelsPerSlice, sourceChannels - first);
            const char* data = nullptr;
            blocks.readInPlace (data, sliceChannels * bytesPerSample);

            if (first >= numDestChannels)
                continue;

            // The last slice also clears the destinations beyond the file's channels.
            const bool lastSlice = first + sliceChannels >= sourceChannels;
            const auto destCount = lastSlice ? numDestChannels - first : juce::jmin (sliceChannels, numDestChannels - first);
            copySampleData (bitsPerSample, usesFloatingPointData, destChannels + first, startOffsetInDestBuffer + frame,
                            destCount, data, sliceChannels, 1);
        }
    }

    return true;
}

void WaveAudioFormatReader::readMaxLevels (juce::int64 startSampleInFile, juce::int64 numSamples,
                                           juce::Range<float>* results, int numChannelsToRead)
{
    if (results == nullptr || numChannelsToRead <= 0)
        return;

    if (numSamples <= 0)
    {
        for (int i = 0; i < numChannelsToRead; ++i)
            results[i] = {};

        return;
    }

    const auto blockSize = (int) juce::jmin (numSamples, (juce::int64) 4096);
    juce::AudioBuffer<float> scratch (numChannelsToRead, blockSize);
    auto* const* floats = scratch.getArrayOfWritePointers();
    auto* const* words = reinterpret_cast<int* const*> (floats);
    constexpr float fullScale = 2147483648.0f; // 2^31: integers are left-aligned in 32 bits
    bool firstBlock = true;

    while (numSamples > 0)
    {
        const auto frames = (int) juce::jmin (numSamples, (juce::int64) blockSize);

        if (! read (words, numChannelsToRead, startSampleInFile, frames, false))
            break;

        for (int i = 0; i < numChannelsToRead; ++i)
        {
            juce::Range<float> range;

            if (usesFloatingPointData)
            {
                range = juce::FloatVectorOperations::findMinAndMax (floats[i], frames);
            }
            else
            {
                const auto ints = juce::Range<int>::findMinAndMax (words[i], frames);
                range = { (float) ints.getStart() / fullScale, (float) ints.getEnd() / fullScale };
            }

            results[i] = firstBlock ? range : results[i].getUnionWith (range);
        }

        firstBlock = false;
        numSamples -= frames;
        startSampleInFile += frames;
    }
}

juce::AudioChannelSet WaveAudioFormatReader::getChannelLayout()
{
    return channelSetForNumChannels ((int) numChannels);
}

} // namespace kor
