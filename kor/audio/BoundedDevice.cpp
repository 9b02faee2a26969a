/*
 * Passes calls on to a framework device held in a shared block, and sends its open, close and
 * deletion through the server's bounded requests. Each request and its late hand-back hold shares
 * of that block, so neither needs this object to be alive when it ends. After a request, the
 * outcome decides who owns the device: answered keeps it here, left waiting drops this object's
 * share, and not asked either keeps it or hands it back. An empty m_held is the one sign that the
 * device is gone, and callers then see a closed device with m_error as its reason.
 */
#include "kor/audio/BoundedDevice.h"

#include "kor/core/Logger.h"

namespace kor
{

// The framework's device with what it refers to, shared with the thread of a request: a request
// left waiting keeps it until its thread hands it back.
struct BoundedDevice::Held
{
    // Declared before the device so that it is destroyed after it: the device may still refer to
    // what this holds.
    std::shared_ptr<void> keepAlive;
    std::unique_ptr<juce::AudioIODevice> device;
};

namespace
{
// What a request left waiting does once it has ended: hands the device back to be closed and
// deleted (nothing when the request was its deletion).
template <typename HeldPtr>
std::function<void()> handBackOnceEnded (const std::shared_ptr<ServerRequests>& server, const HeldPtr& held)
{
    // A template because Held is private to BoundedDevice and cannot be named here. When the
    // request was the deletion, held->device is already null by the time this runs.
    return [server, held] { server->handBack (std::move (held->device), std::move (held->keepAlive)); };
}
} // namespace

BoundedDevice::BoundedDevice (std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<ServerRequests> server,
                              std::shared_ptr<void> keepAlive, const juce::String& outputDeviceName,
                              const juce::String& inputDeviceName)
    : juce::AudioIODevice (device->getName(), device->getTypeName()),
      m_server (std::move (server)),
      m_held (std::make_shared<Held>()),
      m_outputDeviceName (outputDeviceName),
      m_inputDeviceName (inputDeviceName)
{
    m_held->keepAlive = std::move (keepAlive);
    // Moved only here, since the base class initializer still reads the name and type name from
    // the parameter.
    m_held->device = std::move (device);
}

BoundedDevice::~BoundedDevice()
{
    // The close comes first, and false from it means the device has already left this object, so
    // there is nothing to delete.
    if (m_held == nullptr || ! closeHeld())
        return;

    // The deletion lets the server's client go, which asks the server too. Left waiting, its
    // thread finishes it alone.
    const auto held = m_held;
    const auto outcome = m_server->run ([held] { held->device.reset(); }, handBackOnceEnded (m_server, held));

    // The third outcome, answered, needs nothing more: the device is gone, and keepAlive goes with
    // the last share of the block.
    if (outcome == ServerRequests::Outcome::leftWaiting)
        giveUp ("deletion");
    else if (outcome == ServerRequests::Outcome::notAnswering)
        m_server->handBack (std::move (m_held->device), std::move (m_held->keepAlive));
}

// An answered request leaves m_error alone, so an error from an earlier open outlasts a later
// close; only an answered open clears it.
bool BoundedDevice::settle (ServerRequests::Outcome outcome, const char* step)
{
    if (outcome == ServerRequests::Outcome::answered)
        return true;

    m_error = m_server->describeNotAnswering();

    if (outcome == ServerRequests::Outcome::leftWaiting)
        giveUp (step);

    return false;
}

void BoundedDevice::giveUp (const char* step)
{
    // Set again because the destructor comes here without going through settle.
    m_error = m_server->describeNotAnswering();
    kor::logFault ("Left the " + juce::String (step) + " of audio device [" + getName() + "] to a thread of its own: " + m_error);
    // Drops this object's share only; the waiting request still holds the block.
    m_held.reset();
}

bool BoundedDevice::closeHeld()
{
    // Here, so that its callback hears of the stop on this thread, and never from the request's.
    m_held->device->stop();

    // A copy for the lambdas to capture instead of `this`, which may be destroyed while the
    // request still waits.
    const auto held = m_held;
    const auto outcome = m_server->run ([held] { held->device->close(); }, handBackOnceEnded (m_server, held));

    // Not asked (an earlier request still waits on the server): it is closed once the server
    // answers again.
    if (outcome == ServerRequests::Outcome::notAnswering)
    {
        m_error = m_server->describeNotAnswering();
        kor::logFault ("Left the close of audio device [" + getName() + "] until its server answers: " + m_error);
        // Unlike an open that was not asked, which keeps the device for another try, a close gives
        // it away here, so this object cannot be opened again.
        m_server->handBack (std::move (m_held->device), std::move (m_held->keepAlive));
        m_held.reset();
        return false;
    }

    return settle (outcome, "close");
}

juce::String BoundedDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                                  int bufferSizeSamples)
{
    // For example, an open left waiting has emptied m_held through settle and giveUp: a second
    // open returns the same error at once, isOpen() is false and close() does nothing.
    if (m_held == nullptr)
        return m_error;

    m_held->device->stop();

    const auto held = m_held;
    // Shared with the request, whose thread may write it after this call has returned.
    auto result = std::make_shared<juce::String>();
    const auto outcome = m_server->run ([held, result, inputChannels, outputChannels, sampleRate, bufferSizeSamples]
                                        { *result = held->device->open (inputChannels, outputChannels, sampleRate, bufferSizeSamples); },
                                        handBackOnceEnded (m_server, held));

    if (! settle (outcome, "open"))
        return m_error;

    m_error.clear();
    // Read only once the request has ended, as its thread could still be writing before that. It
    // may hold the device's own failure text while m_error is empty.
    return *result;
}

