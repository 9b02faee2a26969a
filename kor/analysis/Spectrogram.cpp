#include "kor/analysis/Spectrogram.h"

#include "kor/audio/AudioFormats.h"
#include "kor/core/Logger.h"
#include "kor/core/ThreadKeeper.h"
#include "kor/core/RegularFile.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>

namespace kor
{

namespace
{
struct QualityTuple
{
    int fftOrder;
    float minColumns; // bounds of the number of analysed frames, in units of H
    float maxColumns;
    float density;    // the natural hop in units of H
};

constexpr QualityTuple qualityTuples[] = {
    { 10, 0.25f, 4.0f, 1.0f },
    { 11, 0.5f, 8.0f, 0.5f },
    { 12, 1.0f, 10.0f, 0.25f },
};

// Rows painted between two progress reports while the images are made; also the height of the
// blocks in which columns are turned into pixels (so that both sides stay in the cache).
constexpr int rowBlock = 16;

// A level at or below -80 dB gives a transparent pixel in every colour mode.
constexpr float silentLevel = 1.0e-4f;

juce::uint32 bitsOf (float f)
{
    juce::uint32 bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}
} // namespace

// The pixels of the levels above -80 dB, by the level's exponent and the top 12 bits of its
// mantissa: each entry holds the pixel of the middle of its range (levels within 0.0021 dB), so
// that a pixel costs a look-up in place of a logarithm and the colour arithmetic.
class Spectrogram::PixelTable
{
public:
    PixelTable (int colourMode, juce::Colour baseColour)
        : m_first (bitsOf (silentLevel) >> shift)
    {
        const auto last = bitsOf (1.0f) >> shift;
        m_pixels.reserve (last - m_first + 1);

        for (auto key = m_first; key <= last; ++key)
        {
            const juce::uint32 middle = (key << shift) | (1u << (shift - 1));
            float value;
            std::memcpy (&value, &middle, sizeof (value));
            value = std::min (value, 1.0f);
            const float db = std::max (-80.0f, 20.0f * std::log10 (value));
            m_pixels.push_back (levelToPixel ((db + 80.0f) / 81.0f, colourMode, baseColour));
        }
    }

