// The real program's update check against an HTTPS server of the test's own, which it reaches
// through its unchanged https address (the server is its https proxy) and trusts through a test
// certificate authority: a newer version is offered; a reply nested far deeper than the version
// document does not bring the program down; a redirect from https to plain http is not followed.
// Screenshots in build/screenshots (UpdateCheckRun_*.png).

#include "support/HttpsTestServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
constexpr int timeoutMs = 20000;
const juce::String aboutShown = "Showing about panel...";

std::string versionDocument (const std::string& version)
{
    return "{ \"product\": \"Quorvel\", \"version\": \"" + version + "\" }";
}
} // namespace

TEST (UpdateCheckRun, ANewerVersionOverHttpsIsOffered)
{
    HttpsTestServer server (HttpsTestServer::Mode::body, versionDocument ("8.8.8"));
    ASSERT_TRUE (server.isReady()) << server.getProblem();
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.app().addEnvironment (server.programEnvironment());
    ASSERT_TRUE (run.start());

    ASSERT_TRUE (run.app().waitForLog (aboutShown, timeoutMs)) << run.app().readLog();
    run.window().screenshot ("UpdateCheckRun_offered");
    ASSERT_EQ (server.getRequests().size(), 1) << server.getRequests().joinIntoString ("\n");
    EXPECT_TRUE (server.getRequests()[0].startsWith (juce::String (QUORVEL_DOWNLOAD_HOST) + ":443 GET /Quorvel/current/version.json "))
        << server.getRequests()[0];

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}

TEST (UpdateCheckRun, AReplyNestedDeeperThanTheDocumentIsAFailedCheck)
{
    // Under the reply's size limit, and deep enough to exhaust the stack of a recursive parser.
    HttpsTestServer server (HttpsTestServer::Mode::body, std::string (65000, '['));
    ASSERT_TRUE (server.isReady()) << server.getProblem();
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.app().addEnvironment (server.programEnvironment());
    ASSERT_TRUE (run.start());

    ASSERT_TRUE (run.app().waitForLog ("FAULT!|Update check failed: the reply is nested deeper than 16 levels!", timeoutMs))
        << run.app().readLog() << run.process().readOutput();
    EXPECT_EQ (server.getRequests().size(), 1);

    // Still running and answering: it opens a screen and closes normally.
    ASSERT_TRUE (run.showFileScreen ("o"));
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_FALSE (run.app().readLog().contains (aboutShown));
}

TEST (UpdateCheckRun, ARedirectFromHttpsToPlainHttpIsNotFollowed)
{
    // The plain-http server would offer a newer version.
    LoopbackHttpServer plain (LoopbackHttpServer::Mode::reply, versionDocument ("8.8.8"));
    ASSERT_TRUE (plain.isListening());
    const auto plainAddress = plain.getBaseUrl().getChildURL ("Quorvel/current/version.json").toString (false);
    HttpsTestServer server (HttpsTestServer::Mode::redirect, plainAddress.toStdString());
    ASSERT_TRUE (server.isReady()) << server.getProblem();
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.app().addEnvironment (server.programEnvironment());
    ASSERT_TRUE (run.start());

    const auto refusal = "FAULT!|Update check failed: refusing the redirect from [https://" + juce::String (QUORVEL_DOWNLOAD_HOST)
                         + "/Quorvel/current/version.json] to [" + plainAddress + "]!";
    ASSERT_TRUE (run.app().waitForLog (refusal, timeoutMs)) << run.app().readLog();
    EXPECT_EQ (server.getRequests().size(), 1);
    EXPECT_EQ (plain.getRequestCount(), 0) << "the plain-http address was asked";
    run.window().screenshot ("UpdateCheckRun_redirect_refused");

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_FALSE (run.app().readLog().contains (aboutShown)) << "a version from plain http was offered";
}

TEST (UpdateCheckRun, ARedirectThatStaysOnHttpsIsFollowed)
{
    HttpsTestServer target (HttpsTestServer::Mode::body, versionDocument ("8.8.8"));
    ASSERT_TRUE (target.isReady()) << target.getProblem();
    const auto targetAddress = "https://localhost:" + std::to_string (target.getPort()) + "/Quorvel/current/version.json";
    HttpsTestServer server (HttpsTestServer::Mode::redirect, targetAddress, &target);
    ASSERT_TRUE (server.isReady()) << server.getProblem();
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    run.app().addEnvironment (server.programEnvironment());
    ASSERT_TRUE (run.start());

    ASSERT_TRUE (run.app().waitForLog (aboutShown, timeoutMs)) << run.app().readLog();
    EXPECT_EQ (server.getRequests().size(), 1);
    ASSERT_EQ (target.getRequests().size(), 1);
    EXPECT_TRUE (target.getRequests()[0].startsWith ("direct GET /Quorvel/current/version.json ")) << target.getRequests()[0];

    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
}
