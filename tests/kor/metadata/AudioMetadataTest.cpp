/*
 * Pins down how kor::AudioMetadata behaves as a value and how it builds and searches its trees.
 * The first tests start from filledModel, whose members differ from those of a new model, and
 * follow them through reset, copy and move. The middle test makes short FLAC and Ogg files with
 * sox and ffmpeg, opens them with JUCE readers and checks the chunk nodes that fillFromReader
 * derives. The last two cover the 64-bit time reference and the reuse of display sections. Much
 * rests on juce::ValueTree being a shared handle: comparing two with == asks whether they are the
 * same node, not whether their contents match.
 */
#include "kor/metadata/AudioMetadata.h"

#include "support/ChunkFixtures.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
// A model with something in every member.
kor::AudioMetadata filledModel (const juce::String& tag)
{
    // The flags and the start time are set to the opposite of what a new model holds, so a reset,
    // copy or move that forgets one of them shows up. The tag goes into the path and the texts,
    // which tells two filled models apart after a move.
    kor::AudioMetadata model;
    model.m_filePath = "/audio/" + tag + ".wav";
    // Goes into the tree that the constructor made, so that tree has one child for reset to get
    // rid of.
    model.m_metadata.appendChild (juce::ValueTree ("Chunks"), nullptr);
    model.m_display = juce::ValueTree (juce::Identifier (tag + ".wav"));
    model.m_tracks.emplace_back (0);
    model.m_ixmlTracks.emplace_back (1);
    model.m_setTracks.emplace_back (2);
    model.m_setFiles.push_back (juce::File ("/audio/" + tag + ".L.wav"));
    model.m_setChannelNames.push_back ("L");
    model.m_isValid = true;
    model.m_notPlainWave = false;
    model.m_detailsBuilt = true;
    model.m_timeReferenceSeconds = 3600.0;
    model.m_ixmlSummary = tag + " ixml";
    model.m_infoSummary = tag + " info";
    model.m_librarySummary = tag + " library";
    return model;
}

using qrvtest::childTypes;

// Gives up ownership of the stream: the reader owns it from then on, and the flag true makes the
// format delete it if opening fails. The result is null when the format cannot read the data, so
// callers must check it before use.
std::unique_ptr<juce::AudioFormatReader> openWith (juce::AudioFormat& format, const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}
} // namespace

// The defaults that reset has to restore. m_metadata is a valid, empty node from the start, so
// children can be appended at once, whereas m_display is invalid until a node is assigned to it.
TEST (AudioMetadata, NewModel)
{
    const kor::AudioMetadata model;
    EXPECT_TRUE (model.m_metadata.isValid());
    EXPECT_EQ (model.m_metadata.getType().toString(), "MetaData");
    EXPECT_EQ (model.m_metadata.getNumChildren(), 0);
    EXPECT_EQ (model.m_metadata.getNumProperties(), 0);
    EXPECT_FALSE (model.m_display.isValid());
    EXPECT_FALSE (model.m_isValid);
    EXPECT_TRUE (model.m_notPlainWave);
    EXPECT_FALSE (model.m_detailsBuilt);
    EXPECT_EQ (model.m_timeReferenceSeconds, -1.0);
    EXPECT_TRUE (model.m_tracks.empty() && model.m_ixmlTracks.empty() && model.m_setTracks.empty());
    EXPECT_TRUE (model.m_setFiles.empty() && model.m_setChannelNames.empty());
    EXPECT_TRUE (model.m_filePath.isEmpty() && model.m_infoSummary.isEmpty());
}

TEST (AudioMetadata, ResetKeepsOnlyTheSetChannelNames)
{
    auto model = filledModel ("a");
    // A second handle to the node, which keeps the old tree alive after the reset. It lets the
    // test tell a newly made tree from the old one emptied in place; emptying in place would also
    // empty the tree of each copy that shares it.
    const auto oldTree = model.m_metadata;
    model.reset();

    EXPECT_NE (model.m_metadata, oldTree);
    EXPECT_EQ (model.m_metadata.getType().toString(), "MetaData");
    EXPECT_EQ (model.m_metadata.getNumChildren(), 0);
    EXPECT_FALSE (model.m_display.isValid());
    EXPECT_TRUE (model.m_tracks.empty() && model.m_ixmlTracks.empty() && model.m_setTracks.empty());
    EXPECT_TRUE (model.m_setFiles.empty());
    EXPECT_FALSE (model.m_isValid);
    EXPECT_TRUE (model.m_notPlainWave);
    EXPECT_FALSE (model.m_detailsBuilt);
    EXPECT_EQ (model.m_timeReferenceSeconds, -1.0);
    EXPECT_TRUE (model.m_filePath.isEmpty());
    EXPECT_TRUE (model.m_ixmlSummary.isEmpty() && model.m_infoSummary.isEmpty() && model.m_librarySummary.isEmpty());

    // An assertion rather than an expectation, because the next line indexes the vector.
    ASSERT_EQ (model.m_setChannelNames.size(), 1u);
    EXPECT_EQ (model.m_setChannelNames[0], "L");

    // clearTracks is narrower than reset: it drops the set's files and records, while the record
    // in m_tracks stays.
    auto withSet = filledModel ("b");
    withSet.clearTracks();
    EXPECT_TRUE (withSet.m_setFiles.empty() && withSet.m_setTracks.empty());
    EXPECT_EQ (withSet.m_tracks.size(), 1u);
}

