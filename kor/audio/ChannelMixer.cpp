#include "kor/audio/ChannelMixer.h"

#include "kor/core/Logger.h"

#include <algorithm>

namespace kor
{

ChannelMixer::ChannelMixer()
    : m_inputLayout (juce::AudioChannelSet::mono()),
      m_outputLayout (juce::AudioChannelSet::mono())
{
    updateMatrix();
}

ChannelMixer::~ChannelMixer()
{
    m_notifier.cancelPendingUpdate();
    m_faultReporter.cancelPendingUpdate();
}

bool ChannelMixer::updateMatrix()
{
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    PlacedChannels placed;
    {
        const juce::ScopedLock sl (m_lock);
        input = m_inputLayout;
        output = m_outputLayout;
        placed = m_placedChannels;
    }

    return rebuild (input, output, placed);
}

bool ChannelMixer::setLayouts (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, const PlacedChannels& placed)
{
    {
        const juce::ScopedLock sl (m_lock);

        if (input == m_inputLayout && output == m_outputLayout && placed == m_placedChannels)
            return true;
    }

    if (input.size() == 0)
        return false;

    return rebuild (input, output, placed);
}

// The matrix is built before the lock is taken, so that the message thread holds the lock only
// for the swaps; the old matrices are freed after it is released.
bool ChannelMixer::rebuild (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, const PlacedChannels& placed)
{
    GainMatrix matrix;
    buildMixMatrix (input, output, matrix, placed);
    PlacedChannels places (placed);

    const size_t rows = matrix.size();
    const size_t columns = rows > 0 ? matrix[0].size() : 0;
    GainMatrix defaults (matrix);
    GainMatrix progress (rows, std::vector<float> (columns, 1.0f));
    // Sized here, marked under the lock once it is known whether a ramp's target stays.
    std::vector<char> folded (columns, 0);

    {
        const juce::ScopedLock sl (m_lock);
        const bool sameShape = m_matrix.size() == rows && (rows == 0 || m_matrix[0].size() == columns);

        m_inputLayout = input;
        m_outputLayout = output;
        std::swap (m_placedChannels, places);
        std::swap (m_matrix, matrix);
        std::swap (m_defaultMatrix, defaults);
        std::swap (m_rampProgress, progress);
        std::swap (m_foldedOutputs, folded);
        m_limiter.reset();

        // A target of the old shape would be read out of bounds by the next intake or mix.
        if (! sameShape)
            m_hasTarget = false;

        updateFolds();

        m_numInputs.store (input.size());
        m_numOutputs.store (output.size());
        updateIdentity();
    }

    m_notifier.triggerAsyncUpdate();
    return static_cast<int> (rows) == input.size() || (rows > 0 && static_cast<int> (columns) == output.size());
}

void ChannelMixer::pushGainMatrix (const GainMatrix& matrix)
{
    const auto numOutputs = static_cast<size_t> (m_numOutputs.load());

    if (matrix.empty() || static_cast<int> (matrix.size()) != m_numInputs.load())
        return;

    // Every row, not only the first: the mix reads each cell of each row.
    for (const auto& row : matrix)
        if (row.size() != numOutputs)
            return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    m_queue.fifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 > 0 || size2 > 0)
    {
        m_queue.slots[static_cast<size_t> (size1 > 0 ? start1 : start2)] = matrix;
        m_queue.fifo.finishedWrite (1);
    }

    // Raised also for a dropped matrix: the reader then releases what waits and takes the newest.
    m_queue.pending.exchange (true);
}

void ChannelMixer::requestReset() noexcept
{
    m_resetRequested.store (true);
}

GainMatrix ChannelMixer::getMatrix() const
{
    // The copy's memory is taken outside the lock; the shape may change in between, then again.
    for (;;)
    {
        size_t rows = 0;
        size_t columns = 0;
        {
            const juce::ScopedLock sl (m_lock);
            rows = m_matrix.size();
            columns = rows > 0 ? m_matrix[0].size() : 0;
        }

        GainMatrix copy (rows, std::vector<float> (columns, 0.0f));
        const juce::ScopedLock sl (m_lock);

        if (m_matrix.size() != rows || (rows > 0 && m_matrix[0].size() != columns))
            continue;

        for (size_t j = 0; j < rows; ++j)
            std::copy_n (m_matrix[j].begin(), std::min (columns, m_matrix[j].size()), copy[j].begin());

        return copy;
    }
}

