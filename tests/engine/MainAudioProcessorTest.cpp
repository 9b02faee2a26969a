#include "engine/MainAudioProcessor.h"
#include "kor/audio/BoundedDeviceType.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using qrv::MainAudioProcessor;
using Set = juce::AudioChannelSet;

namespace
{
// Plays the samples of a buffer: sample p of channel c is content[c][p]; past the end (without
// looping) silence.
class BufferSource : public juce::PositionableAudioSource
{
public:
    // The buffer is taken by value and moved in, then never changes, so the audio and read-ahead
    // threads can read it without a lock. What does change, position and looping, is atomic.
    explicit BufferSource (juce::AudioBuffer<float> content, bool looping = false)
        : m_content (std::move (content)), m_looping (looping)
    {
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // The count is widened to 64 bits to match the position, which keeps growing when a file
        // plays past its end.
        const auto length = static_cast<juce::int64> (m_content.getNumSamples());
        auto position = m_position.load();

        for (int i = 0; i < info.numSamples; ++i, ++position)
        {
            // With 1000 samples, position 1000 reads sample 0 when looping; otherwise it stays
            // 1000, fails the p < length test and gives silence. The length check keeps an empty
            // looping buffer from dividing by zero.
            const auto p = m_looping.load() && length > 0 ? position % length : position;

            for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
                info.buffer->setSample (channel, info.startSample + i,
                                        p < length && channel < m_content.getNumChannels()
                                            ? m_content.getSample (channel, static_cast<int> (p))
                                            : 0.0f);
        }

        // The position is stored unwrapped, once for the whole block. It passes the length when
        // not looping, which lets a reader see that the end has been reached.
        m_position.store (position);
    }

    void setNextReadPosition (juce::int64 position) override { m_position.store (position); }
    juce::int64 getNextReadPosition() const override
    {
        const auto length = static_cast<juce::int64> (m_content.getNumSamples());
        // A looping source reports its place within the buffer: a stored 2560 with 1000 samples is
        // 560. Without looping the raw position is returned, even beyond the length.
        return m_looping.load() && length > 0 ? m_position.load() % length : m_position.load();
    }
    juce::int64 getTotalLength() const override { return m_content.getNumSamples(); }
    bool isLooping() const override { return m_looping.load(); }
    void setLooping (bool looping) override { m_looping.store (looping); }

private:
    const juce::AudioBuffer<float> m_content;
    std::atomic<bool> m_looping;
    std::atomic<juce::int64> m_position { 0 };
};

// Distinct values below 0.5 that tell where a sample came from.
float rampValue (int position, int channel)
{
    // Position 0 gives 1/4096 and position 2047 gives 0.5, after which the values repeat. The +1
    // keeps every value away from zero, so silence cannot pass for content, and odd channels are
    // negative, so swapped channels show.
    return static_cast<float> (position % 2048 + 1) / 4096.0f * (channel % 2 == 0 ? 1.0f : -1.0f);
}

juce::AudioBuffer<float> ramp (int numChannels, int length)
{
    juce::AudioBuffer<float> content (numChannels, length);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < length; ++i)
            content.setSample (channel, i, rampValue (i, channel));

    return content;
}

using qrvtest::waitFor;

// The engine on a headless device: the test plays the device's blocks itself, on its own thread
// or on a stand-in audio thread.
class Engine : public testing::Test
{
protected:
    // A failed ASSERT leaves a test body early, so the thread is stopped here as well. Destroying
    // a std::thread that is still joinable would end the whole test program, and the thread uses
    // the engine's device.
    void TearDown() override { stopAudioThread(); }

    void start (const juce::String& device = "Headless Stereo", int blockSize = 256, int numOutputs = 0,
                double sampleRate = 48000.0)
    {
        // The headless type is registered before the state is applied, since the device manager
        // can open a saved device only from a type it knows.
        qrvtest::addHeadlessDeviceType (engine.getDeviceManager());
        const auto state = qrvtest::headlessDeviceState (device, sampleRate, blockSize, numOutputs);
        engine.initialise (state.get());
    }

    // Opens a source the way the open-file road does, without a file: the transport gets it under
    // the engine lock, the mixer the layout, and the state becomes FILE LOADED.
    void load (juce::AudioBuffer<float> content, const Set& layout, bool looping = false, bool readAhead = false)
    {
        // The new source stays in a local until the transport has it. The member, and with it the
        // previous source, is replaced only afterwards, so the transport never points to a deleted
        // source.
        auto next = std::make_unique<BufferSource> (std::move (content), looping);
        {
            const juce::ScopedLock guard (engine.m_lock);
            // With readAhead the transport gets a buffer of 65536 samples filled on the engine's
            // thread, so early blocks may be silent. Without it the source is read directly in the
            // callback and the first block already holds samples, which tests that compare exact
            // values need.
            engine.getTransport().setSource (next.get(), readAhead ? 65536 : 0,
                                             readAhead ? &engine.getReadAheadThread() : nullptr, 0.0, layout.size());
            engine.setSourceChannelFormat (layout);
        }
        source = std::move (next);
        // The lock is already released here. The state change comes last, when the source and its
        // layout are both in place.
        engine.changeState (MainAudioProcessor::FILE_LOADED);
    }

    qrvtest::HeadlessAudioDevice& device()
    {
        // A missing device is recorded as a failure, but the reference is formed all the same, so
        // callers need a successful start() first.
        auto* headless = qrvtest::getHeadlessDevice (engine.getDeviceManager());
        EXPECT_NE (headless, nullptr);
        return *headless;
    }

    // Fills the shared output buffer that the tests then inspect. A count of 0 plays one block of
    // the device's own size, such as 256 after a plain start().
    bool pump (int numSamples = 0) { return device().pump (output, numSamples); }

