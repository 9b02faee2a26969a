// The engine on the framework's real Linux device types with no sound card behind them: a JACK
// server with the dummy driver (a real-time clock) recorded by jack_rec, and an ALSA PCM of type
// "file" over "null" defined in the test's own HOME. They show that sound leaves the engine on
// both types. Files reach the transport the way the open-file road hands them over.

#include "engine/MainAudioProcessor.h"
#include "support/Fixtures.h"
#include "support/JackServer.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using qrv::MainAudioProcessor;

namespace
{
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

juce::AudioBuffer<float> readWave (const juce::File& file)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> samples (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

// Frequency from upward zero crossings, and RMS, of channel 0 over [start, start + length).
std::pair<double, double> frequencyAndRms (const juce::AudioBuffer<float>& buffer, int start, int length, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;
    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const float a = buffer.getSample (0, i - 1), b = buffer.getSample (0, i);
        sum += static_cast<double> (b) * b;

        if (a < 0.0f && b >= 0.0f)
        {
            if (first < 0)
                first = i;

            last = i;
            ++crossings;
        }
    }

    const double frequency = crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
    return { frequency, std::sqrt (sum / length) };
}

// An engine playing one file through a real device type.
class RealDevice : public testing::Test
{
protected:
    void TearDown() override
    {
        if (engine != nullptr)
            engine->shutdownAudio();

        engine.reset();
        readerSource.reset();
    }

    bool makeSine (const juce::String& name, int rate, double seconds)
    {
        return folder.run ({ "sox", "-n", "-r", std::to_string (rate), "-c", "2", "-b", "16", name.toStdString(), "synth",
                             std::to_string (seconds), "sine", "1000", "sine", "1000", "vol", "0.5" });
    }

    // Starts the engine on a saved device state; fails unless that very device opened, so that
    // nothing ever reaches a real output through the framework's fallback to the default device.
    void startOn (const juce::String& type, const juce::String& device)
    {
        juce::XmlElement state ("DEVICESETUP");
        state.setAttribute ("deviceType", type);
        state.setAttribute ("audioOutputDeviceName", device);
        state.setAttribute ("audioDeviceRate", 48000.0);
        state.setAttribute ("audioDeviceBufferSize", 512);

        engine = std::make_unique<MainAudioProcessor>();
        engine->initialise (&state);
        auto* open = engine->getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (open, nullptr);
        ASSERT_EQ (open->getTypeName(), type);
        ASSERT_EQ (open->getName(), device);
        ASSERT_EQ (engine->getState(), MainAudioProcessor::PREPARED);
    }

    void play (const juce::File& file, bool readAhead)
    {
        auto* reader = engine->getFormatManager().createReaderFor (file);
        ASSERT_NE (reader, nullptr);
        const double rate = reader->sampleRate;
        const int channels = static_cast<int> (reader->numChannels);
        auto next = std::make_unique<juce::AudioFormatReaderSource> (reader, true);
        {
            const juce::ScopedLock guard (engine->m_lock);
            engine->getTransport().setSource (next.get(), readAhead ? 302768 : 0,
                                              readAhead ? &engine->getReadAheadThread() : nullptr, rate, channels);
            engine->setSourceChannelFormat (juce::AudioChannelSet::canonicalChannelSet (channels));
        }
        readerSource = std::move (next);
        engine->changeState (MainAudioProcessor::FILE_LOADED);
        engine->changeState (MainAudioProcessor::STARTING);
        ASSERT_EQ (engine->getState(), MainAudioProcessor::PLAYING);
    }

    bool waitForEnd (int timeoutMs)
    {
        return waitFor ([this] { return engine->getState() == MainAudioProcessor::PAUSED; }, timeoutMs);
    }

    qrvtest::FixtureFolder folder;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource; // outlives the engine's use of it
    std::unique_ptr<MainAudioProcessor> engine;
};

} // namespace