juce::AudioChannelSet ChannelMixer::getInputLayout() const
{
    const juce::ScopedLock sl (m_lock);
    return m_inputLayout;
}

juce::AudioChannelSet ChannelMixer::getOutputLayout() const
{
    const juce::ScopedLock sl (m_lock);
    return m_outputLayout;
}

PlacedChannels ChannelMixer::getPlacedChannels() const
{
    const juce::ScopedLock sl (m_lock);
    return m_placedChannels;
}

void ChannelMixer::setRampLength (float samples)
{
    const juce::ScopedLock sl (m_lock);
    // A device without a rate gives no ramp rather than a ramp that never ends.
    m_rampLength = samples >= 1.0f ? samples : 1.0f;
    m_limiter.setTiming (m_rampLength, 5.0f * m_rampLength);
}

float ChannelMixer::getRampLength() const
{
    const juce::ScopedLock sl (m_lock);
    return m_rampLength;
}

bool ChannelMixer::mixBlock (const juce::AudioBuffer<float>& source, const juce::AudioChannelSet& sourceLayout,
                             const juce::AudioSourceChannelInfo& output, const juce::AudioChannelSet& outputLayout)
{
    auto& outputBuffer = *output.buffer;
    Fault fault = Fault::none;
    bool notify = false;

    if (m_lock.tryEnter())
    {
        fault = mixLocked (source, sourceLayout, outputBuffer, outputLayout, notify);
        m_lock.exit();
    }
    else
    {
        // The message thread is swapping in a matrix or copying it. An identity matrix needs
        // nothing guarded: copy without waiting, and leave a reset or a queued matrix for the
        // next block.
        const int identity = m_identityChannels.load();
        fault = checkBlock (source, sourceLayout, outputBuffer, outputLayout);

        if (fault == Fault::none)
        {
            if (identity >= 0 && sourceLayout.size() == identity && outputLayout.size() == identity)
            {
                identityCopy (source, outputBuffer);
            }
            else
            {
                const juce::ScopedLock sl (m_lock);
                fault = mixLocked (source, sourceLayout, outputBuffer, outputLayout, notify);
            }
        }
    }

    if (notify)
        m_notifier.triggerAsyncUpdate();

    {
        // Kept for the text and the log line, both made off the audio thread. A layout copy
        // reuses the record's storage for every usual layout.
        const juce::SpinLock::ScopedTryLockType record (m_faultLock);

        if (record.isLocked())
        {
            m_lastFault.fault = fault;

            if (fault != Fault::none)
            {
                m_lastFault.sourceChannels = source.getNumChannels();
                m_lastFault.outputChannels = outputBuffer.getNumChannels();
                m_lastFault.sourceLayout = sourceLayout;
                m_lastFault.outputLayout = outputLayout;
            }
        }
    }

    if (fault == Fault::none)
        return true;

    m_faultReporter.triggerAsyncUpdate();
    output.clearActiveBufferRegion();
    return false;
}

juce::String ChannelMixer::describe (const FaultRecord& record)
{
    switch (record.fault)
    {
        case Fault::inputSize:
            return "Invalid input buffer size";
        case Fault::channelCounts:
            return "Input channels (" + juce::String (record.sourceChannels) + ") is a different size then input format ("
                   + record.sourceLayout.getDescription() + ") and/or output channels (" + juce::String (record.outputChannels)
                   + ") is a different size then output format (" + record.outputLayout.getDescription() + ")";
        case Fault::conversionMatrix:
            return "Invalid conversion matrix";
        case Fault::mixing:
            return "Problem mixing buffers";
        case Fault::none:
            break;
    }

    return {};
}

juce::String ChannelMixer::getError() const
{
    const juce::SpinLock::ScopedLockType record (m_faultLock);
    return describe (m_lastFault);
}