    // For a level in (silentLevel, 1].
    juce::PixelARGB lookup (float value) const noexcept { return m_pixels[(bitsOf (value) >> shift) - m_first]; }

private:
    static constexpr int shift = 23 - 12; // float mantissa bits not used
    juce::uint32 m_first;
    std::vector<juce::PixelARGB> m_pixels;
};

Spectrogram::Spectrogram()
    : juce::Thread ("Ferrant Audio Spectrogram Thread"),
      m_jobGuard (std::make_shared<JobGuard>())
{
    registerAudioFormats (m_formatManager);
    m_jobGuard->owner = this;

    juce::WeakReference<Spectrogram> self (this);
    m_imageSaver.onSaved = [self] (bool saved)
    {
        if (auto* spectrogram = self.get())
            if (spectrogram->m_onStatus)
                spectrogram->m_onStatus (saved ? "Image saved." : "Image not saved.");
    };
}

Spectrogram::~Spectrogram()
{
    m_imageSaver.onSaved = nullptr;

    {
        // A gamma job in progress finishes first; later ones find no owner.
        const juce::ScopedLock sl (m_jobGuard->lock);
        m_jobGuard->owner = nullptr;
    }

    try
    {
        stopThread (2000);
        clear();
    }
    catch (const std::exception&)
    {
    }

    removeAllChangeListeners();
}

float Spectrogram::hertzToBark (float hertz)
{
    const float ratio = hertz / 7500.0f;
    return 13.0f * std::atan (0.00076f * hertz) + 3.5f * std::atan (ratio * ratio);
}

void Spectrogram::setQuality (int quality)
{
    if (quality == m_quality)
        return;

    m_quality = quality;

    if (quality >= 0 && quality <= 2)
    {
        const auto& tuple = qualityTuples[quality];
        m_fftOrder = tuple.fftOrder;
        m_minColumns = tuple.minColumns;
        m_maxColumns = tuple.maxColumns;
        m_density = tuple.density;
    }

    calculateSpectrogram();
}

void Spectrogram::setWindowType (int windowType)
{
    const auto asUnsigned = static_cast<unsigned int> (windowType);
    const int type = asUnsigned > 7u ? 7 : static_cast<int> (asUnsigned);

    if (type == m_windowType || isThreadRunning())
        return;

    m_windowType = type;
    calculateSpectrogram();
}

void Spectrogram::setColourMode (int mode)
{
    if (mode == m_colourMode)
        return;

    m_colourMode = mode;
    calculateSpectrogram();
}

void Spectrogram::setScale (int scale)
{
    if (isThreadRunning())
        return;

    m_scale = scale <= 0 ? 0 : (scale == 1 ? 1 : 2);
}

juce::AudioFormatReader* Spectrogram::createReader (const juce::File& file)
{
    std::unique_ptr<juce::InputStream> stream (m_opened.openCopy (file));

    if (stream == nullptr)
        return nullptr;

    if (file.getFileExtension().toLowerCase() == ".wav")
        return m_waveFormat.createWaveReaderFor (stream.release(), false, true); // takes the stream in every case

    const auto start = stream->getPosition();

    for (int i = 0; i < m_formatManager.getNumKnownFormats(); ++i)
    {
        // As long as the engine plays the file (a chained Ogg stream up to its change of layout).
        if (auto reader = createReaderInOrder (*m_formatManager.getKnownFormat (i), stream.get(), false))
        {
            stream.release(); // now the reader's
            return reader.release();
        }

        stream->setPosition (start);
    }

    return nullptr;
}

bool Spectrogram::prepareReaders()
{
    m_readers.clear();

    for (const auto& file : m_files)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (createReader (file));

        if (reader == nullptr)
            return false;

        m_sampleRate = reader->sampleRate;
        m_readers.push_back (std::move (reader));
    }

    if (m_readers.empty() || m_sampleRate <= 0.0)
        return false;

    m_totalSamples.store (m_readers.front()->lengthInSamples);
    return m_totalSamples.load() > 0;
}

void Spectrogram::calculateSpectrogram()
{
    if (isThreadRunning())
    {
        logFault ("Spectrogram thread already running");
        return;
    }

    // The run's settings are fixed here: the message thread may change the members meanwhile.
    m_run.fftOrder = m_fftOrder;
    m_run.windowType = m_windowType;
    m_run.colourMode = m_colourMode;
    m_run.baseColour = m_baseColour;

    // Without files a run would end at once and make nothing: no thread is started, so that the
    // settings applied one after another at start-up (each a recalculation when it differs from
    // the initial value) do not meet a thread still running from the one before.
    if (m_files.empty())
    {
        m_readers.clear();
        return;
    }

    if (! prepareReaders())
    {
        // Readers opened before the failure would otherwise hold their files until the next clear.
        m_readers.clear();
        logFault ("Problem preparing to create spectrogram");
        return;
    }

    const auto total = static_cast<float> (m_totalSamples.load());
    const float n = static_cast<float> (1 << m_fftOrder);
    const float h = n * 0.5f;
    const float c = total / (m_density * h);
    const float lower = m_minColumns * h;
    const float upper = m_maxColumns * h;
    const float w = c < lower ? lower : std::min (upper, c);
    m_hop = std::max (1, static_cast<int> (std::nearbyint (total / w)));
    m_run.hop = m_hop;

    const int rows = static_cast<int> (h);

    if (rows > 0)
    {
        auto bark = std::make_unique<std::vector<float>> (static_cast<size_t> (rows), 0.0f);
        const float top = hertzToBark (static_cast<float> (m_sampleRate) * 0.5f);
        const float binWidth = static_cast<float> (m_sampleRate) / n;
        int prevRow = 0;
        int prevBin = 0;

        for (int b = 0; b < rows; ++b)
        {
            const int row = juce::roundToInt (hertzToBark (static_cast<float> (b) * binWidth) / top * static_cast<float> (rows - 1));

            if (row > prevRow)
            {
                for (int r = prevRow; r < row && r < rows; ++r)
                    (*bark)[(size_t) r] = static_cast<float> (prevBin)
                                          + static_cast<float> (r - prevRow) / static_cast<float> (row - prevRow) * static_cast<float> (b - prevBin);

                prevBin = b;
            }

            prevRow = row;
        }

        m_scaleTables[2] = std::move (bark);

        auto logTable = std::make_unique<std::vector<float>> (static_cast<size_t> (rows));

        for (int r = 0; r < rows; ++r)
        {
            const float x = static_cast<float> (r) / h;
            (*logTable)[(size_t) r] = std::min (1.0f, x * x) * h;
        }

        m_scaleTables[1] = std::move (logTable);
    }

    for (int s = 1; s < numScales; ++s)
        m_run.tables[(size_t) s] = m_scaleTables[(size_t) s] != nullptr ? *m_scaleTables[(size_t) s] : std::vector<float>();

    startThread (juce::Thread::Priority::highest);
}

