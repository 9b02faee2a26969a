// Painting cost of the overlay's cue layer and the area its 33 ms refresh repaints.
//
//   BM_PaintCues/n        the cue layer of n labelled cue points spread over a 100 s file, all in
//                         view, painted into a 1920 x 400 image (each cue a translucent layer with
//                         its line and label box, overlapping labels cut, labels drawn). Reported
//                         against the framework drawing the same n lines, boxes and labels
//                         directly into the same image, with no layers and no overlap handling:
//                           ours_ms, juce_ms   milliseconds per paint
//                           ratio              our time over the framework's plain drawing
//                         The fitted complexity over n shows whether the overlap handling grows
//                         faster than the number of cues (it sorts: n log n).
//   BM_RefreshTick        one 33 ms refresh of a playing overlay, 1920 x 400, the cursor moving
//                         one tick of 33 ms over a 100 s view; repainted_px is the area it asks
//                         to repaint, whole_px the whole overlay, fraction their quotient.

#include "kor/views/ZoomableOverlayComponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
constexpr int imageWidth = 1920;
constexpr int imageHeight = 400;
constexpr double fileSeconds = 100.0;
constexpr double sampleRate = 48000.0;

juce::ScopedJuceInitialiser_GUI& framework()
{
    static juce::ScopedJuceInitialiser_GUI initialiser;
    return initialiser;
}

std::unique_ptr<kor::ZoomableOverlayComponent> makeOverlay (int numCues)
{
    framework();
    auto overlay = std::make_unique<kor::ZoomableOverlayComponent>();
    overlay->setSize (imageWidth, imageHeight);
    overlay->setDisplayType (kor::ZoomableOverlayComponent::waveform);
    overlay->setTotalLength (fileSeconds);
    overlay->m_sampleRate = sampleRate;

    for (int i = 0; i < numCues; ++i)
    {
        kor::CuePoint cue;
        cue.startLow = static_cast<juce::int64> (sampleRate * fileSeconds * i / numCues);
        cue.startHigh = 0;
        cue.identifier = i + 1;
        cue.label = "Marker " + juce::String (i + 1);
        // Every fourth cue is a region of half a second.
        cue.duration = i % 4 == 0 ? static_cast<juce::int64> (sampleRate / 2) : -1;
        overlay->m_cuePoints.push_back (cue);
    }

    return overlay;
}

// The same marks drawn plainly: a line, a box and a label per cue, in one colour.
void paintPlainMarks (juce::Graphics& g, const kor::ZoomableOverlayComponent& overlay)
{
    const auto content = overlay.getContentArea().toFloat();
    g.setFont (overlay.getFont());

    for (const auto& cue : overlay.m_cuePoints)
    {
        const auto x = static_cast<float> (cue.getStartPosition() / sampleRate / fileSeconds * content.getWidth());
        g.setColour (juce::Colours::blue.withAlpha (0.5f));
        g.fillRect (x - 1.25f, content.getY(), 2.5f, content.getHeight());
        g.fillRect (x, content.getY(), 60.0f, 25.0f);
        g.setColour (juce::Colours::white);
        g.drawText (cue.label, juce::Rectangle<float> (x + 5.0f, content.getY(), 50.0f, 25.0f), juce::Justification::topLeft, false);
    }
}

template <class Paint>
double timePaint (juce::Image& image, Paint&& paint)
{
    image.clear (image.getBounds());
    const auto start = std::chrono::steady_clock::now();
    {
        juce::Graphics g (image);
        paint (g);
    }
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_PaintCues (benchmark::State& state)
{
    const auto numCues = static_cast<int> (state.range (0));
    auto overlay = makeOverlay (numCues);
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    double ours = 0.0, theirs = 0.0;

    for (auto _ : state)
    {
        const double t = timePaint (image, [&overlay] (juce::Graphics& g) { overlay->paintCues (g); });
        theirs += timePaint (image, [&overlay] (juce::Graphics& g) { paintPlainMarks (g, *overlay); });
        ours += t;
        state.SetIterationTime (t);
    }

    const auto passes = static_cast<double> (state.iterations());
    state.counters["ours_ms"] = ours / passes * 1000.0;
    state.counters["juce_ms"] = theirs / passes * 1000.0;
    state.counters["ratio"] = ours / theirs;
    state.SetComplexityN (numCues);
}

void BM_RefreshTick (benchmark::State& state)
{
    auto overlay = makeOverlay (0);
    overlay->m_playing = true;
    overlay->m_follow = false;
    double position = 0.0;
    overlay->refresh (true);
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    overlay->paint (g);
    double repainted = 0.0;

    for (auto _ : state)
    {
        position += 0.033;

        if (position >= fileSeconds)
            position = 0.0;

        overlay->m_playPosition = position;
        overlay->refresh (false);
        const auto area = overlay->getRepaintArea();
        repainted += static_cast<double> (area.getWidth()) * area.getHeight();
        overlay->paint (g); // clears the dirty area, as the real paint would
    }

    const auto passes = static_cast<double> (state.iterations());
    const double whole = static_cast<double> (imageWidth) * imageHeight;
    state.counters["repainted_px"] = repainted / passes;
    state.counters["whole_px"] = whole;
    state.counters["fraction"] = repainted / passes / whole;
}
} // namespace

BENCHMARK (BM_PaintCues)->Arg (250)->Arg (1000)->Arg (4000)->UseManualTime()->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_RefreshTick);