void ChannelMixer::FaultReporter::handleAsyncUpdate()
{
    const auto error = m_owner.getError();

    if (error.isNotEmpty())
        kor::logFault ("Down-mixing failed [" + error + "]");
}

ChannelMixer::Fault ChannelMixer::checkBlock (const juce::AudioBuffer<float>& source, const juce::AudioChannelSet& sourceLayout,
                                              const juce::AudioBuffer<float>& output,
                                              const juce::AudioChannelSet& outputLayout) const
{
    if (source.getNumChannels() != sourceLayout.size() || output.getNumChannels() != outputLayout.size())
        return Fault::channelCounts;

    if (source.getNumSamples() < output.getNumSamples())
        return Fault::inputSize;

    return Fault::none;
}

ChannelMixer::Fault ChannelMixer::mixLocked (const juce::AudioBuffer<float>& source, const juce::AudioChannelSet& sourceLayout,
                                             juce::AudioBuffer<float>& output, const juce::AudioChannelSet& outputLayout,
                                             bool& notify)
{
    if (m_resetRequested.exchange (false))
    {
        takeReset();
        notify = true;
    }
    else if (m_queue.pending.load())
    {
        takeQueued();
    }

    const Fault fault = checkBlock (source, sourceLayout, output, outputLayout);

    if (fault != Fault::none)
        return fault;

    // Normally the engine has set both layouts on the message thread already; building a
    // matrix here allocates.
    if ((sourceLayout != m_inputLayout || outputLayout != m_outputLayout) && ! setLayouts (sourceLayout, outputLayout, m_placedChannels))
        return Fault::conversionMatrix;

    if (m_identityChannels.load() >= 0)
    {
        identityCopy (source, output);
        return Fault::none;
    }

    Fault mixFault = Fault::none;
    matrixMix (source, output, mixFault);
    return mixFault;
}

// Same shape as the matrix, so the copy reuses its memory.
void ChannelMixer::takeReset()
{
    m_matrix = m_defaultMatrix;
    updateIdentity();
    updateFolds();
}

void ChannelMixer::takeQueued()
{
    // Rebase a running ramp: every cell starts again from the gain heard now.
    if (m_hasTarget && ! m_matrix.empty())
    {
        const size_t rows = std::min ({ m_matrix.size(), m_target.size(), m_rampProgress.size() });

        for (size_t j = 0; j < rows; ++j)
        {
            auto& row = m_matrix[j];
            const size_t columns = std::min ({ m_matrix[0].size(), row.size(), m_target[j].size(), m_rampProgress[j].size() });

            for (size_t k = 0; k < columns; ++k)
                row[k] += std::min (m_rampProgress[j][k], 1.0f) * (m_target[j][k] - row[k]);
        }
    }

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    m_queue.fifo.prepareToRead (m_queue.fifo.getNumReady(), start1, size1, start2, size2);
    const int newest = size2 > 0 ? start2 + size2 - 1 : (size1 > 0 ? start1 + size1 - 1 : -1);

    // A swap, not a copy: the slot gets the old target's memory, which the writer reuses.
    if (newest >= 0)
        std::swap (m_target, m_queue.slots[static_cast<size_t> (newest)]);

    m_queue.pending.exchange (false);
    m_queue.fifo.finishedRead (size1 + size2);

    m_hasTarget = newest >= 0 && ! m_target.empty();

    if (m_hasTarget
        && (m_target.size() != m_matrix.size() || (! m_matrix.empty() && m_target[0].size() != m_matrix[0].size())))
        m_hasTarget = false;

    for (auto& row : m_rampProgress)
        std::fill (row.begin(), row.end(), 0.0f);

    updateIdentity();
    updateFolds();
}

