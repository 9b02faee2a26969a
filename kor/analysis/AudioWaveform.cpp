/*
 * Keeps a reduced picture of an audio file, one 8-bit minimum and maximum per channel for a fixed
 * number of samples, and draws it. setDataSource first asks the thumbnail cache for a stored
 * picture through loadFrom; if that is missing, refused or incomplete, the cache's time-slice
 * thread calls useTimeSlice, which scans the file piece by piece, hands the levels to storeLevels
 * and finally stores the picture. Drawing goes through a per-column cache filled from the stored
 * levels or, at high zoom, straight from the file. m_lock guards the picture and m_readerLock
 * guards the file reader.
 */
#include "kor/analysis/AudioWaveform.h"

#include "kor/audio/AudioFormats.h"

#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kor
{

namespace
{
// "jatm" level stream: magic, int32 samples per thumbnail sample, int64 total samples, int64
// finished samples, int32 entry count N, int32 channel count C, int32 sample rate, 16 bytes that
// hold the source file's int64 size and int64 modification time (zero when unknown), then N x C
// pairs of int8 minimum and maximum, entry by entry, channel by channel.
constexpr char streamMagic[4] = { 'j', 'a', 't', 'm' };
constexpr int streamHeaderSize = 52;

// Pairs are read this many at a time, so that memory grows only as far as the stream has data.
constexpr int pairReadChunk = 65536;

// Background reading: a call aims at this many milliseconds of work.
constexpr double targetCallMs = 25.0;
// Upper limit on the adaptive call size, 16,777,216 samples, for when the measured pace would ask
// for more.
constexpr juce::int64 maxSamplesPerCall = 1 << 24;
// Samples read from the file at once while scanning.
constexpr int scanBlockSamples = 1 << 12;

// The format object keeps the text of its last refusal, and the view's pictures share one format
// object between the message thread and the cache thread: reader creation goes through this lock.
juce::CriticalSection& waveFormatLock()
{
    // A function-local static is initialised once even when two threads arrive together, and every
    // waveform object shares this one lock.
    static juce::CriticalSection lock;
    return lock;
}

// Maps full scale to 127 steps: 0.5 gives 63.5 and rounds to 64, -1.0 gives -127. Values beyond
// full scale are clipped, so 1.5 becomes 127 and -1.5 becomes -128.
juce::int8 quantise (float value) noexcept
{
    double scaled = (double) value * 127.0;

    // NaN has to go before the cast, because converting it to an integer is undefined behaviour;
    // it is stored as silence.
    if (std::isnan (scaled))
        scaled = 0.0;

    // nearbyint rounds to nearest with ties to even in the default rounding mode.
    return (juce::int8) juce::jlimit (-128.0, 127.0, std::nearbyint (scaled));
}

// The lowest and highest of n samples (n > 0). Several independent minimum and maximum chains keep
// this well below the cost of decoding the samples; the result equals a plain scan (NaN aside).
juce::Range<float> findRange (const float* data, int n) noexcept
{
    int i = 0;
    float low = data[0], high = data[0];

   #if defined(__SSE2__)
    // The four chains are seeded from the first 16 samples, so shorter input must skip this branch
    // and use the plain loop alone.
    if (n >= 16)
    {
        // Unaligned loads are needed because scanLevels passes pointers at arbitrary offsets into
        // a channel.
        __m128 lo0 = _mm_loadu_ps (data), lo1 = _mm_loadu_ps (data + 4), lo2 = _mm_loadu_ps (data + 8), lo3 = _mm_loadu_ps (data + 12);
        __m128 hi0 = lo0, hi1 = lo1, hi2 = lo2, hi3 = lo3;

        // Stops while a full group of 16 remains. With n = 40 the seed covers 0 to 15, one pass
        // covers 16 to 31, and i ends at 32 for the plain loop to finish 32 to 39.
        for (i = 16; i + 16 <= n; i += 16)
        {
            const __m128 a = _mm_loadu_ps (data + i), b = _mm_loadu_ps (data + i + 4);
            const __m128 c = _mm_loadu_ps (data + i + 8), d = _mm_loadu_ps (data + i + 12);
            lo0 = _mm_min_ps (lo0, a); hi0 = _mm_max_ps (hi0, a);
            lo1 = _mm_min_ps (lo1, b); hi1 = _mm_max_ps (hi1, b);
            lo2 = _mm_min_ps (lo2, c); hi2 = _mm_max_ps (hi2, c);
            lo3 = _mm_min_ps (lo3, d); hi3 = _mm_max_ps (hi3, d);
        }

        const __m128 lo = _mm_min_ps (_mm_min_ps (lo0, lo1), _mm_min_ps (lo2, lo3));
        const __m128 hi = _mm_max_ps (_mm_max_ps (hi0, hi1), _mm_max_ps (hi2, hi3));
        // _mm_store_ps requires 16-byte aligned targets, hence the alignas.
        alignas (16) float lows[4], highs[4];
        _mm_store_ps (lows, lo);
        _mm_store_ps (highs, hi);
        low = juce::jmin (lows[0], lows[1], lows[2], lows[3]);
        high = juce::jmax (highs[0], highs[1], highs[2], highs[3]);
    }
   #endif

    // Takes the samples left over from the vector loop, or the whole input when that branch was
    // not taken, since i is then still 0.
    for (; i < n; ++i)
    {
        low = juce::jmin (low, data[i]);
        high = juce::jmax (high, data[i]);
    }

    return { low, high };
}

// Ties go to the even number in the default rounding mode, so 2.5 gives 2. The column edges in
// refillDisplayCache rely on one edge being rounded once and then shared by both neighbours.
juce::int64 roundToInt64 (double value) noexcept
{
    return (juce::int64) std::nearbyint (value);
}
} // namespace

//==============================================================================
AudioWaveform::LevelPair AudioWaveform::LevelPair::fromRange (float low, float high) noexcept
{
    LevelPair pair { quantise (low), quantise (high) };

    // A flat range is widened by one step so that a stored pair always has minimum below maximum:
    // silence {0, 0} becomes {0, 1}. At 127 the minimum moves down instead, to {126, 127}, because
    // raising the maximum would leave the int8 range.
    if (pair.minimum == pair.maximum)
    {
        if (pair.maximum == 127)
            pair.minimum = 126;
        else
            ++pair.maximum;
    }

    return pair;
}

// Merges the entries from first to last, both included. A last beyond the stored levels is cut
// back, while a negative first or a range entirely past the end gives the empty pair {1, 0},
// recognisable by its minimum lying above its maximum.
AudioWaveform::LevelPair AudioWaveform::queryRange (const std::vector<LevelPair>& levels, juce::int64 first,
                                                    juce::int64 last) noexcept
{
    const LevelPair emptyResult { 1, 0 };
    const juce::int64 end = juce::jmin (last, (juce::int64) levels.size() - 1);

    if (first < 0 || end < first)
        return emptyResult;

    // Start values are the opposite extremes, so the first entry merged replaces both. The work is
    // done in int and narrowed at the end.
    int lowest = 127;
    int highest = -128;

    for (auto i = first; i <= end; ++i)
    {
        lowest = juce::jmin (lowest, (int) levels[(size_t) i].minimum);
        highest = juce::jmax (highest, (int) levels[(size_t) i].maximum);
    }

    // If the merged entries were all {1, 0}, lowest is 1 and highest is 0, and the result is still
    // reported as empty.
    if (lowest > highest)
        return emptyResult;

    return { (juce::int8) lowest, (juce::int8) highest };
}

//==============================================================================
AudioWaveform::AudioWaveform (int samplesPerThumbSample, WaveAudioFormat& waveFormat, juce::AudioThumbnailCache& cache)
    : m_waveFormat (&waveFormat),
      m_cache (&cache),
      m_displayCache (std::make_unique<DisplayCache>()),
      m_samplesPerThumbSample (samplesPerThumbSample)
{
}

// The source has to go while the other members still exist, because a running background call
// writes into this object and uses its cache.
AudioWaveform::~AudioWaveform()
{
    clear();
}

void AudioWaveform::clear()
{
    // Deleting the source takes it off the time-slice thread (waiting for a running call) and
    // closes its reader; it must go before the picture's lock is taken.
    m_source.reset();

    const juce::ScopedLock sl (m_lock);
    clearLevels();
    // Here and not with the levels: loading stored levels keeps the kind of reader, so that
    // high-zoom drawing of a stored WAV picture reads through the program's own reader, which
    // leaves the file's documents unread.
    m_isWaveFile = false;
}

// Callers hold m_lock. The sample interval is kept, so a scan that follows uses the same
// resolution as before.
void AudioWaveform::clearLevels()
{
    m_displayCache->needsRefill = true;
    m_channels.clear();
    m_totalSamples = 0;
    m_numSamplesFinished = 0;
    m_numChannels = 0;
    m_sampleRate = 0.0;
    sendChangeMessage();
}

// Adds channels until there are m_numChannels of them, so that count must be set first. Channels
// already present keep their size; storeLevels lengthens them when data arrives past their end.
void AudioWaveform::ensureChannels (size_t entries)
{
    while ((int) m_channels.size() < m_numChannels.load())
    {
        ChannelLevels channel;
        channel.levels.resize (entries);
        m_channels.push_back (std::move (channel));
    }
}

// The null check must come before the source object is built, since its constructor calls
// hashCode() on the pointer.
bool AudioWaveform::setSource (juce::InputSource* newSource)
{
    if (newSource == nullptr)
        return false;

    return setDataSource (new LevelDataSource (*this, newSource));
}

void AudioWaveform::setReader (juce::AudioFormatReader* newReader, juce::int64 hash)
{
    if (newReader != nullptr)
        setDataSource (new LevelDataSource (*this, newReader, hash));
}

// Takes ownership of rawSource at once, so it is freed on each path. Returns true only if both the
// sample rate and the length are known and positive; scanning may still be going on in the
// background by then.
bool AudioWaveform::setDataSource (LevelDataSource* rawSource)
{
    std::unique_ptr<LevelDataSource> newSource (rawSource);
    // A source left from an earlier call stops before the picture is touched.
    m_source.reset();
    // Progress restarts at zero and rises again only if loadFrom accepts a stored picture,
    // possibly a partial one that the scan then continues.
    m_numSamplesFinished = 0;

    // Read before the cache lookup, because loadFrom compares the stamp stored in the picture with
    // this one.
    const SourceStamp stamp = newSource->readStamp();

    {
        const juce::ScopedLock sl (m_lock);
        m_expectedStamp = stamp;
        m_lastLoadAccepted = false;
    }

    // Called without m_lock held: the cache calls back into loadFrom, which takes the lock itself
    // and reports its verdict through m_lastLoadAccepted.
    bool found = m_cache->loadThumb (*this, newSource->m_hashCode);

    {
        const juce::ScopedLock sl (m_lock);

        // A stored picture that the stream reader refused (damaged, or made from an older state of
        // the file) counts as missing: the file is read again, with the reader chosen for it, and
        // the entry replaced.
        if (found && ! m_lastLoadAccepted)
        {
            found = false;
            logDebug ("Cached waveform refused, reading the file again");
        }

        // From here on the stamp describes the file about to be scanned and is written out by
        // saveTo. Clearing the expected stamp lets a later direct loadFrom accept a picture
        // whatever its stamp.
        m_sourceStamp = stamp;
        m_expectedStamp = {};
    }

    if (! found)
        m_cache->removeThumb (newSource->m_hashCode);

    // A complete stored picture needs no reader yet. The source only receives the figures from the
    // picture, and readLevels opens the file later if high-zoom drawing asks for it.
    if (found && isFullyLoaded())
    {
        m_source = std::move (newSource);
        m_source->m_lengthInSamples = m_totalSamples.load();
        m_source->m_sampleRate = m_sampleRate.load();
        m_source->m_numChannels = (juce::uint32) m_numChannels.load();
        m_source->m_numSamplesFinished = m_numSamplesFinished.load();
        m_source->m_samplesPerThumb = m_samplesPerThumbSample.load();
        return m_sampleRate > 0.0 && m_totalSamples > 0;
    }

    m_source = std::move (newSource);

    const juce::ScopedLock sl (m_lock);

    {
        const juce::ScopedLock readerGuard (m_source->m_readerLock);
        // A partial stored picture sets the starting point, so the scan resumes there at the
        // stored interval and does not begin again from sample zero.
        m_source->m_numSamplesFinished = m_numSamplesFinished.load();
        m_source->m_samplesPerThumb = m_samplesPerThumbSample.load();
        m_source->makeReader();

        if (m_source->m_reader != nullptr)
        {
            m_source->m_lengthInSamples = m_source->m_reader->lengthInSamples;
            m_source->m_numChannels = m_source->m_reader->numChannels;
            m_source->m_sampleRate = m_source->m_reader->sampleRate;

            // With nothing to scan the reader is closed right away; otherwise the source is
            // registered with the thread. Its first call waits on m_readerLock, which is still
            // held here, so it sees a finished setup.
            if (m_source->m_lengthInSamples < 1 || m_source->m_numSamplesFinished >= m_source->m_lengthInSamples)
                m_source->closeReader();
            else
                m_cache->getTimeSliceThread().addTimeSliceClient (m_source.get());
        }
    }

    m_totalSamples = m_source->m_lengthInSamples;
    m_sampleRate = m_source->m_sampleRate;

    if (m_sampleRate <= 0.0)
        return false;

    m_numChannels = (juce::int32) m_source->m_numChannels;

    const int spts = m_samplesPerThumbSample;

    if (spts < 1)
        return false;

    // The extra entry holds the incomplete end of the file: 1000 samples at 512 per entry give
    // 1000 / 512 + 1 = 2 entries.
    ensureChannels ((size_t) (m_totalSamples / spts + 1));
    return m_sampleRate > 0.0 && m_totalSamples > 0;
}

// Copies count entries per channel to position thumbIndex. It is called from the time-slice thread
// during a scan and from addBlock, so it takes m_lock itself. endLimit caps the progress figure at
// the end of the data.
void AudioWaveform::storeLevels (const std::vector<std::vector<LevelPair>>& levels, juce::int64 thumbIndex,
                                 int numChans, int count, juce::int64 endLimit)
{
    const juce::ScopedLock sl (m_lock);

    // Surplus channels in the incoming data are ignored, and no index can pass the end of either
    // list.
    const int channels = juce::jmin (numChans, (int) m_channels.size(), (int) levels.size());

    for (int c = 0; c < channels; ++c)
    {
        auto& channel = m_channels[(size_t) c];
        // Marks the cached peak as stale; getApproximatePeak recomputes it on the next request.
        channel.peak = -1;

        const auto needed = (size_t) (thumbIndex + count);

        // Data may run past the length allocated at the start, for instance when addBlock is fed
        // more than reset announced.
        if (channel.levels.size() < needed)
            channel.levels.resize (needed);

        std::copy (levels[(size_t) c].begin(), levels[(size_t) c].begin() + count,
                   channel.levels.begin() + (std::ptrdiff_t) thumbIndex);
    }

    const juce::int64 spts = m_samplesPerThumbSample;
    const juce::int64 start = thumbIndex * spts;
    const juce::int64 end = juce::jmin ((thumbIndex + count) * spts, endLimit);

    // Progress moves only when the new data joins on to what is finished. At 512 samples per
    // entry, entries 4 and 5 cover 2048 to 3072: with 2048 finished the count rises to 3072, with
    // 1024 finished it stays, because a gap remains.
    if (m_numSamplesFinished >= start && end > m_numSamplesFinished)
        m_numSamplesFinished = end;

    m_totalSamples = juce::jmax (m_totalSamples.load(), m_numSamplesFinished.load());
    m_displayCache->needsRefill = true;
    sendChangeMessage();
}

//==============================================================================
bool AudioWaveform::loadFrom (juce::InputStream& rawInput)
{
    const auto remaining = rawInput.getNumBytesRemaining();
    // A stream that cannot tell its remaining length gets the full 4096-byte buffer; a known
    // length is held between 32 and 4096. The final false leaves ownership of rawInput with the
    // caller.
    const int bufferSize = remaining > 0 ? (int) juce::jlimit ((juce::int64) 32, (juce::int64) 4096, remaining) : 4096;
    juce::BufferedInputStream input (&rawInput, bufferSize, false);

    for (char expected : streamMagic)
    {
        if (input.readByte() != expected)
        {
            // A wrong magic leaves the current picture untouched. Once the magic has matched, the
            // old levels are cleared, and a later refusal leaves the picture empty.
            const juce::ScopedLock sl (m_lock);
            m_lastLoadAccepted = false;
            return false;
        }
    }

    const juce::ScopedLock sl (m_lock);
    clearLevels();
    m_lastLoadAccepted = false;

    // Short reads give 0 and are refused by the checks below.
    const int spts = input.readInt();
    const juce::int64 total = input.readInt64();
    const juce::int64 finished = input.readInt64();
    const int entries = input.readInt();
    const int channels = input.readInt();

    char rateBytes[4];
    const bool haveRate = input.read (rateBytes, 4) == 4;
    const int rate = haveRate ? (int) juce::ByteOrder::littleEndianInt (rateBytes) : 0;

    SourceStamp stamp;
    stamp.size = input.readInt64();
    stamp.modified = input.readInt64();

    // Everything a damaged or hostile stream could inflate is checked before allocating.
    if (spts < 1 || rate < 1 || total < 0 || finished < 0 || entries < 0 || channels < 0
        || channels > maxStreamChannels || entries > total / spts + 2)
        return false;

    // The comparison takes place only when setDataSource has supplied a known stamp. Sources
    // without a size and time, and direct calls, skip it.
    if (m_expectedStamp.isKnown() && stamp != m_expectedStamp)
        return false;

    // Widened to 64 bits before multiplying, since entries times channels may exceed an int.
    const auto numPairs = (juce::int64) entries * channels;
    std::vector<juce::int8> bytes;

    for (juce::int64 done = 0; done < numPairs;)
    {
        const int chunk = (int) juce::jmin ((juce::int64) pairReadChunk, numPairs - done);
        const auto offset = bytes.size();
        bytes.resize (offset + (size_t) chunk * 2);

        // A short read refuses the whole stream. The members below are assigned only after all
        // pairs have arrived, so no half-read picture is kept.
        if (input.read (bytes.data() + offset, chunk * 2) != chunk * 2)
            return false;

        done += chunk;
    }

    m_samplesPerThumbSample = spts;
    m_totalSamples = total;
    m_numSamplesFinished = finished;
    m_numChannels = channels;
    m_sampleRate = (double) rate;
    m_sourceStamp = stamp;
    // clearLevels has emptied the channel list, so each channel made here has exactly the number
    // of entries the loop below writes.
    ensureChannels ((size_t) entries);

    for (int i = 0; i < entries; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto at = ((size_t) i * (size_t) channels + (size_t) c) * 2;
            m_channels[(size_t) c].levels[(size_t) i] = { bytes[at], bytes[at + 1] };
        }
    }

    m_lastLoadAccepted = true;
    return true;
}

