#pragma once

#include "kor/analysis/LoudnessData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// Measures the loudness of a whole file on its own thread "kor_loudness_thread" and hands the
// result to the message thread.
//
// Reading the result (message thread or any other):
//   - getFinishedResult() returns the last finished measurement as an immutable copy, or null
//     while there is none (nothing measured yet, a measurement running, or cleared by
//     stopAndClear). The copy stays valid for as long as the caller holds it, whatever the
//     thread does meanwhile: a view keeps the pointer while it paints and takes a new one on its
//     next refresh. Taking it costs a short lock and no copy of the data.
//   - The result callback receives the figures (LoudnessResult) by value on the message thread.
//   - isDone() and isBusy() tell whether a result exists and whether a measurement or its
//     hand-over is under way.
// The working block the thread measures into is never read from outside.
class LoudnessThread : public juce::Thread
{
public:
    LoudnessThread();
    ~LoudnessThread() override;

    // Starts a measurement of the given readers: one reader of a file (all its channels), or
    // one reader per member of a multi-mono set (the first channel of each). channelTypes, when
    // it holds one type per measured channel, weighs each channel as the speaker it plays as
    // (LoudnessData::prepareMeasurement). Refused (false, the readers are deleted) while a result
    // exists or a measurement is busy. Otherwise clears the previous state with stopAndClear and
    // starts the thread with the readers under m_lock.
    bool startMeasurement (std::vector<std::unique_ptr<juce::AudioFormatReader>> readers,
                           std::vector<int> channelTypes = {});

    void run() override;

    // Stops a running measurement (waiting up to 2 s for it to end), deletes the readers and
    // clears the result; a hand-over already posted is dropped when it arrives. Message thread.
    void stopAndClear();

    // The last finished measurement, or null; see the class comment.
    std::shared_ptr<const LoudnessData> getFinishedResult() const;

    bool isDone() const noexcept { return m_done.load(); }
    bool isBusy() const noexcept { return m_busy.load(); }

    // Called on the loudness thread with the progress 0..1; must be safe there. Whoever shows the
    // progress shows it from a run's first report to its last: a run that reported anything
    // (through this or m_findingProgressCallback) ends with a report of 1.0 here, whichever way
    // it ends (a measurement complete or stopped, a search given up, readers that do not open).
    // A run begins only once the one before it has ended, so all reports of one run, its last
    // among them, come before the first report of the next.
    std::function<void (double)> m_progressCallback;
    // Called on the loudness thread, while the readers are found (m_findReaders), with how far
    // that has come, 0..1 (the share of a folder looked through); must be safe there.
    std::function<void (double)> m_findingProgressCallback;
    // Called on the message thread with the figures of a finished measurement.
    std::function<void (LoudnessResult<double>)> m_resultCallback;

    // For a caller that fills the reader list itself instead of calling startMeasurement: hold
    // m_lock while filling m_readers (and m_channelTypes), or setting m_findReaders, set m_busy
    // and m_notifyAsync and start the thread, after stopAndClear.
    std::vector<std::unique_ptr<juce::AudioFormatReader>> m_readers;
    // When set, run calls it first, on this thread and under m_lock, to fill m_readers and
    // m_channelTypes: for readers that take their time to find (a search of the file's folder),
    // which stops when the thread is asked to (threadShouldExit). It reports how far it has come
    // through the function it is given, which passes the report on to m_findingProgressCallback.
    // Emptied once called, and by stopAndClear.
    using ProgressReport = std::function<void (double)>;
    std::function<void (const ProgressReport& reportFinding)> m_findReaders;
    // The speaker type of each measured channel, in the order the readers deliver the channels;
    // any other number of entries leaves the weights to the default layout (see startMeasurement).
    // Emptied by stopAndClear.
    std::vector<int> m_channelTypes;
    juce::CriticalSection m_lock; // held by run for the whole measurement, and by stopAndClear
    bool m_notifyAsync = true;    // hand the result over on the message thread (else on this one)
    std::atomic<bool> m_busy { false };

    // Chunk length in seconds of audio, and the most samples (all channels) one chunk may hold:
    // files with very many channels or absurd sample rates are read in shorter chunks.
    static constexpr int chunkSeconds = 2;
    static constexpr int maxChunkSamples = 1 << 23;

    // How long stopAndClear and the destructor wait for a measurement to notice its exit request.
    static constexpr int stopTimeoutMs = 2000;

private:
    // Publishes the working block of the measurement with the given id as the finished result
    // and passes its figures to the result callback; a measurement that was cleared or replaced
    // meanwhile hands over nothing.
    void processingDone (juce::uint64 measurementId);

    // Sets the running measurement's working block free: waits for run to end. False when it
    // did not end in time (it still holds m_lock and its readers).
    bool waitForRunToEnd();

    LoudnessData m_result; // the working block; only run writes it, under m_lock

    juce::CriticalSection m_publishLock; // guards m_finished, held only to swap the pointer
    std::shared_ptr<const LoudnessData> m_finished;
    std::atomic<bool> m_done { false };

    // Counts the measurements; stopAndClear moves it on so that a hand-over posted before it
    // is recognised as stale.
    std::atomic<juce::uint64> m_measurementId { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoudnessThread)
    JUCE_DECLARE_NON_COPYABLE (LoudnessThread)
};

} // namespace kor
