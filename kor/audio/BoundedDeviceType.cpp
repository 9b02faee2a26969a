#include "kor/audio/BoundedDeviceType.h"

#include "kor/audio/BoundedDevice.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kor
{

namespace
{
// Runs `attempt` until it reports success, or until `mayHaveDevices` (when there is one) no
// longer thinks it could, or until `retryMs` have passed, pausing a twentieth of that time
// between two tries.
template <typename Attempt>
void tryWhileDevicesMayBeThere (const std::function<bool()>& mayHaveDevices, int retryMs, Attempt attempt)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (retryMs);
    const auto pause = std::chrono::milliseconds (std::max (1, retryMs / 20));

    while (! attempt() && mayHaveDevices != nullptr && std::chrono::steady_clock::now() < end && mayHaveDevices())
        std::this_thread::sleep_for (pause);
}
} // namespace

// The framework's type with what passes its announcements on, shared with the requests' threads and
// with the devices made (a device of the framework's type refers to the type that made it).
struct BoundedDeviceType::Inner
{
    // The framework's type announces a change of its devices on whichever thread noticed it (a
    // device's open, on a request's thread): the device manager hears of it on the message thread.
    struct Announcer : public juce::AudioIODeviceType::Listener, public std::enable_shared_from_this<Announcer>
    {
        void audioDeviceListChanged() override
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                announce();
            else
                juce::MessageManager::callAsync ([self = shared_from_this()] { self->announce(); });
        }

        void announce()
        {
            if (owner != nullptr)
                owner->callDeviceChangeListeners();
        }

        // Message thread; null once the type has gone.
        BoundedDeviceType* owner = nullptr;
    };

    // Declared first: the framework's type, which knows it as a listener, goes before it.
    std::shared_ptr<Announcer> announcer = std::make_shared<Announcer>();
    std::unique_ptr<juce::AudioIODeviceType> type;
};

// Stands for a device the server did not let us make: its error says why.
class BoundedDeviceType::FailedDevice : public juce::AudioIODevice
{
public:
    FailedDevice (const juce::String& deviceName, const juce::String& deviceTypeName, const juce::String& error)
        : juce::AudioIODevice (deviceName, deviceTypeName), m_error (error)
    {
    }

    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {}; }
    juce::Array<int> getAvailableBufferSizes() override { return {}; }
    int getDefaultBufferSize() override { return 0; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return m_error; }
    void close() override {}
    bool isOpen() override { return false; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return m_error; }
    int getCurrentBufferSizeSamples() override { return 0; }
    double getCurrentSampleRate() override { return 0.0; }
    int getCurrentBitDepth() override { return 0; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::String m_error;
};

BoundedDeviceType::BoundedDeviceType (std::unique_ptr<juce::AudioIODeviceType> inner, int timeoutMs,
                                      std::function<bool()> mayHaveDevices, std::function<juce::String()> whyNoDevices,
                                      DeviceWrapper wrap)
    : juce::AudioIODeviceType (inner->getTypeName()),
      m_mayHaveDevices (std::move (mayHaveDevices)),
      m_whyNoDevices (std::move (whyNoDevices)),
      m_inner (std::make_shared<Inner>()),
      m_requests (ServerRequests::create ("the " + inner->getTypeName() + " server", timeoutMs)),
      m_wrap (std::move (wrap))
{
    m_separateInputsAndOutputs = inner->hasSeparateInputsAndOutputs();
    m_inner->type = std::move (inner);
    m_inner->announcer->owner = this;
    m_inner->type->addListener (m_inner->announcer.get());
}

std::unique_ptr<BoundedDeviceType> BoundedDeviceType::eachDeviceOnItsOwn (std::unique_ptr<juce::AudioIODeviceType> inner, int timeoutMs,
                                                                         DeviceWrapper wrap)
{
    const auto typeName = inner->getTypeName();
    std::unique_ptr<BoundedDeviceType> type (new BoundedDeviceType (std::move (inner), timeoutMs, {}, {}, std::move (wrap)));
    type->m_requests = ServerRequests::create ("the " + typeName + " devices", timeoutMs);
    type->m_eachDeviceOnItsOwn = true;
    return type;
}