void AudioWaveform::saveTo (juce::OutputStream& output) const
{
    const juce::ScopedLock sl (m_lock);

    const int channels = (int) m_channels.size();
    // The first channel sets the entry count for the whole stream. A shorter channel is padded
    // with default pairs below, because the format has one count for all channels.
    const int entries = channels > 0 ? (int) m_channels[0].levels.size() : 0;

    output.write (streamMagic, 4);
    output.writeInt (m_samplesPerThumbSample);
    output.writeInt64 (m_totalSamples);
    output.writeInt64 (m_numSamplesFinished);
    output.writeInt (entries);
    output.writeInt (channels);
    output.writeInt ((int) m_sampleRate.load());
    output.writeInt64 (m_sourceStamp.size);
    output.writeInt64 (m_sourceStamp.modified);

    // The pairs are gathered in memory and go out in a single write.
    juce::MemoryBlock block ((size_t) entries * (size_t) channels * 2);
    auto* out = static_cast<juce::int8*> (block.getData());

    for (int i = 0; i < entries; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto& levels = m_channels[(size_t) c].levels;
            const LevelPair pair = (size_t) i < levels.size() ? levels[(size_t) i] : LevelPair {};
            *out++ = pair.minimum;
            *out++ = pair.maximum;
        }
    }

    output.write (block.getData(), block.getSize());
}

