#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kor
{

// The requests a program makes of one sound server (a JACK server) whose answer it cannot wait
// for without a bound: a server that hangs keeps a client that asks it waiting until it goes on,
// however long that is. Each request runs on a thread of its own while the caller waits a bounded
// time. One that does not end in time goes on alone; until it has ended the server counts as not
// answering, and every later request fails at once without being made, so that no caller waits on
// the server twice for one hang, and what the thread left waiting uses is used by it alone.
//
// A device left with such a request is handed back once the request has ended: it is closed and
// deleted later on the message thread, each step again a bounded request, once no request waits
// any more. A device whose server never answers again stays with its thread until the program
// ends; isAnyLeftWaiting tells the program's end so, which then must not wait for that thread.
//
// Shared (std::shared_ptr) by the device type and the devices it made, and by every request's
// thread: whichever ends last lets it go.
class ServerRequests : public std::enable_shared_from_this<ServerRequests>
{
public:
    // `subject` names what is asked in the problem: "the JACK server" (did not answer within 5 s),
    // or "the device" for a device that answers for itself.
    static std::shared_ptr<ServerRequests> create (const juce::String& subject, int timeoutMs);

    ~ServerRequests();

    enum class Outcome
    {
        answered,     // the request ended in time
        leftWaiting,  // it did not: it is left to its thread
        notAnswering  // not made: an earlier request is still left waiting
    };

    // Runs `request` on a thread of its own and waits for it up to the bound. A request left
    // waiting runs `afterLateEnd` on its thread once it has ended.
    Outcome run (std::function<void()> request, std::function<void()> afterLateEnd = {});

    // Whether no request is left waiting.
    bool isAnswering() const;

    // What a request that failed says: the server did not answer within the bound (the one the
    // request left waiting was given).
    juce::String describeNotAnswering() const;

    int getTimeoutMs() const noexcept { return m_timeoutMs.load(); }

    // The bound of the requests made from now on.
    void setTimeoutMs (int timeoutMs) noexcept { m_timeoutMs.store (timeoutMs); }

    // A device whose request ended late (or that could not be asked to close because the server
    // was not answering): closed and deleted on the message thread once no request waits. Any
    // thread.
    void handBack (std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<void> keepAlive);

    // Message thread: closes and deletes what was handed back, each step a bounded request; what
    // cannot be asked now waits for the next time no request waits. Runs by itself; tests call it
    // to wait for nothing.
    void closeHandedBack();

    // Whether, anywhere in the process, a request to a sound server is left waiting or a device
    // handed back is not yet deleted: a thread may be held in the server's library for good, and
    // the end of the process must not wait for it nor run the library's teardown under it.
    static bool isAnyLeftWaiting();

private:
    struct Request;
    struct HandedBack
    {
        std::shared_ptr<void> keepAlive; // what the device refers to: it goes after the device
        std::unique_ptr<juce::AudioIODevice> device;
    };

    ServerRequests (const juce::String& subject, int timeoutMs);

    // A request left waiting has ended (its thread).
    void leftRequestEnded();
    // Posts closeHandedBack to the message thread when no request waits and something waits to be
    // deleted.
    void closeHandedBackSoon();

    const juce::String m_subject;
    std::atomic<int> m_timeoutMs;

    mutable std::mutex m_lock;
    int m_leftWaiting = 0;
    // The bound of the request last left waiting; 0 before one was.
    int m_leftAfterMs = 0;
    std::vector<HandedBack> m_handedBack;
    bool m_closeQueued = false;

    JUCE_DECLARE_NON_COPYABLE (ServerRequests)
};

} // namespace kor
