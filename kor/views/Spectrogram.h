#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kor
{

// The spectrogram of the whole file. Its images are computed away from the message thread and
// handed over by a job posted to the message thread.
class Spectrogram : public juce::Component
{
public:
    Spectrogram();
    ~Spectrogram() override;

    // No computation running and no image job waiting: settings that change the image may be
    // changed now.
    bool isIdle() const noexcept;

    // Posts the job that hands a finished image to the message thread.
    void processImage();

    // Stops the computation, waiting up to the time-out.
    void stopLoading (int timeoutMs);

    // Forgets the image.
    void clear();

private:
    bool m_imageJobPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Spectrogram)
    JUCE_DECLARE_NON_COPYABLE (Spectrogram)
};

} // namespace kor
