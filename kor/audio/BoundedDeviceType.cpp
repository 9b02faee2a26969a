#include "kor/audio/BoundedDeviceType.h"

#include "kor/core/ThreadKeeper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// One request to the framework's type, shared by the waiting caller and the thread that runs it.
// The results are written by that thread before `done` and read by the caller only after it.
struct BoundedDeviceType::Job
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false; // the caller stopped waiting: what the job makes is thrown away

    juce::StringArray inputNames, outputNames;
    int defaultInput = 0, defaultOutput = 0;
    juce::String whyNoDevices;
    std::unique_ptr<juce::AudioIODevice> device;

    // Waits until the job ends or the time is up; on time-out the job is given up.
    bool waitFor (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);

        if (ended.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return done; }))
            return true;

        abandoned = true;
        return false;
    }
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
                                      std::function<bool()> mayHaveDevices, std::function<juce::String()> whyNoDevices)
    : juce::AudioIODeviceType (inner->getTypeName()),
      m_timeoutMs (timeoutMs),
      m_mayHaveDevices (std::move (mayHaveDevices)),
      m_whyNoDevices (std::move (whyNoDevices)),
      m_inner (std::move (inner))
{
    m_separateInputsAndOutputs = m_inner->hasSeparateInputsAndOutputs();
    m_inner->addListener (this);
}

BoundedDeviceType::~BoundedDeviceType()
{
    // A job still waiting for the server keeps the framework's type alive until it ends; it
    // must not tell this object anything then.
    m_inner->removeListener (this);
}

std::shared_ptr<BoundedDeviceType::Job> BoundedDeviceType::run (std::function<void (juce::AudioIODeviceType&, Job&)> work)
{
    // A request the server still keeps waiting: a new one would only queue up behind it, so the
    // server still counts as not answering.
    if (isBusy())
        return nullptr;

    m_pending.reset();

    auto job = std::make_shared<Job>();

    // A kept thread, joined at the program's end at the latest; a server that never answers holds
    // it past that only as long as the end waits.
    const bool started = ThreadKeeper::start ("kor_device_job", [job, inner = m_inner, work = std::move (work)] (const ThreadKeeper::StopFlag&)
    {
        work (*inner, *job);
        bool thrownAway = false;

        {
            const std::lock_guard<std::mutex> guard (job->lock);
            thrownAway = job->abandoned;
        }

        // Not under the lock: closing what a late server handed over may take a while again.
        if (thrownAway)
            job->device.reset();

        {
            const std::lock_guard<std::mutex> guard (job->lock);
            job->done = true;
        }

        job->ended.notify_all();
    });

    if (! started)
    {
        m_problem = "no thread could be started to ask the " + getTypeName() + " server";
        return nullptr;
    }

    if (job->waitFor (m_timeoutMs))
        return job;

    m_pending = job;
    const auto seconds = m_timeoutMs % 1000 == 0 ? juce::String (m_timeoutMs / 1000) : juce::String (m_timeoutMs / 1000.0, 1);
    m_problem = "the " + getTypeName() + " server did not answer within " + seconds + " s";
    return nullptr;
}

void BoundedDeviceType::scanForDevices()
{
    const auto job = run ([mayHaveDevices = m_mayHaveDevices, whyNoDevices = m_whyNoDevices,
                           retryMs = m_timeoutMs / 2] (juce::AudioIODeviceType& type, Job& result)
    {
        // A scan that finds no device at all while the server may have some was turned away.
        tryWhileDevicesMayBeThere (mayHaveDevices, retryMs, [&]
        {
            type.scanForDevices();
            result.inputNames = type.getDeviceNames (true);
            result.outputNames = type.getDeviceNames (false);
            return ! result.inputNames.isEmpty() || ! result.outputNames.isEmpty();
        });

        result.defaultInput = type.getDefaultDeviceIndex (true);
        result.defaultOutput = type.getDefaultDeviceIndex (false);

        if (result.inputNames.isEmpty() && result.outputNames.isEmpty() && whyNoDevices != nullptr)
            result.whyNoDevices = whyNoDevices();
    });

    if (job == nullptr)
    {
        m_inputNames.clear();
        m_outputNames.clear();
        m_defaultInput = m_defaultOutput = 0;
        return;
    }

    m_problem = job->whyNoDevices;
    m_inputNames = job->inputNames;
    m_outputNames = job->outputNames;
    m_defaultInput = job->defaultInput;
    m_defaultOutput = job->defaultOutput;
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
    // The framework's type knows its devices best, but only while no request uses it.
    if (! isBusy())
        return m_inner->getIndexOfDevice (device, asInput);

    if (device == nullptr || device->getTypeName() != getTypeName())
        return -1;

    return (asInput ? m_inputNames : m_outputNames).indexOf (device->getName());
}

bool BoundedDeviceType::isBusy() const
{
    if (m_pending == nullptr)
        return false;

    const std::lock_guard<std::mutex> guard (m_pending->lock);
    return ! m_pending->done;
}

juce::AudioIODevice* BoundedDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto job = run ([outputDeviceName, inputDeviceName, mayHaveDevices = m_mayHaveDevices,
                           retryMs = m_timeoutMs / 2] (juce::AudioIODeviceType& type, Job& result)
    {
        // A device of a listed name that shows no channel at all was turned away by its server.
        tryWhileDevicesMayBeThere (mayHaveDevices, retryMs, [&]
        {
            result.device.reset();
            result.device.reset (type.createDevice (outputDeviceName, inputDeviceName));
            return result.device == nullptr || ! result.device->getOutputChannelNames().isEmpty()
                || ! result.device->getInputChannelNames().isEmpty();
        });
    });

    if (job == nullptr)
        return new FailedDevice (outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName, getTypeName(), m_problem);

    m_problem.clear();
    return job->device.release();
}

} // namespace kor
