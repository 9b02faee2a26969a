/*
 * Runs a Python HTTPS server as a child process, with certificates that openssl makes in the
 * object's own folder. The constructor needs its order: certificates first, then the command that
 * names them, then a wait for the server's port. The port stays 0 unless the server reports it,
 * and programEnvironment() builds the proxy address from it. getRequests() reads the log file
 * whose path the server got on its command line.
 */
#include "support/HttpsTestServer.h"

namespace qrvtest
{

namespace
{
// The host of the maker's download server, which the program asks.
const char* const downloadHost = QUORVEL_DOWNLOAD_HOST;
}

HttpsTestServer::HttpsTestServer (Mode mode, const std::string& bodyOrAddress, const HttpsTestServer* sameAuthorityAs)
{
    if (! makeCertificates (sameAuthorityAs))
        return;

    std::vector<std::string> command { pythonInterpreter(),
                                       juce::File (QUORVEL_TEST_DATA_DIR).getSiblingFile ("support").getChildFile ("https_server.py").getFullPathName().toStdString(),
                                       m_folder.file ("server.pem").getFullPathName().toStdString(),
                                       m_folder.file ("server.key").getFullPathName().toStdString() };

    // A body reaches the server through a file, so its length and bytes need not fit on a command
    // line; a redirect address is short and goes as an argument.
    if (mode == Mode::body)
    {
        m_folder.write ("body", bodyOrAddress.data(), bodyOrAddress.size());
        command.insert (command.end(), { "--body", m_folder.file ("body").getFullPathName().toStdString() });
    }
    else
    {
        command.insert (command.end(), { "--redirect", bodyOrAddress });
    }

    command.push_back (m_folder.file ("requests.log").getFullPathName().toStdString());
    m_process = std::make_unique<ChildProcess> (command);

    const auto end = juce::Time::getMillisecondCounter() + 15000;

    while (juce::Time::getMillisecondCounter() < end && m_process->isRunning())
    {
        const auto output = m_process->readOutput();

        // The number after the word is the port: "ready 40123" gives 40123, and a line break after
        // it ends the number.
        if (output.startsWith ("ready "))
        {
            m_port = output.fromFirstOccurrenceOf ("ready ", false, false).getIntValue();
            return;
        }

        juce::Thread::sleep (20);
    }

    // Reached when the process ended early or the time ran out. The port is still 0, so isReady()
    // is false.
    m_problem = "the HTTPS server did not start: " + m_process->readOutput();
}

HttpsTestServer::~HttpsTestServer() = default;

bool HttpsTestServer::makeCertificates (const HttpsTestServer* sameAuthorityAs)
{
    // A certificate authority, and the server's certificate signed by it.
    const std::string names = std::string ("subjectAltName=DNS:") + downloadHost + ",DNS:localhost,IP:127.0.0.1";
    std::vector<std::vector<std::string>> steps = {
        { "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
          "-subj", std::string ("/CN=") + downloadHost },
        { "openssl", "x509", "-req", "-in", "server.csr", "-CA", "authority.pem", "-CAkey", "authority.key",
          "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "names.cnf" },
    };

    if (sameAuthorityAs != nullptr)
    {
        // Both files are needed: the key signs the new certificate and authority.pem names its
        // issuer. The other server must have made them already.
        for (const auto* name : { "authority.key", "authority.pem" })
            if (! sameAuthorityAs->m_folder.file (name).copyFileTo (m_folder.file (name)))
                return false;
    }
    else
    {
        const std::vector<std::string> authority { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                   "-keyout", "authority.key", "-out", "authority.pem", "-days", "2",
                                                   "-subj", "/CN=Quorvel Test Authority",
                                                   "-addext", "basicConstraints=critical,CA:TRUE",
                                                   "-addext", "keyUsage=critical,keyCertSign" };
        // The authority goes to the front because the signing step reads its key and certificate.
        steps.insert (steps.begin(), authority);
    }

    // Written before the steps run, since the signing step takes the host names from this file.
    m_folder.write ("names.cnf", names.data(), names.size());

    for (const auto& step : steps)
    {
        if (! m_folder.run (step))
        {
            m_problem = "openssl could not make the test certificates";
            return false;
        }
    }

    return true;
}

std::map<std::string, std::string> HttpsTestServer::programEnvironment() const
{
    // The scheme is http because a client speaks plainly to the proxy and runs TLS inside the
    // tunnel.
    const auto proxy = "http://127.0.0.1:" + std::to_string (m_port);
    return { { "https_proxy", proxy },
             { "HTTPS_PROXY", proxy },
             { "no_proxy", "127.0.0.1,localhost" },
             { "NO_PROXY", "127.0.0.1,localhost" },
             { "SSL_CERT_FILE", m_folder.file ("authority.pem").getFullPathName().toStdString() },
             { "LD_PRELOAD", QUORVEL_TEST_TRUST_PATH } };
}

juce::StringArray HttpsTestServer::getRequests() const
{
    // Trimming drops the last line break; a log that does not exist yet reads as empty text and
    // gives no lines.
    const auto text = m_folder.file ("requests.log").loadFileAsString().trimEnd();
    return text.isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (text);
}

} // namespace qrvtest