TEST (AudioMetadata, CopySharesTreesAndCopiesTheRest)
{
    const auto source = filledModel ("a");
    kor::AudioMetadata copy;
    // Assigned to an existing model, so this runs the copy assignment and not the copy
    // constructor.
    copy = source;

    EXPECT_EQ (copy.m_metadata, source.m_metadata); // the same tree object
    EXPECT_EQ (copy.m_display, source.m_display);
    EXPECT_EQ (copy.m_filePath, source.m_filePath);
    EXPECT_EQ (copy.m_setFiles, source.m_setFiles);
    EXPECT_EQ (copy.m_tracks.size(), 1u);
    EXPECT_EQ (source.m_tracks.size(), 1u);
    EXPECT_TRUE (copy.m_isValid);
    EXPECT_EQ (copy.m_infoSummary, "a info");

    // The vectors are separate after the copy, so clearing one leaves the other alone. A change
    // made through m_metadata or m_display would be seen in both models.
    copy.m_tracks.clear();
    EXPECT_EQ (source.m_tracks.size(), 1u);
}

TEST (AudioMetadata, MoveTakesListsAndExchangesTexts)
{
    auto reader = filledModel ("reader");
    auto engine = filledModel ("engine");
    // Makes the target differ from the source in a flag and in the length of a list. After the
    // move the flag must be true and the two names must have been replaced by the one, not joined
    // with it.
    engine.m_isValid = false;
    engine.m_setChannelNames = { "x", "y" };
    const auto readerTree = reader.m_metadata;
    const auto readerDisplay = reader.m_display;

    engine = std::move (reader);

    // Both share the reader's trees.
    EXPECT_EQ (engine.m_metadata, readerTree);
    // The source keeps its handle as well, so a model that was moved from still has a valid tree,
    // now shared with the target.
    EXPECT_EQ (reader.m_metadata, readerTree);
    EXPECT_EQ (engine.m_display, readerDisplay);

    // The lists moved over and are empty at the source.
    EXPECT_EQ (engine.m_tracks.size(), 1u);
    EXPECT_EQ (engine.m_setFiles.front().getFileName(), "reader.L.wav");
    ASSERT_EQ (engine.m_setChannelNames.size(), 1u);
    EXPECT_TRUE (reader.m_tracks.empty() && reader.m_ixmlTracks.empty() && reader.m_setTracks.empty());
    EXPECT_TRUE (reader.m_setFiles.empty() && reader.m_setChannelNames.empty());

    // Path and summaries are exchanged; flags and start time copied.
    EXPECT_EQ (engine.m_filePath, "/audio/reader.wav");
    // The target's old path ends up in the source, as a swap leaves it.
    EXPECT_EQ (reader.m_filePath, "/audio/engine.wav");
    EXPECT_EQ (engine.m_infoSummary, "reader info");
    EXPECT_EQ (reader.m_infoSummary, "engine info");
    EXPECT_EQ (reader.m_librarySummary, "engine library");
    EXPECT_TRUE (engine.m_isValid);
    EXPECT_EQ (engine.m_timeReferenceSeconds, 3600.0);

    // Moving a model onto itself keeps it whole.
    auto& self = engine;
    // The reference names the same object, so source and target are one. An assignment that
    // emptied the target's lists before taking the source's would lose the track here.
    engine = std::move (self);
    EXPECT_EQ (engine.m_tracks.size(), 1u);
    EXPECT_EQ (engine.m_filePath, "/audio/reader.wav");
}

