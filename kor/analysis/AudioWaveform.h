#pragma once

#include "kor/wave/WaveAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kor
{

// The low-resolution level picture of one audio file: for every block of m_samplesPerThumbSample
// source samples (a thumbnail sample) and every channel, the lowest and highest sample value as
// signed 8-bit numbers (value x 127). It is filled on the time-slice thread of the thumbnail cache,
// restored from and stored into that cache as a "jatm" level stream, and drawn as one connected
// trace per channel. Zoomed in below one thumbnail sample per column it reads the file directly.
class AudioWaveform : public juce::AudioThumbnailBase
{
public:
    struct LevelPair
    {
        juce::int8 minimum = 0;
        juce::int8 maximum = 0;

        bool isNonEmpty() const noexcept { return maximum > minimum; }
        int getPeak() const noexcept { return juce::jmax (std::abs ((int) minimum), std::abs ((int) maximum)); }

        // Each end rounded (ties to even) from value x 127 and limited to -128..127; equal ends are
        // pulled one step apart so that a flat block still draws as a line.
        static LevelPair fromRange (float low, float high) noexcept;
    };

    struct ChannelLevels
    {
        std::vector<LevelPair> levels;
        int peak = -1; // largest pair peak, -1 until computed
    };

    struct DisplayCache
    {
        std::vector<LevelPair> columns; // channel-major: channel k, column c at k * columnCount + c
        double startTime = 0.0;         // seconds at column 0
        double timePerPixel = 0.0;      // seconds per column
        int channelCount = 0;
        int columnCount = 0;
        bool needsRefill = true;
    };

    // The size and modification time (ms since 1970) of the file a picture was made from, kept in
    // the stream so that a file changed in place is not shown with its old picture. All zero when
    // the source is not a file.
    struct SourceStamp
    {
        juce::int64 size = 0;
        juce::int64 modified = 0;

        bool isKnown() const noexcept { return size != 0 || modified != 0; }
        bool operator== (const SourceStamp& other) const noexcept { return size == other.size && modified == other.modified; }
        bool operator!= (const SourceStamp& other) const noexcept { return ! (*this == other); }
    };

    class LevelDataSource;

    // Limits of what a level stream may declare, checked before anything is allocated.
    static constexpr int maxStreamChannels = 1024;

    AudioWaveform (int samplesPerThumbSample, WaveAudioFormat& waveFormat, juce::AudioThumbnailCache& cache);
    ~AudioWaveform() override;

    void clear() override;
    bool setSource (juce::InputSource* newSource) override;
    void setReader (juce::AudioFormatReader* newReader, juce::int64 hash) override;
    bool loadFrom (juce::InputStream& input) override;
    void saveTo (juce::OutputStream& output) const override;
    int getNumChannels() const noexcept override;
    double getTotalLength() const noexcept override;
    void drawChannel (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime, double endTime,
                      int channel, float verticalZoom) override;
    void drawChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime, double endTime,
                       float verticalZoom) override;
    // The first `count` channels (at most all of them), each in a lane of its own as drawChannels
    // divides the area.
    void drawFirstChannels (juce::Graphics& g, const juce::Rectangle<int>& area, double startTime, double endTime,
                            float verticalZoom, int count);
    bool isFullyLoaded() const noexcept override;
    juce::int64 getNumSamplesFinished() const noexcept override;
    float getApproximatePeak() const override;
    void getApproximateMinMax (double startTime, double endTime, int channel, float& minValue,
                               float& maxValue) const noexcept override;
    juce::int64 getHashCode() const override;

    void reset (int numChannels, double sampleRate, juce::int64 totalSamples) override;
    void addBlock (juce::int64 startSample, const juce::AudioBuffer<float>& buffer, int startOffset,
                   int numSamples) override;

    // The picture's creator registers the formats other than WAV here and says which reader to use.
    juce::AudioFormatManager& getFormatManager() noexcept { return m_formatManager; }
    void setIsWaveFile (bool isWave) noexcept { m_isWaveFile.store (isWave); }
    bool isWaveFile() const noexcept { return m_isWaveFile.load(); }

    int getSamplesPerThumbSample() const;
    double getSampleRate() const;

    // The current source (null when cleared); the view asks it whether the file could be reopened.
    LevelDataSource* getSource() const noexcept { return m_source.get(); }

    // A copy of one channel's pairs (empty for a channel that does not exist).
    std::vector<LevelPair> getLevels (int channel) const;

    // The pair over thumbnail samples first..last of one channel's levels; (1, 0) when empty.
    static LevelPair queryRange (const std::vector<LevelPair>& levels, juce::int64 first, juce::int64 last) noexcept;

private:
    friend class LevelDataSource;

    void clearLevels();
    void ensureChannels (size_t entries);
    // Stores count pairs per channel from thumbnail sample thumbIndex on. The finished count moves
    // to the end of the stored block, but never past endLimit (the source's length, so a last
    // partial block does not lengthen the file).
    void storeLevels (const std::vector<std::vector<LevelPair>>& levels, juce::int64 thumbIndex, int numChans,
                      int count, juce::int64 endLimit);
    bool setDataSource (LevelDataSource* newSource);
    void refillDisplayCache (int width, double startTime, double endTime);

    juce::AudioFormatManager m_formatManager;
    WaveAudioFormat* m_waveFormat;
    std::atomic<bool> m_isWaveFile { false };
    juce::AudioThumbnailCache* m_cache;
    std::unique_ptr<LevelDataSource> m_source;
    std::unique_ptr<DisplayCache> m_displayCache;
    std::vector<ChannelLevels> m_channels;
    std::atomic<juce::int32> m_samplesPerThumbSample;
    std::atomic<juce::int64> m_totalSamples { 0 };
    std::atomic<juce::int64> m_numSamplesFinished { 0 };
    std::atomic<juce::int32> m_numChannels { 0 };
    std::atomic<double> m_sampleRate { 0.0 };
    SourceStamp m_sourceStamp;      // of the current source, written into saved streams
    SourceStamp m_expectedStamp;    // a cached stream must carry this one to be accepted
    bool m_lastLoadAccepted = false; // what the latest loadFrom decided
    juce::CriticalSection m_lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWaveform)
};