//==============================================================================
int AudioWaveform::getNumChannels() const noexcept { return m_numChannels; }

double AudioWaveform::getTotalLength() const noexcept
{
    const double rate = m_sampleRate;
    return rate > 0.0 ? (double) m_totalSamples.load() / rate : 0.0;
}

bool AudioWaveform::isFullyLoaded() const noexcept
{
    // Up to one thumbnail sample may be missing: with 10000 samples at 512 per entry, 9488
    // finished samples are enough.
    return m_numSamplesFinished >= m_totalSamples - m_samplesPerThumbSample;
}

juce::int64 AudioWaveform::getNumSamplesFinished() const noexcept { return m_numSamplesFinished; }

int AudioWaveform::getSamplesPerThumbSample() const { return m_samplesPerThumbSample; }

double AudioWaveform::getSampleRate() const { return m_sampleRate; }

juce::int64 AudioWaveform::getHashCode() const { return m_source != nullptr ? m_source->m_hashCode : 0; }

// Returns a copy made under the lock, so the caller can go through it while a scan keeps adding
// levels. An unknown channel gives an empty list.
std::vector<AudioWaveform::LevelPair> AudioWaveform::getLevels (int channel) const
{
    const juce::ScopedLock sl (m_lock);

    if (channel < 0 || channel >= (int) m_channels.size())
        return {};

    return m_channels[(size_t) channel].levels;
}

