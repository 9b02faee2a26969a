#include "kor/gui/FileInfoLoader.h"

namespace kor
{

namespace
{
// A file being read when the browser goes is given this long to finish.
constexpr int stopTimeoutMs = 10000;
}

// Lives as long as the loader; posted results hold it weakly, so that they find out on the
// message thread whether the loader still exists.
struct FileInfoLoader::Shared
{
    FileInfoLoader::Deliver deliver;
    int latestRequest = 0; // message thread only
};

FileInfoLoader::FileInfoLoader (Load load, Deliver deliver)
    : juce::Thread ("kor_file_info"), m_load (std::move (load)), m_shared (std::make_shared<Shared>()), m_weakShared (m_shared)
{
    m_shared->deliver = std::move (deliver);
}

FileInfoLoader::~FileInfoLoader()
{
    m_shared.reset();
    signalThreadShouldExit();
    notify();
    stopThread (stopTimeoutMs);
}

void FileInfoLoader::request (const juce::File& file)
{
    {
        const juce::ScopedLock lock (m_lock);
        m_pendingFile = file;
        m_shared->latestRequest = ++m_requested;
    }

    if (! isThreadRunning())
        startThread();

    notify();
}

bool FileInfoLoader::isBusy() const
{
    const juce::ScopedLock lock (m_lock);
    return m_reading || m_started != m_requested;
}

void FileInfoLoader::run()
{
    while (! threadShouldExit())
    {
        juce::File file;
        int request = 0;

        {
            const juce::ScopedLock lock (m_lock);

            if (m_started != m_requested)
            {
                file = m_pendingFile;
                request = m_started = m_requested;
                m_reading = true;
            }
        }

        if (request == 0)
        {
            wait (-1);
            continue;
        }

        auto rows = m_load (file);
        // m_weakShared never changes; m_shared is reset on the message thread.
        auto shared = m_weakShared;

        juce::MessageManager::callAsync ([shared, file, request, rows = std::move (rows)]() mutable
        {
            if (auto state = shared.lock())
                if (state->latestRequest == request && state->deliver != nullptr)
                    state->deliver (file, std::move (rows));
        });

        const juce::ScopedLock lock (m_lock);
        m_reading = false;
    }
}

} // namespace kor
