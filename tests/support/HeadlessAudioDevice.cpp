/*
 * Stands in for sound hardware: the devices have made-up names and channel counts, and audio moves
 * only when a test calls pump(). The device type lists and creates them for JUCE's device manager,
 * which then opens and starts one with its callback. pump() asks that callback for one block on
 * the calling thread and hands it to the test. The callback pointer is shared by start, stop, pump
 * and error reports, so a lock guards it.
 */
#include "support/HeadlessAudioDevice.h"

namespace qrvtest
{

namespace
{
struct DeviceSpec
{
    const char* name;
    int numOutputs;
    bool failsToOpen;
};

// Listing, index lookup and creation all go by this table, so a new row is enough to add a device.
// A device's index is its row number.
const DeviceSpec deviceSpecs[] = { { "Headless Stereo", 2, false },
                                   { "Headless 5.1", 6, false },
                                   { "Headless 7.1", 8, false },
                                   { "Headless 160", 160, false },
                                   { "Headless Failing", 2, true } };
} // namespace

HeadlessAudioDevice::HeadlessAudioDevice (const juce::String& name, int numOutputs, bool failsToOpen)
    : juce::AudioIODevice (name, HeadlessAudioDeviceType::typeName), m_numOutputs (numOutputs), m_failsToOpen (failsToOpen)
{
}

HeadlessAudioDevice::~HeadlessAudioDevice()
{
    close();
}

juce::StringArray HeadlessAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;

    for (int i = 0; i < m_numOutputs; ++i)
        names.add ("Out " + juce::String (i + 1));

    return names;
}

juce::String HeadlessAudioDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double sampleRate,
                                        int bufferSizeSamples)
{
    // Reopening stops a running callback first, before the rate, block size or channels change
    // under it.
    close();

    // The device stays closed after a failure, so a later start() does nothing.
    if (m_failsToOpen)
    {
        m_lastError = failureText;
        return m_lastError;
    }

    m_sampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    m_bufferSize = bufferSizeSamples > 0 ? bufferSizeSamples : getDefaultBufferSize();
    m_activeOutputs = outputChannels;
    // Channels the device does not have are cleared. With 2 outputs and bits 0 to 3 requested, the
    // highest bit is 3, so 3 + 1 - 2 = 2 bits are cleared from bit 2 on. With no bits set the
    // highest is -1, and jmax keeps the length from going negative.
    m_activeOutputs.setRange (m_numOutputs, juce::jmax (0, m_activeOutputs.getHighestBit() + 1 - m_numOutputs), false);
    // setOutputsShown() needs this copy to bring back the channels after hiding them.
    m_openedOutputs = m_activeOutputs;
    m_lastError.clear();
    m_isOpen = true;
    return {};
}

void HeadlessAudioDevice::close()
{
    stop();
    m_isOpen = false;
}

void HeadlessAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (! m_isOpen || callback == nullptr)
        return;

    // The callback prepares itself before it is stored, so pump() cannot ask it for audio too
    // early.
    callback->audioDeviceAboutToStart (this);
    const juce::ScopedLock guard (m_callbackLock);
    m_callback = callback;
}

void HeadlessAudioDevice::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;

    {
        const juce::ScopedLock guard (m_callbackLock);
        // Taking the pointer out under the lock waits for a block in progress and keeps later ones
        // from starting. The callback is told afterwards, outside the lock, and a second stop()
        // finds null and tells nobody.
        std::swap (old, m_callback);
    }

    if (old != nullptr)
        old->audioDeviceStopped();
}

bool HeadlessAudioDevice::isPlaying()
{
    const juce::ScopedLock guard (m_callbackLock);
    return m_callback != nullptr;
}

bool HeadlessAudioDevice::pump (juce::AudioBuffer<float>& output, int numSamples)
{
    const int length = numSamples > 0 ? numSamples : m_bufferSize;
    // The buffer has one channel per active output, packed together: with outputs 0 and 2 active
    // it has channels 0 and 1.
    output.setSize (m_activeOutputs.countNumberOfSetBits(), length, false, false, true);

    // A real device hands over whatever its buffer held before.
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (output.getWritePointer (channel), 0.25f, length);

    // The lock is held through the whole callback, so stop() on another thread cannot return in
    // the middle of a block. Without a callback the buffer keeps its 0.25 fill and the result is
    // false.
    const juce::ScopedLock guard (m_callbackLock);

    if (m_callback == nullptr)
        return false;

    m_callback->audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), output.getNumChannels(),
                                                  length, {});
    return true;
}

void HeadlessAudioDevice::reportError (const juce::String& text)
{
    const juce::ScopedLock guard (m_callbackLock);

    if (m_callback != nullptr)
        m_callback->audioDeviceError (text);
}

void HeadlessAudioDevice::setOutputsShown (bool shown)
{
    juce::AudioIODeviceCallback* running = nullptr;

    {
        const juce::ScopedLock guard (m_callbackLock);
        // stop() clears the callback, so it is remembered here to be started again. The restart
        // makes it prepare anew and see the changed channels; while they are hidden, pump() works
        // with 0 channels.
        running = m_callback;
    }

    stop();
    m_activeOutputs = shown ? m_openedOutputs : juce::BigInteger();

    if (running != nullptr)
        start (running);
}

HeadlessAudioDeviceType::HeadlessAudioDeviceType() : juce::AudioIODeviceType (typeName) {}

juce::StringArray HeadlessAudioDeviceType::getDeviceNames (bool) const
{
    // A type without separate inputs and outputs lists the same devices for both: the manager
    // checks a set-up's input name, which a device page sets to the output name, against them.
    juce::StringArray names;

    for (const auto& spec : deviceSpecs)
        names.add (spec.name);

    return names;
}

int HeadlessAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // Devices have no inputs, so asking for an input index gives -1, as does a null device.
    return device == nullptr || asInput ? -1 : getDeviceNames (false).indexOf (device->getName());
}

juce::AudioIODevice* HeadlessAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String&)
{
    // The caller owns the new device. The input name is ignored, and an unknown output name gives
    // null.
    for (const auto& spec : deviceSpecs)
        if (outputDeviceName == spec.name)
            return new HeadlessAudioDevice (spec.name, spec.numOutputs, spec.failsToOpen);

    return nullptr;
}

void addHeadlessDeviceType (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<HeadlessAudioDeviceType>());
}

HeadlessAudioDevice* getHeadlessDevice (juce::AudioDeviceManager& manager)
{
    // Null when no device is open or the current one is of another kind.
    return dynamic_cast<HeadlessAudioDevice*> (manager.getCurrentAudioDevice());
}

std::unique_ptr<juce::XmlElement> headlessDeviceState (const juce::String& deviceName, double sampleRate, int bufferSize,
                                                       int numOutputs)
{
    auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    state->setAttribute ("deviceType", HeadlessAudioDeviceType::typeName);
    state->setAttribute ("audioOutputDeviceName", deviceName);
    state->setAttribute ("audioDeviceRate", sampleRate);
    state->setAttribute ("audioDeviceBufferSize", bufferSize);

    // The manager reads this as a binary number, so 2 outputs give "11", bits 0 and 1. Without the
    // attribute it uses its default output channels.
    if (numOutputs > 0)
        state->setAttribute ("audioDeviceOutChans", juce::String::repeatedString ("1", numOutputs));

    return state;
}

} // namespace qrvtest