// The peak of each channel is worked out once and kept until storeLevels sets it back to -1. The
// const_cast is there to write that cached value, which m_lock protects.
float AudioWaveform::getApproximatePeak() const
{
    const juce::ScopedLock sl (m_lock);
    int peak = 0;

    for (auto& channel : const_cast<std::vector<ChannelLevels>&> (m_channels))
    {
        if (channel.peak < 0)
        {
            channel.peak = 0;

            for (const auto& pair : channel.levels)
                channel.peak = juce::jmax (channel.peak, pair.getPeak());
        }

        peak = juce::jmax (peak, channel.peak);
    }

    // The clamp keeps the result between 0 and 1.
    return (float) juce::jlimit (0, 127, peak) / 127.0f;
}

void AudioWaveform::getApproximateMinMax (double startTime, double endTime, int channel, float& minValue,
                                          float& maxValue) const noexcept
{
    const juce::ScopedLock sl (m_lock);
    const double rate = m_sampleRate;
    const int spts = m_samplesPerThumbSample;

    if (channel < 0 || channel >= (int) m_channels.size() || rate <= 0.0 || spts < 1)
    {
        minValue = maxValue = 0.0f;
        return;
    }

    // The start is rounded down and the end up, so that partly covered entries count. At 44100 Hz
    // and 512 samples per entry, 1 s to 2 s gives entries 86 to 173, both included by queryRange.
    const auto first = (juce::int64) (startTime * rate / spts);
    const auto last = (juce::int64) ((endTime * rate + spts - 1) / spts);
    const auto pair = queryRange (m_channels[(size_t) channel].levels, juce::jmax ((juce::int64) 0, first), last);

    // Levels are stored as value x 127, so 127 is full scale; -128 (below full scale) reads -1.
    minValue = juce::jlimit (-1.0f, 1.0f, (float) pair.minimum / 127.0f);
    maxValue = juce::jlimit (-1.0f, 1.0f, (float) pair.maximum / 127.0f);
}

