#pragma once

#include "support/Fixtures.h"
#include "support/Process.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>

namespace qrvtest
{

// An HTTPS server on 127.0.0.1 (tests/support/https_server.py) with a certificate authority of
// the test's own, made with openssl at start: the server's certificate names the maker's download
// host, localhost and 127.0.0.1. The server is also a proxy for https addresses: a started program
// whose https_proxy names it asks it whatever https address it asks, its own address unchanged.
// Every request gets the same answer: a body, or a redirect.
class HttpsTestServer
{
public:
    enum class Mode { body, redirect };

    // The body's text, or the address redirected to. The certificate is signed by a new authority,
    // or by the authority of another server (then one authority is trusted for both).
    HttpsTestServer (Mode mode, const std::string& bodyOrAddress, const HttpsTestServer* sameAuthorityAs = nullptr);
    ~HttpsTestServer();

    // The certificates are made and the server listens; a test asserts this first.
    bool isReady() const noexcept { return m_port > 0; }
    int getPort() const noexcept { return m_port; }

    // The environment under which the started program asks this server for every https address
    // but those of the loopback interface and trusts its authority (and only it): the proxy,
    // SSL_CERT_FILE and the preloaded library that makes curl read that file.
    std::map<std::string, std::string> programEnvironment() const;

    // One line per request answered: the host and port of the proxy's tunnel ("direct" without
    // one), then the request line, e.g. "downloads.x.example:443 GET /Quorvel/current/version.json HTTP/1.1".
    juce::StringArray getRequests() const;

    // What made the server fail to start, for the test's message.
    juce::String getProblem() const { return m_problem; }

private:
    bool makeCertificates (const HttpsTestServer* sameAuthorityAs);

    FixtureFolder m_folder;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
    juce::String m_problem;
};

} // namespace qrvtest
