#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"
#include "kor/views/LoudnessSource.h"

#include <array>

namespace kor
{

// The loudness distribution view: a histogram of 70 one-LU bins of the absolute-gated momentary
// loudness with 0 LUFS at the right edge, the bins inside the loudness range in another colour,
// and a strip at the bottom marking the range, labelled "LRA " and its width in LU.
class LoudnessDistComponent : public RefreshingComponent
{
public:
    // The ids the looks define (kor/gui/ColourIds.h), in this order in the colour cache.
    enum ColourIds
    {
        backgroundColourId = LoudnessDistComponentColourIds::backgroundColourId, // not drawn
        inRangeColourId = LoudnessDistComponentColourIds::inRangeColourId,
        outOfRangeColourId = LoudnessDistComponentColourIds::outOfRangeColourId,
        textColourId = LoudnessDistComponentColourIds::textColourId,
        spareColourId = LoudnessDistComponentColourIds::spareColourId           // not drawn
    };

    // Height of the range strip at the bottom, in pixels.
    static constexpr float rangeStripHeight = 25.0f;

    LoudnessDistComponent();
    ~LoudnessDistComponent() override = default;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void reset() override;
    void refresh (bool force) override;

    // Reads the five colours from the component and its look, and repaints.
    void updateColours();

    // Where the finished measurement comes from; asked on every refresh and paint.
    void setSource (LoudnessSource source);

    // The panel shows the range strip while the overlay has a ruler strip.
    void setShowRange (bool show);
    bool isShowingRange() const noexcept { return m_showRange; }

private:
    void takeNewResult();

    std::shared_ptr<const LoudnessData> m_loudness;
    bool m_showRange = true;
    std::array<juce::Colour, 5> m_colours;
    LoudnessSource m_source;

    JUCE_DECLARE_NON_COPYABLE (LoudnessDistComponent)
};

} // namespace kor