void Spectrogram::clear()
{
    if (isThreadRunning())
        return;

    releaseWorkData();
    releaseImages();
    m_files.clear();
    m_opened.clear();
    m_totalSamples.store (0);
    m_averagedFrames = 0;
    m_progress = 0.0f;

    for (auto& table : m_scaleTables)
        table.reset();

    sendChangeMessage();
}

void Spectrogram::stopLoading()
{
    logDebug ("Stop loading spectrogram...");

    if (stopThread (2000))
    {
        releaseWorkData();
        releaseImages();
    }
    else
    {
        logFault ("Problem stopping spectrogram thread");
    }
}

void Spectrogram::releaseWorkData()
{
    m_readers.clear();

    for (auto* buffer : { &m_fftBuffer, &m_readBuffer, &m_averageBuffer })
        if (! buffer->hasBeenCleared())
            buffer->clear();

    m_fft.reset();
    m_window.reset();
    m_levels.reset(); // gives the memory back
    m_levelData = nullptr;
    m_columnCapacity = 0;
    m_columnCount = 0;
    std::vector<float>().swap (m_pending);
    m_pendingCount = 0;
}

void Spectrogram::releaseImages()
{
    m_imagesReady.store (false);
    std::array<std::unique_ptr<juce::Image>, numScales> images;
    std::unique_ptr<juce::Image> processed;
    {
        const juce::ScopedLock sl (m_imageLock);
        images.swap (m_images);
        processed.swap (m_processedImage);
    }
}

const std::vector<float>* Spectrogram::getScaleTable (int scale) const
{
    return scale >= 0 && scale < numScales ? m_scaleTables[(size_t) scale].get() : nullptr;
}

const juce::Image* Spectrogram::getImage (int scale) const
{
    return scale >= 0 && scale < numScales ? m_images[(size_t) scale].get() : nullptr;
}

const juce::Image* Spectrogram::takeImageToDraw (int scale)
{
    if (m_processedImage != nullptr)
    {
        if (m_processedIndex == scale)
            return m_processedImage.get();

        m_processedImage.reset();
    }

    return getImage (scale);
}

std::array<juce::uint8, 256> Spectrogram::makeGammaTable (float gamma)
{
    if (! (gamma > 0.0f) || ! std::isfinite (gamma))
        gamma = 1.0f;

    std::array<juce::uint8, 256> table {};

    for (int i = 0; i < 256; ++i)
    {
        const float value = 255.0f * std::pow (static_cast<float> (i) / 255.0f, 1.0f / gamma);
        table[(size_t) i] = static_cast<juce::uint8> (juce::jlimit (0, 255, static_cast<int> (value)));
    }

    return table;
}