    void startAudioThread()
    {
        // The device is looked up before the thread starts, so the thread itself never queries the
        // device manager. For the same reason, a test that changes the device must not do so while
        // this thread runs.
        auto& headless = device();
        // Set before the thread is created, or its loop could see false and end without playing a
        // block.
        m_running.store (true);
        m_audioThread = std::thread ([this, &headless] {
            juce::AudioBuffer<float> block;

            while (m_running.load())
            {
                // Plays into a buffer of the thread's own, leaving output to the test thread.
                // m_blocks is raised after the block is done, so a rise in it proves completed
                // blocks.
                headless.pump (block);
                ++m_blocks;
                // A block of 256 samples lasts about 5.3 ms at 48 kHz, so with this short pause
                // files run much faster than real time.
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    void stopAudioThread()
    {
        // Clearing the flag lets the loop finish its current block, and the join waits for that. A
        // second call, as from TearDown after a test has stopped the thread itself, finds nothing
        // to join and returns.
        m_running.store (false);

        if (m_audioThread.joinable())
            m_audioThread.join();
    }

    juce::int64 position() { return engine.getTransport().getNextReadPosition(); }

    // Declared before the engine, so that the engine lets go of it before it is deleted.
    std::unique_ptr<BufferSource> source;
    MainAudioProcessor engine;
    juce::AudioBuffer<float> output;
    std::atomic<int> m_blocks { 0 };

private:
    std::atomic<bool> m_running { false };
    std::thread m_audioThread;
};
} // namespace

// ---- Device lifecycle --------------------------------------------------------------------------

TEST_F (Engine, StartsOnTheSavedDeviceAndPreparesForItsOutputs)
{
    struct Case
    {
        const char* device;
        int numOutputs;
        Set layout;
        const char* formatLine;
    };

    // The output count matches the named layout, except for the stereo row, where 0 leaves the
    // default choice of outputs and still gives two.
    const Case cases[] = {
        { "Headless Stereo", 0, Set::stereo(), "Output channel format set to: Stereo ( 2 channels)." },
        { "Headless 5.1", 6, Set::create5point1(), "Output channel format set to: 5.1 Surround ( 6 channels)." },
        { "Headless 7.1", 8, Set::create7point1(), "Output channel format set to: 7.1 Surround ( 8 channels)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.device);
        qrvtest::LogCapture log;
        // Each row gets an engine of its own, so nothing prepared for one device can make the next
        // row pass.
        MainAudioProcessor local;
        qrvtest::addHeadlessDeviceType (local.getDeviceManager());
        const auto state = qrvtest::headlessDeviceState (c.device, 44100.0, 128, c.numOutputs);
        local.initialise (state.get());

        EXPECT_EQ (local.getState(), MainAudioProcessor::PREPARED);
        EXPECT_EQ (local.getOutputFormat(), c.layout);
        EXPECT_EQ (local.getBlockSize(), 128);
        EXPECT_EQ (local.getSampleRate(), 44100.0);
        EXPECT_EQ (local.getScratch().getNumSamples(), 128);
        EXPECT_EQ (local.getMixer().getOutputLayout(), c.layout) << "the mixer's input layout has channels from the start";
        // 2205 samples are 50 ms at 44100 Hz (44100 * 0.05), so the ramp follows the device's rate
        // and not a fixed sample count.
        EXPECT_FLOAT_EQ (local.getMixer().getRampLength(), 2205.0f);
        EXPECT_TRUE (local.getReadAheadThread().isThreadRunning());

        EXPECT_TRUE (log.contains ("DEBUG| Initialising audio engine [channels 0/2]..."));
        EXPECT_TRUE (log.contains ("DEBUG| Starting file reading thread..."));
        EXPECT_TRUE (log.contains ("DEBUG| Preparing audio engine with sample rate of [44100] and a buffer size of [128]..."));
        EXPECT_TRUE (log.contains ("LOG  | ")) << "the device report";
        EXPECT_TRUE (log.contains (juce::String ("\"") + c.device + "\""));
        EXPECT_TRUE (log.contains (c.formatLine));
    }
}

// A device of more outputs than a layout holds plays on its first 128, with one line that says
// so; every block mixes.
TEST_F (Engine, ADeviceOfMoreOutputsThanALayoutHoldsPlaysOnItsFirst)
{
    qrvtest::LogCapture log;
    start ("Headless 160", 256, 160);
    EXPECT_EQ (engine.getOutputFormat(), Set::discreteChannels (128));
    EXPECT_TRUE (log.containsFault ("Plays on the first 128 of the device's 160 outputs"));

    // 4096 samples outlast the four blocks of 256 played below (1024 samples), so the end of the
    // file does not interfere.
    load (ramp (1, 4096), Set::mono());
    engine.changeState (MainAudioProcessor::STARTING);

    for (int block = 0; block < 4; ++block)
        ASSERT_TRUE (pump());

    // Failures met in the callback wait for this call. Without it, the check below for a
    // down-mixing line would pass whatever had happened.
    engine.deliverAudioThreadReports();
    // The device still receives all 160 channels, though the engine's layout covers 128 of them.
    ASSERT_EQ (output.getNumChannels(), 160);
    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.0f);

    EXPECT_FALSE (log.contains ("Down-mixing failed"));
}

// The default device plays where no device was chosen; where the chosen one cannot open, it
// plays in its place, and the chosen device is named (nothing is said when none was chosen). The
// choice stays with the device manager for the settings.
TEST_F (Engine, MissingOrUnusableDeviceStatesOpenTheDefaultDevice)
{
    auto named = [] (const char* device) { return qrvtest::headlessDeviceState (device); };

    struct Case
    {
        const char* name;
        std::unique_ptr<juce::XmlElement> state;
        const char* fault;
    };

    // The first two rows hold no device choice, so falling back is silent. The last two name a
    // device, one that is not listed and one that is listed but refuses to open, and each failure
    // text ends with the device and its type.
    Case cases[] = { { "no saved state", nullptr, nullptr },
                     { "another element", std::make_unique<juce::XmlElement> ("MIDI"), nullptr },
                     { "a device that is gone", named ("Headless 9.1"),
                       "Cannot open audio device: No such device: Headless 9.1 [Headless 9.1 (Headless)]" },
                     { "a device that fails to open", named ("Headless Failing"),
                       "Cannot open audio device: The headless device refused to open [Headless Failing (Headless)]" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        MainAudioProcessor local;
        qrvtest::addHeadlessDeviceType (local.getDeviceManager());
        local.initialise (c.state.get());

        ASSERT_NE (local.getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (local.getDeviceManager().getCurrentAudioDevice()->getName(), "Headless Stereo");
        EXPECT_EQ (local.getState(), MainAudioProcessor::PREPARED);
        // False in every row: falling back to the default does not count as being on the chosen
        // device, and neither does having chosen none.
        EXPECT_FALSE (local.isOnChosenDevice());

        if (c.fault != nullptr)
        {
            EXPECT_TRUE (log.containsFault (c.fault)) << log.getLines().joinIntoString ("\n");
            EXPECT_TRUE (log.contains ("Using audio device [Headless Stereo (Headless)]..."));
            // The fallback must not overwrite the saved choice: what the manager would save now is
            // compared with the state passed in. The false makes the order of attributes count
            // too.
            const auto kept = local.getDeviceManager().createStateXml();
            ASSERT_NE (kept, nullptr);
            EXPECT_TRUE (kept->isEquivalentTo (c.state.get(), false)) << "the choice was forgotten";
        }
        else
        {
            EXPECT_FALSE (log.contains ("FAULT"));
        }
    }
}

TEST_F (Engine, DeviceErrorsAreReportedAndStartNothing)
{
    struct Case
    {
        const char* name;
        const char* error;
        const char* fault;
    };

    // A manager that opened nothing and said nothing is how a machine with no sound card looks.
    const Case cases[] = { { "error text", "Device busy", "Problem starting audio device: Device busy" },
                           { "no device and no error", "", "Problem starting audio device: No audio output device could be opened" } };

    // startAudioEngine is called directly on an engine whose manager has opened nothing. A given
    // error text is reported as it stands; an empty one does not mean success, because the absence
    // of a device is itself a failure.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        MainAudioProcessor local;

        EXPECT_FALSE (local.startAudioEngine (c.error));
        EXPECT_TRUE (log.containsFault (c.fault));
        EXPECT_EQ (local.getState(), MainAudioProcessor::UNINITIALISED);
        // A failed start must leave no thread behind, since the engine stays UNINITIALISED and a
        // later start begins from nothing.
        EXPECT_FALSE (local.getReadAheadThread().isThreadRunning());
        EXPECT_FALSE (log.contains ("Starting file reading thread..."));
    }
}

// A stored device that cannot open while no other device can either (its sound server is not
// running or does not answer, and there is no sound card) is the reason the engine did not start:
// kept, with the device named, for the messages that tell the user. A start that finds no device
// without a stored one has nothing to name. One that falls back to a device that opens has no
// failure, but names the stored device that another plays in place of.
TEST (EngineStart, KeepsTheStoredDeviceThatCouldNotOpenAsItsFailure)
{
    // A device type whose server is not running: it lists no device and makes none.
    struct ServerlessType : juce::AudioIODeviceType
    {
        explicit ServerlessType (const char* name = "Serverless") : juce::AudioIODeviceType (name) {}
        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return {}; }
        int getDefaultDeviceIndex (bool) const override { return -1; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
        bool hasSeparateInputsAndOutputs() const override { return false; }
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
    };

    // A server that does not answer: its scan waits until the test lets it go.
    struct HungType : ServerlessType
    {
        // The event is shared by the test and the scan, so it stays alive for a scan that is still
        // waiting after the engine has been destroyed.
        explicit HungType (std::shared_ptr<juce::WaitableEvent> answer) : ServerlessType ("Hung"), m_answer (std::move (answer)) {}
        void scanForDevices() override { m_answer->wait (-1); }
        std::shared_ptr<juce::WaitableEvent> m_answer;
    };

    // Builds the smallest saved state needed here: a type and an output device name, with rate,
    // block size and channels left out.
    auto stored = [] (const char* type, const char* device)
    {
        auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        state->setAttribute ("deviceType", type);
        state->setAttribute ("audioOutputDeviceName", device);
        return state;
    };

    enum Types { serverless, headless, hung };

    struct Case
    {
        const char* name;
        Types types;
        std::unique_ptr<juce::XmlElement> state;
        MainAudioProcessor::State started;
        const char* failure;
        const char* named; // the FAULT line that names the stored device another plays in place of
    };

    // Failure and named exclude each other. Where nothing opens, the reason is kept as the start
    // failure; where another device opens, the failure is empty and a FAULT line names the stored
    // device. With nothing stored and nothing opened, both are absent.
    Case cases[] = {
        { "the stored device is missing and nothing opens", serverless, stored ("Serverless", "system"),
          MainAudioProcessor::UNINITIALISED, "No such device: system [system (Serverless)]", nullptr },
        { "no stored device and nothing opens", serverless, nullptr, MainAudioProcessor::UNINITIALISED, "", nullptr },
        { "the stored device's server does not answer", hung, stored ("Hung", "system"), MainAudioProcessor::UNINITIALISED,
          "the Hung server did not answer within 0.2 s [system (Hung)]", nullptr },
        { "the stored device is missing and another of its type opens", headless, stored ("Headless", "system"),
          MainAudioProcessor::PREPARED, "",
          "Cannot open audio device: No such device: system [system (Headless)]" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        // The true makes the event manual-reset: once signalled it stays so, and every wait on it
        // returns, however many scans were begun.
        const auto answer = std::make_shared<juce::WaitableEvent> (true);

        {
            // The engine lives in an inner scope and is destroyed before the event is signalled,
            // so this also shows that tearing it down does not wait for the hung server.
            MainAudioProcessor local;
            auto& devices = local.getDeviceManager();

            // The hung type is wrapped with a limit of 200 ms, which is the 0.2 s in the expected
            // failure text. Unwrapped, its scan would wait without end and the test would never
            // return.
            if (c.types == headless)
                qrvtest::addHeadlessDeviceType (devices);
            else if (c.types == hung)
                devices.addAudioDeviceType (std::make_unique<kor::BoundedDeviceType> (std::make_unique<HungType> (answer), 200));
            else
                devices.addAudioDeviceType (std::make_unique<ServerlessType>());

            local.initialise (c.state.get());
            EXPECT_EQ (local.getState(), c.started);
            EXPECT_EQ (local.getStartFailure(), c.failure);

            if (c.named != nullptr)
                EXPECT_TRUE (log.containsFault (c.named)) << log.getLines().joinIntoString ("\n");
            else
                EXPECT_FALSE (log.contains ("FAULT!|Cannot open audio device: ")) << log.getLines().joinIntoString ("\n");
        }

        // The request left waiting on the server ends once it answers.
        answer->signal();
    }
}

TEST_F (Engine, DeviceWithNoActiveOutputIsNotUsed)
{
    qrvtest::LogCapture log;
    auto state = qrvtest::headlessDeviceState ("Headless Stereo");
    // This attribute is a bit mask written as binary text, so "0" opens the device with none of
    // its outputs active.
    state->setAttribute ("audioDeviceOutChans", "0");
    qrvtest::addHeadlessDeviceType (engine.getDeviceManager());
    engine.initialise (state.get());

    EXPECT_TRUE (log.containsFault ("No output channels set"));
    EXPECT_EQ (engine.getState(), MainAudioProcessor::UNINITIALISED);
    EXPECT_EQ (engine.getMixer().getOutputLayout(), Set::mono()) << "the mixer keeps its layouts";
}

TEST_F (Engine, StartingTwiceKeepsOneThreadAndOneRegistration)
{
    start();
    qrvtest::LogCapture log;

    // An empty error while a device is open counts as success, and the repeated call still returns
    // true.
    EXPECT_TRUE (engine.startAudioEngine ({}));
    EXPECT_FALSE (log.contains ("Starting file reading thread..."));
    EXPECT_FALSE (log.contains ("Preparing audio engine")) << "already the player's source";

    // One registration: a block reaches the engine once.
    load (ramp (2, 4096), Set::stereo());
    engine.changeState (MainAudioProcessor::STARTING);
    ASSERT_TRUE (pump());
    // One block of 256 moves the position by 256. Registered twice, the engine would be called
    // twice for the same block and the position would be 512.
    EXPECT_EQ (position(), 256);
}

TEST_F (Engine, PrepareRefusesRatesNotAboveZeroAndKeepsItsScratchForTheSameBlockSize)
{
    start ("Headless Stereo", 256);
    // The buffer's address is kept so that a reallocation can be told from a reuse, which its size
    // alone would not show.
    const auto* scratchData = engine.getScratch().getReadPointer (0);

    for (const double rate : { 0.0, -44100.0 })
    {
        qrvtest::LogCapture log;
        // A different block size is passed along with the bad rate. That 256 remains afterwards
        // shows the call is refused as a whole, before any part of it is taken over.
        engine.prepareToPlay (1024, rate);
        EXPECT_TRUE (log.containsFault ("Invalid sample-rate: " + juce::String (rate)));
        EXPECT_EQ (engine.getBlockSize(), 256);
        EXPECT_EQ (engine.getSampleRate(), 48000.0);
    }

    engine.prepareToPlay (256, 96000.0);
    EXPECT_EQ (engine.getScratch().getReadPointer (0), scratchData) << "same block size: not reallocated";
    EXPECT_EQ (engine.getSampleRate(), 96000.0);

    // The format is set before preparing, so the scratch buffer is sized for six file channels
    // although the device has two outputs. Sized by the device, it could not hold a block of the
    // file before down-mixing.
    engine.setSourceChannelFormat (Set::create5point1());
    engine.prepareToPlay (512, 48000.0);
    EXPECT_EQ (engine.getScratch().getNumSamples(), 512);
    EXPECT_EQ (engine.getScratch().getNumChannels(), 6) << "the file's channels";
}

TEST_F (Engine, PrepareWithoutDevicePreparesOnlyTheSources)
{
    qrvtest::LogCapture log;
    engine.prepareToPlay (256, 44100.0);

    // Without a device there are no outputs to take a layout from: the output format stays empty
    // and the state does not advance to PREPARED, yet block size and scratch are ready.
    EXPECT_EQ (engine.getBlockSize(), 256);
    EXPECT_EQ (engine.getScratch().getNumChannels(), 2);
    EXPECT_EQ (engine.getOutputFormat(), Set());
    EXPECT_EQ (engine.getState(), MainAudioProcessor::UNINITIALISED);
    EXPECT_FALSE (log.contains ("Output channel format"));
}

TEST_F (Engine, ShutDownClosesEverythingOnceAndAnotherDeviceReleasesTheChain)
{
    // Declared outside the inner scope so that it also records what the engine's destructor
    // writes, which the final count depends on.
    qrvtest::LogCapture log;
    {
        MainAudioProcessor local;
        qrvtest::addHeadlessDeviceType (local.getDeviceManager());
        local.initialise (nullptr);
        ASSERT_EQ (local.getState(), MainAudioProcessor::PREPARED);

        // A device change on the settings page stops the device: the chain is released and
        // prepared again.
        auto setup = local.getDeviceManager().getAudioDeviceSetup();
        setup.outputDeviceName = "Headless 5.1";
        // With the default left on, the device manager would choose the channels itself and ignore
        // the six bits set below.
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.setRange (0, 6, true);
        EXPECT_EQ (local.getDeviceManager().setAudioDeviceSetup (setup, true), "");
        EXPECT_TRUE (log.contains ("DEBUG| Releasing resources..."));
        EXPECT_EQ (local.getOutputFormat(), Set::create5point1());

        // After an explicit shutdown the destructor runs on an engine already closed. It must not
        // close it again, hence exactly one shutdown line.
        local.shutdownAudio();
        EXPECT_EQ (local.getState(), MainAudioProcessor::UNINITIALISED);
        EXPECT_EQ (local.getDeviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_FALSE (local.getReadAheadThread().isThreadRunning());
    }

    EXPECT_EQ (log.count ("DEBUG| Shutting down audio engine..."), 1) << "the destructor found it shut down";
}

// As after the main component's re-initialisation asked for UNINITIALISED: the engine is still
// registered with an open device when it is destroyed.
TEST_F (Engine, EngineLeftUninitialisedWhileRegisteredIsDestroyedSafely)
{
    auto local = std::make_unique<MainAudioProcessor>();
    qrvtest::addHeadlessDeviceType (local->getDeviceManager());
    // The manager is opened directly and the engine then started by hand, so the device is running
    // and calls the engine before the state is altered.
    local->getDeviceManager().initialise (0, 2, nullptr, true);
    ASSERT_TRUE (local->startAudioEngine ({}));
    // The state now says that nothing runs while the device still holds the engine. Destruction
    // therefore cannot go by the state alone. No expectation follows: a crash or a hang would be
    // the failure.
    local->changeState (MainAudioProcessor::UNINITIALISED);
    local.reset();
}

// ---- States ------------------------------------------------------------------------------------

TEST_F (Engine, PlayPauseStopAndResume)
{
    start();
    load (ramp (2, 48000), Set::stereo());
    startAudioThread();

    engine.changeState (MainAudioProcessor::STARTING);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PLAYING) << "the transport's callback";
    // Eight blocks of 256 bring the position to 2048, so the pause falls well inside the file and
    // later positions can be compared with it.
    ASSERT_TRUE (waitFor ([&] { return position() >= 2048; }));

    engine.changeState (MainAudioProcessor::PAUSED);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PAUSED);
    EXPECT_FALSE (engine.getTransport().isPlaying());
    const auto paused = position();
    EXPECT_GT (paused, 0);
    // The count is taken after the pause, and more than three further blocks must finish before
    // the position is compared. A block already under way at the pause thus cannot be the only
    // evidence.
    const int blocks = m_blocks.load();
    ASSERT_TRUE (waitFor ([&] { return m_blocks.load() > blocks + 3; }));
    EXPECT_EQ (position(), paused) << "nothing plays while paused";

    engine.changeState (MainAudioProcessor::STARTING);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PLAYING);
    ASSERT_TRUE (waitFor ([&] { return position() > paused; })) << "from the paused position";

    // The stop command rewinds first; STOPPING stops.
    engine.getTransport().setPosition (0.0);
    engine.changeState (MainAudioProcessor::STOPPING);
    EXPECT_FALSE (engine.getTransport().isPlaying());
    // Not compared with 0, because the audio thread may play some samples between the rewind and
    // the stop. Being below the paused position is enough to prove the rewind.
    EXPECT_LT (position(), paused);

    // Half a second is sample 24000, so a position of 0 afterwards can only come from the change
    // to STOPPED.
    engine.getTransport().setPosition (0.5);
    engine.changeState (MainAudioProcessor::STOPPED);
    EXPECT_EQ (position(), 0) << "STOPPED rewinds";
    EXPECT_EQ (engine.getState(), MainAudioProcessor::STOPPED);
}

TEST_F (Engine, StartingNeedsANonEmptySource)
{
    start();
    // The request is accepted as a state but starts no playback, as the transport has no source to
    // play. A source of zero length is treated differently below: the engine falls back to
    // PREPARED.
    engine.changeState (MainAudioProcessor::STARTING);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::STARTING) << "nothing opened: nothing plays";

    load (juce::AudioBuffer<float> (2, 0), Set::stereo());
    engine.changeState (MainAudioProcessor::STARTING);
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PREPARED) << "zero length";
}

TEST_F (Engine, ChangeToTheSameStateDoesNothingAndStopResetsTheMeters)
{
    start();
    load (ramp (2, 48000), Set::stereo());
    engine.changeState (MainAudioProcessor::PAUSED);

    // A known value is put into the meter, so that a reset shows as 0 and a skipped reset leaves
    // 0.5.
    MainAudioProcessor::publishLevel (engine.m_outputLevels, engine.m_outputLevelsTaken, 0, 0.5f);
    engine.changeState (MainAudioProcessor::PAUSED);
    EXPECT_EQ (engine.m_outputLevels[0].load(), 0.5f) << "same state: no meter reset";

    engine.changeState (MainAudioProcessor::STOPPING);
    EXPECT_EQ (engine.m_outputLevels[0].load(), 0.0f) << "not playing, meters reset all the same";
    // Taken is true after a reset, so the next peak replaces the 0 outright and is not weighed
    // against an old one.
    EXPECT_TRUE (engine.m_outputLevelsTaken[0].load());
    EXPECT_EQ (engine.getState(), MainAudioProcessor::STOPPING);
}

TEST_F (Engine, EndOfFilePausesAtZeroUnlessLooping)
{
    // Both passes share one engine. The device is opened in the first, and the second relies on
    // reset() having brought the engine back to PREPARED.
    for (const bool looping : { false, true })
    {
        SCOPED_TRACE (looping ? "looping" : "not looping");
        MainAudioProcessor::State expected = looping ? MainAudioProcessor::PLAYING : MainAudioProcessor::PAUSED;

        if (! looping)
            start();

        load (ramp (2, 1000), Set::stereo(), looping);
        engine.changeState (MainAudioProcessor::STARTING);

        // On a thread of its own, as a device would.
        std::thread audio ([&] {
            // Ten blocks of 256 are 2560 samples against a file of 1000. The end falls in the
            // fourth block, which covers samples 768 to 1023, and the looping file passes it
            // twice.
            for (int i = 0; i < 10; ++i)
                pump();
        });
        audio.join();

        EXPECT_EQ (engine.getState(), expected);

        if (! looping)
        {
            EXPECT_EQ (position(), 0);
            EXPECT_FALSE (engine.getTransport().isPlaying());
        }

        engine.deliverAudioThreadReports(); // the interface's part, on this (message) thread
        engine.reset();
    }
}

TEST_F (Engine, ResetReturnsToNoFile)
{
    qrvtest::LogCapture log;
    // Before a device is open, reset leaves the state UNINITIALISED; with one open it returns to
    // PREPARED. It never claims a readiness that the device does not give.
    engine.reset();
    EXPECT_EQ (engine.getState(), MainAudioProcessor::UNINITIALISED);

    start();
    load (ramp (2, 48000), Set::stereo());
    engine.setSpeedRatio (2.0);
    // Channel 3 lies beyond the stereo file, which shows that the reset covers meters the current
    // file does not use.
    MainAudioProcessor::publishLevel (engine.m_inputLevels, engine.m_inputLevelsTaken, 3, 0.7f);
    engine.reset();

    EXPECT_EQ (engine.getState(), MainAudioProcessor::PREPARED);
    EXPECT_EQ (engine.getSpeedRatio(), 1.0);
    EXPECT_EQ (engine.getTransport().getSpeed(), 2.0) << "the transport's own speed is left alone";
    EXPECT_EQ (engine.getTransport().getTotalLength(), 0) << "source detached";
    EXPECT_EQ (engine.m_inputLevels[3].load(), 0.0f);
    EXPECT_TRUE (engine.m_inputLevelsTaken[3].load());
}

TEST (EngineMeters, ReaderSeesTheLargestPeakSinceItLastTook)
{
    std::vector<std::atomic<float>> levels (4);
    std::vector<std::atomic<bool>> taken (4);
    // Starting at 0 and already taken is the state the engine's own meters begin in, as checked at
    // the end of this test.
    levels[1].store (0.0f);
    taken[1].store (true);

    struct Step
    {
        float peak;
        bool readBefore;
        float expected;
    };

    // Traced: 0.3 replaces the taken 0, 0.8 is larger and replaces it, and 0.2 is smaller, so 0.8
    // stays. The reader then takes it, so 0.1 replaces 0.8 although it is smaller, and 0.4 raises
    // it again. Publishing must clear the taken flag for the third step to hold.
    const Step steps[] = { { 0.3f, false, 0.3f }, { 0.8f, false, 0.8f }, { 0.2f, false, 0.8f },
                           { 0.1f, true, 0.1f }, { 0.4f, false, 0.4f } };

    for (const auto& s : steps)
    {
        if (s.readBefore)
            taken[1].store (true);

        MainAudioProcessor::publishLevel (levels, taken, 1, s.peak);
        EXPECT_EQ (levels[1].load(), s.expected);
    }

    // The valid indices here are 0 to 3. Both calls must return without touching memory outside
    // the two vectors.
    MainAudioProcessor::publishLevel (levels, taken, 4, 1.0f); // beyond the meters: ignored
    MainAudioProcessor::publishLevel (levels, taken, -1, 1.0f);

    MainAudioProcessor engine;
    EXPECT_EQ (engine.m_inputLevels.size(), 256u);
    EXPECT_EQ (engine.m_outputLevelsTaken.size(), 256u);
    // Index 255 is the last of the 256 meters, so checking it shows that the initial values reach
    // the end of the vectors.
    EXPECT_TRUE (engine.m_outputLevelsTaken[255].load());
    EXPECT_EQ (engine.m_outputLevels[255].load(), 0.0f);
}

// ---- The callback ------------------------------------------------------------------------------

TEST_F (Engine, PreparedGivesSilenceWithoutTheLock)
{
    start();
    qrvtest::LogCapture log;

    std::thread holder;
    std::atomic<bool> held { false }, release { false };
    // The lock is held by another thread on purpose: juce::CriticalSection is re-entrant, so a
    // lock held by this thread would not stop its own pump from entering.
    holder = std::thread ([&] {
        const juce::ScopedLock guard (engine.m_lock);
        held.store (true);
        waitFor ([&] { return release.load(); });
    });
    // The block is pumped only once the lock is known to be held; otherwise the test could pass
    // without any contention.
    ASSERT_TRUE (waitFor ([&] { return held.load(); }));

    ASSERT_TRUE (pump());
    release.store (true);
    holder.join();
    // A callback that had tried the lock would have left a report, and this call would log it. The
    // absence of a FAULT line shows that PREPARED is handled before the lock is tried.
    engine.deliverAudioThreadReports();

    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    EXPECT_FALSE (log.contains ("FAULT"));
}

TEST_F (Engine, BusyLockGivesSilenceReportedOnTheMessageThread)
{
    start();
    load (ramp (2, 48000), Set::stereo());
    engine.changeState (MainAudioProcessor::STARTING);
    // Started after the load so that only lines written during the blocks below are searched.
    qrvtest::LogCapture log;

    {
        const juce::ScopedLock guard (engine.m_lock); // as while a file opens
        // The test thread owns the lock here, so the blocks have to come from another thread for
        // the callback to find it busy. The callback gives up at once and does not wait, or the
        // join below would never return.
        std::thread audio ([&] {
            pump();
            EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
            pump();
        });
        audio.join();
    }

    EXPECT_FALSE (log.contains ("Cannot lock audio thread")) << "not written by the audio thread";
    // Silent blocks use up nothing from the file, so playback later begins at its first sample and
    // no audio is skipped.
    EXPECT_EQ (position(), 0);
    engine.deliverAudioThreadReports();
    // Two refused blocks become one line with a count, so a long wait for the lock does not flood
    // the log.
    EXPECT_TRUE (log.containsFault ("Cannot lock audio thread [2 blocks]"));

    ASSERT_TRUE (pump());
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f) << "the next block plays";
}

