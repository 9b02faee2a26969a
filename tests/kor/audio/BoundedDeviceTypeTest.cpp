#include "kor/audio/BoundedDeviceType.h"

#include "support/ServerGate.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using Gate = qrvtest::ServerGate;

std::atomic<int> devicesMade { 0 };
std::atomic<int> devicesAlive { 0 };

class FakeDevice : public juce::AudioIODevice
{
public:
    // Without channels: made while its server turned it away.
    explicit FakeDevice (const juce::String& deviceName, bool hasChannels = true)
        : juce::AudioIODevice (deviceName, "Fake"), m_hasChannels (hasChannels)
    {
        ++devicesMade;
        ++devicesAlive;
    }

    ~FakeDevice() override { --devicesAlive; }

    juce::StringArray getOutputChannelNames() override { return m_hasChannels ? juce::StringArray ({ "out 1", "out 2" }) : juce::StringArray(); }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool m_hasChannels;
};

// A device type that asks a server behind the gate for everything. A server that has `ended`
// meanwhile lists no device and makes none.
class FakeServerType : public juce::AudioIODeviceType
{
public:
    explicit FakeServerType (std::shared_ptr<Gate> gate, std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>())
        : juce::AudioIODeviceType ("Fake"), m_gate (std::move (gate)), m_ended (std::move (ended))
    {
    }

    void scanForDevices() override
    {
        m_gate->pass();
        m_names = m_ended->load() ? juce::StringArray() : juce::StringArray ({ "alpha", "beta" });
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : m_names; }
    int getDefaultDeviceIndex (bool) const override { return 1; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? m_names.indexOf (device->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        m_gate->pass();
        return outputDeviceName.isNotEmpty() && ! m_ended->load() ? new FakeDevice (outputDeviceName) : nullptr;
    }

private:
    std::shared_ptr<Gate> m_gate;
    std::shared_ptr<std::atomic<bool>> m_ended;
    juce::StringArray m_names;
};

// A server that turns the first requests away: its first scans find nothing, and its first
// devices have no channels.
class TurningAwayType : public juce::AudioIODeviceType
{
public:
    TurningAwayType (int scansTurnedAway, int devicesTurnedAway)
        : juce::AudioIODeviceType ("Fake"), m_scansTurnedAway (scansTurnedAway), m_devicesTurnedAway (devicesTurnedAway)
    {
    }

    void scanForDevices() override
    {
        ++scans;
        m_names = scans > m_scansTurnedAway ? juce::StringArray ({ "alpha" }) : juce::StringArray();
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : m_names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? m_names.indexOf (device->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        ++devices;
        return new FakeDevice (outputDeviceName, devices > m_devicesTurnedAway);
    }

    std::atomic<int> scans { 0 }, devices { 0 };

private:
    const int m_scansTurnedAway, m_devicesTurnedAway;
    juce::StringArray m_names;
};

// A server that answers at once is given a bound that no machine, however busy, reaches while the
// test sets up; the short bound is given only for the wait the test means.
constexpr int answeredBoundMs = 60000;
constexpr int timeoutMs = 200;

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

// How often the action made this thread wait (qrvtest::waitsOfThisThread): 0 for one that fails
// at once, however long a busy machine makes it take; a wait on the server, or on a request left
// waiting, counts.
template <typename Action>
long waitsOf (Action action)
{
    const auto before = qrvtest::waitsOfThisThread();
    action();
    return qrvtest::waitsOfThisThread() - before;
}

template <typename Condition>
bool eventually (Condition condition)
{
    for (int i = 0; i < 500 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return condition();
}
} // namespace

TEST (BoundedDeviceType, AnAnsweringServerIsPassedThrough)
{
    qrvtest::GateScope gate;
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate.gate), answeredBoundMs);

    type.scanForDevices();
    ASSERT_TRUE (type.isServerAnswering()) << "the scan was not answered: " << type.getProblem();
    EXPECT_EQ (type.getTypeName(), "Fake");
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ({ "alpha", "beta" }));
    EXPECT_EQ (type.getDefaultDeviceIndex (false), 1);
    EXPECT_TRUE (type.getProblem().isEmpty());

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("beta", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->getLastError().isEmpty());
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 1);
}