//==============================================================================
void AudioWaveform::reset (int numChannels, double sampleRate, juce::int64 totalSamples)
{
    // clear() zeroes the counts and drops a running source, so the new values have to be set after
    // it.
    clear();

    const juce::ScopedLock sl (m_lock);
    m_numChannels = juce::jmax (0, numChannels);
    m_sampleRate = sampleRate;
    m_totalSamples = juce::jmax ((juce::int64) 0, totalSamples);
    m_isWaveFile = false;

    if (m_samplesPerThumbSample > 0)
        ensureChannels ((size_t) (1 + m_totalSamples / m_samplesPerThumbSample));
}

void AudioWaveform::addBlock (juce::int64 startSample, const juce::AudioBuffer<float>& buffer, int startOffset,
                              int numSamples)
{
    const juce::int64 spts = m_samplesPerThumbSample;

    if (spts < 1 || startSample < 0 || numSamples <= 0)
        return;

    // The span of entries touched by the block, with last one past the end. At 512 per entry,
    // start 1000 and 600 samples give first = 1 and last = 2111 / 512 = 4, so three entries.
    const auto first = startSample / spts;
    const auto last = (startSample + numSamples + spts - 1) / spts;
    const int count = (int) (last - first);
    const int channels = juce::jmin (buffer.getNumChannels(), (int) m_numChannels.load());

    std::vector<std::vector<LevelPair>> levels ((size_t) channels, std::vector<LevelPair> ((size_t) count));

    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < count; ++i)
        {
            // Sample positions of this entry inside the block, clipped to it. In the example of
            // start 1000 and 600 samples, the three entries take samples 0 to 24, 24 to 536 and
            // 536 to 600.
            const auto from = juce::jmax ((juce::int64) 0, (first + i) * spts - startSample);
            const auto to = juce::jmin ((juce::int64) numSamples, (first + i + 1) * spts - startSample);

            if (to <= from)
                continue;

            const auto range = juce::FloatVectorOperations::findMinAndMax (
                buffer.getReadPointer (c, startOffset + (int) from), (int) (to - from));
            levels[(size_t) c][(size_t) i] = LevelPair::fromRange (range.getStart(), range.getEnd());
        }
    }

    // There is no file length to cap progress here, so it is counted in whole thumbnail samples,
    // and the total rises with it if needed.
    storeLevels (levels, first, channels, count, std::numeric_limits<juce::int64>::max());
}

//==============================================================================
void AudioWaveform::drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                                  double endTime, float verticalZoom)
{
    drawFirstChannels (g, area, startTime, endTime, verticalZoom, m_numChannels);
}

