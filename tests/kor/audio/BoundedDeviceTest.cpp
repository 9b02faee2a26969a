#include "kor/audio/BoundedDevice.h"
#include "kor/audio/BoundedDeviceType.h"

#include "support/ServerGate.h"
#include "support/TestEnvironment.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Server = qrvtest::ServerGate;

std::atomic<int> devicesAlive { 0 };
std::atomic<int> devicesClosed { 0 };

// A device that asks its server to open, to close and to let its client go (as the framework's
// JACK device does), and that calls its callback as that device does: on start, and when stopped.
class ServerDevice : public juce::AudioIODevice
{
public:
    ServerDevice (std::shared_ptr<Server> server, std::function<void()> announceChannels)
        : juce::AudioIODevice ("system", "Fake"), m_server (std::move (server)), m_announceChannels (std::move (announceChannels))
    {
        ++devicesAlive;
    }

    ~ServerDevice() override
    {
        close();
        m_server->pass();
        --devicesAlive;
    }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        close();
        m_server->pass();
        m_open = true;

        // Its connections made, the device tells its type, on the thread it opened on.
        m_announceChannels();
        return {};
    }

    void close() override
    {
        stop();

        if (m_open)
        {
            m_server->pass();
            m_open = false;
            ++devicesClosed;
        }
    }

    bool isOpen() override { return m_open; }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (m_open && callback != m_callback)
        {
            callback->audioDeviceAboutToStart (this);
            m_callback = callback;
        }
    }

    void stop() override
    {
        if (auto* callback = std::exchange (m_callback, nullptr))
            callback->audioDeviceStopped();
    }

    bool isPlaying() override { return m_callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    std::shared_ptr<Server> m_server;
    std::function<void()> m_announceChannels;
    bool m_open = false;
    juce::AudioIODeviceCallback* m_callback = nullptr;
};

class ServerType : public juce::AudioIODeviceType
{
public:
    explicit ServerType (std::shared_ptr<Server> server) : juce::AudioIODeviceType ("Fake"), m_server (std::move (server)) {}

    void scanForDevices() override
    {
        m_server->pass();
        m_names = { "system" };
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : m_names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        m_server->pass();
        return new ServerDevice (m_server, [this] { callDeviceChangeListeners(); });
    }

private:
    std::shared_ptr<Server> m_server;
    juce::StringArray m_names;
};

// Where the device's callback heard of its start and stop.
struct Callback : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }

    void audioDeviceStopped() override
    {
        ++stops;
        stoppedOn = std::this_thread::get_id();
    }

    int starts = 0, stops = 0;
    std::thread::id stoppedOn;
};

// A server that answers at once is given a bound that no machine, however busy, reaches while the
// test sets up (a thread started and the answer heard); the short bound is given only for the
// wait the test means, and lifted again once it is over.
constexpr int answeredBoundMs = 60000;
constexpr int timeoutMs = 200;
const juce::String notAnswering ("the Fake server did not answer within 0.2 s");

// A wait longer than this was a wait on the server itself, which ends only when the gate is opened
// (qrvtest::GateOpener): no busy machine stretches the bounded wait so far.
constexpr int hangMs = 20000;

template <typename Action>
int millisecondsTaken (Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return static_cast<int> (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count());
}

// How often the action made this thread wait (qrvtest::waitsOfThisThread): 0 for one that ends at
// once, however long a busy machine makes it take; a wait on the server, or on a request left
// waiting, counts.
template <typename Action>
long waitsOf (Action action)
{
    const auto before = qrvtest::waitsOfThisThread();
    action();
    return qrvtest::waitsOfThisThread() - before;
}

// An open device of the type, started with the callback; a step the server did not answer says so.
testing::AssertionResult openDevice (kor::BoundedDeviceType& type, Callback& callback, std::unique_ptr<juce::AudioIODevice>& device)
{
    type.scanForDevices();

    if (type.getProblem().isNotEmpty())
        return testing::AssertionFailure() << "the scan of the set-up was not answered: " << type.getProblem();

    device.reset (type.createDevice ("system", {}));

    if (device == nullptr || device->getLastError().isNotEmpty())
        return testing::AssertionFailure() << "the device of the set-up was not made: " << (device != nullptr ? device->getLastError() : "none");

    if (const auto error = device->open ({}, 3, 48000.0, 512); error.isNotEmpty())
        return testing::AssertionFailure() << "the open of the set-up was not answered: " << error;

    device->start (&callback);
    return testing::AssertionSuccess();
}
} // namespace

