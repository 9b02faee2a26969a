// Opening files in the engine, on a headless device: WAV files and multi-mono sets through the
// program's own reader, other formats through the framework's, and the services on the open file.

#include "app/QuorvelApplication.h"
#include "engine/MainAudioProcessor.h"
#include "engine/OpenWarning.h"
#include "kor/metadata/ChunkLookup.h"
#include "support/Fixtures.h"
#include "support/HeadlessAudioDevice.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using qrv::MainAudioProcessor;
using Set = juce::AudioChannelSet;

namespace
{
// Fixtures: a stereo 48 kHz file of 10 s whose left channel holds 0.25 and right -0.5, a set of
// mono takes named by speaker (each a constant level), one take of another length, a stereo file
// whose data chunk holds half a frame, MP3 data in a ".wav" file, tagged FLAC, a WMA file.
const char* const files = R"PY(
import wave, struct, subprocess, os

def pcm(name, frames, levels, rate=48000):
    with wave.open(name, 'wb') as w:
        w.setnchannels(len(levels))
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack('<' + 'h' * len(levels), *[int(l * 32767) for l in levels]) * frames)

pcm('stereo.wav', 480000, [0.25, -0.5])
os.mkdir('set')
for i, name in enumerate(['R', 'L', 'C', 'Mix']):
    pcm('set/Take1.%s.wav' % name, 48000, [(i + 1) / 10])
os.mkdir('lenient')
for i, name in enumerate(['alpha', 'beta', 'gamma']):
    pcm('lenient/%s.wav' % name, 4800, [(i + 1) / 10])

# A data chunk of 2 bytes for frames of 4: the reader takes it, the model finds no sample.
fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 2, 48000, 192000, 4, 16)
data = struct.pack('<4sI', b'data', 2) + b'\0\0'
with open('halfframe.wav', 'wb') as f:
    f.write(struct.pack('<4sI4s', b'RIFF', 4 + len(fmt) + len(data), b'WAVE') + fmt + data)

# A data chunk that says 0 bytes, followed by a second of audio: only a reader that accepts
# corrupt files takes the rest of the file as the data.
fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 1, 48000, 96000, 2, 16)
data = struct.pack('<4sI', b'data', 0) + struct.pack('<h', 8192) * 48000
with open('emptydata.wav', 'wb') as f:
    f.write(struct.pack('<4sI4s', b'RIFF', 4 + len(fmt) + len(data), b'WAVE') + fmt + data)

pcm('short.wav', 48000, [0.5, 0.5])

# 300 channels, each at a level of its own (channel k at (k % 50 + 1) / 100), as WAV and AIFF.
levels = [(k % 50 + 1) / 100 for k in range(300)]
pcm('many.wav', 4800, levels)
subprocess.run(['sox', 'many.wav', 'many.aiff'], check=True)

# The canonical 44-byte header of no audio.
pcm('nothing.wav', 0, [0.5, 0.5])

def ffmpeg(name, *codec):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1:sample_rate=44100',
                    '-map_metadata', '-1', '-fflags', '+bitexact', *codec, name], check=True)

ffmpeg('mp3data.mp3', '-c:a', 'libmp3lame')
os.rename('mp3data.mp3', 'mp3data.wav')

# Bytes of no format at all; a format chunk of no channels; formats the program knows but does not
# read: Wave64 named as a WAV file, A-law audio in an AIFC file.
import random
with open('bad.wav', 'wb') as f:
    f.write(b'qrv!' + random.Random(91).randbytes(3996))
fmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 0, 48000, 0, 0, 16)
data = struct.pack('<4sI', b'data', 4800) + bytes(4800)
with open('nochannels.wav', 'wb') as f:
    f.write(struct.pack('<4sI4s', b'RIFF', 4 + len(fmt) + len(data), b'WAVE') + fmt + data)
