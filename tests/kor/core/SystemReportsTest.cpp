/*
 * Compares the text reports on the computer and on the audio device with expected lines. The
 * system report is held against what JUCE tells about the machine running the test, so values that
 * vary are looked up or left open. For the device report a made-up device type is registered with
 * a real device manager, which creates and opens the silent device. The report then asks that
 * device, and its answers come partly from constants and partly from what the manager passed to
 * open.
 */
#include "kor/core/SystemReports.h"

#include <gtest/gtest.h>

namespace
{
// The closing line of the device report, as wide as the headings.
const juce::String rule = juce::String::repeatedString ("=", 74);

// The value part of a report row: what follows the ": " in column 31.
juce::String valueOf (const juce::String& row)
{
    // A label padded to 30 characters and the two of ": " put the value at index 32.
    return row.substring (32);
}

// A device that plays nothing: enough for the device manager to open it and the report to ask it.
class SilentDevice : public juce::AudioIODevice
{
public:
    // The second argument is the type name. It matches the name of SilentDeviceType, which the
    // manager uses to select the type and the report shows.
    explicit SilentDevice (const juce::String& name) : juce::AudioIODevice (name, "Silent") {}

    // Six outputs allow a choice of channels with a gap in it, so the report's list of active
    // channels can be told from a plain count.
    juce::StringArray getOutputChannelNames() override { return { "Left", "Right", "Centre", "LFE", "Left surround", "Right surround" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    // Keeps what the manager asks for and hands it back through the getters, so the rate, block
    // size and active channels in the report trace back to the setup of the test.
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
    {
        m_inputs = inputs;
        m_outputs = outputs;
        m_rate = rate;
        m_bufferSize = bufferSize;
        m_open = true;
        // In JUCE an empty text means that the device opened without an error.
        return {};
    }

    void close() override { m_open = false; }
    bool isOpen() override { return m_open; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        // The callback learns that the device is about to start, as JUCE's contract asks, but no
        // audio block is ever requested from it.
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        m_playing = true;
    }
    void stop() override { m_playing = false; }
    bool isPlaying() override { return m_playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return m_bufferSize; }
    double getCurrentSampleRate() override { return m_rate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return m_outputs; }
    juce::BigInteger getActiveInputChannels() const override { return m_inputs; }
    int getOutputLatencyInSamples() override { return 32; }
    int getInputLatencyInSamples() override { return 16; }

private:
    juce::BigInteger m_inputs, m_outputs;
    double m_rate = 0.0;
    int m_bufferSize = 0;
    bool m_open = false, m_playing = false;
};

class SilentDeviceType : public juce::AudioIODeviceType
{
public:
    SilentDeviceType() : juce::AudioIODeviceType ("Silent") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // The manager accepts a device name only if it is in this list, so both names used by the
        // tests stand here. One of them carries quotation marks of its own.
        return wantInputNames ? juce::StringArray() : juce::StringArray { "Studio Out", "\"Quoted Out\"" };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // Finds the device by its name. No device gives -1, and so does a query for inputs, whose
        // list is empty.
        return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // The caller takes ownership of the new device, as JUCE defines for this method.
        return new SilentDevice (outputName);
    }
};
} // namespace

TEST (SystemReports, SystemReportLines)
{
    const auto lines = kor::getSystemReport();
    // Two headings, six rows under SYSTEM and two under CPU.
    ASSERT_EQ (lines.size(), 10);

    EXPECT_EQ (lines[0], "==SYSTEM" + juce::String::repeatedString ("=", 66));
    EXPECT_EQ (lines[7], "==CPU" + juce::String::repeatedString ("=", 69));

    struct Row { int index; const char* label; };
    const Row rows[] = { { 1, "System up-time" }, { 2, "Computer/OS" }, { 3, "Memory size" }, { 4, "Manufacturer" },
                         { 5, "User region/language" }, { 6, "Display language" }, { 8, "CPU" }, { 9, "CPU features" } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.label);
        EXPECT_EQ (lines[r.index].substring (0, 32), juce::String (r.label).paddedRight (' ', 30) + ": ");
    }