TEST_F (Engine, DeviceBlocksOfAnyLengthPlayTheFileInOrder)
{
    start ("Headless Stereo", 256);
    load (ramp (2, 48000), Set::stereo());
    engine.changeState (MainAudioProcessor::STARTING);
    qrvtest::LogCapture log;

    // Runs through 256, 768, 1468, 1568 and 1824. It stays below 2048, where rampValue repeats, so
    // each expected value belongs to one position. The block of 700 needs three pieces of at most
    // 256: 256, 256 and 188.
    int expectedStart = 0;

    // Exactly, longer than prepared (more than one piece), shorter.
    for (const int length : { 256, 512, 700, 100, 256 })
    {
        SCOPED_TRACE (length);
        ASSERT_TRUE (pump (length));
        ASSERT_EQ (output.getNumSamples(), length);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; i += 37)
                ASSERT_EQ (output.getSample (channel, i), rampValue (expectedStart + i, channel)) << "sample " << i;

        expectedStart += length;
        EXPECT_EQ (position(), expectedStart) << "position follows what the device played";
    }

    EXPECT_FALSE (log.contains ("FAULT"));
}

// A device that restarts while the file plays (another block size here; another device chosen
// does the same) starts in the middle of the wave: its output comes in over 50 ms instead of
// jumping from silence, then plays the file as it is. A file that starts on a running device
// starts from silence and plays unramped from its first sample (above).
TEST_F (Engine, ADeviceRestartWhilePlayingRampsTheOutputIn)
{
    start ("Headless Stereo", 256);
    // Looping keeps the file from ending, so the state stays PLAYING through the device restart.
    load (ramp (2, 48000), Set::stereo(), true);
    engine.changeState (MainAudioProcessor::STARTING);
    ASSERT_TRUE (pump());

    // Only the block size changes. The device is closed and opened again for it, which prepares
    // the engine anew while it still counts as PLAYING.
    auto setup = engine.getDeviceManager().getAudioDeviceSetup();
    setup.bufferSize = 512;
    ASSERT_EQ (engine.getDeviceManager().setAudioDeviceSetup (setup, true), "");
    ASSERT_EQ (engine.getBlockSize(), 512);
    ASSERT_EQ (engine.getState(), MainAudioProcessor::PLAYING);

    // The expected gain is played / 2400: 0 for the first sample, 0.5 at sample 1200 and 1 from
    // 2400 on. Six blocks of 512 are 3072 samples, so the last 672 also check that the full level
    // is reached and kept.
    const float rampLength = 2400.0f; // 50 ms at 48 kHz
    int played = 0;

    for (int block = 0; block < 6; ++block)
    {
        // Read before the pump, which moves the position on. This local hides the fixture's
        // start() inside the loop.
        const auto start = static_cast<int> (position());
        ASSERT_TRUE (pump());

        for (int i = 0; i < output.getNumSamples(); ++i, ++played)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_NEAR (output.getSample (channel, i), rampValue (start + i, channel) * juce::jmin (1.0f, (float) played / rampLength),
                             1.0e-5f)
                    << "sample " << played << " after the restart";
    }
}

