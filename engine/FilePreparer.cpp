#include "engine/FilePreparer.h"

#include "kor/audio/AudioFormats.h"

namespace qrv
{

class FilePreparer::Job : public juce::Thread
{
public:
    Job (FilePreparer& owner, Request request)
        : juce::Thread ("qrv_file_reader"), m_owner (&owner), m_formats (owner.m_formats), m_request (std::move (request))
    {
    }

    ~Job() override { stopThread (-1); }

    void run() override
    {
        m_result = prepareFile (m_request.file, m_request.choices, m_formats);

        // Told to stop: nothing of it is used, and what it read (a big document's trees) is freed
        // here rather than while the window waits.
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

    // Set on the message thread when another file replaces this one.
    bool m_dropped = false;

private:
    juce::WeakReference<FilePreparer> m_owner;
    juce::AudioFormatManager& m_formats;
    Request m_request;
    std::unique_ptr<PreparedFile> m_result;
};

FilePreparer::FilePreparer (Callback onPrepared) : m_onPrepared (std::move (onPrepared))
{
    kor::registerAudioFormats (m_formats);
}

FilePreparer::~FilePreparer()
{
    if (m_job != nullptr)
    {
        m_job->signalThreadShouldExit();
        m_job->waitForThreadToExit (-1);
        m_job.reset();
    }

    masterReference.clear();
}

void FilePreparer::prepare (const juce::File& file, const OpenChoices& choices)
{
    m_askedAtMs = juce::Time::getMillisecondCounter();

    if (m_job != nullptr)
    {
        // The one under way stops at its next step; this one follows once it has.
        m_job->m_dropped = true;
        m_job->signalThreadShouldExit();
        m_waiting = Request { file, choices };
        return;
    }

    startJob ({ file, choices });
}

void FilePreparer::cancel()
{
    m_waiting.reset();

    if (m_job != nullptr)
    {
        m_job->m_dropped = true;
        m_job->signalThreadShouldExit();
    }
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
