/*
 * Checks how a version text is read and ordered, which addresses an update check may ask, and
 * which state each kind of reply leaves in the checker. Most of the checks that ask an address run
 * through runCheck(), which adds a listener, starts the request, pumps the message loop until no
 * request runs and then drains the queue. That order is needed because an outcome is stored and
 * announced on the message thread, the thread the tests run on, so nothing arrives while a test
 * does not pump. The count of running requests is static and not tied to one checker, so each test
 * lets its own requests end.
 */
#include "kor/gui/VersionChecker.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using kor::VersionChecker;
using kor::VersionTriplet;
using qrvtest::LoopbackHttpServer;

// Counts callbacks, which is not quite the number of change messages sent: a JUCE broadcaster
// merges messages still waiting for delivery into one callback. They arrive on the message thread,
// so a plain int will do.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Runs every message already queued, and the messages those post in turn (a stored outcome
// posts its change message).
void flushMessageQueue()
{
    // In the first round the marker lies behind an outcome already queued; handling that outcome
    // puts its change message behind the marker. The marker of the second round lies behind that
    // message. With a single round, a count could be read before the callback came.
    for (int round = 0; round < 2; ++round)
    {
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&reached] { return reached; }, 5000));
    }
}

// Waits until every request has ended and its outcome, if any, has been delivered.
void waitForRequestsToEnd (int timeoutMs = 20000)
{
    // A request that has ended may have left its outcome in the queue, not yet stored, so the
    // flush has to come after this wait. If the wait times out, the assertion leaves only this
    // helper: the flush is skipped and the caller goes on with what the checker holds by then.
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return VersionChecker::getRunningRequestCount() == 0; }, timeoutMs));
    flushMessageQueue();
}

// What a check left behind, taken after the queue was drained. The state alone cannot tell a check
// that stored nothing from one that has not run, since a checker starts with noResult; the number
// of change messages completes the picture.
struct CheckResult
{
    VersionChecker::State state;
    VersionTriplet latest;
    int changeMessages;
};

// Runs one check from start to end and returns its outcome. It must be called on the message
// thread, because it pumps the loop itself.
CheckResult runCheck (VersionChecker& checker)
{
    // The counter lives in this call only, so it is added before the request starts, to miss no
    // message, and removed before the return, so that the checker keeps no pointer to it.
    ChangeCounter counter;
    checker.addChangeListener (&counter);
    checker.checkServer();
    waitForRequestsToEnd();
    checker.removeChangeListener (&counter);
    return { checker.getState(), checker.getLatestVersion(), counter.count };
}

// Puts both texts into the document as they are, without escaping: a quote or a backslash in
// either would change the JSON.
std::string reply (const std::string& product, const std::string& version)
{
    return "{ \"product\": \"" + product + "\", \"version\": \"" + version + "\" }";
}

// Versions are compared as texts, so that a failed expectation prints "1.2.0" and not the bytes of
// a struct.
std::string versionText (const VersionTriplet& v)
{
    return v.toString().toStdString();
}

