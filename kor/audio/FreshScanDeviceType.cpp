#include "kor/audio/FreshScanDeviceType.h"

namespace kor
{

FreshScanDeviceType::FreshScanDeviceType (std::function<juce::AudioIODeviceType*()> make)
    : FreshScanDeviceType (make, make())
{
}

FreshScanDeviceType::FreshScanDeviceType (std::function<juce::AudioIODeviceType*()> make, juce::AudioIODeviceType* first)
    : juce::AudioIODeviceType (first->getTypeName()), m_make (std::move (make)), m_inner (first)
{
}

void FreshScanDeviceType::scanForDevices()
{
    // The first scan uses the type made with this one; each later one a new type, which has not
    // looked yet.
    if (m_scanned)
        if (std::unique_ptr<juce::AudioIODeviceType> fresh (m_make()); fresh != nullptr)
            m_inner = std::move (fresh);

    m_scanned = true;
    m_inner->scanForDevices();
}

juce::StringArray FreshScanDeviceType::getDeviceNames (bool wantInputNames) const
{
    return m_scanned ? m_inner->getDeviceNames (wantInputNames) : juce::StringArray();
}

int FreshScanDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return m_scanned ? m_inner->getDefaultDeviceIndex (forInput) : -1;
}

int FreshScanDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The framework's types find a device by its own identity, whichever type object made it.
    return m_scanned ? m_inner->getIndexOfDevice (device, asInput) : -1;
}

bool FreshScanDeviceType::hasSeparateInputsAndOutputs() const
{
    return m_inner->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* FreshScanDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (! m_scanned)
        scanForDevices();

    return m_inner->createDevice (outputDeviceName, inputDeviceName);
}

} // namespace kor
