// The facts the window of an open file asks for, found once per model while the file is read:
// the same answers as the tree's queries, and asked again at no cost whatever the tree holds.

#include "kor/metadata/AudioMetadata.h"
#include "kor/metadata/FormatSection.h"

#include "support/TreeSpec.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

namespace
{
using qrvtest::build;
using qrvtest::Node;
using qrvtest::Properties;

// A playable stereo model of a processed file whose chunks are the given ones.
kor::AudioMetadata playableModel (std::vector<Node> chunks)
{
    chunks.insert (chunks.begin(), { "fmt", { { "format", 1 }, { "num_channels", 2 }, { "bits_per_sample", 16 },
                                              { "bytes_per_frame", 4 }, { "sample_rate", 48000.0 } } });
    chunks.push_back ({ "data", { { "length_samples", (juce::int64) 480000 } } });

    kor::AudioMetadata model;
    model.m_metadata = build ({ "take1.wav", {}, { { "FileData", {} }, { "MetaData", {}, { { "Chunks", {}, std::move (chunks) } } } } });
    return model;
}

Node ixmlSpeed (Properties speed)
{
    return { "iXML", {}, { { "BWFXML", {}, { { "SPEED", std::move (speed) } } } } };
}

Node axml (std::vector<Node> format)
{
    return { "axml", {}, { { "ebuCoreMain", {}, { { "coreMetadata", {}, { { "audioFormatExtended", {}, std::move (format) } } } } } } };
}

Node cues (int count)
{
    std::vector<Node> points;

    for (int i = 0; i < count; ++i)
        points.push_back ({ "cue_point", { { "identifier", i + 1 }, { "position", i * 100 } } });

    return { "cue ", {}, { { "cue_list", {}, std::move (points) } } };
}

// An ADM document of many elements in which no lookup finds what it asks for early: no speed
// node, no ADM format, so a walk of the tree visits them all.
Node bigDocument (int elements)
{
    std::vector<Node> body;

    for (int i = 0; i < elements; ++i)
        body.push_back ({ "audioObject", { { "audioObjectID", "AO_" + juce::String (i) } }, { { "audioTrackUIDRef", {} } } });

    return { "axml", {}, { { "ebuCoreMain", {}, { { "coreMetadata", {}, std::move (body) } } } } };
}
} // namespace

TEST (OpenFacts, AnswerAsTheTreeQueriesDo)
{
    struct Case { const char* name; std::vector<Node> chunks; double offset; double rate; const char* flag; bool adm; size_t cues; };
    const Case cases[] = {
        { "iXML speed, drop frame", { ixmlSpeed ({ { "TIMECODE_RATE", "30000/1001" }, { "TIMECODE_FLAG", "DF" } }) }, 0.0, 30000.0 / 1001.0, "DF", false, 0 },
        { "time reference before the programme start",
          { { "bext", { { "time_reference_low", 96000 }, { "time_reference_high", 0 } } }, axml ({ { "audioProgramme", { { "start", "00:00:10.00000" } } } }) },
          2.0, 0.0, "", true, 0 },
        { "programme start without a time reference", { axml ({ { "audioProgramme", { { "start", "00:00:10.00000" } } } }) }, 10.0, 0.0, "", true, 0 },
        { "cue points, no speed", { cues (3) }, 0.0, 0.0, "", false, 3 },
        { "nothing", {}, 0.0, 0.0, "", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = playableModel (c.chunks);
        const auto& facts = model.getOpenFacts();
        EXPECT_DOUBLE_EQ (facts.timeOffset, c.offset);
        EXPECT_DOUBLE_EQ (facts.timecodeRate, c.rate);
        EXPECT_DOUBLE_EQ (facts.timecodeRate, kor::AudioMetadata::getTimecodeRate (model.m_metadata));
        EXPECT_EQ (facts.timecodeFlag, c.flag);
        EXPECT_EQ (facts.timecodeFlag, kor::AudioMetadata::getTimecodeFlag (model.m_metadata));
        EXPECT_EQ (facts.hasAdm, c.adm);
        EXPECT_EQ (facts.cuePoints.size(), c.cues);
        EXPECT_EQ (facts.cuePoints.size(), model.getCuePoints().size());
    }

    // An invalid model starts at 0 whatever its programme says.
    kor::AudioMetadata empty;
    EXPECT_DOUBLE_EQ (empty.getOpenFacts().timeOffset, 0.0);
}

TEST (OpenFacts, AreLookedUpOncePerModel)
{
    auto model = playableModel ({ ixmlSpeed ({ { "TIMECODE_RATE", "25" } }) });
    model.findOpenFacts();

    // The tree changes after the lookup: the facts stay those found, until looked up again.
    auto chunks = model.m_metadata.getChildWithName ("MetaData").getChildWithName ("Chunks");
    chunks.removeChild (chunks.getChildWithName ("iXML"), nullptr);
    EXPECT_DOUBLE_EQ (model.getOpenFacts().timecodeRate, 25.0);

    // A model taken over brings its facts along; the one it came from has none left.
    kor::AudioMetadata taken;
    taken = std::move (model);
    EXPECT_DOUBLE_EQ (taken.getOpenFacts().timecodeRate, 25.0);

    taken.findOpenFacts();
    EXPECT_DOUBLE_EQ (taken.getOpenFacts().timecodeRate, 0.0);

    taken.reset();
    EXPECT_FALSE (taken.m_openFacts.has_value());
}

// What the window asks of an open file (its facts, each channel's name) costs as much for a
// document of 200,000 elements as for a twin of 10, once the facts were found while it was read;
// both in CPU time, which a busy machine leaves as it is.
TEST (OpenFacts, TheWindowsQueriesCostTheSameForABigDocumentAsForItsTwin)
{
    auto big = playableModel ({ bigDocument (200000) });
    auto twin = playableModel ({ bigDocument (10) });

    const auto windowsShare = [] (kor::AudioMetadata& model)
    {
        // As the reading thread leaves the model.
        model.gatherAudioTracks (0);
        model.findOpenFacts();

        const auto started = qrvtest::threadCpuMs();

        for (int round = 0; round < 200; ++round)
        {
            EXPECT_DOUBLE_EQ (model.getOpenFacts().timecodeRate, 0.0);
            EXPECT_FALSE (model.getOpenFacts().hasAdm);

            for (int channel = 0; channel < model.getNumChannels(); ++channel)
                EXPECT_TRUE (kor::getChannelDisplayName (model, channel).isNotEmpty());
        }

        return qrvtest::threadCpuMs() - started;
    };

    const auto twinMs = windowsShare (twin);
    const auto bigMs = windowsShare (big);
    RecordProperty ("big_ms", (int) bigMs);
    RecordProperty ("twin_ms", (int) twinMs);
    EXPECT_LT (bigMs, 4.0 * twinMs + 50.0) << "big " << bigMs << " ms, twin " << twinMs << " ms";
}
