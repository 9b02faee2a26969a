#include "kor/views/LoudnessComponent.h"
#include "kor/views/LoudnessDistComponent.h"

#include "kor/views/ViewImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The mean square that a single unweighted channel needs for a loudness in LUFS.
double meanSquare (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); }

// A prepared measurement at 1000 Hz (hops of 0.1 s): one momentary block per 0.1 s, the first
// half of them at -30 LUFS and the second at -40, integrated -23, relative gate -33, range -30
// to -20 LUFS, and a histogram. Finished, as the loudness thread hands it out.
std::shared_ptr<kor::LoudnessData> prepared (int numBlocks = 100)
{
    auto data = std::make_shared<kor::LoudnessData>();
    data->sampleRate = 1000.0;
    data->momentaryHop = 100;
    data->momentarySums.assign (1, std::vector<double> (kor::LoudnessData::numMomentarySums));
    data->momentary.resize (1);
    data->momentary[0].setType (juce::AudioChannelSet::centre);

    for (int k = 0; k < numBlocks; ++k)
        data->momentary[0].blocks.push_back (meanSquare (k < numBlocks / 2 ? -30.0 : -40.0));

    data->shortTerm = data->momentary;
    data->shortTermHop = 100;
    data->shortTermSums.assign (1, std::vector<double> (kor::LoudnessData::numShortTermSums));
    data->result.integrated = -23.0;
    data->relativeGate = -33.0;
    data->result.rangeLow = -30.0;
    data->result.rangeHigh = -20.0;

    for (int bin = 15; bin <= 45; ++bin)
        data->histogram[static_cast<size_t> (bin)] = 10 + bin;

    data->histogramMax = 55;
    data->done = true;
    return data;
}

kor::LoudnessSource sourceOf (std::shared_ptr<kor::LoudnessData> data)
{
    return [data] { return std::shared_ptr<const kor::LoudnessData> (data); };
}

// 700 px high: 10 px per LU, y = -L x 10.
struct LoudnessView
{
    LoudnessView()
    {
        view.setSize (700, 700);
        // The look's zone colours are translucent.
        view.setColour (kor::LoudnessComponent::targetZoneColourId, juce::Colour (0x59ff0000));
        view.setColour (kor::LoudnessComponent::gateZoneColourId, juce::Colour (0x59808080));
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 700, 700, true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    kor::LoudnessComponent view;
};

const juce::Colour blue (0xff0000ff);
const juce::Colour green (0xff008000);
const juce::Colour yellow (0xffffff00);

// The given text drawn as a view draws it: the same box, justification, colour and default font,
// over the same ground.
juce::Image referenceText (int width, int height, const juce::String& text, juce::Rectangle<int> box, juce::Justification justification,
                           juce::Colour colour, juce::Colour ground = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (ground);
    g.fillRect (box);
    g.setColour (colour);
    g.drawText (text, box, justification, true);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! qrvtest::near (a.getPixelAt (x, y), b.getPixelAt (x, y), 2))
                ++count;

    return count;
}
} // namespace

TEST (LoudnessComponent, ChannelWeightsOfTheCurve)
{
    // Two channels at -30 LUFS each: a surround channel adds 1.41 times its energy, an LFE
    // channel nothing. The curve's height tells the block loudness (10 px per LU).
    struct Case { const char* name; int secondType; double expected; };
    const Case cases[] = {
        { "two plain channels", juce::AudioChannelSet::right, -30.0 + 10.0 * std::log10 (2.0) },
        { "a surround channel", juce::AudioChannelSet::rightSurround, -30.0 + 10.0 * std::log10 (2.41) },
        { "an excluded channel", juce::AudioChannelSet::LFE, -30.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = prepared();
        data->momentary[0].blocks.assign (100, meanSquare (-30.0));
        data->momentary.push_back (data->momentary[0]);
        data->momentary[1].setType (c.secondType);

        LoudnessView v;
        v.view.setShowZones (false);
        v.view.setShowIntegrated (false);
        v.view.setGraphs (kor::LoudnessComponent::momentaryGraph);
        v.view.setSource (sourceOf (data));
        v.view.setRange (0.0, 10.0);
        const auto image = v.paint();
        const int y = juce::roundToInt (-c.expected * 10.0);
        EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, y), blue)) << y;
        EXPECT_EQ (image.getPixelAt (300, y - 3).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (300, y + 3).getAlpha(), 0);
    }
}

