#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace qrv
{

// One running instance per user: the first start claims it and listens; a later start hands its
// command line ("Quorvel/" and the arguments) to the running instance and quits.
class SingleInstance
{
public:
    // A later start's command line on its way in. The later start waits until the running
    // instance takes it up, and is then told that its command line was handed over; it is told to
    // try again when the instance turns it away (it closes), and when the last copy of an untaken
    // Delivery goes. Copies share the one answer.
    class Delivery
    {
    public:
        struct Ticket;
        explicit Delivery (std::shared_ptr<Ticket> ticket) : m_ticket (std::move (ticket)) {}

        // On the thread that acts on the command line: true when the later start still waits and
        // the instance still takes later starts; the later start is told so at once, and the caller
        // acts on the command line. False when nothing must come of it (said in the log).
        bool take();

    private:
        std::shared_ptr<Ticket> m_ticket;
    };

    // Called on the listening thread with the text after "Quorvel/" and its delivery.
    using MessageCallback = std::function<void (const juce::String& commandLine, Delivery delivery)>;

    // How long each end waits. The defaults are the program's; tests stretch or shorten them.
    struct Timing
    {
        // A later start's whole hand-over, every try included; it then gives up and says so.
        int handOffMs = 5000;
        // The running instance's wait for the whole message of one later start.
        int messageMs = 2000;
        // The running instance reads a later start's message only this long after it connected:
        // an instance that is slow to answer (0 in the program).
        int answerDelayMs = 0;
    };

    explicit SingleInstance (const juce::String& applicationName);
    SingleInstance (const juce::String& applicationName, Timing timing);
    ~SingleInstance();

    // True when no other instance of this user runs: this one then listens for later starts.
    // A failure to listen is logged and the program runs on without the hand-off.
    bool claim (MessageCallback onMessage);

    // What became of a message to the running instance.
    enum class HandOff
    {
        delivered,   // read whole and taken up
        notReached,  // no running instance listens
        refused,     // the running instance answered but did not take the message
        notAnswered, // the running instance took the connection but did not answer in time
        claimed      // the running instance ended meanwhile: this one claimed its place
    };

    // Sends the message to the running instance. A refusal or a silence is tried again, all
    // within the hand-over's bound: a running instance under load may have turned one try away,
    // and one that closes turns every try away. With claimWith, each failed try is followed by a
    // claim, which succeeds once a closing instance has ended: this one then listens with
    // claimWith, and the result is claimed.
    HandOff handOff (const juce::String& message, MessageCallback claimWith = {});

    // From a close request on: every later start is turned away, those read but not yet taken up
    // included, and tries again. The claim is kept until release, so that a later start takes
    // this instance's place only once it has shut down.
    void refuseLaterStarts();

    // Stops listening and gives the claim up.
    void release();

    // Where the claim and the listening socket live: a folder only this user can reach.
    juce::File getFolder() const;

    // The faults the claim met (a folder it could not have, a name another user holds), for the
    // log that a first start opens after its claim.
    juce::StringArray getClaimFaults() const;

    // The user (id) that the process at the other end of a connected socket runs as; -1 when the
    // system does not tell. No byte goes to, and none is taken from, another user's process.
    // Tests replace it to stand in for another user, which one test process cannot be.
    static std::function<juce::int64 (int socket)> peerUser;

    // The messages the running instance accepts: the application name, a slash and the arguments.
    static bool parseMessage (const juce::String& applicationName, const juce::String& message, juce::String& commandLine);

    // The same for the bytes a client sent, which must be UTF-8 text.
    static bool parseMessage (const juce::String& applicationName, const std::string& bytes, juce::String& commandLine);

    struct Impl;
    struct Gate;

private:
    std::unique_ptr<Impl> m_impl;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};

} // namespace qrv
