#include "engine/FilePreparer.h"

#include "kor/audio/AudioFormats.h"
#include "support/ChunkFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct FilePreparerTest : qrvtest::ChunkFixtureSuite<FilePreparerTest>
{
    static void SetUpTestSuite()
    {
        // A document that takes the reader a while (a second or so), and small files.
        makeFolder (R"PY(
audio = chunk(b'data', bytes(4800 * 4))
write('big.wav', riff(fmt() + xml(b'axml', '<ebuCoreMain>' + '<a x="1">t</a>' * 500000 + '</ebuCoreMain>') + audio))
for name in ('one.wav', 'two.wav', 'three.wav'):
    write(name, riff(fmt() + audio))
write('refused.wav', b'RIFF')
)PY");
    }

    std::vector<juce::File> delivered;
    qrv::FilePreparer preparer { [this] (std::unique_ptr<qrv::PreparedFile> prepared) { delivered.push_back (prepared->file); } };
};

// Reads the file on a thread of its own that is told to stop at once: the reading gives up.
std::unique_ptr<qrv::PreparedFile> prepareOnStoppedThread (const juce::File& file)
{
    struct Reading : juce::Thread
    {
        explicit Reading (juce::File f) : juce::Thread ("reading"), file (std::move (f)) {}
        void run() override
        {
            signalThreadShouldExit();
            juce::AudioFormatManager formats;
            kor::registerAudioFormats (formats);
            result = qrv::prepareFile (file, {}, formats);
        }
        juce::File file;
        std::unique_ptr<qrv::PreparedFile> result;
    };

    Reading reading (file);
    reading.startThread();
    reading.waitForThreadToExit (-1);
    return std::move (reading.result);
}

} // namespace

TEST_F (FilePreparerTest, TheFileAskedForLastIsTheOneDelivered)
{
    // Each asked for while the one before is still being read replaces it.
    preparer.prepare (file ("big.wav"), {});
    EXPECT_TRUE (preparer.isBusy());
    EXPECT_EQ (preparer.getFile(), file ("big.wav"));
    preparer.prepare (file ("one.wav"), {});
    preparer.prepare (file ("two.wav"), {});
    EXPECT_EQ (preparer.getFile(), file ("two.wav"));

    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! preparer.isBusy(); }, 20000));
    EXPECT_EQ (delivered, std::vector<juce::File> { file ("two.wav") });

    // A refused file is delivered too, with its warning: the road says why it does not open.
    std::unique_ptr<qrv::PreparedFile> refused;
    qrv::FilePreparer refusing ([&] (std::unique_ptr<qrv::PreparedFile> prepared) { refused = std::move (prepared); });
    refusing.prepare (file ("refused.wav"), {});
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return refused != nullptr; }, 20000));
    EXPECT_FALSE (refused->takesFile());
    ASSERT_FALSE (refused->warnings.empty());
    EXPECT_EQ (refused->warnings.front().message, "Not a valid wave file!");
}

TEST_F (FilePreparerTest, ACancelledOrAbandonedReadingDeliversNothing)
{
    preparer.prepare (file ("big.wav"), {});
    preparer.cancel();
    EXPECT_FALSE (preparer.isBusy());
    preparer.prepare (file ("three.wav"), {});
    preparer.cancel();

    // A preparer that goes while it reads stops the reading and waits for it.
    {
        qrv::FilePreparer leaving ([&] (std::unique_ptr<qrv::PreparedFile> prepared) { delivered.push_back (prepared->file); });
        leaving.prepare (file ("big.wav"), {});
    }

    // Results come in the order of the readings' ends: once a later one is here, none of those
    // came before it.
    preparer.prepare (file ("one.wav"), {});
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! delivered.empty(); }, 20000));
    EXPECT_EQ (delivered, std::vector<juce::File> { file ("one.wav") });

    // On a thread that is asked to stop, the reading gives up instead of finishing.
    const auto givenUp = prepareOnStoppedThread (file ("big.wav"));
    EXPECT_TRUE (givenUp->givenUp);
    EXPECT_FALSE (givenUp->takesFile());
}