void ChannelMixer::matrixMix (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& output, Fault& fault)
{
    const int numSamples = output.getNumSamples();
    const int numOutputs = output.getNumChannels();
    const float sampleStep = 1.0f / m_rampLength;
    const float blockStep = static_cast<float> (numSamples) / m_rampLength;

    output.clear();

    // The ramp ends once every cell is finished; rows not yet mixed in this block count as they
    // stood at its start.
    int lastUnfinishedRow = -1;

    if (m_hasTarget)
        for (size_t j = 0; j < m_rampProgress.size(); ++j)
            for (const float p : m_rampProgress[j])
                if (! (p >= 1.0f))
                    lastUnfinishedRow = static_cast<int> (j);

    bool finishedSoFar = true;
    bool rampEnded = false;

    for (int j = 0; j < source.getNumChannels(); ++j)
    {
        if (j >= static_cast<int> (m_matrix.size()))
        {
            fault = Fault::mixing;
            return;
        }

        const auto& row = m_matrix[static_cast<size_t> (j)];
        const bool ramping = m_hasTarget && j < static_cast<int> (m_target.size()) && j < static_cast<int> (m_rampProgress.size());
        const float* const input = source.getReadPointer (j);

        for (int k = 0; k < numOutputs; ++k)
        {
            const auto cell = static_cast<size_t> (k);
            const float start = cell < row.size() ? row[cell] : 1.0f;
            float* const progress = ramping && cell < m_rampProgress[static_cast<size_t> (j)].size()
                                        ? &m_rampProgress[static_cast<size_t> (j)][cell]
                                        : nullptr;
            const auto& targetRow = ramping ? m_target[static_cast<size_t> (j)] : row;

            if (ramping && cell < targetRow.size() && ! (targetRow[cell] == start))
            {
                const float target = targetRow[cell];
                float p = progress != nullptr ? *progress : 1.0f;
                float* const out = output.getWritePointer (k);

                for (int i = 0; i < numSamples; ++i)
                {
                    out[i] += (start + std::min (p, 1.0f) * (target - start)) * input[i];
                    p += sampleStep;
                }

                if (progress != nullptr)
                    *progress = p;

                continue;
            }

            if (start == 1.0f)
                output.addFrom (k, 0, source, j, 0, numSamples);
            else if (start > 0.0f)
                output.addFrom (k, 0, source, j, 0, numSamples, start);

            if (progress != nullptr)
                *progress += blockStep;
        }

        if (m_hasTarget)
        {
            if (j < static_cast<int> (m_rampProgress.size()))
                for (const float p : m_rampProgress[static_cast<size_t> (j)])
                    finishedSoFar = finishedSoFar && p >= 1.0f;

            if (finishedSoFar && j >= lastUnfinishedRow)
            {
                std::swap (m_matrix, m_target);
                m_hasTarget = false;
                rampEnded = true;
            }
        }
    }

    if (rampEnded)
    {
        updateIdentity();
        updateFolds();
    }

    if (m_numFolded > 0)
        m_limiter.process (output, m_foldedOutputs);
}

// Same shape as the matrix, so the marks reuse their memory. Every change of the matrix comes
// here, also one to a matrix that is mixed as a plain copy: a fold that comes back later starts
// from unity gain, not from the cut of the last one.
void ChannelMixer::updateFolds()
{
    m_numFolded = FoldLimiter::markFoldedOutputs (m_matrix, m_hasTarget ? &m_target : nullptr, m_foldedOutputs);

    if (m_numFolded == 0)
        m_limiter.reset();
}

void ChannelMixer::updateIdentity() noexcept
{
    const size_t n = m_matrix.size();
    bool identity = ! m_hasTarget && n > 0 && m_matrix[0].size() == n;

    for (size_t j = 0; identity && j < n; ++j)
    {
        if (m_matrix[j].size() != n)
        {
            identity = false;
            break;
        }

        // Exact values: a NaN anywhere fails.
        for (size_t k = 0; identity && k < n; ++k)
            identity = m_matrix[j][k] == (j == k ? 1.0f : 0.0f);
    }

    m_identityChannels.store (identity ? static_cast<int> (n) : -1);
}

void ChannelMixer::identityCopy (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& output)
{
    const int numSamples = output.getNumSamples();
    const int channels = std::min (source.getNumChannels(), output.getNumChannels());

    // copyFrom keeps a silent source channel flagged silent instead of copying zeros.
    for (int c = 0; c < channels; ++c)
        output.copyFrom (c, 0, source, c, 0, numSamples);
}

} // namespace kor