TEST_F (RealDevice, JackOutputCarriesTheFile)
{
    ASSERT_TRUE (makeSine ("sine48.wav", 48000, 1.0));
    ASSERT_TRUE (makeSine ("sine44.wav", 44100, 1.0));
    qrvtest::JackServer server;
    ASSERT_TRUE (server.isRunning()) << "jackd with the dummy driver did not start";

    startOn ("JACK", "system");

    struct Case
    {
        const char* name;
        const char* file;
        bool sameSamples;
    };

    const Case cases[] = { { "48 kHz: the same samples", "sine48.wav", true }, { "44.1 kHz: resampled", "sine44.wav", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto recording = folder.file (juce::String ("rec_") + c.file);

        // A recorder connected to the engine's output ports before anything plays.
        qrvtest::ChildProcess recorder ({ "jack_rec", "-f", recording.getFullPathName().toStdString(), "-d", "4", "-b", "32",
                                          "Quorvel:out_1", "Quorvel:out_2" },
                                        server.environment());
        ASSERT_TRUE (waitFor (
            [&] {
                return juce::String (qrvtest::runProcess ({ "jack_lsp", "-c", "Quorvel:out_1" }, server.environment(), 5000).output)
                    .contains ("jackrec");
            },
            10000));

        play (folder.file (c.file), true);
        ASSERT_TRUE (waitForEnd (10000));
        EXPECT_EQ (engine->getTransport().getNextReadPosition(), 0) << "the end of the file rewinds";
        const auto recorderResult = recorder.wait (20000);
        ASSERT_EQ (recorderResult.exitCode, 0) << recorderResult.output;

        const auto source = readWave (folder.file (c.file));
        const auto recorded = readWave (recording);
        ASSERT_EQ (recorded.getNumChannels(), 2);
        const int offset = qrvtest::firstSoundingFrame (recorded) - qrvtest::firstSoundingFrame (source);
        ASSERT_GE (offset, 0) << "nothing was recorded";

        if (c.sameSamples)
        {
            ASSERT_LE (offset + source.getNumSamples(), recorded.getNumSamples());
            EXPECT_LT (qrvtest::largestDifference (source, recorded, offset), 1.0e-4f) << "unity gain at speed 1";
        }
        else
        {
            // The middle half second: the same tone at the same level at the device's rate.
            const auto [frequency, rms] = frequencyAndRms (recorded, offset + 12000, 24000, 48000.0);
            const auto [sourceFrequency, sourceRms] = frequencyAndRms (source, 11025, 22050, 44100.0);
            EXPECT_NEAR (frequency, sourceFrequency, 1.0);
            EXPECT_NEAR (20.0 * std::log10 (rms / sourceRms), 0.0, 0.1);
        }

        engine->reset();
    }

    // The device closes while its server still runs, as when the program ends.
    engine->shutdownAudio();
}

TEST_F (RealDevice, AlsaFilePcmCarriesTheFile)
{
    ASSERT_TRUE (makeSine ("sine48.wav", 48000, 0.5));
    const auto capture = folder.file ("capture.raw");
    const auto home = qrvtest::JuceEnvironment::getHome();
    ASSERT_TRUE (home.getChildFile (".asoundrc")
                     .replaceWithText ("pcm.capture_out {\n"
                                       "    type file\n"
                                       "    slave.pcm \"null\"\n"
                                       "    file \""
                                       + capture.getFullPathName()
                                       + "\"\n"
                                         "    format \"raw\"\n"
                                         "    hint.description \"Capture to file\"\n"
                                         "}\n"));

    // The library reads its configuration once per process: read it again with the new file.
    snd_config_update_free_global();
    startOn ("ALSA", "Capture to file");

    // The null PCM has no clock: the file plays as fast as the engine renders, too fast for a
    // read-ahead thread, so the transport reads the file directly.
    play (folder.file ("sine48.wav"), false);
    ASSERT_TRUE (waitForEnd (10000));
    engine->shutdownAudio();
    home.getChildFile (".asoundrc").deleteFile();
    snd_config_update_free_global();

    // Interleaved 32-bit float, the first format the framework offers.
    juce::MemoryBlock raw;
    ASSERT_TRUE (capture.loadFileAsData (raw));
    const int frames = static_cast<int> (raw.getSize() / (2 * sizeof (float)));
    juce::AudioBuffer<float> recorded (2, frames);
    const auto* interleaved = static_cast<const float*> (raw.getData());

    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            recorded.setSample (channel, i, interleaved[2 * i + channel]);

    const auto source = readWave (folder.file ("sine48.wav"));
    const int offset = qrvtest::firstSoundingFrame (recorded) - qrvtest::firstSoundingFrame (source);
    ASSERT_GE (offset, 0) << "nothing was captured";
    ASSERT_LE (offset + source.getNumSamples(), frames);
    EXPECT_EQ (qrvtest::largestDifference (source, recorded, offset), 0.0f) << "the same samples";
}