TEST (LoudnessComponent, CurvesLineZonesAndTheirTexts)
{
    LoudnessView v;
    v.view.setSource (sourceOf (prepared()));
    v.view.setGraphs (kor::LoudnessComponent::momentaryGraph);
    v.view.setRange (0.0, 10.0);
    const auto image = v.paint();
    qrvtest::saveScreenshot (image, "LoudnessComponent_Curves");

    // 100 blocks over 700 columns: runs at -30 LUFS (y 300) left, -40 LUFS (y 400) right.
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (100, 300), blue));
    const auto curveUnderZone = image.getPixelAt (600, 400);
    EXPECT_TRUE (curveUnderZone.getBlue() > 150 && curveUnderZone.getRed() < 100);
    EXPECT_TRUE (qrvtest::countPixels (image, { 50, 320, 200, 60 }, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50 && c.getAlpha() > 200; }) == 0);

    // The integrated line at -23 LUFS (y 230), over which the translucent target zone lies.
    EXPECT_GT (image.getPixelAt (350, 230).getGreen(), 150);
    // The zones: 0 to -23 LUFS red, -33 to -70 LUFS grey; nothing between.
    EXPECT_GT (image.getPixelAt (350, 100).getRed(), 200);
    EXPECT_EQ (image.getPixelAt (350, 100).getAlpha(), 0x59);
    EXPECT_EQ (image.getPixelAt (350, 600).getAlpha(), 0x59);
    EXPECT_EQ (image.getPixelAt (350, 320).getAlpha(), 0);

    // "Lk -23.0 LUFS" under the line, "Rel. Gate: -33.0 LUFS" in the gate zone.
    const juce::Rectangle<int> lkBox (5, 235, 695, 465);
    const auto lk = referenceText (700, 700, "Lk -23.0 LUFS", lkBox, juce::Justification::topLeft, juce::Colour (0xffc0c0c0));
    EXPECT_EQ (differingPixels (image, lk, { 5, 235, 200, 15 }), 0);

    const juce::Rectangle<int> gateZone (0, 330, 700, 370);
    const auto gate = referenceText (700, 700, "Rel. Gate: -33.0 LUFS", gateZone.withTrimmedLeft (5).withTrimmedTop (5), juce::Justification::topLeft,
                                     juce::Colour (0xffc0c0c0), juce::Colour (0x59808080));
    EXPECT_EQ (differingPixels (image, gate, { 5, 335, 200, 15 }), 0);
    EXPECT_GT (qrvtest::countPixels (image, { 5, 335, 200, 15 }, [] (juce::Colour c) { return c.getAlpha() == 255; }), 20) << "the text is there";
}

TEST (LoudnessComponent, ScaleEndsAndGraphChoice)
{
    // +1 LUFS is drawn at the top; the short-term curve alone when chosen.
    auto data = prepared();
    data->momentary[0].blocks.assign (100, meanSquare (1.0));
    data->shortTerm[0].blocks.assign (100, meanSquare (-50.0));
    LoudnessView v;
    v.view.setShowZones (false);
    v.view.setShowIntegrated (false);
    v.view.setSource (sourceOf (data));
    v.view.setRange (0.0, 10.0);

    auto image = v.paint();
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, 0), blue));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, 500), green));

    v.view.setGraphs (kor::LoudnessComponent::shortTermGraph);
    image = v.paint();
    EXPECT_EQ (image.getPixelAt (300, 0).getAlpha(), 0);
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, 500), green));

    // Fewer than 3 short-term blocks: no curve, the line and zones stay.
    data->shortTerm[0].blocks.resize (2);
    v.view.setShowIntegrated (true);
    image = v.paint();
    EXPECT_EQ (image.getPixelAt (300, 500).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (350, 230).getAlpha(), 0);

    // A range without width draws no curve either.
    v.view.setGraphs (kor::LoudnessComponent::bothGraphs);
    v.view.setRange (3.0, 3.0);
    image = v.paint();
    EXPECT_EQ (image.getPixelAt (300, 0).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (350, 230).getAlpha(), 0);
}

TEST (LoudnessComponent, ZoomedInCurvesAreBarsOrRuns)
{
    // 2000 blocks on 700 columns: a bar per column from the loudest to the quietest block.
    auto data = prepared (2000);

    for (size_t k = 0; k < 2000; ++k)
        data->momentary[0].blocks[k] = meanSquare (k % 2 == 0 ? -20.0 : -50.0);

    LoudnessView v;
    v.view.setShowZones (false);
    v.view.setShowIntegrated (false);
    v.view.setGraphs (kor::LoudnessComponent::momentaryGraph);
    v.view.setSource (sourceOf (data));
    v.view.setRange (0.0, 200.0);
    auto image = v.paint();
    qrvtest::saveScreenshot (image, "LoudnessComponent_Bars");
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, 200), blue));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, 350), blue));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (300, 499), blue));
    EXPECT_EQ (image.getPixelAt (300, 520).getAlpha(), 0);
}

