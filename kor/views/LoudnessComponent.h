#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"
#include "kor/views/LoudnessSource.h"

namespace kor
{

// The loudness view: momentary and short-term loudness over the shown time range on a scale
// from 0 LUFS at the top to -70 LUFS at the bottom, the integrated loudness as a labelled line,
// and two translucent zones (relative gate down to -70 LUFS, 0 LUFS down to the target).
class LoudnessComponent : public RefreshingComponent
{
public:
    // The ids the looks define (kor/gui/ColourIds.h).
    enum ColourIds
    {
        spareColourId = LoudnessComponentColourIds::spareColourId,           // not drawn
        momentaryColourId = LoudnessComponentColourIds::momentaryColourId,
        shortTermColourId = LoudnessComponentColourIds::shortTermColourId,
        targetZoneColourId = LoudnessComponentColourIds::targetZoneColourId, // 0 LUFS down to the target
        gateZoneColourId = LoudnessComponentColourIds::gateZoneColourId,     // relative gate down to -70 LUFS
        integratedColourId = LoudnessComponentColourIds::integratedColourId,
        textColourId = LoudnessComponentColourIds::textColourId
    };

    enum Graphs
    {
        momentaryGraph = 0,
        shortTermGraph = 1,
        bothGraphs = 2
    };

    static constexpr const char* notCalculatedText = "Loudness not calculated (audio file too short?).";

    LoudnessComponent();
    ~LoudnessComponent() override = default;

    void paint (juce::Graphics& g) override;
    void reset() override;
    void refresh (bool force) override;

    // The curves and the integrated line, and the zones; also used for the image export.
    void paintLoudnessCurves (juce::Graphics& g);
    void paintZones (juce::Graphics& g);

    // Where the finished measurement comes from; asked on every refresh and paint.
    void setSource (LoudnessSource source);

    // Whether a measurement of the open file is under way; while it is, the view without a
    // result shows nothing instead of its note that there is none. Asked on every refresh and
    // paint; without it no measurement counts as running.
    void setMeasuringQuery (std::function<bool()> isMeasuring);

    // The settings "show_loudness_zones", "show_int_loudness", "loudness_target" (LUFS) and
    // "loudness_graphs"; each repaints.
    void setShowZones (bool show);
    void setShowIntegrated (bool show);
    void setTarget (double lufs);
    void setGraphs (int graphs);

    bool isShowingZones() const noexcept { return m_showZones; }
    bool isShowingIntegrated() const noexcept { return m_showIntegrated; }
    double getTarget() const noexcept { return m_target; }
    int getGraphs() const noexcept { return m_graphs; }
    juce::Range<double> getRange() const noexcept { return m_range; }

    // The time range shown (seconds); repaints when either end moved more than 0.00001 s.
    void setRange (double start, double end);

    bool hasDrawableResult() const;

private:
    // One kind of blocks: momentary or short-term.
    struct Kind
    {
        const std::vector<LoudnessChannel>& channels;
        int hop;       // samples between blocks
        int subBlocks; // hops per block: the running sums per channel
    };

    void paintCurve (juce::Graphics& g, const Kind& kind, juce::Colour colour);
    void takeNewResult();
    bool rangeMoved() const noexcept;
    bool isMeasuring() const;

    bool m_showZones = true;
    bool m_showIntegrated = true;
    double m_target = -23.0;
    std::shared_ptr<const LoudnessData> m_loudness;
    int m_graphs = bothGraphs;
    juce::Range<double> m_range;
    juce::Range<double> m_paintedRange;
    LoudnessSource m_source;
    std::function<bool()> m_isMeasuring;
    bool m_paintedMeasuring = false; // what the last paint knew: a repaint follows a change

    JUCE_DECLARE_NON_COPYABLE (LoudnessComponent)
};

} // namespace kor