void AudioWaveform::drawFirstChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                                       double endTime, float verticalZoom, int count)
{
    const int n = juce::jmin (count, m_numChannels.load());

    for (int i = 0; i < n; ++i)
    {
        // Both edges come from the same formula, so rows meet without gaps despite integer
        // division: a height of 101 for two channels gives 0 to 50 and 50 to 101.
        const int y1 = i * area.getHeight() / n;
        const int y2 = (i + 1) * area.getHeight() / n;
        drawChannel (g, { area.getX(), area.getY() + y1, area.getWidth(), y2 - y1 }, startTime, endTime, i,
                     verticalZoom);
    }
}

// Computes one level pair per pixel column for all channels at once, so drawing the remaining
// channels at the same width and time span reuses the result. The caller holds m_lock.
void AudioWaveform::refillDisplayCache (int width, double startTime, double endTime)
{
    auto& cache = *m_displayCache;
    const double rate = m_sampleRate;
    const double timePerPixel = width > 0 ? (endTime - startTime) / width : 0.0;

    if (width < 1 || timePerPixel <= 0.0 || rate <= 0.0)
    {
        // Leaving the flag set tells drawChannel that there is nothing valid to draw.
        cache.needsRefill = true;
        return;
    }

    const int channels = (int) m_channels.size();

    // Exact comparison of the doubles is enough: the same arguments yield the same values, and a
    // difference merely costs a refill.
    if (! cache.needsRefill && cache.columnCount == width && cache.channelCount == channels
        && cache.startTime == startTime && cache.timePerPixel == timePerPixel)
        return;

    cache.columnCount = width;
    cache.channelCount = channels;
    cache.startTime = startTime;
    cache.timePerPixel = timePerPixel;
    cache.needsRefill = false;
    cache.columns.assign ((size_t) channels * (size_t) width, LevelPair {});

    const int spts = m_samplesPerThumbSample;

    // The left side is the number of samples per column. Ten seconds over 1000 columns at 44100 Hz
    // is 441; with 512 samples per entry the stored levels are too coarse, so the file is read.
    if (timePerPixel * rate <= spts && m_source != nullptr)
    {
        // Zoomed in below one thumbnail sample per column: the levels come from the file.
        juce::Array<juce::Range<float>> ranges;
        const auto length = m_source->m_lengthInSamples;
        double t = startTime;
        auto sample = roundToInt64 (t * rate);

        for (int x = 0; x < width; ++x)
        {
            t += timePerPixel;
            const auto next = roundToInt64 (t * rate);

            if (sample >= 0 && sample < length)
            {
                // readLevels returns without touching the list when no reader can be opened.
                // Emptying it first keeps the previous column's ranges from being drawn again.
                ranges.clearQuick();
                // When zoomed in so far that two column edges round to the same sample, at least
                // one sample is still read.
                m_source->readLevels (sample, (int) juce::jmax ((juce::int64) 1, next - sample), ranges);

                for (int c = 0; c < juce::jmin (ranges.size(), channels); ++c)
                    cache.columns[(size_t) c * (size_t) width + (size_t) x]
                        = LevelPair::fromRange (ranges[c].getStart(), ranges[c].getEnd());
            }

            sample = next;
        }

        return;
    }

    if (spts < 1)
        return;

    // Stored entries per second, which turns column times into entry indices.
    const double thumbRate = rate / spts;

    for (int c = 0; c < channels; ++c)
    {
        const auto& levels = m_channels[(size_t) c].levels;
        double t = startTime;
        auto first = roundToInt64 (t * thumbRate);

        for (int x = 0; x < width; ++x)
        {
            t += timePerPixel;
            const auto last = roundToInt64 (t * thumbRate);
            // queryRange includes its last entry, so neighbouring columns share one: a column from
            // 10 to 12 merges entries 10, 11 and 12, and the next begins at 12. Columns before
            // time zero have a negative first and come out empty.
            cache.columns[(size_t) c * (size_t) width + (size_t) x] = queryRange (levels, first, last);
            first = last;
        }
    }
}

void AudioWaveform::drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime,
                                 double endTime, int channel, float verticalZoom)
{
    const juce::ScopedLock sl (m_lock);

    refillDisplayCache (area.getWidth(), startTime, endTime);

    const auto& cache = *m_displayCache;

    if (cache.needsRefill || channel < 0 || channel >= cache.channelCount)
        return;

    // The clip is held to the cached columns, which keeps the index in the loop below in range.
    const auto clip = g.getClipBounds().getIntersection (
        { area.getX(), area.getY(), juce::jmin (area.getWidth(), cache.columnCount), area.getHeight() });

    if (clip.isEmpty())
        return;

    const auto topY = (float) area.getY();
    const auto bottomY = (float) area.getBottom();
    const float midY = (topY + bottomY) * 0.5f;
    // Half the height stands for 128 steps. With a height of 256 and zoom 1 the scale is 1, so a
    // maximum of 127 lies 127 pixels above the middle.
    const float vscale = verticalZoom * (bottomY - topY) / 256.0f;

    const auto* columns = cache.columns.data() + (size_t) channel * (size_t) cache.columnCount;
    // The 0.3 added at each end gives quiet passages a visible thickness, even when the scaled
    // range is almost nothing.
    auto topOf = [&] (LevelPair p) { return midY - (float) p.maximum * vscale - 0.3f; };
    auto bottomOf = [&] (LevelPair p) { return midY - (float) p.minimum * vscale + 0.3f; };

    const int firstColumn = clip.getX() - area.getX();
    // Starts from the column just left of the clip, so a partial repaint joins up the same way as
    // a full one.
    const auto previous = columns[firstColumn > 0 ? firstColumn - 1 : 0];
    float previousBottom = juce::jmin (bottomOf (previous), bottomY);
    float previousTop = juce::jmax (topOf (previous), topY);

    juce::RectangleList<float> rectangles;

    for (int x = clip.getX(); x < clip.getRight(); ++x)
    {
        const auto pair = columns[x - area.getX()];

        if (! pair.isNonEmpty())
            continue;

        const float top = topOf (pair);
        const float bottom = bottomOf (pair);

        // Each column reaches to its neighbour's range, which joins the columns into one trace.
        const float newBottom = bottom < previousTop ? previousTop : juce::jmin (bottom, bottomY);
        // With y growing downwards, a column spanning 60 to 70 after one spanning 40 to 50 is
        // drawn from 50 to 70; in the opposite order the second is drawn from 40 to 60.
        const float newTop = top < topY ? topY : juce::jmin (top, previousBottom);

        // Columns pushed wholly outside the area have no height left and are dropped. The rest
        // have an x of their own and cannot overlap, so merging is unnecessary.
        if (newBottom - newTop > 0.0f)
            rectangles.addWithoutMerging ({ (float) x, newTop, 1.0f, newBottom - newTop });

        previousBottom = newBottom;
        previousTop = newTop;
    }

    g.fillRectList (rectangles);
}

