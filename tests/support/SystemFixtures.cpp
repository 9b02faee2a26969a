/*
 * Runs a Python script that fills a fixture folder with test files, and separately reads a whole
 * audio file into a float buffer.
 */
#include "support/SystemFixtures.h"

#include "support/Process.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace qrvtest
{

juce::File systemFixturesScript()
{
    return juce::File (QUORVEL_TEST_DATA_DIR).getSiblingFile ("support").getChildFile ("system_fixtures.py");
}

SystemFixtures::SystemFixtures (const char* group)
{
    const auto script = systemFixturesScript();
    std::vector<std::string> command { pythonInterpreter(), script.getFullPathName().toStdString(),
                                       m_folder.getFolder().getFullPathName().toStdString() };

    if (group != nullptr)
        command.emplace_back (group);

    const auto result = runProcess (command, {}, 60000);
    m_made = result.exitCode == 0;
    // A constructor cannot use a fatal ASSERT, so the test runs on after a failure here and has to
    // look at isMade() itself.
    EXPECT_TRUE (m_made) << "system_fixtures.py (python3, sox, ffmpeg): " << result.output;
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    // The two flags select left and right for a mono or stereo buffer; with more channels JUCE
    // ignores them and fills every one.
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

} // namespace qrvtest