juce::PixelARGB Spectrogram::levelToPixel (float v, int colourMode, juce::Colour baseColour)
{
    juce::Colour colour;
    float alpha = v;

    switch (colourMode)
    {
        case 0: colour = baseColour.withRotatedHue (v); break;
        case 1: colour = baseColour.withRotatedHue (0.5f).withRotatedHue (v); break;
        case 2:
        {
            const auto channel = [] (float x) { return static_cast<juce::uint8> (juce::jlimit (0, 255, static_cast<int> (std::max (0.0f, x)))); };
            colour = juce::Colour (channel ((v - 0.5f) * 510.0f), channel ((0.5f - std::abs (v - 0.5f)) * 510.0f), channel ((1.0f - 2.0f * v) * 255.0f));
            alpha = std::sqrt (std::max (0.0f, v));
            break;
        }
        case 3: colour = juce::Colour (0xffffffff); break;
        default: colour = baseColour; break;
    }

    if (! (alpha > 0.0f))
        return juce::PixelARGB (0, 0, 0, 0);

    const int a = alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);

    if (a <= 0)
        return juce::PixelARGB (0, 0, 0, 0);

    juce::PixelARGB pixel (static_cast<juce::uint8> (a), colour.getRed(), colour.getGreen(), colour.getBlue());

    if (a < 255)
        pixel.premultiply(); // (c * a + 127) / 256 for each colour

    return pixel;
}

Spectrogram::LevelMapping Spectrogram::LevelMapping::fromRange (float minLevel, float maxLevel)
{
    if (maxLevel > minLevel)
        return { minLevel, 1.0f / (maxLevel - minLevel) };

    return { 0.0f, maxLevel > 0.0f ? 1.0f / maxLevel : 1.0f };
}

void Spectrogram::reportProgress (float p, const juce::String& text)
{
    p = juce::jlimit (0.0f, 1.0f, p);

    if (m_onProgress && p != m_progress)
    {
        m_progress = p;
        m_onProgress (static_cast<double> (p), text);
    }
}

void Spectrogram::run()
{
    if (m_readers.empty() || m_readers.front() == nullptr)
        return;

    const RunSettings& settings = m_run;

    if (m_onProgress && m_progress != 0.0f)
    {
        m_progress = 0.0f;
        m_onProgress (0.0, {});
    }

    analyse (settings);

    if (m_columnCount > 0)
        assembleImages (settings);

    reportProgress (m_progress + 1.0f, {});
    releaseWorkData();
    sendChangeMessage();
}