BoundedDeviceType::~BoundedDeviceType()
{
    // A request still waiting for the server keeps the framework's type alive until it ends; it
    // must not tell this object anything then.
    m_inner->announcer->owner = nullptr;
}

void BoundedDeviceType::scanForDevices()
{
    struct Found
    {
        juce::StringArray inputNames, outputNames;
        int defaultInput = 0, defaultOutput = 0;
        juce::String whyNoDevices;
    };

    auto found = std::make_shared<Found>();
    const auto outcome = m_requests->run ([inner = m_inner, found, mayHaveDevices = m_mayHaveDevices, whyNoDevices = m_whyNoDevices,
                                           retryMs = m_requests->getTimeoutMs() / 2]
    {
        auto& type = *inner->type;

        // A scan that finds no device at all while the server may have some was turned away.
        tryWhileDevicesMayBeThere (mayHaveDevices, retryMs, [&]
        {
            type.scanForDevices();
            found->inputNames = type.getDeviceNames (true);
            found->outputNames = type.getDeviceNames (false);
            return ! found->inputNames.isEmpty() || ! found->outputNames.isEmpty();
        });

        found->defaultInput = type.getDefaultDeviceIndex (true);
        found->defaultOutput = type.getDefaultDeviceIndex (false);

        if (found->inputNames.isEmpty() && found->outputNames.isEmpty() && whyNoDevices != nullptr)
            found->whyNoDevices = whyNoDevices();
    });

    // Unanswered, the server's devices are what it offered when it last answered (none before its
    // first answer): the device that plays is still listed as the one that plays.
    if (outcome != ServerRequests::Outcome::answered)
    {
        m_problem = m_requests->describeNotAnswering();
        return;
    }

    m_problem = found->whyNoDevices;
    m_noDevicesReason = found->whyNoDevices;
    m_inputNames = found->inputNames;
    m_outputNames = found->outputNames;
    m_defaultInput = found->defaultInput;
    m_defaultOutput = found->defaultOutput;
}

juce::StringArray BoundedDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? m_inputNames : m_outputNames;
}

int BoundedDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? m_defaultInput : m_defaultOutput;
}

int BoundedDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // By the names it was made for, as the framework's JACK type finds its devices: the framework's
    // type itself may be in a request's hands.
    if (auto* bounded = dynamic_cast<BoundedDevice*> (device))
        return asInput ? m_inputNames.indexOf (bounded->getInputDeviceName()) : m_outputNames.indexOf (bounded->getOutputDeviceName());

    if (device == nullptr || device->getTypeName() != getTypeName())
        return -1;

    return (asInput ? m_inputNames : m_outputNames).indexOf (device->getName());
}

std::shared_ptr<ServerRequests> BoundedDeviceType::requestsOfDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    auto& requests = m_deviceRequests[outputDeviceName + "\n" + inputDeviceName];

    if (requests == nullptr)
        requests = ServerRequests::create ("the device", m_requests->getTimeoutMs());

    return requests;
}

std::shared_ptr<ServerRequests> BoundedDeviceType::findDeviceNotAnswering (const juce::String& outputDeviceName,
                                                                           const juce::String& inputDeviceName) const
{
    const auto isAsked = [&] (const juce::String& name)
    {
        return name.isNotEmpty() && (name == outputDeviceName || name == inputDeviceName);
    };

    for (const auto& [names, requests] : m_deviceRequests)
        if (! requests->isAnswering()
            && (isAsked (names.upToFirstOccurrenceOf ("\n", false, false)) || isAsked (names.fromFirstOccurrenceOf ("\n", false, false))))
            return requests;

    return nullptr;
}

