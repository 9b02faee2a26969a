#include "engine/AudioTransportSource.h"

#include "kor/core/PlaceholderCalls.h"

namespace qrv
{

AudioTransportSource::AudioTransportSource() = default;

AudioTransportSource::~AudioTransportSource() = default;

void AudioTransportSource::setPosition (double seconds)
{
    kor::PlaceholderCalls::record ("AudioTransportSource::setPosition " + juce::String (seconds));
    const juce::ScopedLock guard (m_lock);
    m_position = seconds;
}

double AudioTransportSource::getCurrentPosition() const
{
    const juce::ScopedLock guard (m_lock);
    return m_position;
}

void AudioTransportSource::createResamplingSource()
{
    m_resamplingSource = std::make_unique<kor::ResamplingAudioSource> (m_highQualityResampling);
}

} // namespace qrv
