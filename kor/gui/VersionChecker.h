#pragma once

#include "kor/gui/VersionTriplet.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace kor
{

// Asks the product's download server once whether a newer version exists. The request runs on
// a short-lived thread of its own; its outcome is stored on the message thread and announced
// with one change message.
class VersionChecker : public juce::ChangeBroadcaster
{
public:
    enum State
    {
        noResult = 0,        // no outcome yet, or the reply was not JSON at all
        noReply = 1,         // no stream, an empty document, or an address or redirect that is refused
        upToDate = 2,        // the offered version is this one or an older one
        newerAvailable = 3,  // the offered version is newer
        invalidReply = 4     // not a JSON object, another product, an unusable version, too long or
                             // nested too deep
    };

    // The document asked for, below the base address.
    static constexpr const char* documentPath = "current/version.json";
    // A request that has not got its whole reply this long after it started (redirects included)
    // is given up, said so in the log, and counts as no reply; so does a server that takes this
    // long to accept the connection or sends less than 100 bytes a second for this long.
    static constexpr int defaultTimeoutMs = 10000;
    // Longest reply read; a longer one is an invalid reply. The real document is a few dozen bytes.
    static constexpr int maxReplyBytes = 64 * 1024;

    // Asks below the maker's download address of the product.
    VersionChecker (const juce::String& productName, const juce::String& versionText);

    // Asks below baseUrl: an HTTPS address, a local file:// folder, or a plain-HTTP address on the
    // loopback interface; any other address is refused when the check starts.
    VersionChecker (const juce::String& productName, const juce::String& versionText, const juce::URL& baseUrl,
                    int timeoutMs = defaultTimeoutMs);

    ~VersionChecker() override;

    // Starts the one request and returns at once. Message thread.
    void checkServer();

    // Stores the state and version on the message thread, then sends a change message. Callable
    // from any thread while the checker is alive; the posted call does nothing once it is gone.
    void setVersionStateAsync (State state, VersionTriplet version);

    State getState() const noexcept { return m_state.load(); }
    VersionTriplet getLatestVersion() const noexcept { return m_latestVersion; }
    const juce::URL& getRequestUrl() const noexcept { return m_requestUrl; }

    // The maker's download folder of a product: its name followed by "/" on the download server.
    static juce::URL getDefaultBaseUrl (const juce::String& productName);

    // Requests of all checkers whose thread has not ended yet; a request ends after it posted
    // its outcome. Lets a caller wait until every posted outcome is in the message queue.
    static int getRunningRequestCount() noexcept;

    // True for the addresses the checker may ask: file://, https://, and http:// only to a
    // loopback host (127.x.x.x, [::1] or localhost) without user information.
    static bool isPermittedAddress (const juce::URL& url);

    // True for a redirect the request may follow: to a permitted web address (not a file), and
    // from https only to https.
    static bool isPermittedRedirect (const juce::URL& from, const juce::URL& to);

private:
    // Posts the outcome to the message thread; the weak reference is tested only there, so
    // a worker never looks at a checker that the message thread may be destroying.
    static void post (juce::WeakReference<VersionChecker> checker, State state, VersionTriplet version);

    juce::String m_productName;
    VersionTriplet m_currentVersion;
    VersionTriplet m_latestVersion;
    std::atomic<State> m_state { noResult };
    juce::URL m_requestUrl;
    int m_timeoutMs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VersionChecker)
    JUCE_DECLARE_NON_COPYABLE (VersionChecker)
};

} // namespace kor