    // The up-time changes from run to run, so the row's own value is put back in and just the
    // label part is pinned.
    EXPECT_EQ (lines[1], "System up-time                : " + valueOf (lines[1]));
    // "x64" follows the name of the operating system directly, without a blank.
    EXPECT_EQ (valueOf (lines[2]), juce::SystemStats::getDeviceDescription() + " running "
                                       + juce::SystemStats::getOperatingSystemName() + "x64");
    EXPECT_EQ (valueOf (lines[3]), juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
    // The text before this part, with the processor's name and clock speed, is not pinned.
    EXPECT_TRUE (valueOf (lines[8]).contains (" MHz], cores (logical/physical) "
                                              + juce::String (juce::SystemStats::getNumCpus()) + "/"
                                              + juce::String (juce::SystemStats::getNumPhysicalCpus())));

    // The features follow ": " each with a blank before it, in the report's own order.
    const juce::String features = lines[9].substring (30);
    EXPECT_TRUE (features == ": " || features.startsWith (":  ")) << features;
    const juce::StringArray order { "MMX", "SSE", "SSE2", "SSE3", "SSSE3", "SSE41", "SSE42", "3DNow", "AVX",
                                    "AVX2", "AVX512F", "AVX512BW", "AVX512CD", "AVX512DQ", "AVX512ER",
                                    "AVX512IFMA", "AVX512PF", "AVX512VBMI", "AVX512VL", "AVX512VPOPCNTDQ", "Neon" };
    juce::StringArray listed;
    listed.addTokens (features.substring (1), " ", {});
    // The double blank after the colon yields an empty entry, which has to go before the names are
    // looked up.
    listed.removeEmptyStrings();
    int previous = -1;

    for (const auto& name : listed)
    {
        const int index = order.indexOf (name);
        // One comparison covers three mistakes: a name out of order, a name listed twice (its
        // index is equal, not greater) and an unknown name, for which indexOf gives -1. Starting
        // from -1 lets the first name, at index 0, pass.
        EXPECT_GT (index, previous) << name;
        previous = index;
    }

    EXPECT_EQ (listed.contains ("SSE2"), juce::SystemStats::hasSSE2());
    EXPECT_EQ (listed.contains ("AVX"), juce::SystemStats::hasAVX());
}

TEST (SystemReports, AudioDeviceReportWithoutDevice)
{
    // The manager is never initialised, so it has no current device. The report is then a heading,
    // one sentence and the closing line.
    juce::AudioDeviceManager manager;
    const juce::StringArray expected { "==AUDIO DEVICE" + juce::String::repeatedString ("=", 60), "No audio device open!", rule };
    EXPECT_EQ (kor::getAudioDeviceReport (manager), expected);
}

TEST (SystemReports, AudioDeviceReportOfAnOpenDevice)
{
    struct Case { const char* deviceName; const char* shownName; };
    // The report puts quotation marks around a device name, but not a second pair around a name
    // that already has them.
    const Case cases[] = { { "Studio Out", "\"Studio Out\"" }, { "\"Quoted Out\"", "\"Quoted Out\"" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deviceName);
        juce::AudioDeviceManager manager;
        // The manager owns the type from here on. It has to be added before it can be selected by
        // its name.
        manager.addAudioDeviceType (std::make_unique<SilentDeviceType>());
        manager.setCurrentAudioDeviceType ("Silent", true);

        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = c.deviceName;
        setup.sampleRate = 48000.0;
        setup.bufferSize = 256;
        // With the default flags on, the manager would choose the channels itself and ignore the
        // bits set below.
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.setBit (0);
        setup.outputChannels.setBit (1);
        setup.outputChannels.setBit (5);
        // An empty text means success. This call makes the manager create the device and open it
        // with the setup.
        ASSERT_EQ (manager.setAudioDeviceSetup (setup, true), "");
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

        // Channel names are listed in full whether active or not: the inputs show both names
        // although none is active, and the row of active inputs ends after its separator. Active
        // channels appear as numbers counted from 0.
        const juce::StringArray expected {
            "==AUDIO DEVICE" + juce::String::repeatedString ("=", 60),
            "Current audio device type     : Silent",
            juce::String ("Current audio device          : ") + c.shownName,
            "Device Sample rate            : 48000 Hz",
            "Buffer block size             : 256 samples",
            "Output Latency                : 32 samples",
            "Input Latency                 : 16 samples",
            "Bit depth                     : 24",
            "Input channel names           : In 1, In 2",
            "Active input channels         : ",
            "Output channel names          : Left, Right, Centre, LFE, Left surround, Right surround",
            "Active output channels        : 0, 1, 5",
            rule,
        };
        // Joined into one text, so that a failure shows both reports whole.
        EXPECT_EQ (kor::getAudioDeviceReport (manager).joinIntoString ("\n"), expected.joinIntoString ("\n"));
        manager.closeAudioDevice();
    }
}