void Spectrogram::analyse (const RunSettings& run)
{
    const int n = 1 << run.fftOrder;
    const int h = n / 2;
    const int hop = std::max (1, run.hop);
    const bool oneReader = m_readers.size() == 1;
    const int readChannels = oneReader ? static_cast<int> (m_readers.front()->numChannels) : 1;

    if (m_fftBuffer.getNumChannels() != 1 || m_fftBuffer.getNumSamples() != 2 * n)
        m_fftBuffer.setSize (1, 2 * n);

    if (m_averageBuffer.getNumChannels() != 1 || m_averageBuffer.getNumSamples() != h)
        m_averageBuffer.setSize (1, h);

    if (m_readBuffer.getNumChannels() != readChannels || m_readBuffer.getNumSamples() != n)
        m_readBuffer.setSize (std::max (1, readChannels), n);

    m_averageBuffer.clear();
    m_averagedFrames = 0;

    if (m_fft == nullptr || m_fft->getSize() != n)
        m_fft = std::make_unique<juce::dsp::FFT> (run.fftOrder);

    m_window = std::make_unique<juce::dsp::WindowingFunction<float>> (
        static_cast<size_t> (n), static_cast<juce::dsp::WindowingFunction<float>::WindowingMethod> (run.windowType), true, 4.0f);

    const int k = std::max (1, hop / n); // frames averaged per column
    const juce::int64 total = m_totalSamples.load();
    const float p0 = m_progress;

    if (total <= n)
        return;

    // Room for every column of the file at once, so the set is one allocation of the exact size.
    const juce::int64 frames = (total - n + hop - 1) / hop;
    m_columnCapacity = static_cast<int> (frames / k);
    m_columnCount = 0;
    m_pendingCount = 0;
    m_pending.assign (static_cast<size_t> (rowBlock) * static_cast<size_t> (h), 0.0f);
    m_levels.reset();

    if (m_columnCapacity > 0)
    {
        m_levels = std::make_unique<juce::Image> (juce::Image::ARGB, m_columnCapacity, h, true, juce::SoftwareImageType());
        const juce::Image::BitmapData data (*m_levels, juce::Image::BitmapData::readWrite);
        m_levelData = data.data;
        m_levelStride = data.lineStride;
    }

    float* frame = m_fftBuffer.getWritePointer (0);

    for (juce::int64 pos = 0; pos < total - n;)
    {
        if (threadShouldExit())
            break;

        m_fftBuffer.clear();
        const int count = static_cast<int> (std::min<juce::int64> (n, total - pos));
        const auto step = std::min<juce::int64> (hop, total - pos);

        if (oneReader)
        {
            auto& reader = *m_readers.front();
            reader.read (&m_readBuffer, 0, count, pos, true, true);

            for (int ch = 0; ch < m_readBuffer.getNumChannels(); ++ch)
                m_fftBuffer.addFrom (0, 0, m_readBuffer, ch, 0, count);
        }
        else
        {
            for (auto& reader : m_readers)
            {
                // A member shorter than the first file gives what it has and nothing past its end.
                const auto available = reader->lengthInSamples - pos;
                const int part = static_cast<int> (std::min<juce::int64> (count, available));

                if (part <= 0)
                    continue;

                m_readBuffer.clear();
                reader->read (&m_readBuffer, 0, part, pos, true, false);
                m_fftBuffer.addFrom (0, 0, m_readBuffer, 0, 0, part);
            }
        }

        m_window->multiplyWithWindowingTable (frame, static_cast<size_t> (n));
        m_fft->performFrequencyOnlyForwardTransform (frame, true);
        pos += step;

        if (k == 1)
        {
            addColumn (frame, h);
        }
        else
        {
            m_averageBuffer.addFrom (0, 0, frame, h);

            if (++m_averagedFrames >= k)
            {
                m_averagedFrames = 0;
                m_averageBuffer.applyGain (1.0f / static_cast<float> (k));
                addColumn (m_averageBuffer.getReadPointer (0), h);
                m_averageBuffer.clear();
            }
        }

        reportProgress (p0 + 0.65f * static_cast<float> (pos) / static_cast<float> (total), "(analyzing audio)");
    }

    flushColumns (h);
}

// The cells are read and written through memcpy: the same bytes later hold a pixel.
float Spectrogram::levelOf (int x, int r, int h) const noexcept
{
    float level;
    std::memcpy (&level, m_levelData + static_cast<size_t> (h - 1 - r) * static_cast<size_t> (m_levelStride) + static_cast<size_t> (x) * 4, sizeof (level));
    return level;
}

void Spectrogram::setLevelOf (int x, int r, int h, float level) noexcept
{
    std::memcpy (m_levelData + static_cast<size_t> (h - 1 - r) * static_cast<size_t> (m_levelStride) + static_cast<size_t> (x) * 4, &level, sizeof (level));
}

void Spectrogram::addColumn (const float* spectrum, int h)
{
    if (m_columnCount + m_pendingCount >= m_columnCapacity)
        return;

    const float scale = 1.0f / static_cast<float> (h);
    float* column = m_pending.data() + static_cast<size_t> (m_pendingCount) * static_cast<size_t> (h);

    for (int r = 0; r < h; ++r)
        column[r] = spectrum[r] * scale;

    if (++m_pendingCount == rowBlock)
        flushColumns (h);
}

void Spectrogram::flushColumns (int h)
{
    // Row by row, so that each row of the image is written in one piece.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < m_pendingCount; ++c)
            setLevelOf (m_columnCount + c, r, h, m_pending[static_cast<size_t> (c) * static_cast<size_t> (h) + static_cast<size_t> (r)]);

    m_columnCount += m_pendingCount;
    m_pendingCount = 0;
}

