#include "engine/FilePreparer.h"

#include "kor/audio/AudioFormats.h"
#include "kor/core/Logger.h"

#include <vector>

namespace qrv
{

class FilePreparer::Job : public juce::Thread
{
public:
    Job (FilePreparer& owner, Request request)
        : juce::Thread ("qrv_file_reader"), m_owner (&owner), m_formats (owner.m_formats), m_reading (owner.reading),
          m_request (std::move (request))
    {
    }

    ~Job() override { stopThread (-1); }

    void run() override
    {
        m_result = m_reading (m_request.file, m_request.choices, *m_formats);

        // A reading told to stop is of no use: what it holds (a big document's tree) is let go
        // here rather than on the message thread, where it would hold up the window or a close.
        if (threadShouldExit())
            m_result.reset();

        // Guarded: the preparer may be gone by the time the message thread takes this up.
        juce::MessageManager::callAsync ([owner = m_owner, job = this]
        {
            if (auto* preparer = owner.get())
                preparer->jobDone (job);
        });
    }

    const juce::File& getFile() const noexcept { return m_request.file; }

    // Message thread, once run has ended.
    std::unique_ptr<PreparedFile> takeResult() { return std::move (m_result); }

    // Tells the reading to stop, once; the time it was first told.
    void askToStop()
    {
        if (m_stopAskedAtMs == 0)
            m_stopAskedAtMs = juce::jmax (1u, juce::Time::getMillisecondCounter());

        signalThreadShouldExit();
    }

    juce::uint32 m_stopAskedAtMs = 0;

    // Set on the message thread when another file replaces this one.
    bool m_dropped = false;

private:
    juce::WeakReference<FilePreparer> m_owner;
    std::shared_ptr<juce::AudioFormatManager> m_formats;
    Reading m_reading;
    Request m_request;
    std::unique_ptr<PreparedFile> m_result;
};

namespace
{
// Readings whose preparer went before they ended. Never destroyed with the program's statics: a
// thread still running in one would be waited for, or its object destroyed under it.
std::vector<juce::Thread*>& readingsLeftBehind()
{
    static auto* readings = new std::vector<juce::Thread*>();
    return *readings;
}
} // namespace

FilePreparer::FilePreparer (Callback onPrepared)
    : m_onPrepared (std::move (onPrepared)), m_formats (std::make_shared<juce::AudioFormatManager>())
{
    kor::registerAudioFormats (*m_formats);
}

FilePreparer::~FilePreparer()
{
    // A result posted from now on is dropped.
    masterReference.clear();

    if (m_job == nullptr)
        return;

    m_job->m_dropped = true;
    m_job->askToStop();
    const auto waited = juce::Time::getMillisecondCounter() - m_job->m_stopAskedAtMs;
    const auto left = waited < stopTimeoutMs ? (int) (stopTimeoutMs - waited) : 0;

    // A reading that ends in time is waited for; one that does not is not ended by force (it
    // would leave what it holds in a state nobody can use) but left to end on its own.
    if (m_job->waitForThreadToExit (juce::jmax (left, 1)))
    {
        m_job.reset();
        return;
    }

    kor::logDebug ("The reading of [" + m_job->getFile().getFileName() + "] did not stop within "
                   + juce::String ((int) stopTimeoutMs) + " ms: it is left to end on its own.");
    readingsLeftBehind().push_back (m_job.release());
}

bool FilePreparer::isReadingLeftBehind()
{
    auto& readings = readingsLeftBehind();

    // Those that have ended since are let go.
    for (auto it = readings.begin(); it != readings.end();)
    {
        if ((*it)->isThreadRunning())
        {
            ++it;
            continue;
        }

        delete *it;
        it = readings.erase (it);
    }

    return ! readings.empty();
}

void FilePreparer::stopJob()
{
    m_job->m_dropped = true;
    m_job->askToStop();
}

void FilePreparer::prepare (const juce::File& file, const OpenChoices& choices)
{
    m_askedAtMs = juce::Time::getMillisecondCounter();

    if (m_job != nullptr)
    {
        // The one under way stops at its next step; this one follows once it has.
        stopJob();
        m_waiting = Request { file, choices };
        return;
    }

    startJob ({ file, choices });
}

void FilePreparer::cancel()
{
    m_waiting.reset();

    if (m_job != nullptr)
        stopJob();
}

juce::File FilePreparer::getFile() const
{
    if (m_waiting.has_value())
        return m_waiting->file;

    return m_job != nullptr && ! m_job->m_dropped ? m_job->getFile() : juce::File();
}

bool FilePreparer::isBusy() const noexcept
{
    return (m_job != nullptr && ! m_job->m_dropped) || m_waiting.has_value();
}

juce::uint32 FilePreparer::getMillisecondsBusy() const
{
    return isBusy() ? juce::Time::getMillisecondCounter() - m_askedAtMs : 0;
}

void FilePreparer::startJob (Request request)
{
    m_job = std::make_unique<Job> (*this, std::move (request));
    m_job->startThread();
}

void FilePreparer::jobDone (Job* job)
{
    if (job != m_job.get())
        return;

    // Its run has posted this as its last step.
    m_job->waitForThreadToExit (-1);
    auto result = m_job->takeResult();
    const bool dropped = m_job->m_dropped;
    m_job.reset();

    if (m_waiting.has_value())
    {
        auto next = std::move (*m_waiting);
        m_waiting.reset();
        startJob (std::move (next));
    }

    if (! dropped && result != nullptr && ! result->givenUp && m_onPrepared)
        m_onPrepared (std::move (result));
}

} // namespace qrv