void BoundedDevice::close()
{
    if (m_held != nullptr)
        closeHeld();
}

juce::String BoundedDevice::getLastError()
{
    // The server's error goes before the device's own, which is asked only while the device is
    // still held.
    if (m_error.isNotEmpty() || m_held == nullptr)
        return m_error;

    return m_held->device->getLastError();
}

juce::StringArray BoundedDevice::getOutputChannelNames()
{
    return m_held != nullptr ? m_held->device->getOutputChannelNames() : juce::StringArray();
}

juce::StringArray BoundedDevice::getInputChannelNames()
{
    return m_held != nullptr ? m_held->device->getInputChannelNames() : juce::StringArray();
}

juce::Array<double> BoundedDevice::getAvailableSampleRates()
{
    return m_held != nullptr ? m_held->device->getAvailableSampleRates() : juce::Array<double>();
}

juce::Array<int> BoundedDevice::getAvailableBufferSizes()
{
    return m_held != nullptr ? m_held->device->getAvailableBufferSizes() : juce::Array<int>();
}

int BoundedDevice::getDefaultBufferSize()
{
    return m_held != nullptr ? m_held->device->getDefaultBufferSize() : 0;
}

bool BoundedDevice::isOpen()
{
    // False once the device is given up, even if its open later succeeds on the request's thread.
    return m_held != nullptr && m_held->device->isOpen();
}

void BoundedDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (m_held != nullptr)
        m_held->device->start (callback);
}

void BoundedDevice::stop()
{
    if (m_held != nullptr)
        m_held->device->stop();
}

bool BoundedDevice::isPlaying()
{
    return m_held != nullptr && m_held->device->isPlaying();
}

int BoundedDevice::getCurrentBufferSizeSamples()
{
    return m_held != nullptr ? m_held->device->getCurrentBufferSizeSamples() : 0;
}

double BoundedDevice::getCurrentSampleRate()
{
    // Zero without a device, as is the buffer size, so a caller has to check before dividing by
    // either.
    return m_held != nullptr ? m_held->device->getCurrentSampleRate() : 0.0;
}

int BoundedDevice::getCurrentBitDepth()
{
    return m_held != nullptr ? m_held->device->getCurrentBitDepth() : 0;
}

juce::BigInteger BoundedDevice::getActiveOutputChannels() const
{
    return m_held != nullptr ? m_held->device->getActiveOutputChannels() : juce::BigInteger();
}

juce::BigInteger BoundedDevice::getActiveInputChannels() const
{
    return m_held != nullptr ? m_held->device->getActiveInputChannels() : juce::BigInteger();
}

int BoundedDevice::getOutputLatencyInSamples()
{
    return m_held != nullptr ? m_held->device->getOutputLatencyInSamples() : 0;
}

int BoundedDevice::getInputLatencyInSamples()
{
    return m_held != nullptr ? m_held->device->getInputLatencyInSamples() : 0;
}

bool BoundedDevice::hasControlPanel() const
{
    return m_held != nullptr && m_held->device->hasControlPanel();
}

bool BoundedDevice::showControlPanel()
{
    return m_held != nullptr && m_held->device->showControlPanel();
}

bool BoundedDevice::setAudioPreprocessingEnabled (bool shouldBeEnabled)
{
    return m_held != nullptr && m_held->device->setAudioPreprocessingEnabled (shouldBeEnabled);
}

int BoundedDevice::getXRunCount() const noexcept
{
    // -1 is the framework's own value for a device that does not count xruns, distinct from a
    // count of 0.
    return m_held != nullptr ? m_held->device->getXRunCount() : -1;
}

} // namespace kor