TEST_F (Engine, MetersFollowTheFileAndTheDevice)
{
    start ("Headless 5.1", 256, 6);
    juce::AudioBuffer<float> content (2, 48000);
    content.clear();

    for (int i = 0; i < content.getNumSamples(); ++i)
    {
        // A peak of 0.5 every 100 samples falls at least twice in any block of 256, so a meter
        // that showed an average or the last sample would not read 0.5. Channel 1 is constantly
        // negative, so its 0.25 shows that the level is an absolute value.
        content.setSample (0, i, i % 100 == 0 ? 0.5f : 0.1f);
        content.setSample (1, i, -0.25f);
    }

    load (content, Set::stereo(), true, true);
    engine.changeState (MainAudioProcessor::STARTING);

    // The read-ahead thread fills the ring: a miss is silence, so play until it has arrived.
    ASSERT_TRUE (waitFor ([&] {
        pump();
        return engine.m_inputLevels[0].load() > 0.0f;
    }));
    // The waiting loop left older peaks in the meters. Marking them taken makes the next block
    // replace them, so the values below belong to that one block.
    engine.m_inputLevelsTaken[0].store (true);
    engine.m_inputLevelsTaken[1].store (true);
    pump();

    EXPECT_FLOAT_EQ (engine.m_inputLevels[0].load(), 0.5f);
    EXPECT_FLOAT_EQ (engine.m_inputLevels[1].load(), 0.25f);
    EXPECT_FALSE (engine.m_inputLevelsTaken[0].load());

    // Output levels are the device's channels after mixing stereo into 5.1.
    ASSERT_EQ (output.getNumChannels(), 6);

    for (int channel = 0; channel < 6; ++channel)
    {
        // Each output meter is marked taken for the same reason: it can then be compared directly
        // with the magnitude of the single block pumped next.
        engine.m_outputLevelsTaken[static_cast<size_t> (channel)].store (true);
    }

    pump();

    for (int channel = 0; channel < 6; ++channel)
        EXPECT_FLOAT_EQ (engine.m_outputLevels[static_cast<size_t> (channel)].load(),
                         output.getMagnitude (channel, 0, output.getNumSamples()))
            << channel;

    EXPECT_GT (engine.m_outputLevels[0].load(), 0.0f);
}

