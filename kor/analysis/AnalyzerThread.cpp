#include "kor/analysis/AnalyzerThread.h"

namespace kor
{

AnalyzerThread::AnalyzerThread() : juce::Thread ("kor_analyzer_thread")
{
}

AnalyzerThread::~AnalyzerThread()
{
    stopThread (2000);
}

void AnalyzerThread::run()
{
    prepareFft (defaultFftOrder);

    while (! threadShouldExit())
        wait (100);
}

void AnalyzerThread::prepareFft (int order)
{
    const juce::ScopedLock guard (m_fftLock);

    if (m_fft != nullptr)
        return;

    m_fft = std::make_unique<juce::dsp::FFT> (order);
    m_window = createWindow (m_windowingMethod);
}

bool AnalyzerThread::hasFft() const
{
    const juce::ScopedLock guard (m_fftLock);
    return m_fft != nullptr;
}

int AnalyzerThread::getFftSize() const
{
    const juce::ScopedLock guard (m_fftLock);
    return m_fft != nullptr ? m_fft->getSize() : 0;
}

int AnalyzerThread::getWindowingMethod() const
{
    const juce::ScopedLock guard (m_fftLock);
    return m_windowingMethod;
}

void AnalyzerThread::setWindowingMethod (int method)
{
    // The old table is freed only once the new one is in place, all under the lock the thread
    // holds while it uses the table.
    const juce::ScopedLock guard (m_fftLock);

    if (m_fft != nullptr)
        m_window = createWindow (method);

    m_windowingMethod = method;
}

void AnalyzerThread::applyWindow (float* samples, int numSamples) const
{
    const juce::ScopedLock guard (m_fftLock);

    if (m_window != nullptr && m_fft != nullptr)
        m_window->multiplyWithWindowingTable (samples, static_cast<size_t> (juce::jmin (numSamples, m_fft->getSize())));
}

std::unique_ptr<juce::dsp::WindowingFunction<float>> AnalyzerThread::createWindow (int method) const
{
    using Window = juce::dsp::WindowingFunction<float>;
    const auto safeMethod = juce::isPositiveAndBelow (method, static_cast<int> (Window::numWindowingMethods)) ? method : kaiserWindow;
    return std::make_unique<Window> (static_cast<size_t> (m_fft->getSize()), static_cast<Window::WindowingMethod> (safeMethod));
}

} // namespace kor