ffmpeg('wave64.w64', '-c:a', 'pcm_s16le')
os.rename('wave64.w64', 'wave64.wav')
ffmpeg('alaw.aif', '-c:a', 'pcm_alaw')
ffmpeg('tagged.flac', '-c:a', 'flac', '-metadata', 'TITLE=Song Title', '-metadata', 'ARTIST=Some Artist')
ffmpeg('tone.wma', '-c:a', 'wmav2')
)PY";

class EngineFiles : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<qrvtest::FixtureFolder>();
        ASSERT_TRUE (folder->python (files));
    }

    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        // Settings come from the application's state tree; the application gets no window.
        app = std::make_unique<qrv::QuorvelApplication>();
        qrvtest::addHeadlessDeviceType (engine().getDeviceManager());
    }

    void TearDown() override
    {
        engine().shutdownAudio();
        app.reset();
    }

    static MainAudioProcessor& engine() { return qrv::QuorvelApplication::getAudioProcessor(); }
    static juce::ValueTree& settings() { return qrv::QuorvelApplication::getApplicationState(); }
    static juce::File file (const juce::String& name) { return folder->file (name); }

    void start (double deviceRate = 48000.0, int blockSize = 256)
    {
        const auto state = qrvtest::headlessDeviceState ("Headless Stereo", deviceRate, blockSize);
        engine().initialise (state.get());
        ASSERT_EQ (engine().getState(), MainAudioProcessor::PREPARED);
    }

    // The engine side of the open-file road.
    bool open (const juce::File& f)
    {
        engine().reset();
        const juce::ScopedLock sl (engine().m_lock);
        const bool opened = f.getFileExtension().equalsIgnoreCase (".wav") ? engine().openWaveFile (f) : engine().openOtherFile (f);

        if (opened)
            engine().changeState (MainAudioProcessor::FILE_LOADED);

        return opened;
    }

    // Starts playback and plays device blocks until the read-ahead delivers sound; then the
    // level of each file channel (the engine's input meters, which the read-ahead feeds) or of
    // each device output, rounded to 1/100.
    std::vector<float> playedLevels (int numChannels, bool outputs = false)
    {
        auto& levels = outputs ? engine().m_outputLevels : engine().m_inputLevels;
        engine().changeState (MainAudioProcessor::STARTING);
        juce::AudioBuffer<float> block;
        auto* device = qrvtest::getHeadlessDevice (engine().getDeviceManager());

        for (int i = 0; device != nullptr && i < 5000; ++i)
        {
            if (! device->pump (block))
                break;

            if (levels[0].load() > 0.0f)
            {
                device->pump (block);
                std::vector<float> result;

                for (int c = 0; c < numChannels; ++c)
                    result.push_back (std::round (levels[(size_t) c].load() * 100.0f) / 100.0f);

                return result;
            }

            juce::Thread::sleep (1);
        }

        return {};
    }

    static Set layoutOf (std::initializer_list<int> types)
    {
        Set set;

        for (auto t : types)
            set.addChannel (static_cast<Set::ChannelType> (t));

        return set;
    }

    static inline std::unique_ptr<qrvtest::FixtureFolder> folder;
    std::unique_ptr<qrv::QuorvelApplication> app;
};
} // namespace

// ---- WAV files and multi-mono sets ---------------------------------------------------------------

TEST_F (EngineFiles, WaveFileOpensWithItsOwnReaderAndPlaysThroughARingSizedForItsChannels)
{
    start();
    qrvtest::LogCapture log;
    ASSERT_TRUE (open (file ("stereo.wav")));

    EXPECT_NE (engine().getReaderSource(), nullptr);
    EXPECT_EQ (engine().getSourceFormat(), Set::stereo());
    EXPECT_TRUE (engine().getMetadata().m_isValid);
    EXPECT_TRUE (engine().getMetadata().m_detailsBuilt);
    EXPECT_NEAR (engine().getTransport().getTotalLength(), 480000, 1);

    auto* ring = engine().getTransport().getBufferingSource();
    ASSERT_NE (ring, nullptr) << "read ahead on the engine's thread";
    EXPECT_EQ (ring->getRingChannels(), 2) << "not the 256 channels a file may have";
    EXPECT_EQ (playedLevels (2), (std::vector<float> { 0.25f, 0.5f }));
    EXPECT_FALSE (log.containsFault (""));
}