TEST_F (Engine, MonoFileSpreadsOverAStereoDevice)
{
    start();
    juce::AudioBuffer<float> content (1, 4096);
    content.clear();

    // A constant signal makes the channels comparable at any sample, and non-zero output at sample
    // 100 does not depend on where a wave happens to be.
    for (int i = 0; i < content.getNumSamples(); ++i)
        content.setSample (0, i, 0.5f);

    load (content, Set::mono());
    engine.changeState (MainAudioProcessor::STARTING);
    qrvtest::LogCapture log;
    ASSERT_TRUE (pump());
    // A mixing failure in the callback would be written here; without the call the FAULT check
    // below would see nothing.
    engine.deliverAudioThreadReports();

    EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.0f);
    EXPECT_FLOAT_EQ (output.getSample (0, 100), output.getSample (1, 100));
    EXPECT_FALSE (log.contains ("FAULT"));
}

TEST_F (Engine, OutputGuardSilencesBadSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        int channel;
        int sample;
        float value;
        bool channel0Passes;
        bool channel1Passes;
        const char* fault;
    };

    // The limit is inclusive: 1.5 and -1.5 pass unchanged, while 1.6, -1.6 and infinity silence
    // their own channel and leave the other playing. A NaN silences both channels, whichever one
    // holds it, and only a NaN produces a log line, with its channel and sample.
    const Case cases[] = {
        { "1.6 in channel 1", 1, 20, 1.6f, true, false, nullptr },
        { "-1.6 in channel 0", 0, 0, -1.6f, false, true, nullptr },
        { "infinity", 1, 255, infinity, true, false, nullptr },
        { "exactly 1.5", 1, 20, 1.5f, true, true, nullptr },
        { "exactly -1.5", 0, 20, -1.5f, true, true, nullptr },
        { "NaN in channel 0 at sample 10", 0, 10, nan, false, false, "Invalid sample found at channel 0 and sample #10" },
        { "NaN in channel 1 at sample 3", 1, 3, nan, false, false, "Invalid sample found at channel 1 and sample #3" },
    };

    start();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The 256 samples fill exactly one device block, so one pump plays them all. The ramp
        // itself reaches just 256/4096 = 0.0625, so the guard can react only to the value planted
        // below.
        auto content = ramp (2, 256);
        content.setSample (c.channel, c.sample, c.value);

        // A second NaN later in the block writes no second line.
        if (std::isnan (c.value))
            content.setSample (1, 200, nan);

        engine.reset();
        load (content, Set::stereo());
        engine.changeState (MainAudioProcessor::STARTING);
        // Cleared before every row, because a warning raised by an earlier row would otherwise be
        // taken for one raised by this block.
        engine.m_mindTheBufferWarning.store (false);
        qrvtest::LogCapture log;

        ASSERT_TRUE (pump());
        engine.deliverAudioThreadReports();

        const bool passes[] = { c.channel0Passes, c.channel1Passes };

        for (int channel = 0; channel < 2; ++channel)
        {
            if (passes[channel])
                EXPECT_EQ (output.getSample (channel, 100), rampValue (100, channel)) << channel;
            else
                EXPECT_EQ (output.getMagnitude (channel, 0, 256), 0.0f) << channel;
        }

        // In the rows at exactly 1.5 and -1.5, the planted sample must come out untouched, neither
        // clipped nor scaled.
        if (passes[c.channel])
            EXPECT_EQ (output.getSample (c.channel, c.sample), c.value);

        // The warning is raised as soon as one channel is silenced, and it goes with the muting,
        // not with the log line: 1.6 sets it without writing anything.
        EXPECT_EQ (engine.m_mindTheBufferWarning.load(), ! (c.channel0Passes && c.channel1Passes));
        EXPECT_EQ (log.contains ("FAULT"), c.fault != nullptr);

        if (c.fault != nullptr)
        {
            EXPECT_TRUE (log.containsFault (c.fault));
            EXPECT_EQ (log.getLines().size(), 1);
        }
    }
}