//==============================================================================
AudioWaveform::LevelDataSource::LevelDataSource (AudioWaveform& owner, juce::InputSource* source)
    : m_hashCode (source->hashCode()), m_owner (owner), m_inputSource (source)
{
}

// A source made from a reader alone has no way to reopen it, which is why useTimeSlice never
// closes such a reader for being idle.
AudioWaveform::LevelDataSource::LevelDataSource (AudioWaveform& owner, juce::AudioFormatReader* reader,
                                                 juce::int64 hash)
    : m_hashCode (hash), m_owner (owner), m_reader (reader)
{
}

AudioWaveform::LevelDataSource::~LevelDataSource()
{
    // Must come first: it waits for a running useTimeSlice call to finish, after which no
    // background call can use the reader.
    m_owner.m_cache->getTimeSliceThread().removeTimeSliceClient (this);
    closeReader();
}

// Opens the input just to learn its size and modification time. Streams not backed by a file, a
// failed open and reader-only sources give the unknown stamp, and loadFrom then skips its
// comparison.
AudioWaveform::SourceStamp AudioWaveform::LevelDataSource::readStamp() const
{
    if (m_inputSource == nullptr)
        return {};

    std::unique_ptr<juce::InputStream> stream (m_inputSource->createInputStream());

    if (auto* opened = dynamic_cast<RegularFileStream*> (stream.get()))
        return { opened->getTotalLength(), opened->getModificationTimeMs() };

    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (stream.get()))
    {
        const auto& file = fileStream->getFile();
        return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
    }

    return {};
}

void AudioWaveform::LevelDataSource::closeReader()
{
    const juce::ScopedLock sl (m_readerLock);
    m_reader.reset();
}

// Does nothing if a reader is already open. Callers hold m_readerLock and must check m_reader
// afterwards, because a failed open or an unrecognised format leaves it null.
void AudioWaveform::LevelDataSource::makeReader()
{
    if (m_reader != nullptr || m_inputSource == nullptr)
        return;

    std::unique_ptr<juce::InputStream> stream (m_inputSource->createInputStream());

    if (stream == nullptr)
        return;

    if (m_owner.isWaveFile())
    {
        const juce::ScopedLock sl (waveFormatLock());
        m_reader.reset (m_owner.m_waveFormat->createWaveReaderFor (stream.release(), false, true));
        return;
    }

    for (int i = 0; i < m_owner.m_formatManager.getNumKnownFormats(); ++i)
    {
        // Formats are tried in turn on one stream, and a failed attempt may have moved its
        // position, so it is put back before the next.
        const auto position = stream->getPosition();

        auto* format = m_owner.m_formatManager.getKnownFormat (i);

        // The channels in the order the engine plays and the panel names them, and as long as
        // the engine plays the file.
        if (auto reader = createReaderInOrder (*format, stream.get(), false))
        {
            // The new reader owns the stream from here on; keeping it in the unique_ptr as well
            // would delete it twice.
            stream.release();
            m_reader = std::move (reader);
            return;
        }

        stream->setPosition (position);
    }
}