TEST_F (EngineFiles, OpenSettingsReachTheReaderTheSetSearchAndTheTags)
{
    start();
    struct Case
    {
        const char* name;
        bool readMetadata, multiMono, lenient;
        const char* file;
        int channels;
        bool detailed;
    };

    const Case cases[] = {
        { "defaults: the set", true, true, true, "set/Take1.C.wav", 4, true },
        { "multi-mono off", true, false, true, "set/Take1.C.wav", 1, true },
        { "strict search finds no numbered set", true, true, false, "lenient/beta.wav", 1, true },
        { "lenient search numbers the set", true, true, true, "lenient/beta.wav", 3, true },
        { "no metadata", false, true, true, "stereo.wav", 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings().setProperty ("read_metadata", c.readMetadata ? "1" : "0", nullptr);
        settings().setProperty ("multi-mono", c.multiMono ? "1" : "0", nullptr);
        settings().setProperty ("lenient", c.lenient ? "1" : "0", nullptr);
        ASSERT_TRUE (open (file (c.file)));

        EXPECT_EQ (engine().getSourceFormat().size(), c.channels);
        EXPECT_EQ (engine().getMetadata().getNumChannels(), c.channels);
        EXPECT_EQ (engine().getMetadata().m_detailsBuilt, c.detailed);
        EXPECT_EQ (engine().getReaderSource() == nullptr, c.channels > 2) << "a set plays from its own readers";
    }

    // Corrupt files are refused unless the setting accepts them; the framework's reader then
    // finds no audio in the file either.
    for (const bool corrupt : { false, true })
    {
        SCOPED_TRACE (corrupt ? "corrupt accepted" : "corrupt refused");
        settings().setProperty ("corrupt", corrupt ? "1" : "0", nullptr);
        qrvtest::LogCapture log;
        EXPECT_EQ (open (file ("emptydata.wav")), corrupt);
        EXPECT_EQ (log.containsFault ("Not a valid wave file! [Data chunk declares 0 bytes (a recording still in progress, or not closed).]"),
                   ! corrupt);

        if (corrupt)
            EXPECT_EQ (engine().getTransport().getTotalLength(), 48000);
    }

    settings().setProperty ("corrupt", "0", nullptr);

    // The lenient set: discrete channels fed in member order.
    settings().setProperty ("read_metadata", "1", nullptr);
    ASSERT_TRUE (open (file ("lenient/beta.wav")));
    EXPECT_EQ (engine().getSourceFormat(), Set::discreteChannels (3));
}

TEST_F (EngineFiles, SetLayoutComesFromMemberNamesAndPlaysAtAnotherDeviceRate)
{
    // 44.1 kHz device, 48 kHz files: every channel goes through the resampler.
    start (44100.0);
    ASSERT_TRUE (open (file ("set/Take1.Mix.wav")));

    EXPECT_EQ (engine().getSourceFormat(), layoutOf ({ 1, 2, 3, 128 }));
    const auto& members = engine().getMetadata().m_setFiles;
    ASSERT_EQ (members.size(), 4u);
    EXPECT_EQ (members[0].getFileName(), "Take1.L.wav");
    EXPECT_EQ (members[1].getFileName(), "Take1.R.wav");
    EXPECT_EQ (members[2].getFileName(), "Take1.C.wav");
    EXPECT_EQ (members[3].getFileName(), "Take1.Mix.wav");
    EXPECT_EQ (engine().getMultiMonoSource().getNumSources(), 4);
    EXPECT_EQ (engine().getTransport().getBufferingSource()->getRingChannels(), 4);
    EXPECT_EQ (playedLevels (4), (std::vector<float> { 0.2f, 0.1f, 0.3f, 0.4f }));
}

TEST_F (EngineFiles, SetWithADroppedMemberPlaysOnlyTheChannelsItHas)
{
    const auto extra = folder->file ("set2");
    ASSERT_TRUE (folder->python ("import wave, struct, os\n"
                                 "os.makedirs('set2', exist_ok=True)\n"
                                 "for i, n in enumerate(['L', 'R', 'C']):\n"
                                 "    with wave.open('set2/Shot.%s.wav' % n, 'wb') as w:\n"
                                 "        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)\n"
                                 "        w.writeframes(struct.pack('<h', int((i + 1) / 10 * 32767)) * 48000)\n"));
    start (44100.0);
    settings().setProperty ("multi-mono", "1", nullptr);

    // The search has found three members; the centre member then changes before the set is read.
    {
        engine().reset();
        const juce::ScopedLock sl (engine().m_lock);
        ASSERT_TRUE (engine().openWaveFile (extra.getChildFile ("Shot.L.wav")));
    }
    EXPECT_EQ (engine().getSourceFormat().size(), 3);

    ASSERT_TRUE (extra.getChildFile ("Shot.C.wav").replaceWithText ("not audio any more"));
    {
        engine().reset();
        const juce::ScopedLock sl (engine().m_lock);
        ASSERT_TRUE (engine().openWaveFile (extra.getChildFile ("Shot.L.wav")));
    }
    engine().changeState (MainAudioProcessor::FILE_LOADED);
    EXPECT_EQ (engine().getSourceFormat(), Set::stereo()) << "no channel without a member";
    EXPECT_EQ (engine().getMetadata().m_setFiles.size(), 2u);
    EXPECT_EQ (playedLevels (2), (std::vector<float> { 0.1f, 0.2f }));
}

TEST_F (EngineFiles, FailuresFallBackToTheFrameworkWithTheirWarnings)
{
    start();
    struct Case
    {
        const char* name;
        const char* file;
        bool opens;
        std::vector<const char*> faults;
    };

    // Each distinct warning of an open is said once: a FAULT line (with the status line and the
    // popup that go with it) for each. A file the system will not open is said to be unreadable,
    // and is tried by no format.
    const Case cases[] = {
        { "missing", "missing.wav", false, { "Problem opening file! [Not readable: No such file or directory.]" } },
        { "missing, not WAV", "missing.flac", false, { "Problem opening file! [Not readable: No such file or directory.]" } },
        // No other format reads it either, and none tells more than the WAV reader's reason.
        { "MP3 data", "mp3data.wav", false, { "Not a valid wave file! [Invalid RIFF file: ID3 (should be 'RIFF').]" } },
        { "random bytes", "bad.wav", false, { "Not a valid wave file! [Invalid RIFF file: qrv! (should be 'RIFF').]" } },
        { "no audio channels", "nochannels.wav", false, { "Not a valid wave file! [No audio channels.]" } },
        // Read, but nothing to play: refused as by a reader (the framework's does not play it either).
        { "no whole frame", "halfframe.wav", false, { "Not a valid wave file! [No audio (0 samples).]" } },
        // The other formats tell more: what the file holds. Both are said.
        { "Wave64 named as WAV", "wave64.wav", false,
          { "Not a valid wave file! [Invalid RIFF file: riff (should be 'RIFF').]",
            "Problem opening file! [The file holds Wave64 audio, which the program does not read.]" } },
        { "A-law AIFC", "alaw.aif", false, { "Problem opening file! [Corrupt or unsupported.]" } },
        { "Windows Media", "tone.wma", false, { "Problem opening file! [Corrupt or unsupported.]" } },
        // Opening a named pipe to read would wait for a writer: neither reader opens it.
        { "named pipe as WAV", "pipe.wav", false, { "Problem opening file! [Not a regular file.]" } },
        { "named pipe as FLAC", "pipe.flac", false, { "Problem opening file! [Not a regular file.]" } },
    };

    for (const auto* pipe : { "pipe.wav", "pipe.flac" })
        if (! file (pipe).exists())
            ASSERT_EQ (::mkfifo (file (pipe).getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::LogCapture log;
        EXPECT_EQ (open (file (c.file)), c.opens);

        for (const auto* fault : c.faults)
            EXPECT_TRUE (log.containsFault (fault)) << fault;

        juce::StringArray faults;

        for (const auto& line : log.getLines())
            if (line.startsWith ("FAULT"))
                faults.add (line);

        EXPECT_EQ (faults.size(), static_cast<int> (c.faults.size())) << log.getLines().joinIntoString ("\n");
        auto distinct = faults;
        distinct.removeDuplicates (false);
        EXPECT_EQ (distinct.size(), faults.size()) << "a warning said twice: " << faults.joinIntoString ("\n");

        EXPECT_EQ (engine().getState(), MainAudioProcessor::PREPARED);
    }

    // After an invalid model the next open starts afresh.
    ASSERT_TRUE (open (file ("stereo.wav")));
    EXPECT_TRUE (engine().getMetadata().m_isValid);
}

TEST_F (EngineFiles, WithoutTheReadAheadThreadAFileIsReadDirectly)
{
    start();
    engine().getReadAheadThread().stopThread (2000);
    qrvtest::LogCapture log;
    ASSERT_TRUE (open (file ("stereo.wav")));
    EXPECT_TRUE (log.containsFault ("File reading thread not running"));
    EXPECT_EQ (engine().getTransport().getBufferingSource(), nullptr);
    EXPECT_EQ (playedLevels (2, true), (std::vector<float> { 0.25f, 0.5f }));

    ASSERT_TRUE (open (file ("set/Take1.L.wav")));
    EXPECT_NE (engine().getTransport().getBufferingSource(), nullptr) << "a set is always read ahead";
}

TEST_F (EngineFiles, FilesWithNothingToPlayAreRefusedBeforeTheOpenFileCloses)
{
    start();
    ASSERT_TRUE (open (file ("stereo.wav")));
    engine().changeState (MainAudioProcessor::STARTING);

    // The framework's WAV reader takes a data chunk of no bytes, but gives nothing to play.
    struct Case { const char* file; const char* shown; };
    const Case cases[] = {
        { "nothing.wav", "Not a valid wave file! [Data chunk holds no audio (0 bytes).]" },
        { "emptydata.wav", "Not a valid wave file! [Data chunk declares 0 bytes (a recording still in progress, or not closed).]" },
        { "halfframe.wav", "Not a valid wave file! [No audio (0 samples).]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        qrvtest::LogCapture log;
        const auto prepared = qrv::prepareFile (file (c.file), MainAudioProcessor::readOpenChoices(), engine().getFormatManager());
        EXPECT_FALSE (prepared->takesFile());
        EXPECT_EQ (prepared->warnings.size(), 1u) << "the framework's refusal tells nothing more";
        engine().showWarnings (*prepared);
        EXPECT_TRUE (log.containsFault (c.shown)) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (engine().getMetadata().m_filePath, file ("stereo.wav").getFullPathName());
        EXPECT_GE (engine().getState(), MainAudioProcessor::STARTING);
    }

    for (const char* name : { "stereo.wav", "many.wav" })
        EXPECT_TRUE (qrv::prepareFile (file (name), MainAudioProcessor::readOpenChoices(), engine().getFormatManager())->takesFile()) << name;
}

// A layout holds the speakers and 128 channels without one: a file of more plays its first 128,
// through the read-ahead, the mixer and the meters alike, and no block fails to mix. The ring of
// so many channels reads less far ahead.
TEST_F (EngineFiles, AFileOfMoreChannelsThanALayoutHoldsPlaysItsFirstOnes)
{
    start();

    for (const auto* name : { "many.wav", "many.aiff" })
    {
        SCOPED_TRACE (name);
        qrvtest::LogCapture log;
        ASSERT_TRUE (open (file (name)));

        EXPECT_EQ (engine().getMetadata().getNumChannels(), 300);
        EXPECT_EQ (engine().getSourceFormat(), Set::discreteChannels (128));
        EXPECT_EQ (engine().getMixer().getInputLayout(), Set::discreteChannels (128));
        EXPECT_EQ (engine().getTransport().getBufferingSource()->getRingChannels(), 128);
        // As many samples in all as 32 channels read ahead: no ring of hundreds of megabytes.
        EXPECT_LE ((juce::int64) engine().getTransport().getBufferingSource()->getRingLength() * 128, 302768 * 32);

        const auto levels = playedLevels (128);
        ASSERT_EQ (levels.size(), 128u);
        EXPECT_EQ (levels[0], 0.01f);
        EXPECT_EQ (levels[99], 0.5f);
        EXPECT_EQ (levels[127], 0.28f);
        EXPECT_FALSE (log.containsFault ("")) << log.getLines().joinIntoString ("\n");
    }
}

// ---- Other formats --------------------------------------------------------------------------------

TEST_F (EngineFiles, OtherFormatsOpenWithTheirTagsUnlessMetadataIsOff)
{
    start();
    ASSERT_TRUE (open (file ("tagged.flac")));
    EXPECT_EQ (engine().getSourceFormat(), Set::mono());
    const auto& model = engine().getMetadata();
    EXPECT_TRUE (model.m_detailsBuilt);
    const auto tags = model.m_metadata.getChildWithName ("MetaData").getChildWithName ("Chunks").getChildWithName ("tagl");
    EXPECT_EQ (tags["TITLE"].toString(), "Song Title");
    EXPECT_EQ (model.m_display.getChildWithName ("Info")["Artist"].toString(), "Some Artist");
    EXPECT_EQ (engine().getTransport().getBufferingSource()->getRingChannels(), 1);

    settings().setProperty ("read_metadata", "0", nullptr);
    ASSERT_TRUE (open (file ("tagged.flac")));
    EXPECT_TRUE (engine().getMetadata().m_detailsBuilt) << "detailed whatever the setting";
    EXPECT_FALSE (engine().getMetadata().m_metadata.getChildWithName ("MetaData").getChildWithName ("Chunks").getChildWithName ("tagl").isValid());
}

TEST_F (EngineFiles, WarningTextsForStatusLogAndPopup)
{
    const auto f = juce::File ("/music/take one.wav");
    const qrv::OpenWarning withDetail ("Problem opening file!", f, "Corrupt or unsupported.");
    EXPECT_EQ (withDetail.statusText, "Problem opening file [Corrupt or unsupported.] : take one.wav !");
    EXPECT_EQ (withDetail.faultText, "Problem opening file! [Corrupt or unsupported.]");
    EXPECT_EQ (withDetail.popupText, "Problem opening file!\r\n\r\nCorrupt or unsupported.\r\n\r\n/music/take one.wav.");

    const qrv::OpenWarning without ("Not a valid wave file!", f, {});
    EXPECT_EQ (without.statusText, "Problem opening file: take one.wav !");
    EXPECT_EQ (without.faultText, "Not a valid wave file! []");
    EXPECT_EQ (without.popupText, "Not a valid wave file!\r\n\r\n/music/take one.wav.");

    // A hint for what opens the file is for the popup only.
    const qrv::OpenWarning hinted ("Not a valid wave file!", f, "Data chunk declares 0 bytes.", "Open it so.");
    EXPECT_EQ (hinted.statusText, "Problem opening file [Data chunk declares 0 bytes.] : take one.wav !");
    EXPECT_EQ (hinted.faultText, "Not a valid wave file! [Data chunk declares 0 bytes.]");
    EXPECT_EQ (hinted.popupText, "Not a valid wave file!\r\n\r\nData chunk declares 0 bytes.\r\nOpen it so.\r\n\r\n/music/take one.wav.");
}

// ---- Services on the open file -------------------------------------------------------------------

TEST_F (EngineFiles, LoudnessOfTheOpenFileReachesTheDisplayOnce)
{
    engine().recalculateLoudness();
    EXPECT_FALSE (engine().getLoudnessThread().isBusy()) << "no file loaded";

    start();
    ASSERT_TRUE (open (file ("stereo.wav")));
    engine().recalculateLoudness();
    EXPECT_TRUE (engine().getLoudnessThread().isBusy());
    engine().recalculateLoudness(); // busy: returns at once
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return engine().getLoudnessThread().isDone(); }, 20000));

    const auto format = kor::findChildOfTypeRecursive (engine().getMetadata().m_display, "Format", 0);
    ASSERT_TRUE (format.has_value());
    EXPECT_EQ ((*format)["Loudness Range"].toString(), "Loudness range: 0.00 LU");
    const auto maximum = format->getChildWithName ("Maximum peak level");
    ASSERT_TRUE (maximum.isValid());
    EXPECT_EQ (maximum.getNumProperties(), 2);
    EXPECT_EQ (maximum.getProperty (maximum.getPropertyName (0)).toString(), "-12.04 dB");
    EXPECT_EQ (format->getChildWithName ("Minimum peak level").getProperty (maximum.getPropertyName (1)).toString(), "-6.02 dB");
    EXPECT_EQ (maximum.getProperty (maximum.getPropertyName (1)).toString(), "-200.00 dB") << "never above 0.0";

    // A result exists: further requests are refused until the next open clears it.
    engine().recalculateLoudness();
    EXPECT_FALSE (engine().getLoudnessThread().isBusy());
}

