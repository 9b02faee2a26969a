// The analyzer panel's spectrum view in the running program: it draws what the engine's own
// analyzer hears, and the stop command empties it.

#include "ui/panels/AnalyzerPanel.h"

#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SpectrumView, DrawsTheEnginesAnalyzerAndEmptiesOnStop)
{
    qrvtest::settingsFile().getParentDirectory().deleteRecursively();
    qrvtest::StartedApp app;
    auto& analyzer = app.engine().getTransport().m_analyzer;
    auto& view = app.mainComponent().getAnalyzerPanel().getSpectrum();
    view.setSize (600, 200);
    EXPECT_TRUE (view.getOutline().isEmpty());

    // Half a second of a 1 kHz sine at 48 kHz, pushed as the audio thread would.
    analyzer.setSampleRate (48000.0);
    analyzer.startAnalyzer();
    juce::AudioBuffer<float> block (2, 480);

    for (int n = 0; n < 50; ++n)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i, 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (n * 480 + i) / 48000.0)));

        analyzer.pushSamples (juce::AudioSourceChannelInfo (block));
    }

    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] {
        view.refresh (false);
        return ! view.getOutline().isEmpty();
    }, 5000));

    // The grid follows the engine's rate: nine octave lines up to 12.8 kHz.
    EXPECT_EQ (view.getOctaveLines().size(), 9u);

    // Stop: once the analyzer has nothing new, the next refresh empties the view.
    analyzer.stopAnalyzer();
    app.perform (36);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] {
        view.refresh (false);
        return view.getOutline().isEmpty();
    }, 5000));
    EXPECT_FALSE (view.isClearRequested());
}
