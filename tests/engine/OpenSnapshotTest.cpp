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

namespace
{
// Python: mono(name, hz, frames) writes a mono 16-bit tone at 48 kHz; renamed(name, ...) renders
// it beside and renames it over the name.
const char* const tools = R"PY(
import math, os, struct, wave
def mono(name, hz=440, frames=4800, channels=1):
    with wave.open(name, 'wb') as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(2 * math.pi * hz * i / 48000))) * channels for i in range(frames)))
def renamed(name, hz=440, frames=4800, channels=1):
    mono(name + '.part', hz, frames, channels)
    os.replace(name + '.part', name)
)PY";

qrv::OpenChoices byName()
{
    qrv::OpenChoices choices;
    choices.searchMode = kor::multiMonoSearchByName;
    return choices;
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
        { "a member replaced by a longer file", "mono('set_L.wav'); mono('set_R.wav', 660)", "renamed('set_R.wav', 660, 9600)",
          "The multi-mono set of [set_L.wav] has changed since it was opened ([set_R.wav] has changed)" },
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
        const auto found = qrv::findChangeSinceOpen (*prepared->snapshot);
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
