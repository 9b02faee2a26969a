#include "kor/analysis/AnalyzerThread.h"

#include "kor/core/Logger.h"

#include <cmath>
#include <thread>
#include <vector>

namespace kor
{

namespace
{
using Window = juce::dsp::WindowingFunction<float>;

std::unique_ptr<Window> makeWindow (int type)
{
    // Normalised to a mean of 1, so a bin-centred full-scale sine reads 1.0; the Kaiser beta is 4.
    return std::make_unique<Window> (static_cast<size_t> (AnalyzerThread::fftSize), static_cast<Window::WindowingMethod> (type),
                                     true, 4.0f);
}
} // namespace

AnalyzerThread::AnalyzerThread() : juce::Thread ("kor_analyzer_thread")
{
}

AnalyzerThread::~AnalyzerThread()
{
    stopAnalyzer();
}

void AnalyzerThread::setSampleRate (double sampleRate)
{
    m_sampleRate = sampleRate;
    const int size = static_cast<int> (sampleRate);

    // Keep pushers out: from here on a push drops its block, and the wait lets a push that
    // already looked at the ring finish before its storage changes.
    m_ringBusy.store (true);

    while (m_pushersInside.load() != 0)
        std::this_thread::yield();

    {
        // The analyzer thread reads the ring under this lock.
        const juce::ScopedLock guard (m_fftLock);

        if (m_fifo.getNumChannels() != 1 || m_fifo.getNumSamples() != size)
            m_fifo.setSize (1, juce::jmax (0, size));

        m_fifoData = m_fifo.getWritePointer (0);

        m_writeIndex.store (0);
        m_readIndex.store (0);
        m_fifoSize.store (juce::jmax (0, size));
    }

    m_ringBusy.store (false);
    m_octaves = std::log2 (juce::jmax (static_cast<float> (sampleRate) / 2.0f, lowestFrequency) / lowestFrequency);
}

void AnalyzerThread::startAnalyzer()
{
    if (isThreadRunning())
    {
        logFault ("Cannot start thread! Thread is already running.");
        return;
    }

    logDebug ("Starting analyzer thread...");
    startThread (juce::Thread::Priority::normal);
}

void AnalyzerThread::stopAnalyzer()
{
    if (! isThreadRunning())
        return;

    if (! stopThread (2000))
    {
        logFault ("Cannot stop analyzer thread");
        return;
    }

    logDebug ("Analyzer thread stopped.");

    const juce::ScopedLock guard (m_fftLock);
    m_fft.reset();
    m_window.reset();

    if (! m_fftBuffer.hasBeenCleared())
        m_fftBuffer.clear();
}

int AnalyzerThread::usedSamples (int readIndex, int writeIndex, int size) const noexcept
{
    const int used = writeIndex - readIndex;
    return used < 0 ? used + size : used;
}

int AnalyzerThread::getNumReady() const noexcept
{
    return usedSamples (m_readIndex.load(), m_writeIndex.load(), m_fifoSize.load());
}

void AnalyzerThread::pushSamples (const juce::AudioSourceChannelInfo& info) noexcept
{
    if (! isThreadRunning() || info.buffer == nullptr || info.numSamples <= 0)
        return;

    m_pushersInside.fetch_add (1);

    if (! m_ringBusy.load() && m_fifoData != nullptr)
    {
        const int size = m_fifoSize.load();
        const int write = m_writeIndex.load();
        const int freeSpace = size - usedSamples (m_readIndex.load(), write, size) - 1;

        if (freeSpace >= info.numSamples)
        {
            // Raw pointers into the ring: the buffer object's own bookkeeping is shared with the
            // analyzer thread and must not be written from here.
            const int firstPart = juce::jmin (info.numSamples, size - write);
            const int secondPart = info.numSamples - firstPart;
            const auto& source = *info.buffer;
            const auto* channel0 = source.getReadPointer (0, info.startSample);

            juce::FloatVectorOperations::copy (m_fifoData + write, channel0, firstPart);

            if (secondPart > 0)
                juce::FloatVectorOperations::copy (m_fifoData, channel0 + firstPart, secondPart);

            for (int channel = 1; channel < source.getNumChannels(); ++channel)
            {
                const auto* samples = source.getReadPointer (channel, info.startSample);
                juce::FloatVectorOperations::add (m_fifoData + write, samples, firstPart);

                if (secondPart > 0)
                    juce::FloatVectorOperations::add (m_fifoData, samples + firstPart, secondPart);
            }

            int next = write + info.numSamples;

            if (next >= size)
                next -= size;

            m_writeIndex.exchange (next);
        }
    }

    m_pushersInside.fetch_sub (1);
}

void AnalyzerThread::run()
{
    {
        const juce::ScopedLock guard (m_fftLock);

        if (m_fft == nullptr)
            m_fft = std::make_unique<juce::dsp::FFT> (fftOrder);

        if (m_window == nullptr)
            m_window = makeWindow (m_windowType);

        if (m_fftBuffer.getNumChannels() != 1 || m_fftBuffer.getNumSamples() != 2 * fftSize)
            m_fftBuffer.setSize (1, 2 * fftSize);
    }

    {
        const juce::ScopedLock guard (m_averageLock);

        if (m_averages.getNumChannels() != numAverageChannels || m_averages.getNumSamples() != numBins)
            m_averages.setSize (numAverageChannels, numBins);

        if (! m_averages.hasBeenCleared())
            m_averages.clear();
    }

    while (! threadShouldExit())
    {
        if (getNumReady() >= fftSize)
            processFrame();

        // The audio thread does not wake this thread (it takes no lock), so a starved analyzer
        // looks again after a short wait: 10 ms is under a sixth of a hop at 192 kHz.
        if (getNumReady() < fftSize)
            wait (10);
    }
}

void AnalyzerThread::processFrame()
{
    {
        const juce::ScopedLock guard (m_fftLock);
        const int size = m_fifoSize.load();
        const int read = m_readIndex.load();

        // setSampleRate may have emptied the ring since the caller looked.
        if (m_fifoData == nullptr || usedSamples (read, m_writeIndex.load(), size) < fftSize)
            return;

        if (! m_fftBuffer.hasBeenCleared())
            m_fftBuffer.clear();

        auto* frame = m_fftBuffer.getWritePointer (0);
        const int firstPart = juce::jmin (fftSize, size - read);
        juce::FloatVectorOperations::copy (frame, m_fifoData + read, firstPart);

        if (firstPart < fftSize)
            juce::FloatVectorOperations::copy (frame + firstPart, m_fifoData, fftSize - firstPart);

        int next = read + fftSize / 2;

        if (next >= size)
            next -= size;

        m_readIndex.exchange (next);

        auto* data = m_fftBuffer.getWritePointer (0);
        m_window->multiplyWithWindowingTable (data, static_cast<size_t> (fftSize));
        m_fft->performFrequencyOnlyForwardTransform (data);
    }

    const juce::ScopedLock guard (m_averageLock);
    const int slotCount = m_fastDecay.load() ? fastDecaySlots : slowDecaySlots;

    if (m_slot >= slotCount)
        m_slot = 1;

    m_averages.addFrom (0, 0, m_averages, m_slot, 0, numBins, -1.0f);
    m_averages.copyFrom (m_slot, 0, m_fftBuffer, 0, 0, numBins);
    m_averages.applyGain (m_slot, 0, numBins, 1.0f / (static_cast<float> (numBins) * static_cast<float> (slotCount - 1)));
    m_averages.addFrom (0, 0, m_averages, m_slot, 0, numBins, 1.0f);

    if (++m_slot >= slotCount)
        m_slot = 1;

    m_newSpectrum.store (true);
}

void AnalyzerThread::redistributeAverages (int slotCount)
{
    if (m_averages.getNumChannels() != numAverageChannels)
        return;

    const float share = 1.0f / static_cast<float> (slotCount - 1);

    for (int slot = 1; slot < numAverageChannels; ++slot)
    {
        if (slot < slotCount)
            m_averages.copyFromWithRamp (slot, 0, m_averages.getReadPointer (0), numBins, share, share);
        else
            m_averages.clear (slot, 0, numBins);
    }

    // The sum is rebuilt from the slots, so it equals them exactly.
    m_averages.copyFrom (0, 0, m_averages, 1, 0, numBins);

    for (int slot = 2; slot < slotCount; ++slot)
        m_averages.addFrom (0, 0, m_averages, slot, 0, numBins);

    m_slot = 1;
}

void AnalyzerThread::setFastDecay (bool fast)
{
    const juce::ScopedLock guard (m_averageLock);

    if (m_fastDecay.load() == fast)
        return;

    m_fastDecay.store (fast);
    redistributeAverages (fast ? fastDecaySlots : slowDecaySlots);
}

void AnalyzerThread::setWindowingMethod (int method)
{
    const auto type = static_cast<unsigned int> (method) > static_cast<unsigned int> (kaiserWindow) ? kaiserWindow : method;
    const juce::ScopedLock guard (m_fftLock);

    if (type == m_windowType)
        return;

    if (m_fft != nullptr)
        m_window = makeWindow (type);

    m_windowType = type;
}

int AnalyzerThread::getWindowingMethod() const
{
    const juce::ScopedLock guard (m_fftLock);
    return m_windowType;
}

float AnalyzerThread::getAverage (int bin) const
{
    const juce::ScopedLock guard (m_averageLock);

    if (m_averages.getNumChannels() == 0 || ! juce::isPositiveAndBelow (bin, m_averages.getNumSamples()))
        return 0.0f;

    return m_averages.getSample (0, bin);
}

void AnalyzerThread::getSpectrumPath (juce::Path& path, juce::Rectangle<float> area)
{
    // One point per 3 px at most. Where bins lie closer than that (the upper octaves of the
    // logarithmic axis: at 192 kHz and 30 kHz some sixteen bins share 3 px) a point stands for
    // every bin since the previous one and takes the loudest of them; taking only the bin that
    // happens to pass the 3 px mark would draw a tone between such points as the leakage beside
    // it, tens of decibels low.
    struct Point { float x, level; };
    std::vector<Point> points;
    points.reserve (static_cast<size_t> (juce::jmax (0.0f, area.getWidth()) / 3.0f) + 2);

    {
        const juce::ScopedLock guard (m_averageLock);

        if (m_averages.getNumChannels() == 0 || m_averages.getNumSamples() == 0)
            return;

        float lastX = 0.0f;
        float loudest = 0.0f;   // of the bins since the last point
        float pendingX = -1.0f; // x of the last bin not yet drawn, -1 when none
        const auto* sum = m_averages.getReadPointer (0);

        for (int bin = 0; bin < numBins; ++bin)
        {
            float fraction = 0.0f;

            if (m_octaves > 0.0f)
            {
                const auto frequency = static_cast<float> (bin * m_sampleRate / fftSize);
                fraction = std::log2 (juce::jmax (frequency, lowestFrequency) / lowestFrequency) / m_octaves;
            }

            const float x = area.getX() + area.getWidth() * fraction;
            loudest = juce::jmax (loudest, sum[bin]);
            pendingX = x;

            if (x - lastX <= 3.0f)
                continue;

            points.push_back ({ x, loudest });
            lastX = x;
            loudest = 0.0f;
            pendingX = -1.0f;
        }

        // The bins of the last few pixels, short of a point of their own: drawn at the last of
        // them when there is room, else given to the point before them.
        if (pendingX >= 0.0f && ! points.empty())
        {
            if (pendingX - points.back().x > 1.0f)
                points.push_back ({ pendingX, loudest });
            else
                points.back().level = juce::jmax (points.back().level, loudest);
        }
    }

    juce::Path built;
    built.startNewSubPath (area.getX(), area.getBottom());

    for (const auto& point : points)
    {
        const float value = point.level;
        const float level = value > 0.0f ? juce::jmax (20.0f * std::log10 (value), floorDecibels) : floorDecibels;
        const float height = (juce::jmin (level, 0.0f) - floorDecibels) / -floorDecibels;
        const float y = area.getBottom() - area.getHeight() * height;

        // Each point is a flat top 2 px wide (points lie more than 3 px apart): rounding cuts a
        // corner back by at most half of each of its sides, so the rounded outline still passes
        // through the middle of every flat top, at the point's own level, and a narrow peak keeps
        // a visible tip. A peak drawn as a bare corner would lose up to a quarter of the rounding
        // radius, more for a narrow peak than for a wide one.
        built.lineTo (juce::jmax (area.getX(), point.x - 1.0f), y);
        built.lineTo (juce::jmin (area.getRight(), point.x + 1.0f), y);
    }

    built.lineTo (area.getRight(), area.getBottom());
    path = built.createPathWithRoundedCorners (50.0f);
}

} // namespace kor