TEST (LoudnessComponent, NotCalculatedText)
{
    struct Case { const char* name; std::shared_ptr<kor::LoudnessData> data; };
    auto tooShort = prepared (2);
    auto noIntegrated = prepared();
    noIntegrated->result.integrated = -99.99;
    const Case cases[] = { { "no finished result", nullptr }, { "two blocks", tooShort }, { "no integrated loudness", noIntegrated } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessView v;
        v.view.setSource (sourceOf (c.data));

        if (c.data == nullptr)
            v.view.setSource ([] { return nullptr; });

        v.view.setRange (0.0, 10.0);
        const auto image = v.paint();
        const auto expected = referenceText (700, 700, kor::LoudnessComponent::notCalculatedText, { 0, 0, 700, 700 }, juce::Justification::centred,
                                             juce::Colour (0xffc0c0c0));
        EXPECT_EQ (differingPixels (image, expected, image.getBounds()), 0);
        EXPECT_GT (qrvtest::countPixels (image, { 0, 340, 700, 20 }, [] (juce::Colour col) { return col.getAlpha() > 200; }), 50);

        if (c.data == nullptr)
            qrvtest::saveScreenshot (image, "LoudnessComponent_NotCalculated");
    }
}

TEST (LoudnessComponent, RepaintsOnForceRangeChangeOrNewResult)
{
    LoudnessView v;
    std::shared_ptr<kor::LoudnessData> current = prepared();
    v.view.setSource ([&current] { return std::shared_ptr<const kor::LoudnessData> (current); });
    v.view.setRange (0.0, 10.0);
    v.paint();
    EXPECT_FALSE (v.view.isDirty());

    v.view.setRange (0.0, 10.000005);
    EXPECT_FALSE (v.view.isDirty()) << "a move below 0.00001 s";
    v.view.setRange (0.0, 10.0001);
    EXPECT_TRUE (v.view.isDirty());
    v.paint();

    v.view.refresh (false);
    EXPECT_FALSE (v.view.isDirty());
    v.view.refresh (true);
    EXPECT_TRUE (v.view.isDirty());
    v.paint();

    // A new measurement clears the finished copy (the message shows), and its result repaints.
    current = nullptr;
    v.view.refresh (false);
    EXPECT_TRUE (v.view.isDirty());
    v.paint();
    current = prepared();
    v.view.refresh (false);
    EXPECT_TRUE (v.view.isDirty());
}

//==============================================================================
namespace
{
struct DistView
{
    DistView()
    {
        view.setSize (700, 300);
        view.setColour (kor::LoudnessDistComponent::textColourId, juce::Colours::black);
        view.updateColours();
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, 700, 300, true);
        juce::Graphics g (image);
        view.paint (g);
        return image;
    }

    kor::LoudnessDistComponent view;
};
} // namespace

TEST (LoudnessDistComponent, HistogramWithItsRangeStrip)
{
    DistView d;
    d.view.setSource (sourceOf (prepared()));
    const auto image = d.paint();
    qrvtest::saveScreenshot (image, "LoudnessDistComponent_Histogram");
    EXPECT_FALSE (d.view.isDirty());

    // Bin i spans x = 690 - 10 i .. 700 - 10 i; bars 275 px high at most above the 25 px strip.
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (700 - 10 * 25 - 5, 270), yellow)) << "-25 LUFS, inside the range";
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (700 - 10 * 40 - 5, 270), blue)) << "-40 LUFS, outside";
    EXPECT_EQ (image.getPixelAt (700 - 10 * 5 - 5, 270).getAlpha(), 0) << "an empty bin";
    // Bar heights follow the counts: bin 45 (55, the maximum) is full height, bin 15 (25) under half.
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (700 - 10 * 45 - 5, 5), blue));
    EXPECT_EQ (image.getPixelAt (700 - 10 * 15 - 5, 140).getAlpha(), 0);

    // The strip: blue outside, yellow over the range (bins 20..30), "LRA 10" in the band.
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (100, 290), blue));
    EXPECT_TRUE (qrvtest::near (image.getPixelAt (450, 277), yellow));
    // From the left edge of bin 30 plus one to the right edge of bin 20's bar.
    const juce::Rectangle<int> band (391, 275, 108, 25);
    const auto expected = referenceText (700, 300, "LRA 10", band, juce::Justification::centred, juce::Colours::black, yellow);
    EXPECT_EQ (differingPixels (image, expected, band.reduced (3, 0)), 0);
}