// A server that does not answer costs the caller the bounded wait once; while the request it
// keeps waiting is pending, later requests fail at once; once it answers, everything works again.
TEST (BoundedDeviceType, AServerThatDoesNotAnswerCostsABoundedWait)
{
    qrvtest::GateScope gate (false);
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate.gate), timeoutMs);

    {
        // The wait ends at the bound; only a wait on the server itself lasts until the guard opens
        // the gate.
        const qrvtest::GateOpener guard (gate.gate, hangMs);
        const int scanned = millisecondsTaken ([&] { type.scanForDevices(); });
        RecordProperty ("scan_ms", scanned);
        EXPECT_GE (scanned, timeoutMs - 10);
        EXPECT_LT (scanned, hangMs) << "waited on the server";
    }

    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    EXPECT_EQ (type.getProblem(), "the Fake server did not answer within 0.2 s");
    EXPECT_EQ (gate->requests.load(), 1);

    // Later requests are not made, and wait for nothing.
    std::unique_ptr<juce::AudioIODevice> failed;
    EXPECT_EQ (waitsOf ([&] { failed.reset (type.createDevice ("alpha", {})); }), 0);
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (failed->getLastError(), "the Fake server did not answer within 0.2 s");
    EXPECT_FALSE (failed->isOpen());
    EXPECT_EQ (waitsOf ([&] { type.scanForDevices(); }), 0);
    EXPECT_EQ (gate->requests.load(), 1) << "a request was made of a server that does not answer";

    type.setTimeoutMs (answeredBoundMs);
    gate->open();
    EXPECT_TRUE (eventually ([&]
    {
        type.scanForDevices();
        return ! type.getDeviceNames (false).isEmpty();
    }));
    EXPECT_TRUE (type.getProblem().isEmpty());
}

// A device that the server hands over after the caller stopped waiting belongs to nobody: the
// thread that waited for it deletes it.
TEST (BoundedDeviceType, ADeviceMadeTooLateIsThrownAway)
{
    qrvtest::GateScope gate (false);
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate.gate), timeoutMs);
    const int made = devicesMade.load();
    const int alive = devicesAlive.load();

    std::unique_ptr<juce::AudioIODevice> failed (type.createDevice ("alpha", {}));
    ASSERT_NE (failed, nullptr);
    EXPECT_FALSE (failed->getLastError().isEmpty());

    gate->open();
    EXPECT_TRUE (eventually ([&] { return devicesMade.load() == made + 1 && devicesAlive.load() == alive; }))
        << "made " << devicesMade.load() - made << ", still alive " << devicesAlive.load() - alive;
}

// A server that turns a request away for a moment is asked again, while the owner finds that it
// may have devices, for up to half the bound; where it finds none (no server runs), at once
// nothing is found, as before.
TEST (BoundedDeviceType, ARequestTurnedAwayIsMadeAgainWhileTheServerMayHaveDevices)
{
    // A bound long enough that the half of it left after the tries is far more than a busy machine
    // can add to their end.
    constexpr int boundMs = 4000;

    struct Case
    {
        const char* name;
        int turnedAway;    // scans that find nothing, and devices made without channels
        bool mayHaveDevices;
        int scans;         // made in all; -1: as many as half the bound allows
        bool found;
    };

    const Case cases[] = {
        { "turned away twice", 2, true, 3, true },
        { "no server", 2, false, 1, false },
        { "turned away for longer than half the bound", 1000, true, -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto inner = std::make_unique<TurningAwayType> (c.turnedAway, c.turnedAway);
        auto& server = *inner;
        std::atomic<int> asked { 0 };
        kor::BoundedDeviceType type (std::move (inner), boundMs, [&]
        {
            ++asked;
            return c.mayHaveDevices;
        });

        const int scanned = millisecondsTaken ([&] { type.scanForDevices(); });
        RecordProperty (std::string ("scan_ms_") + std::to_string (c.turnedAway) + (c.mayHaveDevices ? "" : "_no_server"), scanned);
        EXPECT_TRUE (type.getProblem().isEmpty()) << "the tries did not end within the bound: " << type.getProblem();
        EXPECT_EQ (! type.getDeviceNames (false).isEmpty(), c.found);

        if (c.scans >= 0)
            EXPECT_EQ (server.scans.load(), c.scans);
        else
            EXPECT_GE (scanned, boundMs / 2 - 10);

        // Asked after every scan that found nothing, but for a last one when the time is up.
        EXPECT_GE (asked.load(), server.scans.load() - 1);
        EXPECT_LE (asked.load(), c.found ? server.scans.load() - 1 : server.scans.load());

        if (! c.found)
            continue;

        // The device: the ones without channels are thrown away, the next one is handed over.
        const int alive = devicesAlive.load();
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("alpha", {}));
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getOutputChannelNames().size(), 2);
        EXPECT_EQ (server.devices.load(), c.turnedAway + 1);
        EXPECT_EQ (devicesAlive.load(), alive + 1);
    }
}