TEST_F (EngineFiles, FilesShorterThanOneShortTermBlockHaveNoLoudnessRange)
{
    start();
    ASSERT_TRUE (open (file ("short.wav"))); // 1 s: no 3 s block, so no range
    engine().recalculateLoudness();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return engine().getLoudnessThread().isDone(); }, 20000));
    const auto format = kor::findChildOfTypeRecursive (engine().getMetadata().m_display, "Format", 0);
    ASSERT_TRUE (format.has_value());
    EXPECT_FALSE (format->hasProperty ("Loudness Range")) << (*format)["Loudness Range"].toString();
    EXPECT_TRUE (format->getChildWithName ("RMS").isValid());
}

TEST_F (EngineFiles, LoudnessOfASetMemberCoversTheSetEvenWithMultiMonoOff)
{
    start();
    settings().setProperty ("multi-mono", "0", nullptr);
    ASSERT_TRUE (open (file ("set/Take1.R.wav")));
    EXPECT_EQ (engine().getSourceFormat().size(), 1);
    engine().recalculateLoudness();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([] { return engine().getLoudnessThread().isDone(); }, 20000));
    EXPECT_EQ (engine().getLoudnessThread().getFinishedResult()->result.rmsLevels.size(), 4u);
    // One display name per file channel only: the channel rows are left out, the range is not.
    const auto format = kor::findChildOfTypeRecursive (engine().getMetadata().m_display, "Format", 0);
    EXPECT_FALSE (format->getChildWithName ("RMS").isValid());
}

