#pragma once

#include "kor/audio/FoldLimiter.h"
#include "kor/audio/MixMatrix.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

namespace kor
{

// Turns each block from the file's channel layout into the device's through one gain matrix.
// The mixer panel hands new matrices over through a lock-free queue; every changed cell moves to
// its new gain over a ramp of 50 ms. Each rebuild of the default matrix (a layout change or a
// reset request) is broadcast on the message thread, so that the panel can copy the matrix and
// answer with its own.
//
// Outputs whose gains can sum past full scale (a fold of several channels into one) are held
// below it by a limiter, never muted; other outputs keep exactly the matrix's gains.
//
// Threads: the message thread sets the layouts, pushes matrices, asks for a reset and copies the
// matrix; the audio thread runs mixBlock. The mixer lock guards the matrix, the ramp and the
// layouts. The message thread holds it only to swap in a matrix built beforehand or to copy the
// matrix; the audio thread takes it with a try first and, for an identity matrix, never waits
// for it.
class ChannelMixer : public juce::ChangeBroadcaster
{
public:
    static constexpr int queueSize = 128;

    // Single writer (the mixer panel), single reader (the audio thread). Like any
    // juce::AbstractFifo it keeps one slot empty: at most 127 matrices wait.
    struct MatrixQueue
    {
        juce::AbstractFifo fifo { queueSize };
        std::array<GainMatrix, queueSize> slots;
        std::atomic<bool> pending { false };
    };

    ChannelMixer();
    ~ChannelMixer() override;

    // Rebuilds the default matrix for the current layouts; every ramp cell counts as finished.
    bool updateMatrix();

    // Takes both layouts, and the input channels that play at places of their own
    // (buildMixMatrix), and rebuilds the matrix when they differ from the current ones. False
    // when the input layout has no channel (nothing changes then).
    bool setLayouts (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, const PlacedChannels& placed = {});

    // Message thread. Queues a copy of a matrix of the current shape for the next block; a
    // matrix of another shape is ignored, and one that finds the queue full is dropped.
    void pushGainMatrix (const GainMatrix& matrix);

    // Any thread. The next block goes back to the default matrix.
    void requestReset() noexcept;

    // Message thread. A copy of the current matrix.
    GainMatrix getMatrix() const;

    juce::AudioChannelSet getInputLayout() const;
    juce::AudioChannelSet getOutputLayout() const;
    PlacedChannels getPlacedChannels() const;

    // Ramp length in samples (0.05 x the device rate); message thread, before the device runs.
    // The fold limiter holds for one ramp length and recovers over five.
    void setRampLength (float samples);
    float getRampLength() const;

    // Audio thread. Writes the output buffer (from sample 0, its full length) from the source
    // block. False when the block failed: the output region is silent and a FAULT line logged.
    bool mixBlock (const juce::AudioBuffer<float>& source, const juce::AudioChannelSet& sourceLayout,
                   const juce::AudioSourceChannelInfo& output, const juce::AudioChannelSet& outputLayout);

    // The error text of the last block, empty when it mixed. Not for the audio thread: the text is
    // made on request, and failed blocks are logged from the message thread.
    juce::String getError() const;

private:
    enum class Fault
    {
        none,
        inputSize,
        channelCounts,
        conversionMatrix,
        mixing
    };

    // Sends the change message from the message thread, whichever thread asked for it, so that
    // the listener list is only touched there.
    struct Notifier : public juce::AsyncUpdater
    {
        explicit Notifier (ChannelMixer& owner) : m_owner (owner) {}
        void handleAsyncUpdate() override { m_owner.sendSynchronousChangeMessage(); }
        ChannelMixer& m_owner;
    };

    bool rebuild (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, const PlacedChannels& placed);
    Fault checkBlock (const juce::AudioBuffer<float>& source, const juce::AudioChannelSet& sourceLayout,
                      const juce::AudioBuffer<float>& output, const juce::AudioChannelSet& outputLayout) const;
    Fault mixLocked (const juce::AudioBuffer<float>& source, const juce::AudioChannelSet& sourceLayout,
                     juce::AudioBuffer<float>& output, const juce::AudioChannelSet& outputLayout, bool& notify);
    void takeReset();
    void takeQueued();
    void matrixMix (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& output, Fault& fault);
    void updateIdentity() noexcept;
    static void identityCopy (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& output);

    // Guarded by m_lock.
    GainMatrix m_matrix;          // current matrix, and start of a running ramp
    GainMatrix m_target;          // ramp target while m_hasTarget; its storage is kept otherwise
    bool m_hasTarget = false;
    GainMatrix m_defaultMatrix;   // the default for the current layouts, for a reset
    juce::CriticalSection m_lock;
    juce::AudioChannelSet m_inputLayout;
    juce::AudioChannelSet m_outputLayout;
    PlacedChannels m_placedChannels;

    MatrixQueue m_queue;

    // Per cell: 0 at the start of the ramp, 1 or more when finished. Guarded by m_lock.
    GainMatrix m_rampProgress;

    // The outputs the matrix (and a ramp's target) can sum past full scale, sized with the matrix
    // on the message thread, and the limiter that holds them below it. Guarded by m_lock.
    std::vector<char> m_foldedOutputs;
    int m_numFolded = 0;
    FoldLimiter m_limiter;
    void updateFolds();
    float m_rampLength = 2205.0f; // 50 ms at 44100 Hz

    std::atomic<bool> m_resetRequested { false };

    // Written under m_lock, read without it: the shape that pushGainMatrix accepts, and the
    // channel count when the matrix is an identity with no ramp pending (else -1).
    std::atomic<int> m_numInputs { 0 };
    std::atomic<int> m_numOutputs { 0 };
    std::atomic<int> m_identityChannels { -1 };

    // What the last block found wrong, kept by the audio thread for the text and the log line;
    // the audio thread only writes it when it gets the spin lock at once.
    struct FaultRecord
    {
        Fault fault = Fault::none;
        int sourceChannels = 0;
        int outputChannels = 0;
        juce::AudioChannelSet sourceLayout;
        juce::AudioChannelSet outputLayout;
    };

    static juce::String describe (const FaultRecord& record);

    // Writes the FAULT line of failed blocks from the message thread.
    struct FaultReporter : public juce::AsyncUpdater
    {
        explicit FaultReporter (ChannelMixer& owner) : m_owner (owner) {}
        void handleAsyncUpdate() override;
        ChannelMixer& m_owner;
    };

    mutable juce::SpinLock m_faultLock;
    FaultRecord m_lastFault;
    Notifier m_notifier { *this };
    FaultReporter m_faultReporter { *this };

    JUCE_DECLARE_NON_COPYABLE (ChannelMixer)
};

} // namespace kor