// Either separator splits the text, and a fourth token is ignored. With fewer than three tokens
// the whole version is zero: "2.0" gives 0.0.0 and not 2.0.0. An empty token still counts as one,
// so "1.2." has three and gives 1.2.0. Within a token, leading blanks and a sign are accepted, and
// reading stops at the first other character: "6rc1" gives 6, "a" gives 0.
TEST (VersionTripletTest, ParsesTextsAsLeadingIntegersOfThreeTokens)
{
    struct Case { const char* text; int major, minor, patch; };
    // The last row holds numbers beyond an int, which stop at its limits instead of wrapping
    // round. The lowest int is written as a subtraction because 2147483648 does not fit an int as
    // a literal.
    const Case cases[] = {
        { "1.2.3", 1, 2, 3 },      { "1;2;3", 1, 2, 3 },      { "1.2;3", 1, 2, 3 },
        { "1.2.3.4", 1, 2, 3 },    { "a.2.3", 0, 2, 3 },      { "1..3", 1, 0, 3 },
        { "2.0", 0, 0, 0 },        { "", 0, 0, 0 },           { "7", 0, 0, 0 },
        { " 4.5x.6rc1", 4, 5, 6 }, { "-1.+2.3", -1, 2, 3 },   { "1.2.", 1, 2, 0 },
        { "99999999999.1.-99999999999", 2147483647, 1, -2147483647 - 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const VersionTriplet v (juce::String (c.text));
        EXPECT_EQ (v.major, c.major);
        EXPECT_EQ (v.minor, c.minor);
        EXPECT_EQ (v.patch, c.patch);
    }

    EXPECT_EQ (VersionTriplet (1, 10, 0).toString(), "1.10.0");
    EXPECT_EQ (VersionTriplet (-1, 0, 2).toString(), "-1.0.2");
}

// For 1.10.0 against 1.9.9 the majors are equal and 10 against 9 decides, whatever the patches
// are. Compared as texts, "1.10.0" would come before "1.9.9".
TEST (VersionTripletTest, FirstDifferingPartDecidesTheOrder)
{
    struct Case { VersionTriplet a, b; int sign; };
    // In the last row, subtracting the majors would give 4294967295, which an int cannot hold; an
    // order taken from the sign of that difference could come out reversed.
    const Case cases[] = {
        { { 1, 10, 0 }, { 1, 9, 9 }, 1 },
        { { 2, 0, 0 }, { 1, 99, 99 }, 1 },
        { { 1, 0, 1 }, { 1, 0, 0 }, 1 },
        { { 1, 0, 0 }, { 1, 0, 0 }, 0 },
        { { 0, 9, 9 }, { 1, 0, 0 }, -1 },
        // Differences that would overflow an int still have the right sign.
        { { 2147483647, 0, 0 }, { -2147483647 - 1, 0, 0 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (versionText (c.a) + " vs " + versionText (c.b));
        // The result must be exactly 1, 0 or -1, not just any number of the right sign, and
        // swapping the arguments must turn the sign.
        EXPECT_EQ (VersionTriplet::compare (c.a, c.b), c.sign);
        EXPECT_EQ (VersionTriplet::compare (c.b, c.a), -c.sign);
    }

    EXPECT_TRUE (VersionTriplet (1, 10, 0) > VersionTriplet (1, 9, 9));
    EXPECT_TRUE (VersionTriplet (1, 9, 9) < VersionTriplet (1, 10, 0));
}

TEST (VersionCheckerTest, AsksBelowTheProductsHttpsDownloadFolder)
{
    // Built without a base address, so the default one applies. Only its scheme and its end are
    // fixed here; the host can change without breaking the test.
    const VersionChecker checker ("Quorvel", "1.0.0");
    const auto address = checker.getRequestUrl().toString (false);
    EXPECT_TRUE (address.startsWith ("https://")) << address;
    EXPECT_TRUE (address.endsWith ("/Quorvel/current/version.json")) << address;

    // A base without the closing "/" gets one.
    const VersionChecker bare ("Quorvel", "1.0.0", juce::URL ("https://example.invalid/Quorvel"));
    EXPECT_EQ (bare.getRequestUrl().toString (false), "https://example.invalid/Quorvel/current/version.json");
}

// The base address is a folder on disk, so these cases need no server. They separate four outcomes
// without a newer version: a valid one that is not newer, a document that is JSON but unusable, no
// text at all, and text that is not JSON.
TEST (VersionCheckerTest, RepliesFromALocalFolderGiveEveryState)
{
    struct Case
    {
        const char* name;
        const char* currentVersion;
        std::string body;     // written as current/version.json
        // Tells a missing file from an empty one; both cases have an empty body.
        bool writeFile;
        VersionChecker::State state;
        // Filled for valid versions even when they are older: 0.9.9 is kept although the state is
        // upToDate. Without a usable version it stays at the default.
        VersionTriplet latest;
    };

    // The version rules above show through here. "1.2" has two parts, reads as 0.0.0 and is
    // refused as a zero version. "a.2.3" reads as 0.2.3, which is not zero, so it is accepted and
    // is merely older than 1.0.0. A negative part makes the version invalid although 2 is above 1.
    // The product name must match in letter case too.
    const Case cases[] = {
        { "newer patch", "1.0.0", reply ("Quorvel", "1.0.1"), true, VersionChecker::newerAvailable, { 1, 0, 1 } },
        { "same version", "1.0.0", reply ("Quorvel", "1.0.0"), true, VersionChecker::upToDate, { 1, 0, 0 } },
        { "older version", "1.0.0", reply ("Quorvel", "0.9.9"), true, VersionChecker::upToDate, { 0, 9, 9 } },
        { "next major", "1.9.9", reply ("Quorvel", "2.0.0"), true, VersionChecker::newerAvailable, { 2, 0, 0 } },
        { "minor 10 after 9", "1.9.9", reply ("Quorvel", "1.10.0"), true, VersionChecker::newerAvailable, { 1, 10, 0 } },
        { "letter reads as 0", "1.0.0", reply ("Quorvel", "a.2.3"), true, VersionChecker::upToDate, { 0, 2, 3 } },
        { "semicolons", "1.0.0", reply ("Quorvel", "1;0;2"), true, VersionChecker::newerAvailable, { 1, 0, 2 } },
        { "two parts", "1.0.0", reply ("Quorvel", "1.2"), true, VersionChecker::invalidReply, {} },
        { "zero version", "1.0.0", reply ("Quorvel", "0.0.0"), true, VersionChecker::invalidReply, {} },
        { "negative part", "1.0.0", reply ("Quorvel", "2.-1.0"), true, VersionChecker::invalidReply, {} },
        { "other letter case", "1.0.0", reply ("quorvel", "9.0.0"), true, VersionChecker::invalidReply, {} },
        { "no product", "1.0.0", "{ \"version\": \"9.0.0\" }", true, VersionChecker::invalidReply, {} },
        { "no version", "1.0.0", "{ \"product\": \"Quorvel\" }", true, VersionChecker::invalidReply, {} },
        { "JSON array", "1.0.0", "[ \"Quorvel\", \"9.0.0\" ]", true, VersionChecker::invalidReply, {} },
        { "empty body", "1.0.0", "", true, VersionChecker::noReply, {} },
        { "blanks only", "1.0.0", " \n\t", true, VersionChecker::noReply, {} },
        { "no file", "1.0.0", "", false, VersionChecker::noReply, {} },
        { "not JSON", "1.0.0", "<html>moved</html>", true, VersionChecker::noResult, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the checker and so destroyed after it: the folder is there for as long
        // as the check may read it.
        qrvtest::FixtureFolder folder;

        if (c.writeFile)
        {
            const auto target = folder.file ("current/version.json");
            ASSERT_TRUE (target.getParentDirectory().createDirectory());
            ASSERT_TRUE (target.replaceWithText (juce::String (c.body)));
        }

        // The file URL made from the folder passes the address check, which permits local files as
        // a starting address.
        VersionChecker checker ("Quorvel", c.currentVersion, juce::URL (folder.getFolder()));
        const auto result = runCheck (checker);

        EXPECT_EQ (result.state, c.state);
        EXPECT_EQ (versionText (result.latest), versionText (c.latest));
        // One change message for a stored outcome, none when nothing is stored.
        EXPECT_EQ (result.changeMessages, c.state == VersionChecker::noResult ? 0 : 1);
    }
}

TEST (VersionCheckerTest, RepliesFromALoopbackServerGiveEveryState)
{
    using Mode = LoopbackHttpServer::Mode;

    struct Case
    {
        const char* name;
        Mode mode;
        std::string body;
        VersionChecker::State state;
        VersionTriplet latest;
    };

    // Valid, but far longer than any version document may be.
    const auto padded = "{ \"product\": \"Quorvel\", \"version\": \"2.0.0\", \"notes\": \"" + std::string (200000, 'x') + "\" }";

    // The long reply is valid JSON with a newer version, so only its length can make it invalid.
    // The 65,000 brackets stay below 64 KiB (65,536 bytes), so the length does not refuse them;
    // their nesting does. Text that is not JSON but has a harmless shape gives noResult instead,
    // and nothing is stored.
    const Case cases[] = {
        { "newer version", Mode::reply, reply ("Quorvel", "1.2.0"), VersionChecker::newerAvailable, { 1, 2, 0 } },
        { "up to date", Mode::reply, reply ("Quorvel", "1.0.0"), VersionChecker::upToDate, { 1, 0, 0 } },
        { "another product", Mode::reply, reply ("Other", "3.0.0"), VersionChecker::invalidReply, {} },
        { "empty body", Mode::reply, "", VersionChecker::noReply, {} },
        { "JSON array", Mode::reply, "[1, 2, 3]", VersionChecker::invalidReply, {} },
        { "not JSON", Mode::reply, "Service unavailable", VersionChecker::noResult, {} },
        { "reply over 64 KiB", Mode::reply, padded, VersionChecker::invalidReply, {} },
        { "65,000 brackets", Mode::reply, std::string (65000, '['), VersionChecker::invalidReply, {} },
        { "accepts and stalls", Mode::stall, "", VersionChecker::noReply, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer server (c.mode, c.body);
        ASSERT_TRUE (server.isListening());

        // A short time-out keeps the stalling case quick; the real one is ten seconds.
        VersionChecker checker ("Quorvel", "1.0.0", server.getBaseUrl(), 1000);
        // Both readings are unsigned, so their difference stays right even if the counter wraps
        // round to zero in between.
        const auto started = juce::Time::getMillisecondCounter();
        const auto result = runCheck (checker);

        EXPECT_EQ (result.state, c.state);
        EXPECT_EQ (versionText (result.latest), versionText (c.latest));
        EXPECT_EQ (result.changeMessages, c.state == VersionChecker::noResult ? 0 : 1);
        // One request for each check, in the stalling case too: a time-out does not lead to a
        // second try.
        EXPECT_EQ (server.getRequestCount(), 1);
        // Searching backwards from position 0 can only match at the start, so this is a test for a
        // prefix; what follows the slash of "HTTP/" is left open.
        EXPECT_EQ (server.getLastRequestLine().rfind ("GET /current/version.json HTTP/", 0), 0u)
            << server.getLastRequestLine();

        // A request that stalls for ever ends with its time-out: only a wait without a bound
        // breaks this, a busy machine cannot.
        if (c.mode == Mode::stall)
            EXPECT_LT (juce::Time::getMillisecondCounter() - started, 20000u) << "the time-out did not end the request";
    }
}

TEST (VersionCheckerTest, ACheckWithoutAWholeReplyInTimeGivesUpAndSaysSo)
{
    using Mode = LoopbackHttpServer::Mode;

    // Long enough that the fast trickle, at up to 1,000 bytes a second (above the stream's
    // low-speed limit), would take a minute.
    const auto longReply = "{ \"product\": \"Quorvel\", \"version\": \"2.0.0\", \"notes\": \"" + std::string (60000, 'x') + "\" }";

    struct Case
    {
        const char* name;
        Mode mode;
        // Only the address changes, the server stays the same: it reads nothing, so the client
        // waits for an answer to its first TLS message.
        bool https;
        std::string body;
        // The pause between two bytes of a trickled reply; 0 in the modes that send none.
        int byteIntervalMs;
        int timeoutMs;
        VersionChecker::State state;
    };

    // The short document has 44 bytes. At 2 s a byte it would take about 88 s against a time-out
    // of 1 s; at 5 ms a byte it takes about 220 ms and fits well into 5 s. The long reply keeps
    // data flowing all the time, so a limit on silence alone would not end it: the time-out has to
    // cover the whole request.
    const Case cases[] = {
        { "accepts, reads nothing", Mode::silent, false, "", 0, 1000, VersionChecker::noReply },
        { "TLS handshake never answered", Mode::silent, true, "", 0, 1000, VersionChecker::noReply },
        { "reads the request, never answers", Mode::stall, false, "", 0, 1000, VersionChecker::noReply },
        { "a byte every 2 s", Mode::trickle, false, reply ("Quorvel", "2.0.0"), 2000, 1000, VersionChecker::noReply },
        { "a byte every millisecond", Mode::trickle, false, longReply, 1, 1000, VersionChecker::noReply },
        // A slow reply that is whole in time is read as any other.
        { "a whole reply, slowly", Mode::trickle, false, reply ("Quorvel", "2.0.0"), 5, 5000, VersionChecker::newerAvailable },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer server (c.mode, c.body, c.byteIntervalMs);
        ASSERT_TRUE (server.isListening());
        // Put together by hand because one case needs the https scheme on the port of the same
        // server.
        const auto base = juce::URL ((c.https ? "https" : "http") + juce::String ("://127.0.0.1:") + juce::String (server.getPort()) + "/");

        qrvtest::LogCapture log;
        VersionChecker checker ("Quorvel", "1.0.0", base, c.timeoutMs);
        const auto started = juce::Time::getMillisecondCounter();
        const auto result = runCheck (checker);
        const auto elapsed = juce::Time::getMillisecondCounter() - started;

        EXPECT_EQ (result.state, c.state);
        EXPECT_EQ (result.changeMessages, 1);
        // Connections are counted here and not requests, because a silent server reads none and an
        // unanswered handshake never gets as far as sending one.
        EXPECT_EQ (server.getConnectionCount(), 1);

        // The line must name both the address and the time-out, and it is counted, so that giving
        // up is logged once and a reply that came in time logs nothing of the kind.
        const auto lines = log.getLines();
        int gaveUp = 0;

        for (const auto& line : lines)
            if (line.contains ("Update check gave up: no whole reply from [" + checker.getRequestUrl().toString (false) + "] within "
                               + juce::String (c.timeoutMs) + " ms"))
                ++gaveUp;

        EXPECT_EQ (gaveUp, c.state == VersionChecker::noReply ? 1 : 0) << lines.joinIntoString ("\n");

        // The bound, and a second for the stream to notice the cancel (recorded). A request that
        // was not bounded would take a minute at least (the trickles) or for ever (the others):
        // only that breaks this, a busy machine cannot.
        RecordProperty (("ms_" + juce::String (c.name).replaceCharacter (' ', '_')).toStdString(), (int) elapsed);
        // For a time-out of 1,000 ms the limit is 11,000 ms, well below the minute that the long
        // reply would need.
        EXPECT_LT (elapsed, static_cast<juce::uint32> (c.timeoutMs + 10000)) << "the request was not bounded";
    }
}

// The first server answers with a redirect, and the target shows by its request count whether the
// checker followed it.
TEST (VersionCheckerTest, EveryAddressARedirectLeadsToIsCheckedBeforeItIsAsked)
{
    // One target serves all cases, so its count keeps growing; each case compares it with the
    // count taken before its own check.
    LoopbackHttpServer target (LoopbackHttpServer::Mode::reply, reply ("Quorvel", "1.2.0"));
    const auto targetAddress = target.getBaseUrl().getChildURL ("Quorvel/version.json").toString (false).toStdString();

    struct Case
    {
        const char* name;
        std::string location;
        VersionChecker::State state;
        // Null where the redirect is followed and there is no failure to look for in the log.
        const char* fault;  // the log's reason, or nothing
        int targetRequests;
    };

    // The last location has no host and so leads back to the same server, which answers with the
    // same redirect again; only the limit on redirects ends that chain, not a refused address.
    const Case cases[] = {
        { "to another loopback server", targetAddress, VersionChecker::newerAvailable, nullptr, 1 },
        { "to a plain-http host elsewhere", "http://downloads.example.invalid/Quorvel/version.json", VersionChecker::noReply,
          "refusing the redirect", 0 },
        { "to a local file", "file:///etc/hostname", VersionChecker::noReply, "refusing the redirect", 0 },
        { "back to itself, for ever", "/current/version.json", VersionChecker::noReply, "more than 5 redirects", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = target.getRequestCount();
        LoopbackHttpServer server (LoopbackHttpServer::Mode::redirect, c.location);
        qrvtest::LogCapture log;
        VersionChecker checker ("Quorvel", "1.0.0", server.getBaseUrl(), 2000);
        const auto result = runCheck (checker);

        EXPECT_EQ (result.state, c.state);
        EXPECT_EQ (target.getRequestCount() - before, c.targetRequests);

        if (c.fault != nullptr)
            EXPECT_TRUE (log.contains (juce::String ("Update check failed: ") + c.fault)) << log.getLines().joinIntoString ("\n");
    }
}

TEST (VersionCheckerTest, ARedirectMayNotLeaveHttps)
{
    struct Case { const char* from; const char* to; bool permitted; };
    const Case cases[] = {
        { "https://downloads.example.invalid/Quorvel/", "https://mirror.example.invalid/Quorvel/version.json", true },
        { "https://downloads.example.invalid/Quorvel/", "HTTPS://mirror.example.invalid/v.json", true },
        { "https://downloads.example.invalid/Quorvel/", "http://127.0.0.1:8080/version.json", false },
        { "HTTPS://downloads.example.invalid/Quorvel/", "http://127.0.0.1:8080/version.json", false },
        { "https://downloads.example.invalid/Quorvel/", "http://mirror.example.invalid/v.json", false },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8081/version.json", true },
        { "http://127.0.0.1:8080/", "https://mirror.example.invalid/v.json", true },
        { "http://127.0.0.1:8080/", "http://mirror.example.invalid/v.json", false },
        { "http://127.0.0.1:8080/", "file:///etc/hostname", false },
        { "https://downloads.example.invalid/", "ftp://mirror.example.invalid/v.json", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + c.to);
        EXPECT_EQ (VersionChecker::isPermittedRedirect (juce::URL (c.from), juce::URL (c.to)), c.permitted);
    }
}

TEST (VersionCheckerTest, ARefusedConnectionIsNoReply)
{
    const auto port = LoopbackHttpServer::findClosedPort();
    // Port 0 means that no closed port was found; without one the rest of the test would prove
    // nothing.
    ASSERT_NE (port, 0);

    VersionChecker checker ("Quorvel", "1.0.0", juce::URL ("http://127.0.0.1:" + juce::String (port) + "/"), 1000);
    const auto result = runCheck (checker);

    // A failed connection is an outcome like any other: it is stored and announced once, unlike a
    // reply that is not JSON.
    EXPECT_EQ (result.state, VersionChecker::noReply);
    EXPECT_EQ (result.changeMessages, 1);
}

TEST (VersionCheckerTest, PlainHttpIsAskedOnlyOnTheLoopbackInterface)
{
    struct Case { const char* address; bool permitted; };
    const Case cases[] = {
        { "https://downloads.example.invalid/Quorvel/", true },
        { "HTTPS://downloads.example.invalid/Quorvel/", true },
        { "http://127.0.0.1:8080/", true },
        { "http://127.12.0.3/", true },
        { "http://localhost:99/x/", true },
        { "http://[::1]:8080/", true },
        { "http://downloads.example.invalid/Quorvel/", false },
        { "http://127.0.0.1@downloads.example.invalid/", false },
        { "http://127.0.0.1:80@downloads.example.invalid/", false },
        { "http://127.0.0.1.example.invalid/", false },
        { "http://128.0.0.1/", false },
        { "http://127.0.0.256/", false },
        { "http://[::2]/", false },
        { "ftp://127.0.0.1/", false },
        { "no address", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (VersionChecker::isPermittedAddress (juce::URL (c.address)), c.permitted);
    }

    // A local folder is permitted as well; the cases that read replies from a folder depend on it.
    EXPECT_TRUE (VersionChecker::isPermittedAddress (juce::URL (qrvtest::JuceEnvironment::getHome())));
}

TEST (VersionCheckerTest, ARefusedAddressIsNotAskedAndGivesNoReply)
{
    // A loopback server behind a decoy host name: a refused address must not reach it.
    LoopbackHttpServer server (LoopbackHttpServer::Mode::reply, reply ("Quorvel", "9.0.0"));
    qrvtest::LogCapture log;

    // The host only begins like "localhost". Its ending, .invalid, is reserved and does not
    // resolve, so a count of zero requests could also come from a failed lookup; the log line
    // checked below is what shows that the address itself was refused.
    VersionChecker checker ("Quorvel", "1.0.0",
                            juce::URL ("http://localhost.invalid:" + juce::String (server.getPort()) + "/"));
    const auto result = runCheck (checker);

    EXPECT_EQ (result.state, VersionChecker::noReply);
    EXPECT_EQ (result.changeMessages, 1);
    EXPECT_EQ (server.getRequestCount(), 0);
    EXPECT_TRUE (log.contains ("Refusing the update address")) << log.getLines().joinIntoString ("\n");
}

TEST (VersionCheckerTest, DestroyingTheCheckerDuringARequestIsSafe)
{
    LoopbackHttpServer server (LoopbackHttpServer::Mode::stall);
    // Outlives both checkers, so a message delivered too late would be counted here.
    ChangeCounter counter;

    {
        VersionChecker checker ("Quorvel", "1.0.0", server.getBaseUrl());
        checker.addChangeListener (&counter);
        checker.checkServer();
        // Destroying the checker before the request has reached the server would test another
        // case, so the block waits for it. The stalling server then keeps the request open, which
        // the running count of 1 confirms.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&server] { return server.getRequestCount() == 1; }, 10000));
        EXPECT_EQ (VersionChecker::getRunningRequestCount(), 1);
    }

    // Closing the stalled connection ends the request: its outcome is posted to a checker
    // that no longer exists.
    server.stop();
    // The count works without a checker, so the end of the request can be awaited after its owner
    // has gone.
    waitForRequestsToEnd();
    EXPECT_EQ (counter.count, 0);

    // An outcome posted by hand just before destruction is dropped too.
    {
        // No request is started here. The outcome is queued directly, and as nothing pumps the
        // loop before the block ends, the checker is destroyed while the outcome still waits.
        VersionChecker checker ("Quorvel", "1.0.0", server.getBaseUrl());
        checker.addChangeListener (&counter);
        checker.setVersionStateAsync (VersionChecker::newerAvailable, { 2, 0, 0 });
    }
    flushMessageQueue();
    EXPECT_EQ (counter.count, 0);
}

// Two orders are checked: the state does not change on the thread that posts it, and when the
// listener is called the new state and version can already be read.
TEST (VersionCheckerTest, AnOutcomeIsStoredOnTheMessageThreadBeforeItsChangeMessage)
{
    // The address is not asked, since the test posts the outcome itself and does not call
    // checkServer().
    VersionChecker checker ("Quorvel", "1.0.0", juce::URL ("https://example.invalid/"));
    VersionChecker::State seenState = VersionChecker::noResult;
    VersionTriplet seenVersion;

    struct Listener : juce::ChangeListener
    {
        // Has to be set before a message can arrive: calling an empty std::function throws.
        std::function<void()> onChange;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { onChange(); }
    } listener;

    // Reads the checker inside the callback; reading it after the flush would not show whether
    // storing came before announcing.
    listener.onChange = [&] { seenState = checker.getState(); seenVersion = checker.getLatestVersion(); };
    checker.addChangeListener (&listener);

    // Posts from a second thread, as a request would. After the join the call has surely been
    // made, yet this thread has not pumped, so the state must still be the initial one.
    std::thread poster ([&checker] { checker.setVersionStateAsync (VersionChecker::newerAvailable, { 1, 2, 3 }); });
    poster.join();
    EXPECT_EQ (checker.getState(), VersionChecker::noResult) << "stored before the message thread ran";

    flushMessageQueue();
    EXPECT_EQ (seenState, VersionChecker::newerAvailable);
    EXPECT_EQ (versionText (seenVersion), "1.2.3");
    // The listener was declared after the checker and is destroyed first, so it is removed before
    // the checker could be left with a pointer to it.
    checker.removeChangeListener (&listener);
}

} // namespace
