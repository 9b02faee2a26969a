#include "kor/gui/VersionChecker.h"

#include "kor/core/Logger.h"
#include "kor/core/ThreadKeeper.h"
#include "kor/core/TextBytes.h"
#include "kor/gui/VersionReply.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kor
{

namespace
{
// Redirects the request may follow; each address it reaches is checked before it is asked.
constexpr int maxRedirects = 5;

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

juce::String schemeOf (const juce::String& address)
{
    const auto end = address.indexOf ("://");
    return end > 0 ? address.substring (0, end).toLowerCase() : juce::String();
}

// The address a redirect's Location names, resolved against the address that answered with it:
// absolute, scheme-relative ("//host/path"), absolute path or a path relative to the answering
// document's folder.
juce::String resolveLocation (const juce::String& from, const juce::String& location)
{
    if (schemeOf (location).isNotEmpty())
        return location;

    const auto scheme = schemeOf (from);

    if (location.startsWith ("//"))
        return scheme + ":" + location;

    const auto afterScheme = from.indexOf ("://") + 3;
    auto pathStart = from.indexOfAnyOf ("/?#", afterScheme);

    if (pathStart < 0)
        pathStart = from.length();

    if (location.startsWithChar ('/'))
        return from.substring (0, pathStart) + location;

    const auto withoutQuery = from.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto folderEnd = withoutQuery.lastIndexOfChar ('/');

    if (folderEnd < pathStart)
        return from.substring (0, pathStart) + "/" + location;

    return withoutQuery.substring (0, folderEnd + 1) + location;
}

// Ends a request that has not got its whole reply when its time is up, or when the program ends.
// The stream's own time-outs end a server that stays silent or stalls the connection, but a
// server that trickles its reply (or headers without end) just fast enough holds the request as
// long as it likes: cancelling the stream from this watch thread bounds the whole request,
// redirects included.
class RequestDeadline
{
public:
    RequestDeadline (int timeoutMs, const std::atomic<bool>& programEnds) : m_programEnds (programEnds)
    {
        try
        {
            m_thread = std::thread ([this, timeoutMs] { watch (timeoutMs); });
        }
        catch (const std::system_error&)
        {
        }
    }

    ~RequestDeadline()
    {
        {
            const std::lock_guard<std::mutex> guard (m_lock);
            m_done = true;
            m_stream = nullptr;
        }

        m_wake.notify_all();

        if (m_thread.joinable())
            m_thread.join();
    }

    bool isWatching() const noexcept { return m_thread.joinable(); }

    // The stream being asked, or null before that stream is deleted. False, and nothing
    // watched, when the time is up already.
    bool setStream (juce::WebInputStream* stream)
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_stream = m_passed ? nullptr : stream;
        return ! m_passed;
    }

private:
    void watch (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (m_lock);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        // The end of the program is a flag, looked at this often.
        for (;;)
        {
            const auto slice = std::min (end, std::chrono::steady_clock::now() + std::chrono::milliseconds (programEndCheckMs));

            if (m_wake.wait_until (guard, slice, [this] { return m_done; }))
                return;

            if (m_programEnds.load() || std::chrono::steady_clock::now() >= end)
                break;
        }

        m_passed = true;

        if (m_stream != nullptr)
            m_stream->cancel();
    }

    static constexpr int programEndCheckMs = 50;

    const std::atomic<bool>& m_programEnds;
    std::mutex m_lock;
    std::condition_variable m_wake;
    juce::WebInputStream* m_stream = nullptr;
    bool m_done = false;
    bool m_passed = false;
    std::thread m_thread;
};

struct Reply
{
    // At most the limit's bytes; empty when nothing could be opened or read.
    juce::MemoryBlock data;
    // The stream held more than the limit.
    bool tooLong = false;
    // No whole reply came within the time-out.
    bool gaveUp = false;
};

// Asks a web address, following its redirects one at a time; null when no stream could be opened.
// Redirects are followed here rather than by curl so that each address is checked before it is
// asked: a redirect could otherwise lead an https request to a plain-http server, whose reply
// anyone on the way can write. Peer verification is curl's default and stays on.
std::unique_ptr<juce::WebInputStream> openWebReply (const juce::URL& address, int timeoutMs, RequestDeadline& deadline)
{
    auto current = address;

    for (int redirects = 0;; ++redirects)
    {
        auto stream = std::make_unique<juce::WebInputStream> (current, false);
        stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

        if (! deadline.setStream (stream.get()))
            return nullptr;

        const bool connected = stream->connect (nullptr);
        const auto status = stream->getStatusCode();
        const auto headers = stream->getResponseHeaders();

        if (! connected || stream->isError())
        {
            deadline.setStream (nullptr);
            return nullptr;
        }

        if (! isRedirectStatus (status))
            return stream;

        deadline.setStream (nullptr);
        stream.reset();
        const auto from = current.toString (true);
        const auto location = headers.getValue ("Location", {}).trim();

        // The framework's curl stream drops a reply's first header line: a Location sent
        // first (real servers send others before it) reads as missing, and is not followed.
        if (location.isEmpty())
        {
            logFault ("Update check failed: a redirect from [" + from + "] names no address");
            return nullptr;
        }

        if (redirects == maxRedirects)
        {
            logFault ("Update check failed: more than " + juce::String (maxRedirects) + " redirects");
            return nullptr;
        }

        const auto to = resolveLocation (from, location);

        if (! VersionChecker::isPermittedRedirect (current, juce::URL (to)))
        {
            logFault ("Update check failed: refusing the redirect from [" + from + "] to [" + to + "]");
            return nullptr;
        }

        current = juce::URL (to);
    }
}

// Reads a stream up to the limit.
void readAll (juce::InputStream& stream, size_t limit, Reply& reply)
{
    char buffer[4096];

    for (;;)
    {
        const auto got = stream.read (buffer, static_cast<int> (sizeof (buffer)));

        if (got <= 0)
            return;

        if (reply.data.getSize() + static_cast<size_t> (got) > limit)
        {
            reply.tooLong = true;
            reply.data.reset();
            return;
        }

        reply.data.append (buffer, static_cast<size_t> (got));
    }
}

Reply readReply (const juce::URL& address, int timeoutMs, size_t limit, const std::atomic<bool>& programEnds)
{
    Reply reply;

    if (address.isLocalFile())
    {
        juce::FileInputStream file (address.getLocalFile());

        if (file.openedOk())
            readAll (file, limit, reply);

        return reply;
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    RequestDeadline deadline (timeoutMs, programEnds);

    // Without the watch a trickling server could hold the request for hours: it is not asked.
    if (! deadline.isWatching())
    {
        logFault ("Update check failed: no thread to bound the request");
        return reply;
    }

    auto stream = openWebReply (address, timeoutMs, deadline);

    if (stream != nullptr)
        readAll (*stream, limit, reply);

    // A reply cut short by the stream's own time-outs or by the deadline: neither ends a request
    // before its time is up.
    const bool failed = stream == nullptr || stream->isError();
    deadline.setStream (nullptr);
    stream.reset();

    if (failed && juce::Time::getMillisecondCounterHiRes() - started >= timeoutMs)
    {
        reply.gaveUp = true;
        reply.tooLong = false;
        reply.data.reset();
    }

    return reply;
}

std::atomic<int> runningRequests { 0 };

// Counts one request from its start until its thread is done with it.
struct RunningRequest
{
    RunningRequest() noexcept { ++runningRequests; }
    ~RunningRequest() { --runningRequests; }
    RunningRequest (const RunningRequest&) = delete;
    RunningRequest& operator= (const RunningRequest&) = delete;
};

bool isLoopbackHost (const juce::String& host)
{
    if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", juce::StringRef());

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}
} // namespace

VersionChecker::VersionChecker (const juce::String& productName, const juce::String& versionText)
    : VersionChecker (productName, versionText, getDefaultBaseUrl (productName))
{
}

VersionChecker::VersionChecker (const juce::String& productName, const juce::String& versionText,
                                const juce::URL& baseUrl, int timeoutMs)
    : m_productName (productName),
      m_currentVersion (versionText),
      m_requestUrl (baseUrl.getChildURL (documentPath)),
      m_timeoutMs (timeoutMs)
{
}

VersionChecker::~VersionChecker()
{
    // Calls posted by a request still running find the checker gone from here on.
    masterReference.clear();
}

juce::URL VersionChecker::getDefaultBaseUrl (const juce::String& productName)
{
    return juce::URL ("https://" + juce::String (QUORVEL_DOWNLOAD_HOST) + "/" + productName + "/");
}

bool VersionChecker::isPermittedAddress (const juce::URL& url)
{
    if (url.isLocalFile())
        return true;

    const auto text = url.toString (false);
    const auto schemeEnd = text.indexOf ("://");

    if (schemeEnd <= 0)
        return false;

    const auto scheme = text.substring (0, schemeEnd).toLowerCase();

    if (scheme == "https")
        return true;

    if (scheme != "http")
        return false;

    // The host as curl will read it: up to the path, query or fragment; user information
    // ("127.0.0.1@elsewhere") would make the visible host a decoy.
    auto authority = text.substring (schemeEnd + 3);
    const auto end = authority.indexOfAnyOf ("/?#");

    if (end >= 0)
        authority = authority.substring (0, end);

    if (authority.containsChar ('@') || authority.containsChar ('\\') || authority.containsChar ('%'))
        return false;

    juce::String host = authority;

    if (authority.startsWithChar ('['))
        host = authority.upToFirstOccurrenceOf ("]", true, false);
    else if (authority.containsChar (':'))
        host = authority.upToFirstOccurrenceOf (":", false, false);

    return isLoopbackHost (host);
}

bool VersionChecker::isPermittedRedirect (const juce::URL& from, const juce::URL& to)
{
    const auto target = schemeOf (to.toString (false));

    // Only web addresses: a redirect to a file would read the local disk.
    if (target != "https" && target != "http")
        return false;

    // Never from https down to plain http.
    if (schemeOf (from.toString (false)) == "https" && target != "https")
        return false;

    return isPermittedAddress (to);
}

void VersionChecker::checkServer()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::WeakReference<VersionChecker> self (this);

    if (! isPermittedAddress (m_requestUrl))
    {
        logFault ("Refusing the update address [" + m_requestUrl.toString (false)
                  + "]: only https, file and loopback http addresses are asked");
        post (self, noReply, {});
        return;
    }

    auto job = [self, address = m_requestUrl, productName = m_productName, current = m_currentVersion,
                timeoutMs = m_timeoutMs, running = std::make_shared<RunningRequest>()] (const ThreadKeeper::StopFlag& programEnds) mutable
        {
            // The count drops after the outcome was posted, whichever way the job ends.
            const auto done = std::move (running);
            const auto reply = readReply (address, timeoutMs, static_cast<size_t> (maxReplyBytes), programEnds);

            if (reply.gaveUp)
            {
                logFault ("Update check gave up: no whole reply from [" + address.toString (false) + "] within "
                          + juce::String (timeoutMs) + " ms");
                post (self, noReply, {});
                return;
            }

            if (reply.tooLong)
            {
                logFault ("Update check failed: the reply is longer than " + juce::String (maxReplyBytes) + " bytes");
                post (self, invalidReply, {});
                return;
            }

            const auto text = textFromBytes (reply.data.getData(), reply.data.getSize());

            if (const auto outcome = VersionReply::evaluate (text, productName, current))
            {
                if (outcome->failure.isNotEmpty())
                    logFault ("Update check failed: " + outcome->failure);

                post (self, outcome->state, outcome->version);
            }
        };

    // A kept thread rather than the framework's launched thread, which deletes itself when its
    // job ends (possibly while the launching thread still holds the lock inside the launched
    // thread's object, or while the program's exit handlers run).
    if (! ThreadKeeper::start ("kor_update_check", std::move (job)))
        post (self, noReply, {});
}

int VersionChecker::getRunningRequestCount() noexcept
{
    return runningRequests.load();
}

void VersionChecker::setVersionStateAsync (State state, VersionTriplet version)
{
    post (juce::WeakReference<VersionChecker> (this), state, version);
}

void VersionChecker::post (juce::WeakReference<VersionChecker> checker, State state, VersionTriplet version)
{
    juce::MessageManager::callAsync ([checker, state, version]
    {
        // Only here, on the message thread where the checker is destroyed, is the reference
        // tested.
        if (auto* target = checker.get())
        {
            target->m_latestVersion = version;
            target->m_state.store (state);
            target->sendChangeMessage();
        }
    });
}

} // namespace kor