TEST_F (EngineFiles, LoopingReachesTheOpenSources)
{
    start();
    ASSERT_TRUE (open (file ("stereo.wav")));
    engine().setLooping (true);
    EXPECT_TRUE (engine().getReaderSource()->isLooping());
    engine().setLooping (false);
    EXPECT_FALSE (engine().getReaderSource()->isLooping());

    ASSERT_TRUE (open (file ("set/Take1.L.wav")));
    engine().setLooping (true);
    EXPECT_TRUE (engine().getMultiMonoSource().isLooping());
    engine().setLooping (false);
    EXPECT_FALSE (engine().getMultiMonoSource().isLooping());
}

// The loop switch comes from the message thread while the read-ahead thread reads the file (a
// build with a thread sanitizer checks that hand-over): with looping the end of the file plays on
// from its start, without it the end ends playback.
TEST_F (EngineFiles, TheLoopSwitchReachesTheReadAheadWhileItReads)
{
    start();
    ASSERT_TRUE (open (file ("stereo.wav"))); // 10 s of 0.25 and 0.5
    auto& transport = engine().getTransport();
    auto* device = qrvtest::getHeadlessDevice (engine().getDeviceManager());
    ASSERT_NE (device, nullptr);
    juce::AudioBuffer<float> block;

    for (const bool loop : { true, false, true })
    {
        SCOPED_TRACE (loop);
        engine().changeState (MainAudioProcessor::STOPPING);
        engine().setLooping (loop);
        transport.setPosition (9.9);
        engine().changeState (MainAudioProcessor::STARTING);

        // Blocks until the position has wrapped (looping) or playback has ended at the end;
        // a block the read-ahead has not filled yet is silent and does not move the position.
        bool sounding = false;

        for (int i = 0; i < 20000 && engine().getState() == MainAudioProcessor::PLAYING; ++i)
        {
            ASSERT_TRUE (device->pump (block));

            if (loop && transport.getCurrentPosition() < 1.0)
            {
                sounding = block.getMagnitude (0, block.getNumSamples()) > 0.0f;

                if (sounding)
                    break;
            }

            juce::Thread::sleep (1);
        }

        if (loop)
        {
            EXPECT_EQ (engine().getState(), MainAudioProcessor::PLAYING);
            EXPECT_TRUE (sounding) << "the start of the file after its end";
        }
        else
        {
            EXPECT_EQ (engine().getState(), MainAudioProcessor::PAUSED) << "the end of the file ends playback";
        }
    }
}