// A surround file folded into two outputs plays within full scale, whatever coincides: the guard
// mutes nothing and raises no warning. Every channel the same -6 dBFS sine is the worst case.
TEST_F (Engine, FoldedFilePlaysWithinFullScaleUnmuted)
{
    start();

    // The two layouts have 8 and 10 channels. Equal sines of 0.5 add up directly: four of them at
    // full gain would already reach 2.0, above the 1.5 at which the guard mutes, so the mixer has
    // to scale the fold.
    for (const auto& layout : { Set::create7point1(), Set::create5point1point4() })
    {
        SCOPED_TRACE (layout.getDescription());
        juce::AudioBuffer<float> content (layout.size(), 48000);

        for (int c = 0; c < content.getNumChannels(); ++c)
            for (int i = 0; i < content.getNumSamples(); ++i)
                content.setSample (c, i, 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0));

        engine.reset();
        load (std::move (content), layout);
        engine.changeState (MainAudioProcessor::STARTING);
        // The flag outlives a block, so it is cleared here to make the check after the loop speak
        // for this layout alone.
        engine.m_mindTheBufferWarning.store (false);
        qrvtest::LogCapture log;
        float peak = 0.0f;

        // 100 blocks of 256 are 25600 samples, so the 48000-sample file does not end. A 220 Hz
        // period is about 218 samples, shorter than a block, so no block is silent merely because
        // of the wave's phase.
        for (int block = 0; block < 100; ++block)
        {
            ASSERT_TRUE (pump());

            for (int channel = 0; channel < output.getNumChannels(); ++channel)
            {
                // The first three blocks are left out of the silence check, though their peak
                // still counts towards the full-scale limit.
                if (block > 2)
                    EXPECT_GT (output.getMagnitude (channel, 0, output.getNumSamples()), 0.0f) << "block " << block;

                peak = std::max (peak, output.getMagnitude (channel, 0, output.getNumSamples()));
            }
        }

        EXPECT_LE (peak, 1.0f);
        // The lower bound keeps the fold from passing by being far too quiet: the worst case
        // should come close to full scale without going over it.
        EXPECT_GT (peak, 0.9f);
        EXPECT_FALSE (engine.m_mindTheBufferWarning.load());
        EXPECT_FALSE (log.contains ("FAULT"));
    }
}

