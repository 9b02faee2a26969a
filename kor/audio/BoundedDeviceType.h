#pragma once

#include "kor/audio/ServerRequests.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace kor
{

// A device type whose devices sit behind a sound server that may not answer (a JACK server that
// hangs keeps a client that asks it waiting until it goes on). It passes everything to a device
// type of the framework, but what asks the server (the device scan, the making of a device, and
// the open, close and deletion of a device made, kor::BoundedDevice) is a bounded request
// (kor::ServerRequests): the caller waits a bounded time. A server that does not answer in that
// time counts as not answering until the request left waiting has ended: a scan then finds what
// the last scan that was answered found, and a device asked of it is one that cannot open; the
// framework's type is never used by two threads at once.
//
// A server can also turn a request away for a moment (a JACK server does while another server on
// the machine ends): the scan then finds nothing, or the device made has no channels. Where the
// owner can tell that the server may have devices after all (`mayHaveDevices`, asked on the
// request's thread), the request is made again after a short pause, for up to half the bound.
//
// A scan that finds no device at all asks the owner why (`whyNoDevices`, on the request's thread:
// a server that does not run, say); the answer is the problem reported for it.
class BoundedDeviceType : public juce::AudioIODeviceType
{
public:
    BoundedDeviceType (std::unique_ptr<juce::AudioIODeviceType> inner, int timeoutMs,
                       std::function<bool()> mayHaveDevices = {}, std::function<juce::String()> whyNoDevices = {});
    ~BoundedDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return m_separateInputsAndOutputs; }

    // A kor::BoundedDevice around the framework's device. A device that cannot be made because
    // the server did not answer comes back as a device that reports that as its error, which the
    // device manager passes on.
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    // Why the last scan or device found nothing: the server did not answer in time, or the reason
    // the owner gave for a scan that found no device; empty when the server answered with devices.
    const juce::String& getProblem() const noexcept { return m_problem; }

    // Whether no request to the server is left waiting.
    bool isServerAnswering() const { return m_requests->isAnswering(); }

    // "the JACK server did not answer within 5 s".
    juce::String describeNotAnswering() const { return m_requests->describeNotAnswering(); }

private:
    class FailedDevice;
    struct Inner;

    const std::function<bool()> m_mayHaveDevices;
    const std::function<juce::String()> m_whyNoDevices;
    std::shared_ptr<Inner> m_inner;
    std::shared_ptr<ServerRequests> m_requests;
    juce::StringArray m_inputNames, m_outputNames;
    int m_defaultInput = 0, m_defaultOutput = 0;
    bool m_separateInputsAndOutputs = true;
    juce::String m_problem;

    JUCE_DECLARE_NON_COPYABLE (BoundedDeviceType)
};

} // namespace kor