void Spectrogram::assembleImages (const RunSettings& run)
{
    const int h = (1 << run.fftOrder) / 2;
    const int width = m_columnCount;

    // The level of row r in column x of a scale: the linear column itself, or the column read at
    // the fractional bin of the row's table entry, interpolated between neighbouring bins (the
    // Nyquist bin is never used).
    const auto levelAt = [this, h, &run] (int scale, int x, int r) -> float
    {
        if (scale == 0)
            return levelOf (x, r, h);

        const auto& table = run.tables[(size_t) scale];

        if (r >= static_cast<int> (table.size()))
            return 0.0f;

        const float f = table[(size_t) r];
        const int i = static_cast<int> (f);

        if (i < 0 || i >= h)
            return 0.0f;

        const float lo = levelOf (x, i, h);
        const float hi = i < h - 1 ? levelOf (x, i + 1, h) : lo;
        return (hi - lo) * (f - static_cast<float> (i)) + lo;
    };

    // The three scales are measured and painted side by side, one worker each; they only read the
    // columns and each writes its own image. Progress is reported from this thread.
    const auto forEachScale = [] (const std::function<void (int)>& job, const std::function<void()>& whileWaiting)
    {
        std::atomic<int> finished { 0 };
        std::vector<std::thread> workers;

        for (int s = 0; s < numScales; ++s)
            workers.emplace_back ([&job, &finished, s] { job (s); ++finished; });

        while (finished.load() < numScales)
        {
            whileWaiting();
            juce::Thread::sleep (5);
        }

        for (auto& worker : workers)
            worker.join();

        whileWaiting();
    };

    std::array<float, numScales> minLevels {};
    std::array<float, numScales> maxLevels {};

    forEachScale ([&] (int s)
    {
        float maxLevel = 0.0f;
        float minLevel = FLT_MAX;

        for (int x = 0; x < width; ++x)
            for (int r = 0; r < h; ++r)
            {
                const float level = levelAt (s, x, r);
                maxLevel = std::max (maxLevel, level);
                minLevel = std::min (minLevel, level);
            }

        minLevels[(size_t) s] = minLevel;
        maxLevels[(size_t) s] = maxLevel;
    }, [] {});

    // A scale whose largest level is 0 (silence) and the scales after it are not mapped.
    std::array<LevelMapping, numScales> mappings;

    for (int s = 0; s < numScales && maxLevels[(size_t) s] > 0.0f; ++s)
        mappings[(size_t) s] = LevelMapping::fromRange (minLevels[(size_t) s], maxLevels[(size_t) s]);

    const PixelTable pixelTable (run.colourMode, run.baseColour);
    const float stepP = (1.0f - m_progress) / static_cast<float> (h) / 3.0f;
    const float startP = m_progress;
    std::atomic<int> rowsDone { 0 };
    std::array<std::unique_ptr<juce::Image>, numScales> images;

    for (int s = 1; s < numScales; ++s)
        images[(size_t) s] = std::make_unique<juce::Image> (juce::Image::ARGB, width, h, true, juce::SoftwareImageType());

    const auto reportRows = [&] { reportProgress (startP + stepP * static_cast<float> (rowsDone.load()), "(assembling images)"); };

    // First the logarithmic and Bark images, which read the levels; the worker of the linear
    // scale waits.
    forEachScale ([&] (int s)
    {
        if (s == 0)
            return;

        const auto mapping = mappings[(size_t) s];
        juce::Image::BitmapData pixels (*images[(size_t) s], juce::Image::BitmapData::writeOnly);

        for (int r0 = 0; r0 < h; r0 += rowBlock)
        {
            const int r1 = std::min (h, r0 + rowBlock);

            for (int x = 0; x < width; ++x)
                for (int r = r0; r < r1; ++r)
                {
                    const float value = mapping.map (levelAt (s, x, r));

                    if (value <= silentLevel)
                        continue; // -80 dB or less: transparent, as the image was made

                    *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, h - 1 - r)) = pixelTable.lookup (value);
                }

            rowsDone += r1 - r0;
        }
    }, reportRows);

    // Then the linear image over its own levels, a third of the rows for each worker.
    forEachScale ([&] (int part)
    {
        const auto mapping = mappings[0];
        const int r0 = h * part / numScales;
        const int r1 = h * (part + 1) / numScales;

        for (int r = r0; r < r1; ++r)
        {
            auto* line = m_levelData + static_cast<size_t> (h - 1 - r) * static_cast<size_t> (m_levelStride);

            for (int x = 0; x < width; ++x)
            {
                const float value = mapping.map (levelOf (x, r, h));
                const auto pixel = value <= silentLevel ? juce::PixelARGB (0, 0, 0, 0) : pixelTable.lookup (value);
                std::memcpy (line + static_cast<size_t> (x) * 4, &pixel, sizeof (pixel));
            }

            ++rowsDone;
        }
    }, reportRows);

    // A stopped run fills only part of the columns it made room for: the image shows those.
    images[0] = std::make_unique<juce::Image> (width == m_columnCapacity ? *m_levels : m_levels->getClippedImage ({ 0, 0, width, h }));
    m_levels.reset();
    m_levelData = nullptr;

    std::unique_ptr<juce::Image> oldProcessed;
    {
        const juce::ScopedLock sl (m_imageLock);
        images.swap (m_images);
        oldProcessed.swap (m_processedImage);

        bool ready = true;

        for (auto& image : m_images)
            ready = ready && image != nullptr && image->isValid();

        m_imagesReady.store (ready);
    }
}

