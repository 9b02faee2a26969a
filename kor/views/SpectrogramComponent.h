#pragma once

#include "kor/analysis/Spectrogram.h"
#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"

#include <functional>
#include <vector>

namespace kor
{

// Shows the spectrogram of the opened file: the image of the selected frequency scale for the
// shown time range and vertical range, and a frequency axis. Polled: it repaints only when forced
// or when its time range has moved since the last paint.
// Colour ids (SpectrogramComponentColourIds) are looked up on this component only.
class SpectrogramComponent : public RefreshingComponent,
                             public SpectrogramComponentColourIds,
                             public juce::ChangeListener
{
public:
    SpectrogramComponent();
    ~SpectrogramComponent() override;

    // Starts the calculation for m_files unless the spectrogram is complete or running.
    void startCalculation();

    // Draws the frequency axis over the area (also used on exported images).
    void paintFrequencyAxis (juce::Graphics& g, juce::Rectangle<int> area);

    void refresh (bool force) override;
    void reset() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    Spectrogram& getSpectrogram() noexcept { return m_spectrogram; }

    // Shown time range in seconds.
    void setVisibleRange (double start, double end) noexcept { m_visibleRange = { start, end }; }
    juce::Range<double> getVisibleRange() const noexcept { return m_visibleRange; }

    // Shown part of the image height, as fractions counted from the top of the image.
    void setVerticalRange (double start, double end) noexcept { m_verticalRange = { start, end }; }
    juce::Range<double> getVerticalRange() const noexcept { return m_verticalRange; }

    // The label inset and half the width of a label box, in pixels (the look's layout metrics).
    void setLabelMetrics (int inset, int halfWidth) noexcept
    {
        m_labelInset = inset;
        m_labelHalfWidth = halfWidth;
    }

    void setFont (const juce::Font& font) { m_font = font; }
    void setShowAxis (bool show) noexcept { m_showAxis = show; }
    double getAxisSampleRate() const noexcept { return m_axisSampleRate; }
    juce::Rectangle<int> getImageArea() const noexcept { return m_area; }

    // The source rectangle of the image of width x height pixels drawn for the ranges, for a file
    // of the duration in seconds; empty when nothing of the image is shown.
    static juce::Rectangle<int> sourceRectangle (int width, int height, double duration,
                                                 juce::Range<double> visible, juce::Range<double> vertical);

    // Called after every change message of the spectrogram.
    std::function<void()> m_onChange;

    // The audio files to show: the opened file, or every file of a multi-mono set.
    std::vector<juce::File> m_files;
    // The files as they were opened, which the spectrogram reads (kor::Spectrogram::m_opened).
    OpenedFiles m_opened;

private:
    double duration() const;
    void drawImage (juce::Graphics& g, const juce::Image& image, double duration);

    int m_labelInset = 10;
    int m_labelHalfWidth = 50;
    double m_axisSampleRate = 0.0;
    juce::Range<double> m_verticalRange { 0.0, 1.0 };
    juce::Range<double> m_visibleRange;
    juce::Range<double> m_paintedRange;
    juce::Font m_font;
    Spectrogram m_spectrogram;
    juce::Rectangle<int> m_area;
    bool m_showAxis = true;
    bool m_paintedRunning = false; // the calculation ran at the last paint

    JUCE_DECLARE_NON_COPYABLE (SpectrogramComponent)
};

} // namespace kor