// A scan that finds no device at all is explained by the owner (a server that does not run), on
// the request's thread; a scan that finds devices is not, and clears what an empty one said.
TEST (BoundedDeviceType, AnEmptyScanIsExplainedByTheOwner)
{
    std::atomic<int> asked { 0 };
    std::thread::id askedOn;
    kor::BoundedDeviceType type (std::make_unique<TurningAwayType> (1, 0), answeredBoundMs, {}, [&]
    {
        ++asked;
        askedOn = std::this_thread::get_id();
        return juce::String ("no Fake server running");
    });

    type.scanForDevices();
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    EXPECT_EQ (type.getProblem(), "no Fake server running");
    EXPECT_EQ (asked.load(), 1);
    EXPECT_NE (askedOn, std::this_thread::get_id());

    type.scanForDevices();
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ({ "alpha" }));
    EXPECT_TRUE (type.getProblem().isEmpty());
    EXPECT_EQ (asked.load(), 1);
}

namespace
{
// Devices that answer each for itself: the open of "stuck" waits behind the gate, the others'
// do not. The type itself always answers.
class StuckDeviceType : public juce::AudioIODeviceType
{
public:
    explicit StuckDeviceType (std::shared_ptr<Gate> gate) : juce::AudioIODeviceType ("Fake"), m_gate (std::move (gate)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : m_names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? m_names.indexOf (device->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        struct Device : public FakeDevice
        {
            Device (const juce::String& name, std::shared_ptr<Gate> gate) : FakeDevice (name), m_gate (std::move (gate)) {}

            juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
            {
                if (m_gate != nullptr)
                    m_gate->pass();

                return {};
            }

            std::shared_ptr<Gate> m_gate;
        };

        return new Device (outputDeviceName, outputDeviceName == "stuck" ? m_gate : nullptr);
    }

private:
    std::shared_ptr<Gate> m_gate;
    const juce::StringArray m_names { "stuck", "fine" };
};
} // namespace

// A device that does not answer costs its caller the bounded wait once and is named as the device
// that did not answer; the type's other devices are made and opened meanwhile, while the one that
// did not answer, or one that shares its output or input, fails at once until its request has
// ended, as the type tells beforehand. Each device is handed out wrapped.
TEST (BoundedDeviceType, EachDeviceOnItsOwnAnswersForItselfAlone)
{
    qrvtest::GateScope gate (false);
    std::atomic<int> wrapped { 0 };
    auto type = kor::BoundedDeviceType::eachDeviceOnItsOwn (std::make_unique<StuckDeviceType> (gate.gate), answeredBoundMs,
                                                            [&] (std::unique_ptr<juce::AudioIODevice> device)
    {
        ++wrapped;
        return device;
    });
    type->scanForDevices();
    ASSERT_TRUE (type->isServerAnswering()) << "the scan was not answered: " << type->getProblem();
    std::unique_ptr<juce::AudioIODevice> stuck (type->createDevice ("stuck", {}));
    ASSERT_NE (stuck, nullptr);
    ASSERT_EQ (stuck->getLastError(), "") << "the device was not made";
    EXPECT_EQ (type->describeNotAnswering ("stuck", {}), "");

    type->setTimeoutMs (timeoutMs);

    {
        const qrvtest::GateOpener guard (gate.gate, hangMs);
        const int opened = millisecondsTaken ([&] { EXPECT_EQ (stuck->open (0, 3, 48000.0, 512), "the device did not answer within 0.2 s"); });
        EXPECT_GE (opened, timeoutMs - 10);
        EXPECT_LT (opened, hangMs) << "waited on the device";
    }

    EXPECT_FALSE (stuck->isOpen());
    EXPECT_FALSE (type->isServerAnswering());
    EXPECT_EQ (type->describeNotAnswering(), "the device did not answer within 0.2 s");
    EXPECT_EQ (type->getNotAnsweringDeviceName(), "stuck");

    struct Case
    {
        const char* output;
        const char* input;
        bool answers;
    };

    const Case cases[] = { { "stuck", "", false }, { "fine", "stuck", false }, { "", "stuck", false }, { "fine", "", true }, { "fine", "fine", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.output) + " / " + c.input);
        EXPECT_EQ (type->describeNotAnswering (c.output, c.input), c.answers ? "" : "the device did not answer within 0.2 s");
    }

