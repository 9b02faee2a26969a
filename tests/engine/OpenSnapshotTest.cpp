// A file opened as the open-file road reads it, then changed on disk: what changed since the open
// is told for the file, for each member of its multi-mono set, and for the folder that now holds
// another set; an unchanged set tells nothing, for the cost of a listing and of reading the file
// itself once.

#include "engine/OpenSnapshot.h"
#include "engine/PreparedFile.h"
#include "kor/audio/AudioFormats.h"
#include "support/OpenCounter.h"
#include "support/WaveFixtures.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
// Python: mono(name, hz, frames) writes a mono 16-bit tone at 48 kHz (or of other channels, rate
// or bytes per sample); renamed(name, ...) renders it beside and renames it over the name.
const char* const tools = R"PY(
import math, os, struct, wave
def mono(name, hz=440, frames=4800, channels=1, rate=48000, width=2):
    with wave.open(name, 'wb') as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        w.writeframes(b''.join(struct.pack('<i', int(8000 * math.sin(2 * math.pi * hz * i / rate)) << (8 * (width - 2)))[:width] * channels
                               for i in range(frames)))
def renamed(name, hz=440, frames=4800, channels=1, rate=48000, width=2):
    mono(name + '.part', hz, frames, channels, rate, width)
    os.replace(name + '.part', name)
)PY";

qrv::OpenChoices byName()
{
    qrv::OpenChoices choices;
    choices.searchMode = kor::multiMonoSearchByName;
    return choices;
}

// What is told on a thread that file modes apply to, as they do to any user's program: tests may
// run as root, whose capabilities pass over them. Capabilities belong to each thread.
qrv::ChangeSinceOpen findChangeWithFileModesApplied (const qrv::OpenSnapshot& snapshot)
{
    qrv::ChangeSinceOpen found;
    std::thread look ([&]
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

        if (::syscall (SYS_capget, &header, data) == 0)
        {
            for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
                data[CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);

            EXPECT_EQ (::syscall (SYS_capset, &header, data), 0) << "the file modes would not apply";
        }

        found = qrv::findChangeSinceOpen (snapshot);
    });
    look.join();
    return found;
}
} // namespace

TEST (OpenSnapshot, TellsWhatOfTheFileOrItsSetChangedSinceItsOpen)
{
    struct Case
    {
        const char* name;
        const char* before; // the folder at the open of set/set_L.wav
        const char* change;
        const char* told; // empty: nothing changed
    };
    const Case cases[] = {
        { "unchanged", "mono('set_L.wav'); mono('set_R.wav', 660)", "", "" },
        { "a member rendered again and renamed over", "mono('set_L.wav'); mono('set_R.wav', 660)", "renamed('set_R.wav', 880)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] has changed)" },
        { "a member written anew in place", "mono('set_L.wav'); mono('set_R.wav', 660)", "mono('set_R.wav', 880)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] has changed)" },
        // A member that the search now passes over has left the set, for the reason the search has.
        { "a member replaced by a longer file", "mono('set_L.wav'); mono('set_R.wav', 660)", "renamed('set_R.wav', 660, 9600)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: "
          "its length is 9600 samples, the set's 4800 samples)" },
        { "a member rendered again at 44.1 kHz", "mono('set_L.wav'); mono('set_R.wav', 660)", "renamed('set_R.wav', 660, 4410, rate=44100)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: "
          "its sample rate is 44100 Hz, the set's 48000 Hz)" },
        { "a member rendered again at 24 bits", "mono('set_L.wav'); mono('set_R.wav', 660)", "renamed('set_R.wav', 660, 3200, width=3)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: "
          "its bit depth is 24 bits, the set's 16 bits)" },
        { "a member rendered again in stereo", "mono('set_L.wav'); mono('set_R.wav', 660)", "renamed('set_R.wav', 660, 2400, channels=2)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: it is not mono: 2 channels)" },
        { "a member rendered again as no WAV file", "mono('set_L.wav'); mono('set_R.wav', 660)",
          "open('set_R.wav.part', 'wb').write(bytes(9644)); os.replace('set_R.wav.part', 'set_R.wav')",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: it is not a valid WAV file)" },
        { "a member rendered again that cannot be read", "mono('set_L.wav'); mono('set_R.wav', 660)",
          "renamed('set_R.wav', 880); os.chmod('set_R.wav', 0)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: "
          "it is not readable: Permission denied)" },
        { "a member made unreadable in place", "mono('set_L.wav'); mono('set_R.wav', 660)", "os.chmod('set_R.wav', 0)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: "
          "it is not readable: Permission denied)" },
        { "a member replaced by a named pipe", "mono('set_L.wav'); mono('set_R.wav', 660)", "os.remove('set_R.wav'); os.mkfifo('set_R.wav')",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is no longer in it: it is not a regular file)" },
        { "a member deleted", "mono('set_L.wav'); mono('set_R.wav', 660)", "os.remove('set_R.wav')",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] is gone)" },
        { "a new member beside the set", "mono('set_L.wav'); mono('set_R.wav', 660)", "mono('set_C.wav', 990)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_C.wav] joins it)" },
        { "a member beside a file opened alone", "mono('set_L.wav')", "mono('set_R.wav', 660)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] joins it)" },
        { "a file beside the set that is no member", "mono('set_L.wav'); mono('set_R.wav', 660)", "mono('set_notes.wav', channels=2)", "" },
        { "a non-member that becomes one", "mono('set_L.wav'); mono('set_C.wav', 990, 9600)", "mono('set_C.wav', 990)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_C.wav] joins it)" },
        { "the file itself written anew", "mono('set_L.wav'); mono('set_R.wav', 660)", "mono('set_L.wav', 550)",
          "The file [set_L.wav] has changed since it was opened" },
    };

    juce::AudioFormatManager formats;
    kor::registerAudioFormats (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, std::string (tools) + "os.mkdir('set'); os.chdir('set')\n" + c.before + "\n"));
        const auto file = folder.file ("set/set_L.wav");
        const auto prepared = qrv::prepareFile (file, byName(), formats);
        ASSERT_TRUE (prepared->takesFile());
        ASSERT_NE (prepared->snapshot, nullptr);

        qrvtest::OpenCounter counter (file.getParentDirectory());
        ASSERT_TRUE (counter.isWatching());
        std::map<juce::String, int> opens;

        // Renders follow the open within its file system's time step.
        juce::Thread::sleep (20);

        if (juce::String (c.change).isNotEmpty())
            ASSERT_TRUE (qrvtest::makeWaveFixtures (folder, std::string (tools) + "os.chdir('set')\n" + c.change + "\n"));

        ASSERT_TRUE (counter.take (opens));
        const auto found = findChangeWithFileModesApplied (*prepared->snapshot);
        EXPECT_FALSE (found.stopped);
        EXPECT_EQ (found.change, c.told);

        // Nothing changed: the file is read once, and no other file of the folder.
        if (juce::String (c.told).isEmpty())
        {
            ASSERT_TRUE (counter.take (opens));
            EXPECT_EQ (opens["set_L.wav"], 1);
            EXPECT_LE (opens.size(), juce::String (c.change).isEmpty() ? 1u : 2u) << "only a file new since the open is read";
        }
    }
}