TEST (AudioMetadata, FillFromFrameworkReaders)
{
    qrvtest::FixtureFolder folder;
    // Half a second at 44100 Hz gives the 22050 samples per channel expected below. The assertion
    // ends the test if the tool cannot be run, since there would be no file to open.
    ASSERT_TRUE (folder.run ({ "sox", "-n", "-b", "16", "-c", "2", "-r", "44100", "tone.flac", "synth", "0.5", "sine", "440" }));
    ASSERT_TRUE (folder.run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5:sample_rate=48000",
                               "-ac", "1", "-c:a", "libvorbis", "-metadata", "title=Morning Take", "-metadata", "artist=Quorvel",
                               "tone.ogg" }));

    {
        SCOPED_TRACE ("FLAC: no metadata values, so fmt and data only");
        juce::FlacAudioFormat flac;
        const auto reader = openWith (flac, folder.file ("tone.flac"));
        ASSERT_NE (reader, nullptr);

        kor::AudioMetadata model;
        model.fillFromReader (*reader, folder.file ("tone.flac"));
        ASSERT_EQ (model.m_metadata.getNumChildren(), 1);
        const auto chunks = model.m_metadata.getChild (0);
        EXPECT_EQ (chunks.getType().toString(), "Chunks");
        // StringArray compares in order, so this fixes the order of the nodes as well as their
        // types; the lookups by index below depend on it.
        EXPECT_EQ (childTypes (chunks), (juce::StringArray { "fmt", "data" }));

        const auto fmt = chunks.getChild (0);
        juce::StringArray keys;
        for (int i = 0; i < fmt.getNumProperties(); ++i)
            keys.add (fmt.getPropertyName (i).toString());
        // The file, not its decoder's output: its bit depth, no frame size (it is compressed),
        // and its data rate: its audio stream's bytes (the file without its metadata blocks)
        // over its duration.
        EXPECT_EQ (keys, (juce::StringArray { "chunk_start", "chunk_size", "format", "num_channels", "bits_per_sample",
                                              "floating_point", "sample_rate", "bytes_per_sec" }));
        EXPECT_EQ ((int) fmt["format"], 5650);
        EXPECT_EQ ((int) fmt["num_channels"], 2);
        EXPECT_EQ ((int) fmt["bits_per_sample"], 16);
        EXPECT_FALSE ((bool) fmt["floating_point"]);
        EXPECT_EQ ((double) fmt["sample_rate"], 44100.0);

        const auto data = chunks.getChild (1);
        // The type matters, not just the value: a 32-bit property would overflow after 2147483647
        // samples, about 12.4 hours at 48000 Hz.
        EXPECT_TRUE (data["length_samples"].isInt64());
        EXPECT_EQ ((juce::int64) data["length_samples"], 22050);
        EXPECT_EQ ((juce::int64) data["chunk_size"], 0);

        // Only the extension counts, without regard to case; an AIFF file holds plain samples
        // (4 bytes a frame here). A lossy codec has no bit depth, a compressed file no frame size.
        const struct { const char* name; int format; bool bits; int bytesPerFrame; } kinds[] = {
            { "song.MP3", 85, false, 0 }, { "song.wma", 353, false, 0 }, { "song.OGG", 5651, false, 0 },
            { "song.flac", 5650, true, 0 }, { "song.aiff", 1, true, 4 }, { "song.AIF", 1, true, 4 }, { "song", 0, true, 4 },
        };

        // The same FLAC reader serves for each row, so differences between the results come from
        // the file name alone. Its 2 channels of 16 bits make the 4 bytes a frame of the
        // uncompressed kinds: 2 * 16 / 8.
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (kind.name);
            kor::AudioMetadata other;
            other.fillFromReader (*reader, juce::File ("/music").getChildFile (kind.name));
            const auto node = other.m_metadata.getChild (0).getChild (0);
            EXPECT_EQ ((int) node["format"], kind.format);
            EXPECT_EQ (node.hasProperty ("bits_per_sample"), kind.bits);
            EXPECT_EQ (node.hasProperty ("floating_point"), kind.bits);
            EXPECT_EQ ((int) node["bytes_per_frame"], kind.bytesPerFrame);
            // A missing property also converts to 0, so the line above cannot tell an absent frame
            // size from one stored as zero. This one requires it to be absent.
            EXPECT_EQ (node.hasProperty ("bytes_per_frame"), kind.bytesPerFrame > 0);
        }
    }
    {
        SCOPED_TRACE ("Ogg Vorbis: the reader's tags become the juce node");
        juce::OggVorbisAudioFormat ogg;
        const auto reader = openWith (ogg, folder.file ("tone.ogg"));
        ASSERT_NE (reader, nullptr);

        kor::AudioMetadata model;
        model.fillFromReader (*reader, folder.file ("tone.ogg"));
        const auto chunks = model.m_metadata.getChild (0);
        // The tag node stands between the other two, which moves "data" from index 1 to index 2.
        EXPECT_EQ (childTypes (chunks), (juce::StringArray { "fmt", "juce", "data" }));
        EXPECT_EQ ((int) chunks.getChild (0)["format"], 5651);

        const auto values = chunks.getChild (1);
        EXPECT_EQ ((juce::int64) values["chunk_size"], 40);
        EXPECT_EQ (values[juce::Identifier (juce::OggVorbisAudioFormat::id3title)].toString(), "Morning Take");
        EXPECT_EQ (values[juce::Identifier (juce::OggVorbisAudioFormat::id3artist)].toString(), "Quorvel");
        // The node holds one property for each of the reader's tags and two more of its own,
        // chunk_size among them.
        EXPECT_EQ (values.getNumProperties(), 2 + reader->metadataValues.size());
        EXPECT_EQ ((juce::int64) chunks.getChild (2)["length_samples"], reader->lengthInSamples);
    }
}

