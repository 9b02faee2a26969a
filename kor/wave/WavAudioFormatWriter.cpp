#include "kor/wave/WavAudioFormatWriter.h"

#include "kor/wave/ChunkParsers.h"

#include <cstring>
#include <limits>

namespace kor
{

namespace
{
// What the RIFF size counts besides the metadata chunks and the audio, the same in all three
// forms: "WAVE", a 36-byte "JUNK" or "ds64" chunk, a 48-byte "fmt " chunk (a 24-byte one comes
// after a 60-byte "JUNK") and the 8-byte "data" header. The "data" header starts at this offset.
constexpr juce::int64 fixedHeaderSize = 96;
constexpr juce::int64 maxRiffSize = 0xffffffffLL;
constexpr int ds64BodySize = 28;
constexpr int extensibleFormatSize = 40;
constexpr int plainFormatSize = 16;
constexpr int formatSizeDifference = extensibleFormatSize - plainFormatSize;

// Sub-format GUIDs of the extensible format chunk, as stored (first three fields little-endian).
constexpr juce::uint8 pcmSubFormat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                           0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
constexpr juce::uint8 floatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// The four bytes of an id as the little-endian int that writes them in order.
int chunkName (const char* id)
{
    return (int) juce::ByteOrder::littleEndianInt (id);
}

// A decimal integer as metadata texts hold it: leading white space and a sign allowed, reading
// stops at the first other character, no digits give 0. Saturates instead of overflowing.
juce::int64 parseInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::uint64 value = 0;
    constexpr juce::uint64 limit = (juce::uint64) std::numeric_limits<juce::int64>::max();

    for (; p.isDigit(); ++p)
        value = juce::jmin (limit, value * 10 + (juce::uint64) (*p - '0'));

    return negative ? -(juce::int64) value : (juce::int64) value;
}

// The integer value of a key, or the default when the key is missing (the array's own rule on
// letter case).
juce::int64 integerValue (const juce::StringPairArray& values, const juce::String& key, juce::int64 defaultValue = 0)
{
    return values.containsKey (key) ? parseInteger (values[key]) : defaultValue;
}

// The low 32 bits of a value, for a 32-bit field.
int field32 (juce::int64 value)
{
    return (int) (juce::uint32) (juce::uint64) value;
}

short field16 (juce::int64 value)
{
    return (short) (juce::uint16) (juce::uint64) value;
}

juce::MemoryBlock makeBextChunk (const juce::StringPairArray& values)
{
    const auto description = values["description"];
    const auto originator = values["originator"];
    const auto date = values["origination_date"];
    const auto time = values["origination_time"];
    const auto history = values["coding_history"];

    // A reference alone makes no chunk.
    if (description.isEmpty() && originator.isEmpty() && date.isEmpty() && time.isEmpty() && history.isEmpty())
        return {};

    constexpr size_t historyOffset = 602;
    const auto size = (historyOffset + 1 + history.getNumBytesAsUTF8() + 3) & ~(size_t) 3;
    juce::MemoryBlock body (size, true);
    auto* data = static_cast<char*> (body.getData());

    // Each text with its terminator fits its limit, cut at a whole character; a terminator on the
    // next field's first byte is overwritten by that field.
    description.copyToUTF8 (data, 257);
    originator.copyToUTF8 (data + 256, 33);
    values["originator_reference"].copyToUTF8 (data + 288, 33);
    date.copyToUTF8 (data + 320, 11);
    time.copyToUTF8 (data + 330, 9);
    history.copyToUTF8 (data + historyOffset, size - historyOffset);
    return body;
}

// Text content and attribute values of XML. Control characters other than tab, line feed and
// carriage return cannot stand in an XML 1.0 document at all and are left out.
juce::String escapeXml (const juce::String& text)
{
    juce::String escaped;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        switch (c)
        {
            case '&':  escaped << "&amp;"; break;
            case '<':  escaped << "&lt;"; break;
            case '>':  escaped << "&gt;"; break;
            case '"':  escaped << "&quot;"; break;
            case '\'': escaped << "&apos;"; break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                    escaped += juce::String::charToString (c);
                break;
        }
    }

