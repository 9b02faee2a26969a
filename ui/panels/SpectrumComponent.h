#pragma once

#include "kor/analysis/AnalyzerThread.h"
#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"

#include <memory>
#include <utility>
#include <vector>

namespace qrv
{

// The live spectrum of what is playing: the engine's analyzer averages what plays and hands out
// its outline; this view asks for a fresh outline whenever the analyzer has new data and fills it
// over a grid of octave lines (from 50 Hz, 100 Hz above 96 kHz) and decibel lines.
class SpectrumComponent : public kor::RefreshingComponent,
                          public SpectrumComponentColourIds
{
public:
    // Grid and outline from the engine's analyzer.
    SpectrumComponent();
    // Grid and outline from the given analyzer, which must outlive the view.
    explicit SpectrumComponent (kor::AnalyzerThread& analyzer);
    ~SpectrumComponent() override;

    // Rebuilds the octave lines for the analyzer's sample rate and the positions of the level lines.
    void updateGrid();

    // Reads the five colours (the look's where it defines them) and redraws everything.
    void updateColours();

    // The next refresh that finds no new analyzer data shows an empty spectrum; waits while frozen.
    void clear();
    bool isClearRequested() const noexcept { return m_clearRequested; }

    // Back to a full redraw; the outline is kept.
    void reset() override;
    void refresh (bool force) override;

    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // (frequency in Hz, position 0..1 across the width)
    const std::vector<std::pair<float, float>>& getOctaveLines() const noexcept { return m_octaveLines; }
    // (level in dB, position 0..1 down the plot)
    const std::vector<std::pair<float, float>>& getLevelLines() const noexcept { return m_levelLines; }
    bool isGridValid() const noexcept { return m_gridValid; }
    const juce::Path& getOutline() const noexcept { return m_outline; }
    juce::Rectangle<float> getPlotArea() const noexcept { return m_plotArea; }

    // "50", "800", "1.6k", "12.8k"
    static juce::String frequencyLabel (float frequency);

    // Set by the analyzer panel from "freeze": while frozen no new data is taken and the spectrum is grey.
    bool m_frozen = false;
    // Set by the analyzer panel from "use_gradients": fill with the vertical gradient.
    bool m_useGradient = false;
    // Height in pixels of the band at the top that holds the frequency labels.
    int m_topMargin = 25;

private:
    // From the gradient top colour at the plot's top left to the fill colour at its bottom.
    void updateFillGradient();

    // Unites the dirty area with the plot area and sets the dirty flag from the result.
    void markPlotDirty();

    kor::AnalyzerThread& m_analyzer;

    double m_lastSampleRate = 0.0;
    juce::Path m_outline;
    std::vector<std::pair<float, float>> m_octaveLines;
    std::vector<std::pair<float, float>> m_levelLines;
    bool m_gridValid = false;
    bool m_clearRequested = false;
    juce::Font m_labelFont;
    juce::Font m_levelFont;
    juce::Rectangle<float> m_plotArea;
    std::unique_ptr<juce::ColourGradient> m_fillGradient;
    juce::Colour m_labelColour = juce::Colours::black;
    juce::Colour m_gradientTopColour = juce::Colours::blue;
    juce::Colour m_fillColour = juce::Colours::blue;
    juce::Colour m_gridColour = juce::Colours::white;
    juce::Colour m_backgroundColour = juce::Colours::white;

    JUCE_DECLARE_NON_COPYABLE (SpectrumComponent)
};

} // namespace qrv