// The message thread changes states and resets while the device plays.
TEST_F (Engine, StateChangesWhilePlaying)
{
    start ("Headless 5.1", 128, 6);
    startAudioThread();

    for (int round = 0; round < 20; ++round)
    {
        // Looping alternates with every round and read-ahead is used in every third, so six rounds
        // cover the four combinations. A file of 4000 samples lasts about 31 blocks of 128, so one
        // that does not loop can also reach its end while this thread changes the state.
        load (ramp (2, 4000), Set::stereo(), round % 2 == 0, round % 3 == 0);
        engine.setSpeakerMap (round % 2 == 0 ? "2,1" : "0");
        engine.changeState (MainAudioProcessor::STARTING);
        // The result is deliberately not checked: the wait only gives playback a chance to get
        // going, and the changes below must work whether or not it did.
        waitFor ([&] { return position() > 300; }, 200);
        engine.changeState (round % 2 == 0 ? MainAudioProcessor::PAUSED : MainAudioProcessor::STOPPING);
        engine.changeState (MainAudioProcessor::STOPPED);
        // The transport lets go of the source here, while the audio thread keeps pumping. The next
        // round's load then replaces a source that is no longer in use.
        engine.reset();
        engine.deliverAudioThreadReports();
    }

    // The thread is joined before the final check, so no callback can still change the state while
    // it is read.
    stopAudioThread();
    EXPECT_EQ (engine.getState(), MainAudioProcessor::PREPARED);
}