    return escaped;
}

juce::MemoryBlock makeAxmlChunk (const juce::StringPairArray& values)
{
    const auto isrc = values["ISRC"];

    if (isrc.isEmpty())
        return {};

    const auto xml = juce::String ("<ebucore:ebuCoreMain xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                   "xmlns:ebucore=\"urn:ebu:metadata-schema:ebuCore_2012\">"
                                   "<ebucore:coreMetadata>"
                                   "<ebucore:identifier typeLabel=\"GUID\" typeDefinition=\"Globally Unique Identifier\" "
                                   "formatLabel=\"ISRC\" formatDefinition=\"International Standard Recording Code\" "
                                   "formatLink=\"http://www.ebu.ch/metadata/cs/ebu_IdentifierTypeCodeCS.xml#3.7\">"
                                   "<dc:identifier>ISRC:")
                     + escapeXml (isrc)
                     + "</dc:identifier></ebucore:identifier></ebucore:coreMetadata></ebucore:ebuCoreMain>";

    // As many zero bytes again: an even size, a terminator and room for the text to grow in place.
    juce::MemoryOutputStream out;
    out.writeText (xml, false, false, nullptr);
    out.writeRepeatedByte (0, out.getDataSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock makeSmplChunk (const juce::StringPairArray& values)
{
    constexpr juce::int64 maxLoops = 64;
    const auto numLoops = juce::jlimit ((juce::int64) 0, maxLoops, integerValue (values, "NumSampleLoops"));

    juce::MemoryOutputStream out;
    out.writeInt (field32 (integerValue (values, "Manufacturer")));
    out.writeInt (field32 (integerValue (values, "Product")));
    out.writeInt (field32 (integerValue (values, "SamplePeriod")));
    out.writeInt (field32 (integerValue (values, "MidiUnityNote", 60)));
    out.writeInt (field32 (integerValue (values, "MidiPitchFraction")));
    out.writeInt (field32 (integerValue (values, "SmpteFormat")));
    out.writeInt (0); // SMPTE offset
    out.writeInt ((int) numLoops);
    out.writeInt (field32 (integerValue (values, "SamplerData")));

    for (int i = 0; i < (int) numLoops; ++i)
    {
        const auto prefix = "Loop" + juce::String (i);

        for (const auto* name : { "Identifier", "Type", "Start", "End", "Fraction", "PlayCount" })
            out.writeInt (field32 (integerValue (values, prefix + name)));
    }

    // Room for one loop even without loops.
    if (numLoops == 0)
        out.writeRepeatedByte (0, 24);

    return out.getMemoryBlock();
}

juce::MemoryBlock makeInstChunk (const juce::StringPairArray& values)
{
    const auto& keys = values.getAllKeys();

    if (! keys.contains ("low_note", true) || ! keys.contains ("high_note", true))
        return {};

    juce::MemoryOutputStream out;

    for (const auto& [key, defaultValue] : { std::pair<const char*, int> { "midi_unitiy_note", 60 },
                                             { "detune", 0 },
                                             { "gain", 0 },
                                             { "low_note", 0 },
                                             { "high_note", 127 },
                                             { "low_velocity", 1 },
                                             { "high_velocity", 127 } })
        out.writeByte ((char) (juce::uint8) (juce::uint64) integerValue (values, key, defaultValue));

    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeCueChunk (const juce::StringPairArray& values)
{
    constexpr int cueSize = 24;

    // The chunk's size field is 32 bits wide.
    constexpr juce::int64 maxCues = (maxRiffSize - 4) / cueSize;
    const auto numCues = juce::jmin (maxCues, integerValue (values, "NumCuePoints"));

    if (numCues <= 0)
        return {};

    juce::MemoryOutputStream out ((size_t) (4 + cueSize * numCues));
    out.writeInt ((int) numCues);

    constexpr juce::int64 dataChunkId = 1635017060; // the bytes "data"
    juce::int64 nextOrder = 0;

    for (juce::int64 i = 0; i < numCues; ++i)
    {
        const auto prefix = "Cue" + juce::String (i);
        const auto order = integerValue (values, prefix + "Order", nextOrder);

        out.writeInt (field32 (integerValue (values, prefix + "Identifier")));
        out.writeInt (field32 (order));
        out.writeInt (field32 (integerValue (values, prefix + "ChunkID", dataChunkId)));
        out.writeInt (field32 (integerValue (values, prefix + "ChunkStart")));
        out.writeInt (field32 (integerValue (values, prefix + "BlockStart")));
        out.writeInt (field32 (integerValue (values, prefix + "Offset")));

        nextOrder = juce::jmax (nextOrder, order) + 1;
    }

    return out.getMemoryBlock();
}

void padToEven (juce::MemoryOutputStream& out)
{
    if ((out.getDataSize() & 1) != 0)
        out.writeByte (0);
}

// An entry's text: the value of prefix + "Text", or the prefix itself when that key is missing.
juce::String entryText (const juce::StringPairArray& values, const juce::String& prefix)
{
    return values.getValue (prefix + "Text", prefix);
}

void appendLabelOrNote (juce::MemoryOutputStream& out, const char* id, const juce::StringPairArray& values,
                        const juce::String& prefix)
{
    const auto text = entryText (values, prefix);
    const auto length = (int) text.getNumBytesAsUTF8() + 1;

    out.writeInt (chunkName (id));
    out.writeInt (4 + length + (length & 1));
    out.writeInt (field32 (integerValue (values, prefix + "Identifier")));
    out.write (text.toRawUTF8(), (size_t) length);
    padToEven (out);
}

void appendRegion (juce::MemoryOutputStream& out, const juce::StringPairArray& values, const juce::String& prefix)
{
    const auto text = entryText (values, prefix);
    const auto length = (int) text.getNumBytesAsUTF8() + 1;

    out.writeInt (chunkName ("ltxt"));
    out.writeInt (length + 20 + (length & 1));
    out.writeInt (field32 (integerValue (values, prefix + "Identifier")));
    out.writeInt (field32 (integerValue (values, prefix + "SampleLength")));
    out.writeInt (field32 (integerValue (values, prefix + "Purpose")));
    out.writeShort (field16 (integerValue (values, prefix + "Country")));
    out.writeShort (field16 (integerValue (values, prefix + "Language")));
    out.writeShort (field16 (integerValue (values, prefix + "Dialect")));
    out.writeShort (field16 (integerValue (values, prefix + "CodePage")));
    out.write (text.toRawUTF8(), (size_t) length);
    padToEven (out);
}

juce::MemoryBlock makeAssociatedDataChunk (const juce::StringPairArray& values)
{
    const auto labels = juce::jmax ((juce::int64) 0, integerValue (values, "NumCueLabels"));
    const auto notes = juce::jmax ((juce::int64) 0, integerValue (values, "NumCueNotes"));
    const auto regions = juce::jmax ((juce::int64) 0, integerValue (values, "NumCueRegions"));

    if (labels + notes + regions <= 0)
        return {};

    juce::MemoryOutputStream out;
    out.writeInt (chunkName ("adtl"));

    // Entries stop where the chunk's 32-bit size field would overflow.
    const auto full = [&out] { return (juce::int64) out.getDataSize() > maxRiffSize - 0x10000; };

    for (juce::int64 i = 0; i < labels && ! full(); ++i)
        appendLabelOrNote (out, "labl", values, "CueLabel" + juce::String (i));

    for (juce::int64 i = 0; i < notes && ! full(); ++i)
        appendLabelOrNote (out, "note", values, "CueNote" + juce::String (i));

    for (juce::int64 i = 0; i < regions && ! full(); ++i)
        appendRegion (out, values, "CueRegion" + juce::String (i));

    return out.getMemoryBlock();
}

juce::MemoryBlock makeInfoChunk (const juce::StringPairArray& values)
{
    juce::MemoryOutputStream out;

    for (const auto* id : infoListIds)
    {
        const auto text = values[id];

        if (text.isEmpty())
            continue;

        if (out.getDataSize() == 0)
            out.writeInt (chunkName ("INFO"));

        const auto length = (int) text.getNumBytesAsUTF8() + 1;
        out.writeInt (chunkName (id));
        out.writeInt (length + (length & 1));
        out.write (text.toRawUTF8(), (size_t) length);
        padToEven (out);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock makeAcidChunk (const juce::StringPairArray& values)
{
    const auto flag = [&values] (const char* key, int bit) { return integerValue (values, key) != 0 ? (1 << bit) : 0; };
    const bool rootSet = integerValue (values, "root_set") != 0;

    juce::MemoryOutputStream out;
    out.writeInt (flag ("one_shot", 0) | flag ("root_set", 1) | flag ("stretch", 2) | flag ("disk_based", 3)
                  | flag ("acidizer_flag", 4));
    out.writeShort (rootSet ? field16 (integerValue (values, "root_note")) : (short) 0);
    out.writeShort (0);
    out.writeFloat (0.0f);
    out.writeInt (field32 (integerValue (values, "beats")));
    out.writeShort (field16 (integerValue (values, "denominator")));
    out.writeShort (field16 (integerValue (values, "numerator")));
    out.writeFloat (values.containsKey ("tempo") ? values["tempo"].getFloatValue() : 0.0f);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeTrknChunk (const juce::StringPairArray& values)
{
    const auto text = values["tracktion loop info"];

    if (text.isEmpty())
        return {};

    juce::MemoryOutputStream out;
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    padToEven (out);
    return out.getMemoryBlock();
}

// Bit (type - 1) for every speaker of the layout; 0 for discrete layouts, mono and stereo, which
// every reader takes as what they are without a mask.
int channelMaskFor (const juce::AudioChannelSet& layout)
{
    if (layout.isDiscreteLayout() || layout == juce::AudioChannelSet::mono() || layout == juce::AudioChannelSet::stereo())
        return 0;

    int mask = 0;

    for (const auto type : layout.getChannelTypes())
        if (type >= juce::AudioChannelSet::left && type <= juce::AudioChannelSet::topRearRight)
            mask |= 1 << (type - 1);

    return mask;
}

// Output words of the sample width from 32-bit sample words: the top bits of the word. The stride
// is a constant for mono and stereo, so those loops vectorise.
template <int Bytes, int Stride>
void writeChannel (juce::uint8* dest, const int* source, int frameCount, int runtimeStride) noexcept
{
    const auto stride = (size_t) (Stride > 0 ? Stride : runtimeStride);

    for (int k = 0; k < frameCount; ++k)
    {
        auto* out = dest + (size_t) k * stride;
        const auto word = (juce::uint32) source[k];

        if constexpr (Bytes == 1)
        {
            out[0] = (juce::uint8) ((word >> 24) ^ 0x80u); // 8-bit samples are unsigned
        }
        else if constexpr (Bytes == 2)
        {
            const auto sample = juce::ByteOrder::swapIfBigEndian ((juce::uint16) (word >> 16));
            std::memcpy (out, &sample, sizeof (sample));
        }
        else if constexpr (Bytes == 4)
        {
            const auto sample = juce::ByteOrder::swapIfBigEndian (word);
            std::memcpy (out, &sample, sizeof (sample));
        }
        else
        {
            for (int b = 0; b < Bytes; ++b)
                out[b] = (juce::uint8) (word >> (8 * (4 - Bytes + b)));
        }
    }
}

template <int Bytes, int Stride>
void writeSilence (juce::uint8* dest, int frameCount, int runtimeStride) noexcept
{
    const auto stride = (size_t) (Stride > 0 ? Stride : runtimeStride);

    for (int k = 0; k < frameCount; ++k)
        for (int b = 0; b < Bytes; ++b)
            dest[(size_t) k * stride + (size_t) b] = Bytes == 1 ? 0x80 : 0;
}

template <int Bytes>
void writeChannelOrSilence (juce::uint8* dest, const int* source, int frameCount, int numChannels) noexcept
{
    const auto stride = numChannels * Bytes;

    if (source == nullptr)
    {
        switch (numChannels)
        {
            case 1:  writeSilence<Bytes, Bytes> (dest, frameCount, stride); break;
            case 2:  writeSilence<Bytes, 2 * Bytes> (dest, frameCount, stride); break;
            default: writeSilence<Bytes, 0> (dest, frameCount, stride); break;
        }
        return;
    }

    switch (numChannels)
    {
        case 1:  writeChannel<Bytes, Bytes> (dest, source, frameCount, stride); break;
        case 2:  writeChannel<Bytes, 2 * Bytes> (dest, source, frameCount, stride); break;
        default: writeChannel<Bytes, 0> (dest, source, frameCount, stride); break;
    }
}
} // namespace

WavAudioFormatWriter::WavAudioFormatWriter (juce::OutputStream* stream, double rate, const juce::AudioChannelSet& layout,
                                            unsigned int bits, const juce::StringPairArray& metadataValues)
    : juce::AudioFormatWriter (stream, "WAV file", rate, layout, bits)
{
    if (metadataValues.size() > 0)
    {
        m_bextChunk = makeBextChunk (metadataValues);
        m_axmlChunk = makeAxmlChunk (metadataValues);
        m_smplChunk = makeSmplChunk (metadataValues);
        m_instChunk = makeInstChunk (metadataValues);
        m_cueChunk = makeCueChunk (metadataValues);
        m_listChunk = makeAssociatedDataChunk (metadataValues);
        m_listInfoChunk = makeInfoChunk (metadataValues);
        m_acidChunk = makeAcidChunk (metadataValues);
        m_trknChunk = makeTrknChunk (metadataValues);
    }

    m_headerPosition = output->getPosition();
    writeHeader();
}

WavAudioFormatWriter::~WavAudioFormatWriter()
{
    writeHeader();
}

juce::int64 WavAudioFormatWriter::riffSize() const
{
    const auto dataSize = (juce::int64) (m_lengthInSamples * (numChannels * bitsPerSample / 8));
    auto size = fixedHeaderSize + dataSize + (dataSize & 1);

    for (const auto* body : { &m_bextChunk, &m_axmlChunk, &m_smplChunk, &m_instChunk, &m_cueChunk, &m_listChunk,
                              &m_listInfoChunk, &m_acidChunk, &m_trknChunk })
        if (! body->isEmpty())
            size += 8 + (juce::int64) body->getSize();

    return size + (size & 1);
}

void WavAudioFormatWriter::writeChunk (const juce::MemoryBlock& body, const char* id, int sizeField)
{
    if (body.isEmpty())
        return;

    output->writeInt (chunkName (id));
    output->writeInt (sizeField >= 0 ? sizeField : (int) body.getSize());
    output->write (body.getData(), body.getSize());
}

void WavAudioFormatWriter::writeHeader()
{
    // The pad byte of an odd amount of audio goes right behind the audio, wherever an earlier
    // header rewrite or failed write left the stream.
    if ((m_bytesWritten & 1) != 0 && m_dataStart >= 0)
    {
        const auto audioEnd = m_dataStart + (juce::int64) m_bytesWritten;

        if (output->getPosition() == audioEnd || output->setPosition (audioEnd))
            output->writeByte (0);
    }

    // A stream that cannot seek back keeps the header it was created with.
    if (output->getPosition() != m_headerPosition && ! output->setPosition (m_headerPosition))
        return;

    const auto bytesPerFrame = (int) (numChannels * bitsPerSample / 8);
    const auto dataSize = (juce::int64) m_lengthInSamples * bytesPerFrame;
    const auto totalSize = riffSize();
    const auto channelMask = channelMaskFor (channelLayout);

    // Whenever a 32-bit size field cannot hold the file, the file becomes RF64: the RIFF size
    // grows beyond 2^32 with the metadata before the audio itself does.
    const bool isRF64 = totalSize > maxRiffSize;
    const bool extensible = isRF64 || channelMask != 0;

    output->writeInt (chunkName (isRF64 ? "RF64" : "RIFF"));
    output->writeInt (isRF64 ? -1 : (int) (juce::uint32) totalSize);
    output->writeInt (chunkName ("WAVE"));

    if (isRF64)
    {
        output->writeInt (chunkName ("ds64"));
        output->writeInt (ds64BodySize);
        output->writeInt64 (totalSize);
        output->writeInt64 (dataSize);
        output->writeRepeatedByte (0, 12); // sample count and table length: not used
    }
    else
    {
        // Holds the place of "ds64", and of the extension a plain "fmt " chunk leaves out.
        const auto junkSize = ds64BodySize + (extensible ? 0 : formatSizeDifference);
        output->writeInt (chunkName ("JUNK"));
        output->writeInt (junkSize);
        output->writeRepeatedByte (0, (size_t) junkSize);
    }

    output->writeInt (chunkName ("fmt "));
    output->writeInt (extensible ? extensibleFormatSize : plainFormatSize);
    output->writeShort (extensible ? (short) (juce::uint16) 0xfffe : (short) (bitsPerSample < 32 ? 1 : 3));
    output->writeShort ((short) (juce::uint16) numChannels);
    output->writeInt ((int) sampleRate);
    output->writeInt ((int) ((double) bytesPerFrame * sampleRate));
    output->writeShort ((short) (juce::uint16) bytesPerFrame);
    output->writeShort ((short) bitsPerSample);

    if (extensible)
    {
        output->writeShort (22); // size of the extension
        output->writeShort ((short) bitsPerSample); // valid bits
        output->writeInt (channelMask);
        output->write (bitsPerSample < 32 ? pcmSubFormat : floatSubFormat, 16);
    }

    writeChunk (m_bextChunk, "bext");
    writeChunk (m_axmlChunk, "axml");
    writeChunk (m_smplChunk, "smpl");
    writeChunk (m_instChunk, "inst", 7); // the size says 7, though 8 bytes follow
    writeChunk (m_cueChunk, "cue ");
    writeChunk (m_listChunk, "LIST");
    writeChunk (m_listInfoChunk, "LIST");
    writeChunk (m_acidChunk, "acid");
    writeChunk (m_trknChunk, "Trkn");

    output->writeInt (chunkName ("data"));
    output->writeInt (isRF64 ? -1 : (int) (juce::uint32) dataSize);

    if (m_dataStart < 0)
        m_dataStart = output->getPosition();

    usesFloatingPointData = bitsPerSample == 32;
}

bool WavAudioFormatWriter::write (const int** samples, int numSamples)
{
    if (m_writeFailed || numSamples < 0)
        return false;

    const auto bytesPerSample = (int) bitsPerSample / 8;
    const auto bytes = (size_t) numSamples * numChannels * (size_t) bytesPerSample;
    m_tempBlock.ensureSize (bytes, false);
    auto* block = static_cast<juce::uint8*> (m_tempBlock.getData());

    // The channel list ends at its first null entry; that channel and all later ones are silent.
    bool listEnded = samples == nullptr;

    for (int c = 0; c < (int) numChannels; ++c)
    {
        const int* source = listEnded ? nullptr : samples[c];
        listEnded = source == nullptr;
        auto* dest = block + c * bytesPerSample;

        switch (bitsPerSample)
        {
            case 8:  writeChannelOrSilence<1> (dest, source, numSamples, (int) numChannels); break;
            case 16: writeChannelOrSilence<2> (dest, source, numSamples, (int) numChannels); break;
            case 24: writeChannelOrSilence<3> (dest, source, numSamples, (int) numChannels); break;
            case 32: writeChannelOrSilence<4> (dest, source, numSamples, (int) numChannels); break;
            default: return false;
        }
    }

    if (! output->write (block, bytes))
    {
        // Out of space, most likely: a header with the sizes written so far keeps the file usable.
        writeHeader();
        m_writeFailed = true;
        return false;
    }

    m_bytesWritten += bytes;
    m_lengthInSamples += (juce::uint64) numSamples;
    return true;
}

bool WavAudioFormatWriter::flush()
{
    const auto position = output->getPosition();
    writeHeader();
    return output->setPosition (position);
}

} // namespace kor