    type->setTimeoutMs (answeredBoundMs);
    std::unique_ptr<juce::AudioIODevice> fine (type->createDevice ("fine", {}));
    ASSERT_NE (fine, nullptr);
    EXPECT_TRUE (fine->open (0, 3, 48000.0, 512).isEmpty());
    EXPECT_TRUE (fine->isOpen());
    EXPECT_TRUE (type->isServerAnswering()) << "the device last made answers";
    EXPECT_TRUE (type->getNotAnsweringDeviceName().isEmpty());
    EXPECT_EQ (wrapped.load(), 2);

    // Asked again while its open still waits, under its own names or sharing one: not made, no
    // wait, and named as the device that did not answer.
    for (const auto& [output, input] : { std::pair<const char*, const char*> ("stuck", ""), { "fine", "stuck" } })
    {
        SCOPED_TRACE (juce::String (output) + " / " + input);
        std::unique_ptr<juce::AudioIODevice> again;
        EXPECT_EQ (waitsOf ([&] { again.reset (type->createDevice (output, input)); }), 0);
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->getLastError(), "the device did not answer within 0.2 s");
        EXPECT_EQ (type->getProblem(), "the device did not answer within 0.2 s");
        EXPECT_FALSE (type->isServerAnswering());
        EXPECT_EQ (type->getNotAnsweringDeviceName(), output);
    }

    EXPECT_EQ (gate->requests.load(), 1);

    gate->open();
    std::unique_ptr<juce::AudioIODevice> again;
    EXPECT_TRUE (eventually ([&]
    {
        again.reset (type->createDevice ("stuck", {}));
        return again != nullptr && again->getLastError().isEmpty();
    }));
    EXPECT_TRUE (again->open (0, 3, 48000.0, 512).isEmpty());
    EXPECT_TRUE (type->getProblem().isEmpty());
    EXPECT_EQ (type->describeNotAnswering ("stuck", {}), "");
}

// A server that ends while a request waits on it: the scan that then finds no device, and the
// device that then cannot be made, fail with the owner's reason (a server that does not run), which
// the type keeps until a later request finds the server's devices again.
TEST (BoundedDeviceType, AServerThatEndsWhileARequestWaitsIsNamedByTheOwnersReason)
{
    qrvtest::GateScope gate;
    auto ended = std::make_shared<std::atomic<bool>> (false);
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate.gate, ended), answeredBoundMs, [] { return false; }, [ended]
    {
        return ended->load() ? juce::String ("no Fake server running") : juce::String();
    });
    type.scanForDevices();
    ASSERT_TRUE (type.isServerAnswering()) << "the scan was not answered: " << type.getProblem();
    ASSERT_EQ (type.getDeviceNames (false), juce::StringArray ({ "alpha", "beta" }));
    EXPECT_EQ (type.getWhyNoDevices(), "");

    // The server is held while the request waits on it, and ends there.
    const auto endWhileAsked = [&] (const std::function<void()> request)
    {
        gate->close();
        const int asked = gate->requests.load();
        std::thread ending ([&]
        {
            qrvtest::waitFor ([&] { return gate->requests.load() > asked; }, hangMs);
            ended->store (true);
            gate->open();
        });
        request();
        ending.join();
    };

    std::unique_ptr<juce::AudioIODevice> device;
    endWhileAsked ([&] { device.reset (type.createDevice ("alpha", {})); });
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getLastError(), "no Fake server running");
    EXPECT_EQ (type.getProblem(), "no Fake server running");
    EXPECT_EQ (type.getWhyNoDevices(), "no Fake server running");
    EXPECT_TRUE (type.isServerAnswering());

    ended->store (false);
    type.scanForDevices();
    EXPECT_EQ (type.getWhyNoDevices(), "");

    endWhileAsked ([&] { type.scanForDevices(); });
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    EXPECT_EQ (type.getProblem(), "no Fake server running");
    EXPECT_EQ (type.getWhyNoDevices(), "no Fake server running");

    // A server runs again: a device made clears the reason.
    ended->store (false);
    device.reset (type.createDevice ("alpha", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getLastError(), "");
    EXPECT_EQ (type.getWhyNoDevices(), "");
}