TEST (AudioMetadata, TimeReferenceWithoutOverflow)
{
    // The largest unsigned 32-bit word, held in 64 bits so that it stays positive.
    constexpr juce::int64 top32 = 0xffffffffLL;

    // Both words are passed as 64-bit values, so the cases can include words outside the unsigned
    // 32-bit range. The result is high * 2^32 + low, or nothing if that does not fit a signed
    // 64-bit count. With high 0x7fffffff and low 0xffffffff it is exactly the maximum; a high word
    // of 0x80000000 would already reach the sign bit.
    struct Case { const char* name; juce::int64 low, high; std::optional<juce::int64> expected; };
    const Case cases[] = {
        { "low only", 48000, 0, 48000 },
        { "2^32 + 5", 5, 1, ((juce::int64) 1 << 32) + 5 },
        { "largest that fits", top32, 0x7fffffff, std::numeric_limits<juce::int64>::max() },
        { "high word with its top bit set", 0, 0x80000000LL, std::nullopt },
        { "both words at their top value", top32, top32, std::nullopt },
        { "negative word", -1, 0, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (kor::AudioMetadata::combineTimeReference (c.low, c.high), c.expected);
    }

    kor::AudioMetadata model;
    // A tree without chunks gives no value, which differs from a reference of 0.
    EXPECT_FALSE (kor::AudioMetadata::getTimeReference (model.m_metadata).has_value());

    // Found in either shape of the tree, the chunk type compared without regard to case.
    juce::ValueTree chunks ("Chunks");
    juce::ValueTree bext ("BEXT");
    bext.setProperty ("time_reference_low", (juce::int64) 10, nullptr);
    bext.setProperty ("time_reference_high", (juce::int64) 2, nullptr);
    chunks.appendChild (bext, nullptr);
    model.m_metadata.appendChild (chunks, nullptr);
    // 2 * 4294967296 + 10 = 8589934602, found under MetaData, Chunks, BEXT.
    EXPECT_EQ (kor::AudioMetadata::getTimeReference (model.m_metadata), ((juce::int64) 2 << 32) + 10);

    // The other shape has one more level, with the MetaData node below a root named after the
    // file. The node has no parent before this, as a ValueTree node can belong to just one.
    juce::ValueTree root ("take1.wav");
    root.appendChild (model.m_metadata, nullptr);
    EXPECT_EQ (kor::AudioMetadata::getTimeReference (root), ((juce::int64) 2 << 32) + 10);
}

TEST (AudioMetadata, GetSectionEmptiesInPlace)
{
    kor::AudioMetadata model;
    model.m_display = juce::ValueTree ("take1.wav");

    // Returns a handle to the node it appended, so the test can still look at that node after
    // getSection has changed the tree. Each section gets a property and a child, as both have to
    // go when it is emptied.
    const auto addSection = [&model] (const char* type, const char* row)
    {
        juce::ValueTree section (type);
        section.setProperty (row, "x", nullptr);
        section.appendChild (juce::ValueTree ("Sub"), nullptr);
        model.m_display.appendChild (section, nullptr);
        return section;
    };

    const auto fileData = addSection ("File Data", "Size");
    const auto instrument = addSection ("Instrument", "Gain");
    const auto secondInstrument = addSection ("Instrument", "Detune");
    const auto info = addSection ("Info", "Title");

    // An existing section: the same object, emptied, at its old place.
    const auto section = model.getSection ("Instrument");
    // Compares node identity, so a new section of the same type put in its place would fail.
    // Whoever holds a handle to the section keeps seeing the one in the tree.
    EXPECT_EQ (section, instrument);
    EXPECT_EQ (section.getNumProperties(), 0);
    EXPECT_EQ (section.getNumChildren(), 0);
    EXPECT_EQ (model.m_display.indexOf (section), 1);

    // Only the first of two sections of that type; the others keep their rows.
    EXPECT_TRUE (secondInstrument.hasProperty ("Detune"));
    EXPECT_EQ (secondInstrument.getNumChildren(), 1);
    EXPECT_TRUE (fileData.hasProperty ("Size") && info.hasProperty ("Title"));

    // A new section goes to the end.
    const auto cues = model.getSection ("Cue List");
    // The four sections added above and the new one; emptying "Instrument" neither removed nor
    // added any.
    EXPECT_EQ (model.m_display.getNumChildren(), 5);
    EXPECT_EQ (model.m_display.indexOf (cues), 4);
    EXPECT_EQ (cues.getType().toString(), "Cue List");
}
