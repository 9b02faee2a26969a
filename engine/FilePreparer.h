#pragma once

#include "engine/PreparedFile.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>

namespace qrv
{

// Reads the files of the open-file road on a thread of their own ("qrv_file_reader"), so that the
// window goes on answering while a large file is read (its chunks and XML documents, its ADM
// links, its multi-mono set's members): prepareFile there, the result handed to the callback on
// the message thread.
//
// One file at a time. A file asked for while another is read replaces it: the one under way is
// told to stop (it gives up at its next step) and dropped, and the new one is read once it has
// stopped; of several asked for meanwhile, the last one counts.
//
// Message thread only, but for the reading itself.
class FilePreparer
{
public:
    using Callback = std::function<void (std::unique_ptr<PreparedFile>)>;

    explicit FilePreparer (Callback onPrepared);

    // Stops the reading under way and waits for it: it gives up at its next step. A reading that
    // has not ended stopTimeoutMs after it was told to stop (a step with no stop in it, a read of a
    // file that does not answer) is left behind: its thread keeps what it uses and ends on its own
    // or with the program (isReadingLeftBehind).
    ~FilePreparer();

    // The longest a reading told to stop is waited for when its preparer goes.
    static constexpr juce::uint32 stopTimeoutMs = 1000;

    // A reading left behind by a preparer that went is still running. Message thread.
    static bool isReadingLeftBehind();

    // Reads the file with the choices, after or in place of the one under way.
    void prepare (const juce::File& file, const OpenChoices& choices);

    // Drops the file under way and the one waiting: no callback comes for them.
    void cancel();

    // A file is being read, or waits to be: the file asked for last.
    bool isBusy() const noexcept;
    juce::File getFile() const;

    // Milliseconds since the file asked for last began to be asked for; 0 when none is.
    juce::uint32 getMillisecondsBusy() const;

    using Reading = std::function<std::unique_ptr<PreparedFile> (const juce::File&, const OpenChoices&, juce::AudioFormatManager&)>;

    // What a reading runs: prepareFile unless replaced (tests hold it to keep a reading under
    // way). Each reading takes a copy when it starts.
    Reading reading = prepareFile;

private:
    struct Request
    {
        juce::File file;
        OpenChoices choices;
    };

    class Job;

    void startJob (Request request);
    void jobDone (Job* job);

    // The reading under way is told to stop (or was, when stopAskedAtMs is set).
    void stopJob();

    Callback m_onPrepared;
    // Shared with the readings, so that one left behind keeps it.
    std::shared_ptr<juce::AudioFormatManager> m_formats;
    std::unique_ptr<Job> m_job;
    std::optional<Request> m_waiting;
    juce::uint32 m_askedAtMs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilePreparer)
    JUCE_DECLARE_NON_COPYABLE (FilePreparer)
};

} // namespace qrv
