#include "kor/audio/ServerRequests.h"

#include "kor/core/Logger.h"
#include "kor/core/ProcessThreads.h"
#include "kor/core/ThreadKeeper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>

namespace kor
{

namespace
{
// Requests left waiting and devices handed back but not yet deleted, in the whole process.
std::atomic<int> leftInProcess { 0 };
} // namespace

// One request, shared by the waiting caller and the thread that makes it.
struct ServerRequests::Request
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool leftWaiting = false; // the caller stopped waiting
};

std::shared_ptr<ServerRequests> ServerRequests::create (const juce::String& subject, int timeoutMs)
{
    return std::shared_ptr<ServerRequests> (new ServerRequests (subject, timeoutMs));
}

ServerRequests::ServerRequests (const juce::String& subject, int timeoutMs) : m_subject (subject), m_timeoutMs (timeoutMs)
{
}

ServerRequests::~ServerRequests()
{
    // Nothing is left to close them (the program ends, or the device type went first): closing
    // them here could wait on the server on whichever thread lets this go, so they are left as
    // they are.
    for (auto& handedBack : m_handedBack)
    {
        [[maybe_unused]] auto* device = handedBack.device.release();
        --leftInProcess;
    }
}

ServerRequests::Outcome ServerRequests::run (std::function<void()> request, std::function<void()> afterLateEnd)
{
    if (! isAnswering())
        return Outcome::notAnswering;

    const auto timeoutMs = getTimeoutMs();
    auto job = std::make_shared<Request>();

    // A kept thread: joined once it has ended, and at the program's end by whoever waits for the
    // kept threads, which is told of one that the server holds (isAnyLeftWaiting).
    const bool started = ThreadKeeper::start ("kor_server_request", [self = shared_from_this(), job, request = std::move (request),
                                                                     afterLateEnd = std::move (afterLateEnd)] (const ThreadKeeper::StopFlag&) mutable
    {
        // A device's close may write what its library still buffers into a pipe that waits; a
        // signal that cut that write short would leave the library in a state it aborts on.
        keepOutsideSignalsAway();
        request();

        // What the request holds (the framework's type, a device) is let go before the caller
        // hears of the end, so that it never goes last on this thread while the caller goes on.
        request = nullptr;
        bool late = false;

        {
            const std::lock_guard<std::mutex> guard (job->lock);
            late = job->leftWaiting;
            job->done = true;
        }

        job->ended.notify_all();

        if (late)
        {
            if (afterLateEnd != nullptr)
                afterLateEnd();

            self->leftRequestEnded();
        }
    });

    // No thread, no request: to the caller, as a server that cannot be asked now.
    if (! started)
        return Outcome::notAnswering;

    std::unique_lock<std::mutex> guard (job->lock);

    if (job->ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&job] { return job->done; }))
        return Outcome::answered;

    // Counted before the thread can see that it was left, so that its end counts down after this.
    job->leftWaiting = true;

    {
        const std::lock_guard<std::mutex> counting (m_lock);
        ++m_leftWaiting;
        ++leftInProcess;
        m_leftAfterMs = timeoutMs;
    }

    return Outcome::leftWaiting;
}

bool ServerRequests::isAnswering() const
{
    const std::lock_guard<std::mutex> guard (m_lock);
    return m_leftWaiting == 0;
}

juce::String ServerRequests::describeNotAnswering() const
{
    int timeoutMs = getTimeoutMs();

    {
        const std::lock_guard<std::mutex> guard (m_lock);

        if (m_leftWaiting > 0 && m_leftAfterMs > 0)
            timeoutMs = m_leftAfterMs;
    }

    const auto seconds = timeoutMs % 1000 == 0 ? juce::String (timeoutMs / 1000) : juce::String (timeoutMs / 1000.0, 1);
    return m_subject + " did not answer within " + seconds + " s";
}

void ServerRequests::leftRequestEnded()
{
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        --m_leftWaiting;
        --leftInProcess;
    }

    closeHandedBackSoon();
}

void ServerRequests::handBack (std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<void> keepAlive)
{
    if (device == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_handedBack.push_back ({ std::move (keepAlive), std::move (device) });
        ++leftInProcess;
    }

    closeHandedBackSoon();
}

void ServerRequests::closeHandedBackSoon()
{
    {
        const std::lock_guard<std::mutex> guard (m_lock);

        if (m_leftWaiting > 0 || m_handedBack.empty() || m_closeQueued)
            return;

        m_closeQueued = true;
    }

    const bool posted = juce::MessageManager::callAsync ([weak = std::weak_ptr<ServerRequests> (shared_from_this())]
    {
        if (auto self = weak.lock())
            self->closeHandedBack();
    });

    // No message loop to take it (the program ends): what waits stays until the end.
    if (! posted)
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_closeQueued = false;
    }
}

void ServerRequests::closeHandedBack()
{
    std::vector<HandedBack> waiting;

    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_closeQueued = false;
        waiting.swap (m_handedBack);
    }

    for (auto& item : waiting)
    {
        // Out of the list, the device counts again once a request keeps it or it is handed back.
        auto held = std::make_shared<HandedBack> (std::move (item));
        --leftInProcess;

        const auto handBackLate = [self = shared_from_this(), held]
        {
            if (held->device != nullptr)
                self->handBack (std::move (held->device), std::move (held->keepAlive));
        };

        // A device whose request ended late may still be open: its close first, then its deletion
        // (which lets its client go), each as a request of its own.
        const auto name = held->device->getName();
        auto outcome = run ([held] { held->device->close(); }, handBackLate);

        if (outcome == Outcome::answered)
            outcome = run ([held] { held->device.reset(); });

        if (outcome == Outcome::answered)
            kor::logDebug ("Audio device [" + name + "], left to a thread of its own while " + m_subject + " did not answer, closed.");

        // Not asked (a request of another's is left waiting meanwhile): it waits for the next time.
        if (outcome == Outcome::notAnswering)
            handBackLate();
    }
}

bool ServerRequests::isAnyLeftWaiting()
{
    return leftInProcess.load() > 0;
}

} // namespace kor