// Fills m_scanLevels with the pairs for entries first up to, but not including, last. The caller
// holds m_readerLock and has checked m_reader; the buffers are kept between calls to avoid
// allocating each time.
void AudioWaveform::LevelDataSource::scanLevels (juce::int64 first, juce::int64 last, int spts)
{
    const int channels = (int) m_reader->numChannels;
    const auto count = (size_t) (last - first);

    m_scanLevels.resize ((size_t) channels);

    for (auto& levels : m_scanLevels)
        levels.assign (count, LevelPair {});

    // Whole thumbnail samples per file read; the block is a multiple of spts.
    const int block = juce::jmax (1, scanBlockSamples / spts) * spts;

    if (m_scratch.getNumChannels() != channels || m_scratch.getNumSamples() < block)
        m_scratch.setSize (channels, block);

    // The final entry may reach past the end of the file, so reading stops at the real length.
    const auto endSample = juce::jmin (last * spts, m_lengthInSamples);

    // Integer samples become floats by the same scale (1 / 2^31 in single precision) as in the
    // reader's readMaxLevels, and the conversion keeps their order, so the ranges are the same.
    for (auto blockStart = first * spts; blockStart < endSample; blockStart += block)
    {
        const int numToRead = (int) juce::jmin ((juce::int64) block, endSample - blockStart);
        m_reader->read (&m_scratch, 0, numToRead, blockStart, true, true);

        for (int offset = 0; offset < numToRead; offset += spts)
        {
            const int n = juce::jmin (spts, numToRead - offset);
            // Both blockStart and offset are multiples of spts, so the division is exact.
            const auto index = (size_t) ((blockStart + offset) / spts - first);

            for (int c = 0; c < channels; ++c)
            {
                const auto range = findRange (m_scratch.getReadPointer (c, offset), n);
                m_scanLevels[(size_t) c][index] = LevelPair::fromRange (range.getStart(), range.getEnd());
            }
        }
    }
}

// Runs on the cache's thread. While samples remain it scans one portion per call; afterwards it
// only waits to close an idle reader. The return value is the delay in milliseconds before the
// next call, and a negative one takes this source off the thread.
int AudioWaveform::LevelDataSource::useTimeSlice()
{
    if (m_numSamplesFinished >= m_lengthInSamples)
    {
        if (m_inputSource == nullptr)
            return -1;

        const juce::ScopedLock sl (m_readerLock);

        if (m_reader == nullptr)
            return -1;

        if (juce::Time::getMillisecondCounter() - m_lastReaderUseTime.load() > readerIdleMs)
        {
            m_reader.reset();
            return -1;
        }

        return 200;
    }

    {
        juce::ScopedLock sl (m_readerLock);
        makeReader();

        if (m_reader == nullptr)
            return 200;

        const int spts = juce::jmax (1, m_samplesPerThumb);

        // The first call has no measured pace and starts with 256 thumbnail samples.
        if (m_samplesPerCall < 1)
            m_samplesPerCall = 256 * (juce::int64) spts;

        const auto numToDo = juce::jmin (m_samplesPerCall, m_lengthInSamples - m_numSamplesFinished);

        if (numToDo > 0)
        {
            const auto end = m_numSamplesFinished + numToDo;
            const auto first = m_numSamplesFinished / spts;
            // The last block of the file may be shorter than a thumbnail sample; it is read too.
            const auto last = end >= m_lengthInSamples ? (end + spts - 1) / spts : end / spts;

            const double started = juce::Time::getMillisecondCounterHiRes();
            scanLevels (first, last, spts);
            const double elapsed = juce::Time::getMillisecondCounterHiRes() - started;

            // The thread pauses after every call: calls of some tens of milliseconds keep that
            // pause small against the work, and short enough that drawing never waits long.
            // The next call is sized from this one's pace, in whole thumbnail samples.
            const double perMs = (double) numToDo / juce::jmax (0.01, elapsed);
            const auto next = (juce::int64) (perMs * targetCallMs) / spts * spts;
            m_samplesPerCall = juce::jlimit (256 * (juce::int64) spts, maxSamplesPerCall, next);

            {
                // storeLevels takes m_lock, while drawing holds m_lock and then asks for
                // m_readerLock in readLevels. Keeping the reader lock here would take the two in
                // the opposite order and could deadlock.
                const juce::ScopedUnlock unlock (m_readerLock);
                m_owner.storeLevels (m_scanLevels, first, (int) m_scanLevels.size(), (int) (last - first),
                                     m_lengthInSamples);
            }

            m_numSamplesFinished = end;
            m_lastReaderUseTime = juce::Time::getMillisecondCounter();
        }
    }

    if (m_numSamplesFinished < m_lengthInSamples)
        return 0;

    // Reached once per scan, since later calls leave through the first branch. Neither lock is
    // held, because storing calls saveTo, which takes m_lock.
    m_owner.m_cache->storeThumb (m_owner, m_hashCode);
    return 200;
}

// Reads the true range of numSamples samples per channel for high-zoom drawing, reopening the file
// if its reader was closed. The caller already holds m_lock, which fixes the lock order as m_lock
// first, then m_readerLock. Without a reader, ranges stays as it was passed in.
void AudioWaveform::LevelDataSource::readLevels (juce::int64 startSample, int numSamples,
                                                 juce::Array<juce::Range<float>>& ranges)
{
    const juce::ScopedLock sl (m_readerLock);

    if (m_reader == nullptr)
    {
        makeReader();

        if (m_reader == nullptr)
        {
            m_readerUnavailable = true;
            return;
        }

        m_readerUnavailable = false;
        m_lastReaderUseTime = juce::Time::getMillisecondCounter();
        // The time-slice thread closes the reader again once it has been idle for a while.
        m_owner.m_cache->getTimeSliceThread().addTimeSliceClient (this);
    }

    const int channels = (int) m_reader->numChannels;

    if (channels < 1)
        return;

    // readMaxLevels writes through a raw pointer, so the array must have one element per channel
    // beforehand.
    ranges.resize (channels);
    m_reader->readMaxLevels (startSample, numSamples, ranges.getRawDataPointer(), channels);
    // Each read renews the idle time, which keeps the reader open while the view is scrolled.
    m_lastReaderUseTime = juce::Time::getMillisecondCounter();
}

} // namespace kor
