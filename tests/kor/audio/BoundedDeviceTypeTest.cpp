#include "kor/audio/BoundedDeviceType.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// Whether the server answers: while closed, every request to it waits.
class Gate
{
public:
    void open()
    {
        {
            const std::lock_guard<std::mutex> guard (m_lock);
            m_open = true;
        }

        m_opened.notify_all();
    }

    void pass()
    {
        std::unique_lock<std::mutex> guard (m_lock);
        m_opened.wait (guard, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
};

std::atomic<int> devicesMade { 0 };
std::atomic<int> devicesAlive { 0 };

class FakeDevice : public juce::AudioIODevice
{
public:
    explicit FakeDevice (const juce::String& deviceName) : juce::AudioIODevice (deviceName, "Fake")
    {
        ++devicesMade;
        ++devicesAlive;
    }

    ~FakeDevice() override { --devicesAlive; }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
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
};

// A device type that asks a server behind the gate for everything.
class FakeServerType : public juce::AudioIODeviceType
{
public:
    explicit FakeServerType (Gate& gate) : juce::AudioIODeviceType ("Fake"), m_gate (gate) {}

    void scanForDevices() override
    {
        m_gate.pass();
        m_names = { "alpha", "beta" };
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : m_names; }
    int getDefaultDeviceIndex (bool) const override { return 1; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? m_names.indexOf (device->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String&) override
    {
        m_gate.pass();
        return outputDeviceName.isNotEmpty() ? new FakeDevice (outputDeviceName) : nullptr;
    }

private:
    Gate& m_gate;
    juce::StringArray m_names;
};

constexpr int timeoutMs = 200;

template <typename Action>
int millisecondsTaken (Action action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return static_cast<int> (std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count());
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
    Gate gate;
    gate.open();
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate), timeoutMs);

    type.scanForDevices();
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
    Gate gate;
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate), timeoutMs);

    const int scanned = millisecondsTaken ([&] { type.scanForDevices(); });
    EXPECT_GE (scanned, timeoutMs - 10);
    EXPECT_LT (scanned, 10 * timeoutMs);
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    EXPECT_EQ (type.getProblem(), "the Fake server did not answer within 0.2 s");

    std::unique_ptr<juce::AudioIODevice> failed;
    EXPECT_LT (millisecondsTaken ([&] { failed.reset (type.createDevice ("alpha", {})); }), timeoutMs / 2);
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (failed->getLastError(), "the Fake server did not answer within 0.2 s");
    EXPECT_FALSE (failed->isOpen());
    EXPECT_LT (millisecondsTaken ([&] { type.scanForDevices(); }), timeoutMs / 2);

    gate.open();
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
    Gate gate;
    kor::BoundedDeviceType type (std::make_unique<FakeServerType> (gate), timeoutMs);
    const int made = devicesMade.load();
    const int alive = devicesAlive.load();

    std::unique_ptr<juce::AudioIODevice> failed (type.createDevice ("alpha", {}));
    ASSERT_NE (failed, nullptr);
    EXPECT_FALSE (failed->getLastError().isEmpty());

    gate.open();
    EXPECT_TRUE (eventually ([&] { return devicesMade.load() == made + 1 && devicesAlive.load() == alive; }))
        << "made " << devicesMade.load() - made << ", still alive " << devicesAlive.load() - alive;
}