TEST (LoudnessDistComponent, StripOnlyForRangesAboveOneLu)
{
    struct Case { const char* name; double low, high; bool showRange; bool strip; };
    const Case cases[] = {
        { "exactly 1 LU", -21.0, -20.0, true, false },
        { "1.01 LU", -21.01, -20.0, true, true },
        { "no ruler strip on the overlay", -30.0, -20.0, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = prepared();
        data->result.rangeLow = c.low;
        data->result.rangeHigh = c.high;
        DistView d;
        d.view.setShowRange (c.showRange);
        d.view.setSource (sourceOf (data));
        const auto image = d.paint();
        EXPECT_EQ (image.getPixelAt (10, 290).getAlpha() > 0, c.strip);
    }

    // A band narrower than "LRA 99" shows no text.
    auto data = prepared();
    data->result.rangeLow = -22.0;
    data->result.rangeHigh = -20.0;
    DistView d;
    d.view.setSource (sourceOf (data));
    const auto image = d.paint();
    EXPECT_EQ (qrvtest::countPixels (image, { 473, 275, 24, 25 }, [] (juce::Colour c) { return ! qrvtest::near (c, yellow); }), 0);
}

TEST (LoudnessDistComponent, NothingYetStaysDirty)
{
    DistView d;
    d.view.setSource ([] { return nullptr; });
    d.view.refresh (true);
    auto image = d.paint();
    EXPECT_TRUE (d.view.isDirty()) << "waiting for the result";

    auto empty = prepared();
    empty->histogram.fill (0);
    empty->histogramMax = 0;
    d.view.setSource (sourceOf (empty));
    image = d.paint();
    EXPECT_TRUE (d.view.isDirty());
    EXPECT_EQ (qrvtest::countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

//==============================================================================
#include "support/LoudnessFixtures.h"
#include "support/TestEnvironment.h"

TEST (LoudnessViews, DrawFinishedMeasurementsOfTheLoudnessThread)
{
    // The views paint on the message thread while the loudness thread measures and clears: they
    // only ever hold a finished copy, so nothing they read is written meanwhile.
    kor::LoudnessThread thread;
    LoudnessView v;
    DistView d;
    v.view.setSource (kor::loudnessSourceOf (thread));
    d.view.setSource (kor::loudnessSourceOf (thread));
    v.view.setRange (0.0, 20.0);

    const auto measure = [&] (float amplitude)
    {
        std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
        readers.push_back (std::make_unique<qrvtest::SineReader> (2, 48000.0, juce::int64 { 48000 } * 20, amplitude));
        thread.stopAndClear();
        v.view.refresh (false);
        EXPECT_FALSE (v.view.hasDrawableResult()) << "nothing finished to draw";
        ASSERT_TRUE (thread.startMeasurement (std::move (readers)));

        // Paint all along; the view shows its note until the result is there.
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&]
        {
            v.view.refresh (true);
            d.view.refresh (true);
            v.paint();
            d.paint();
            return thread.isDone();
        }, 20000));

        v.view.refresh (false);
        EXPECT_TRUE (v.view.hasDrawableResult());
    };

    measure (0.1f);
    v.view.setShowIntegrated (false);
    v.view.setGraphs (kor::LoudnessComponent::momentaryGraph);
    const auto first = v.paint();
    qrvtest::saveScreenshot (first, "LoudnessViews_Measured");
    // A steady sine: its momentary curve runs at the integrated loudness.
    const double integrated = thread.getFinishedResult()->result.integrated;
    EXPECT_GT (qrvtest::countPixels (first, { 100, juce::roundToInt (-integrated * 10.0) - 2, 500, 5 },
                                     [] (juce::Colour c) { return c.getBlue() > 150 && c.getRed() < 150 && c.getAlpha() > 200; }), 500);

    // Cleared: the note; measured again at a lower level: the curve moves down.
    thread.stopAndClear();
    v.view.refresh (false);
    EXPECT_FALSE (v.view.hasDrawableResult());
    measure (0.01f);
    EXPECT_NEAR (thread.getFinishedResult()->result.integrated, integrated - 20.0, 0.1);
}
