/*
 * Keeps a flag that says whether a job posted to the message thread is still waiting, which isIdle
 * reports inverted.
 */
#include "kor/views/Spectrogram.h"

#include "kor/core/PlaceholderCalls.h"

namespace kor
{

Spectrogram::Spectrogram()
{
    setName ("spectrogram");
}

Spectrogram::~Spectrogram() = default;

bool Spectrogram::isIdle() const noexcept
{
    return ! m_imageJobPending;
}

void Spectrogram::processImage()
{
    m_imageJobPending = true;
    // The job may run after the component is deleted; the weak reference then yields null and the
    // flag is left alone.
    juce::WeakReference<Spectrogram> self (this);

    juce::MessageManager::callAsync ([self]
    {
        if (auto* spectrogram = self.get())
            spectrogram->m_imageJobPending = false;
    });
}

void Spectrogram::stopLoading (int timeoutMs)
{
    kor::PlaceholderCalls::record ("Spectrogram::stopLoading " + juce::String (timeoutMs));
}

void Spectrogram::clear()
{
    kor::PlaceholderCalls::record ("Spectrogram::clear");
    repaint();
}

} // namespace kor