void Spectrogram::processImage (float gamma)
{
    auto guard = m_jobGuard;
    const int scale = m_scale;

    // Listeners learn that a processing started (the settings lock their controls) and, from
    // the job, that it ended.
    m_imageJobs.fetch_add (1);
    sendChangeMessage();

    // A kept thread: the framework's launched thread can delete itself while the launching
    // thread still holds its lock, and a detached one could outlive the program.
    const bool started = ThreadKeeper::start ("kor_gamma_job", [guard, scale, gamma] (const ThreadKeeper::StopFlag&)
    {
        const juce::ScopedLock guardLock (guard->lock);
        auto* self = guard->owner;

        if (self == nullptr)
            return;

        // Whatever becomes of the copy, the job ends here: the count first, so that the message
        // finds it ended.
        struct Ended
        {
            Spectrogram& s;
            ~Ended()
            {
                s.m_imageJobs.fetch_sub (1);
                s.sendChangeMessage();
            }
        } ended { *self };

        const juce::ScopedLock sl (self->m_imageLock);
        const auto* source = self->getImage (scale);

        if (source == nullptr)
            return;

        const auto table = makeGammaTable (gamma);
        std::unique_ptr<juce::Image> copy;
        const auto format = source->getFormat();

        if (format == juce::Image::RGB || format == juce::Image::ARGB)
        {
            copy = std::make_unique<juce::Image> (format, source->getWidth(), source->getHeight(), false, juce::SoftwareImageType());
            const juce::Image::BitmapData in (*source, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData out (*copy, juce::Image::BitmapData::writeOnly);
            const bool hasAlpha = format == juce::Image::ARGB;

            for (int y = 0; y < in.height; ++y)
            {
                const auto* src = in.getLinePointer (y);
                auto* dst = out.getLinePointer (y);

                for (int x = 0; x < in.width; ++x)
                {
                    if (hasAlpha)
                    {
                        const auto& p = *reinterpret_cast<const juce::PixelARGB*> (src + x * in.pixelStride);
                        reinterpret_cast<juce::PixelARGB*> (dst + x * out.pixelStride)
                            ->setARGB (p.getAlpha(), table[p.getRed()], table[p.getGreen()], table[p.getBlue()]);
                    }
                    else
                    {
                        const auto& p = *reinterpret_cast<const juce::PixelRGB*> (src + x * in.pixelStride);
                        reinterpret_cast<juce::PixelRGB*> (dst + x * out.pixelStride)
                            ->setARGB (255, table[p.getRed()], table[p.getGreen()], table[p.getBlue()]);
                    }
                }
            }
        }

        self->m_processedImage = std::move (copy);
        self->m_processedIndex = scale;
    });

    if (! started)
    {
        m_imageJobs.fetch_sub (1);
        sendChangeMessage();
    }
}

} // namespace kor
