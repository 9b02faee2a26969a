#pragma once

#include "kor/audio/ServerRequests.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <map>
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
// a server that does not run, say); the answer is the problem reported for it. So does the making
// of a device that comes out without channels, or not at all: the server may have ended while the
// request waited on it (after the device manager's close of the device before, say), and the
// device then fails with that reason.
//
// A type whose devices answer each for itself (ALSA's: a plugin that talks to a sound server that
// hangs, a driver stuck on an interface that was pulled out, a pipe nobody reads) is made with
// `eachDeviceOnItsOwn`: the scan and the making of a device are asked of the type ("the ALSA
// devices did not answer"), while the open, close and deletion of a device are asked of that
// device alone ("the device did not answer"), so one device that hangs leaves the others usable;
// a device asked for again while it has not answered fails at once.
class BoundedDeviceType : public juce::AudioIODeviceType
{
public:
    // Wraps a device of the framework's type as it is made (on the request's thread).
    using DeviceWrapper = std::function<std::unique_ptr<juce::AudioIODevice> (std::unique_ptr<juce::AudioIODevice>)>;

    BoundedDeviceType (std::unique_ptr<juce::AudioIODeviceType> inner, int timeoutMs,
                       std::function<bool()> mayHaveDevices = {}, std::function<juce::String()> whyNoDevices = {},
                       DeviceWrapper wrap = {});
    ~BoundedDeviceType() override;

    static std::unique_ptr<BoundedDeviceType> eachDeviceOnItsOwn (std::unique_ptr<juce::AudioIODeviceType> inner, int timeoutMs,
                                                                  DeviceWrapper wrap = {});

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

    // The owner's reason why the server has no devices ("no JACK server running"), as the last
    // request that found none or could not make one was told; empty once a later request found
    // devices or made one, and for a type without an owner's reason.
    const juce::String& getWhyNoDevices() const noexcept { return m_noDevicesReason; }

    // Whether no request to the server is left waiting (for a type whose devices answer each for
    // itself: to the type, or to the device last made).
    bool isServerAnswering() const { return findNotAnswering() == nullptr; }

    // "the JACK server did not answer within 5 s", "the device did not answer within 5 s".
    juce::String describeNotAnswering() const;

    // Why a device of these names, asked for now, would fail at once without being asked: a
    // request to the server is left waiting, or, for a type whose devices answer each for itself,
    // one to the type or to a device that shares either name (the same output or input, which
    // waits the same way). Empty when it would be asked.
    juce::String describeNotAnswering (const juce::String& outputDeviceName, const juce::String& inputDeviceName) const;

    // The bound of the requests made from now on, the type's and its devices' (those made already
    // included).
    void setTimeoutMs (int timeoutMs);

    // For a type whose devices answer each for itself: the output (or input) name of the device
    // last made while it has not answered; empty otherwise.
    juce::String getNotAnsweringDeviceName() const;

private:
    class FailedDevice;
    struct Inner;

    // The requests of a device that answers for itself, by the names it is made for.
    std::shared_ptr<ServerRequests> requestsOfDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName);
    // The requests left waiting that keep the type or its last device from answering; null if none.
    const ServerRequests* findNotAnswering() const;
    // The requests left waiting of a device that shares a name with these; null if none.
    std::shared_ptr<ServerRequests> findDeviceNotAnswering (const juce::String& outputDeviceName, const juce::String& inputDeviceName) const;

    const std::function<bool()> m_mayHaveDevices;
    const std::function<juce::String()> m_whyNoDevices;
    std::shared_ptr<Inner> m_inner;
    std::shared_ptr<ServerRequests> m_requests;
    juce::StringArray m_inputNames, m_outputNames;
    int m_defaultInput = 0, m_defaultOutput = 0;
    bool m_separateInputsAndOutputs = true;
    juce::String m_problem;
    juce::String m_noDevicesReason;

    // Set for a type whose devices answer each for itself.
    bool m_eachDeviceOnItsOwn = false;
    DeviceWrapper m_wrap;
    std::map<juce::String, std::shared_ptr<ServerRequests>> m_deviceRequests;
    std::shared_ptr<ServerRequests> m_lastDeviceRequests;
    juce::String m_lastDeviceName;

    JUCE_DECLARE_NON_COPYABLE (BoundedDeviceType)
};

} // namespace kor