TEST_F (EngineFiles, SkipsWrapAroundTheFile)
{
    start();
    ASSERT_TRUE (open (file ("stereo.wav"))); // 10 s
    auto& transport = engine().getTransport();
    const std::tuple<double, bool, double> cases[] = {
        { 0.2, false, 9.7 }, { 9.8, true, 0.3 }, { 9.5, true, 10.0 }, { 5.0, true, 5.5 }, { 5.0, false, 4.5 },
    };

    for (const auto& [from, forward, to] : cases)
    {
        transport.setPosition (from);
        forward ? engine().skipForward() : engine().skipBackward();
        EXPECT_NEAR (transport.getCurrentPosition(), to, 1.0e-4) << from << (forward ? " forward" : " backward");
    }
}

TEST_F (EngineFiles, ExportWritesWellFormedXmlOnlyForAValidModel)
{
    start();
    const auto target = folder->file ("export.xml");
    target.deleteFile();
    ASSERT_FALSE (open (file ("halfframe.wav")));
    EXPECT_FALSE (engine().exportMetadata (target));
    EXPECT_FALSE (target.exists());

    ASSERT_TRUE (open (file ("tagged.flac")));
    ASSERT_TRUE (engine().exportMetadata (target));
    EXPECT_TRUE (folder->python ("import sys, xml.etree.ElementTree as ET\n"
                                 "root = ET.parse(sys.argv[1]).getroot()\n"
                                 "assert [c.tag for c in root] == ['FileData', 'MetaData'], root\n"
                                 "assert root.find('MetaData/Chunks/tagl').get('TITLE') == 'Song Title'\n",
                                 { target.getFullPathName().toStdString() }));
}

TEST_F (EngineFiles, ReloadingTheMetadataOfAnOpenFileChangesNothing)
{
    start();
    ASSERT_TRUE (open (file ("stereo.wav")));
    const auto display = engine().getMetadata().m_display;
    engine().reloadMetadata();
    EXPECT_EQ (engine().getMetadata().m_display, display);

    // A model with a file that was never processed is read again.
    engine().reset();
    engine().getMetadata().m_filePath = file ("stereo.wav").getFullPathName();
    engine().reloadMetadata();
    EXPECT_TRUE (engine().getMetadata().m_isValid);
    EXPECT_TRUE (engine().getMetadata().m_detailsBuilt);
}