juce::String BoundedDeviceType::describeNotAnswering (const juce::String& outputDeviceName, const juce::String& inputDeviceName) const
{
    if (! m_requests->isAnswering())
        return m_requests->describeNotAnswering();

    if (const auto waiting = findDeviceNotAnswering (outputDeviceName, inputDeviceName))
        return waiting->describeNotAnswering();

    return {};
}

void BoundedDeviceType::setTimeoutMs (int timeoutMs)
{
    m_requests->setTimeoutMs (timeoutMs);

    for (auto& [names, requests] : m_deviceRequests)
        requests->setTimeoutMs (timeoutMs);
}

const ServerRequests* BoundedDeviceType::findNotAnswering() const
{
    if (! m_requests->isAnswering())
        return m_requests.get();

    if (m_lastDeviceRequests != nullptr && ! m_lastDeviceRequests->isAnswering())
        return m_lastDeviceRequests.get();

    return nullptr;
}

juce::String BoundedDeviceType::getNotAnsweringDeviceName() const
{
    return m_lastDeviceRequests != nullptr && ! m_lastDeviceRequests->isAnswering() ? m_lastDeviceName : juce::String();
}

juce::String BoundedDeviceType::describeNotAnswering() const
{
    const auto* requests = findNotAnswering();
    return (requests != nullptr ? requests : m_requests.get())->describeNotAnswering();
}

juce::AudioIODevice* BoundedDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto deviceName = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    auto deviceRequests = m_requests;

    if (m_eachDeviceOnItsOwn)
    {
        deviceRequests = requestsOfDevice (outputDeviceName, inputDeviceName);
        m_lastDeviceRequests = deviceRequests;
        m_lastDeviceName = deviceName;

        // Still held by an earlier request to it, or to a device of the same output or input,
        // which would wait the same way: asked again only once that has ended.
        if (const auto waiting = findDeviceNotAnswering (outputDeviceName, inputDeviceName))
        {
            m_lastDeviceRequests = waiting;
            m_problem = waiting->describeNotAnswering();
            return new FailedDevice (deviceName, getTypeName(), m_problem);
        }
    }

    auto made = std::make_shared<std::unique_ptr<juce::AudioIODevice>>();
    auto whyNone = std::make_shared<juce::String>();
    const auto outcome = m_requests->run ([inner = m_inner, made, whyNone, outputDeviceName, inputDeviceName, mayHaveDevices = m_mayHaveDevices,
                                           whyNoDevices = m_whyNoDevices, retryMs = m_requests->getTimeoutMs() / 2, wrap = m_wrap]
    {
        const auto hasChannels = [made]
        {
            return ! (*made)->getOutputChannelNames().isEmpty() || ! (*made)->getInputChannelNames().isEmpty();
        };

        // A device of a listed name that shows no channel at all was turned away by its server.
        tryWhileDevicesMayBeThere (mayHaveDevices, retryMs, [&]
        {
            made->reset();
            made->reset (inner->type->createDevice (outputDeviceName, inputDeviceName));
            return *made == nullptr || hasChannels();
        });

        // None, or one without channels, from a server that has ended meanwhile: that is its
        // failure.
        if ((*made == nullptr || ! hasChannels()) && whyNoDevices != nullptr)
            *whyNone = whyNoDevices();

        if (whyNone->isNotEmpty())
            made->reset();

        if (*made != nullptr && wrap != nullptr)
            *made = wrap (std::move (*made));
    },
    // Made too late, it belongs to nobody; never opened, it only lets its client go.
    [made] { made->reset(); });

    if (outcome != ServerRequests::Outcome::answered)
    {
        m_problem = m_requests->describeNotAnswering();
        return new FailedDevice (deviceName, getTypeName(), m_problem);
    }

    m_noDevicesReason = *whyNone;

    if (whyNone->isNotEmpty())
    {
        m_problem = *whyNone;
        return new FailedDevice (deviceName, getTypeName(), m_problem);
    }

    m_problem.clear();

    if (*made == nullptr)
        return nullptr;

    return new BoundedDevice (std::move (*made), deviceRequests, m_inner, outputDeviceName, inputDeviceName);
}

} // namespace kor