// Reads the levels of one source on the cache's time-slice thread, and serves direct reads for
// drawing at high zoom. The file is opened only while needed.
class AudioWaveform::LevelDataSource : public juce::TimeSliceClient
{
public:
    LevelDataSource (AudioWaveform& owner, juce::InputSource* source);
    LevelDataSource (AudioWaveform& owner, juce::AudioFormatReader* reader, juce::int64 hash);
    ~LevelDataSource() override;

    int useTimeSlice() override;

    // The float ranges of samples start..start+count of every channel, read from the file; empty
    // when no reader can be made (and then isReaderUnavailable turns true).
    void readLevels (juce::int64 startSample, int numSamples, juce::Array<juce::Range<float>>& ranges);

    bool isReaderUnavailable() const noexcept { return m_readerUnavailable.load(); }
    juce::int64 getHashCode() const noexcept { return m_hashCode; }

    // Size and modification time of the source file, when it is one.
    SourceStamp readStamp() const;

    // Milliseconds without use after which a finished source closes its reader.
    static constexpr juce::uint32 readerIdleMs = 3000;

private:
    friend class AudioWaveform;

    void makeReader();
    void closeReader();
    // Reads thumbnail samples first..last-1 (the last one may be partial) into m_scanLevels.
    void scanLevels (juce::int64 first, juce::int64 last, int spts);

    juce::int64 m_lengthInSamples = 0;
    juce::int64 m_numSamplesFinished = 0;
    double m_sampleRate = 0.0;
    juce::uint32 m_numChannels = 0;
    juce::int64 m_hashCode = 0;
    int m_samplesPerThumb = 0; // the owner's, taken when the source is attached
    AudioWaveform& m_owner;
    std::unique_ptr<juce::InputSource> m_inputSource;
    std::unique_ptr<juce::AudioFormatReader> m_reader;
    juce::CriticalSection m_readerLock;
    std::atomic<juce::uint32> m_lastReaderUseTime { 0 };
    std::atomic<bool> m_readerUnavailable { false };

    // Background reading: samples per call, adapted so that a call takes some tens of
    // milliseconds (the time-slice thread pauses after every call), and the scratch buffers.
    juce::int64 m_samplesPerCall = 0;
    juce::AudioBuffer<float> m_scratch;
    std::vector<std::vector<LevelPair>> m_scanLevels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelDataSource)
};

} // namespace kor