// The device closed (as the device manager closes it: stopped, then deleted) while its server
// does not answer: the close costs the bounded wait once and is left to a thread of its own; the
// callback heard of the stop on the closing thread. Until the server answers, nothing waits on it
// again and the type still lists what it last offered; once it answers, the device is closed and
// deleted, and nothing is left waiting.
TEST (BoundedDevice, ACloseTheServerDoesNotAnswerIsLeftToItsThreadAndEndedOnceItAnswers)
{
    qrvtest::GateScope server;
    kor::BoundedDeviceType type (std::make_unique<ServerType> (server.gate), answeredBoundMs);
    Callback callback;
    std::unique_ptr<juce::AudioIODevice> device;
    ASSERT_TRUE (openDevice (type, callback, device));
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (callback.starts, 1);
    const int alive = devicesAlive.load();
    const int closed = devicesClosed.load();

    type.setTimeoutMs (timeoutMs);
    server->close();
    device->stop();

    {
        // The wait ends at the bound; only a wait on the server itself lasts until the guard
        // opens the gate.
        const qrvtest::GateOpener guard (server.gate, hangMs);
        const int taken = millisecondsTaken ([&] { device.reset(); });
        RecordProperty ("close_ms", taken);
        EXPECT_GE (taken, timeoutMs - 10);
        EXPECT_LT (taken, hangMs) << "waited on the server";
    }

    EXPECT_EQ (callback.stops, 1);
    EXPECT_EQ (callback.stoppedOn, std::this_thread::get_id());
    EXPECT_FALSE (type.isServerAnswering());
    EXPECT_TRUE (kor::ServerRequests::isAnyLeftWaiting());
    EXPECT_EQ (devicesAlive.load(), alive);

    // Later requests are not made, and wait for nothing.
    const int requests = server->requests.load();
    EXPECT_EQ (waitsOf ([&] { type.scanForDevices(); }), 0);
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ({ "system" }));
    EXPECT_EQ (type.getProblem(), notAnswering);
    std::unique_ptr<juce::AudioIODevice> failed;
    EXPECT_EQ (waitsOf ([&] { failed.reset (type.createDevice ("system", {})); }), 0);
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (failed->getLastError(), notAnswering);
    EXPECT_EQ (server->requests.load(), requests) << "a request was made of a server that does not answer";

    type.setTimeoutMs (answeredBoundMs);
    server->open();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return devicesAlive.load() == alive - 1 && ! kor::ServerRequests::isAnyLeftWaiting(); },
                                               hangMs))
        << "still alive: " << devicesAlive.load() - alive + 1;
    EXPECT_EQ (devicesClosed.load(), closed + 1);
    EXPECT_TRUE (type.isServerAnswering());
    EXPECT_TRUE (openDevice (type, callback, device)) << "the server answers again";
}

// An open that the server does not answer in time fails, naming the server; the device, given up,
// is deleted at once by its owner, and the framework's device, opened late, is closed and deleted
// once the server answers.
TEST (BoundedDevice, AnOpenTheServerDoesNotAnswerFailsAndItsDeviceIsClosedOnceItAnswers)
{
    qrvtest::GateScope server;
    kor::BoundedDeviceType type (std::make_unique<ServerType> (server.gate), answeredBoundMs);
    type.scanForDevices();
    ASSERT_EQ (type.getProblem(), "") << "the scan of the set-up was not answered";
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", {}));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getLastError(), "") << "the device of the set-up was not made";
    const int alive = devicesAlive.load();
    const int closed = devicesClosed.load();

    type.setTimeoutMs (timeoutMs);
    server->close();
    EXPECT_EQ (device->open ({}, 3, 48000.0, 512), notAnswering);
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (device->getLastError(), notAnswering);
    const int requests = server->requests.load();
    EXPECT_EQ (waitsOf ([&] { device.reset(); }), 0) << "waited for a device given up";
    EXPECT_EQ (server->requests.load(), requests);

    type.setTimeoutMs (answeredBoundMs);
    server->open();
    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return devicesAlive.load() == alive - 1 && ! kor::ServerRequests::isAnyLeftWaiting(); },
                                               hangMs));
    EXPECT_EQ (devicesClosed.load(), closed + 1) << "the late open was not closed";
}

// The framework's device tells its type of its channels from the thread it opens on (a request's):
// the type's listeners, the device manager among them, hear of it on the message thread.
TEST (BoundedDevice, WhatTheDeviceAnnouncesOnARequestsThreadIsHeardOnTheMessageThread)
{
    struct Listener : public juce::AudioIODeviceType::Listener
    {
        void audioDeviceListChanged() override
        {
            ++heard;
            heardOn = std::this_thread::get_id();
        }

        int heard = 0;
        std::thread::id heardOn;
    };

    qrvtest::GateScope server;
    kor::BoundedDeviceType type (std::make_unique<ServerType> (server.gate), answeredBoundMs);
    Listener listener;
    type.addListener (&listener);
    Callback callback;
    std::unique_ptr<juce::AudioIODevice> device;
    ASSERT_TRUE (openDevice (type, callback, device));
    EXPECT_EQ (listener.heard, 0) << "heard on the request's thread";

    EXPECT_TRUE (qrvtest::runMessageLoopUntil ([&] { return listener.heard == 1; }, hangMs));
    EXPECT_EQ (listener.heardOn, std::this_thread::get_id());
    type.removeListener (&listener);
}
