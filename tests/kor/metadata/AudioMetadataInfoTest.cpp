/*
 * Builds metadata trees by hand, runs addChunkInfo on them and compares the rows, their order and
 * the two summaries with fixed expectations. The chunk nodes hang below the metadata tree of a
 * Model; addChunkInfo reads them and writes the "Info" section of the display tree, with one
 * summary for iXML and one for the other sources. The sources are read in a fixed order, whatever
 * order the chunks have. The first to use a label keeps it, and a later row gets a prefix and a
 * count. Each build starts from an empty section and empty summaries.
 */
#include "kor/metadata/AudioMetadata.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A model whose metadata tree is "MetaData" > "Chunks", shaped as the WAV reader leaves it, with
// a display tree as processing creates it.
struct Model
{
    // The append stores a handle to the same node that the chunks member refers to, so a chunk
    // added later through that member shows up in the model at once.
    Model()
    {
        model.m_metadata.appendChild (chunks, nullptr);
        model.m_display = juce::ValueTree ("take.wav");
    }

    // Returns a handle to the node that is already in the tree, so properties set on it afterwards
    // reach the model. The start and the size are on each node and must never become rows; an acid
    // chunk with nothing else gives no section.
    juce::ValueTree chunk (const juce::String& type)
    {
        juce::ValueTree node (type);
        node.setProperty ("chunk_start", (juce::int64) 12, nullptr);
        node.setProperty ("chunk_size", (juce::int64) 100, nullptr);
        chunks.appendChild (node, nullptr);
        return node;
    }

    // A chunk node with one converted XML root below it, as the XML chunks give.
    juce::ValueTree xmlChunk (const juce::String& type, const juce::String& rootType)
    {
        // The root is returned, not the chunk, because the XML steps read what lies below it.
        juce::ValueTree root (rootType);
        chunk (type).appendChild (root, nullptr);
        return root;
    }

    // Looked up anew on each call, since a build may create the section or remove it; without one
    // the tree is invalid.
    juce::ValueTree info() const { return model.m_display.getChildWithName ("Info"); }

    kor::AudioMetadata model;
    juce::ValueTree chunks { "Chunks" };
};

using qrvtest::child;

using qrvtest::Rows;
using qrvtest::rowsOf;

// Keeps the order of the list, which is also the order in which new extra rows are added.
juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray result;
    for (const auto& [key, value] : list)
        result.set (key, value);
    return result;
}
} // namespace

// Every step adds rows that compete for labels; the order of the steps decides who keeps them.
TEST (AudioMetadataInfo, StepsInOrderWithLabelCollisions)
{
    Model m;

    auto ixml = m.xmlChunk ("ixml", "BWFXML");
    ixml.setProperty ("NOTE", "boom off", nullptr);
    ixml.setProperty ("PROJECT", "Doc", nullptr);
    ixml.setProperty ("TAPE", "T01", nullptr);
    ixml.setProperty ("SCENE", "12A", nullptr);
    ixml.setProperty ("TAKE", "3", nullptr);
    ixml.setProperty ("USER", "Ann", nullptr);

    auto bext = m.chunk ("bext");
    bext.setProperty ("description", "Interview", nullptr);
    bext.setProperty ("originator", "Recorder X", nullptr);
    // The break at the end must be gone in the row, the one in the middle must stay.
    bext.setProperty ("coding_history", "A=PCM,F=48000\r\nA=PCM,F=44100\r\n", nullptr);

    auto cart = m.chunk ("cart");
    cart.setProperty ("title", "News at Nine", nullptr);
    cart.setProperty ("artist", "Desk", nullptr);
    cart.setProperty ("category", "NEWS", nullptr);
    cart.setProperty ("start_date", "2024-01-31", nullptr);
    cart.setProperty ("start_time", "06:00:00", nullptr);
    cart.setProperty ("user_defined", "u", nullptr);

    auto description = child (child (m.xmlChunk ("_pmx", "x:xmpmeta"), "rdf:RDF"), "rdf:Description");
    description.setProperty ("xmpDM:album", "LP", nullptr);
    description.setProperty ("xmpDM:logComment", "xmp note", nullptr);
    description.setProperty ("xmp:CreatorTool", "Tool", nullptr);

    // The ADM format lies three levels below the XML root here. Further tests put it directly
    // below the root, so both depths have to be found.
    auto adm = child (child (child (m.xmlChunk ("axml", "ebuCoreMain"), "coreMetadata"), "format"), "audioFormatExtended");
    child (adm, "audioProgramme").setProperty ("audioProgrammeName", "Prog", nullptr);

    for (int i = 0; i < 3; ++i)
        adm.appendChild (juce::ValueTree ("audioObject"), nullptr);

    auto chna = m.chunk ("chna");
    chna.setProperty ("num_adm_tracks", 2, nullptr);
    // Five UIDs against three audioObject nodes: the expected count of 3 can only come from the
    // nodes.
    chna.setProperty ("num_adm_uids", 5, nullptr);

    auto list = child (m.chunk ("LIST"), "info");
    list.setProperty ("INAM", "Rain", nullptr);
    list.setProperty ("IART", "Ann", nullptr);
    list.setProperty ("ICMT", "take two", nullptr);

    auto acid = m.chunk ("acid");
    acid.setProperty ("one_shot", false, nullptr);
    // Set for completeness; the root note flag leads to no row.
    acid.setProperty ("root_set", false, nullptr);
    acid.setProperty ("stretch", true, nullptr);
    acid.setProperty ("disk_based", false, nullptr);
    acid.setProperty ("acidizer_flag", true, nullptr);
    acid.setProperty ("beats", 8, nullptr);
    acid.setProperty ("denominator", 4, nullptr);
    acid.setProperty ("numerator", 3, nullptr);
    acid.setProperty ("tempo", 120.0, nullptr);

    m.chunk ("strc").setProperty ("num_slices", 16, nullptr);

    auto id3 = m.chunk ("id3");
    id3.setProperty ("ID3 Version", "2.3.0", nullptr);
    id3.setProperty ("TIT2", "Song", nullptr);
    id3.setProperty ("TALB", "LP2", nullptr);

    auto tags = m.chunk ("juce");
    // The framework's key "encoder" appears under the label "Audio Format", and "id3title"
    // competes for "Title".
    tags.setProperty ("encoder", "Lavf", nullptr);
    tags.setProperty ("id3title", "Rain2", nullptr);

    auto disp = m.chunk ("disp");
    disp.setProperty ("disp_type", 1, nullptr);
    disp.setProperty ("disp_data", "display note", nullptr);

    // Both summaries start with old text to show that a build replaces them and does not append.
    m.model.m_ixmlSummary = "stale";
    m.model.m_infoSummary = "stale";
    // "Tape" exists by the time the extra pairs are added and "Mood" does not, so one pair
    // replaces a row and the other adds one.
    m.model.addChunkInfo (pairs ({ { "Tape", "T02" }, { "Mood", "calm" } }));

    const Rows expected {
        // iXML
        { "Comment", "boom off" },
        { "Project", "Doc" },
        { "Tape", "T02" }, // replaced in place by the extra pair
        { "Scene/Take", "12A/3" },
        { "User", "Ann" },
        // broadcast extension
        { "Description", "Interview" },
        { "Originator", "Recorder X" },
        { "Coding History", "A=PCM,F=48000\r\nA=PCM,F=44100" },
        // cart
        { "Title", "News at Nine" },
        { "Artist", "Desk" },
        { "Category", "NEWS" },
        { "Start Time", "2024-01-31 06:00:00" },
        { "Cart User 1", "u" },
        // XMP
        { "Album", "LP" },
        { "XMP (Extensible Metadata Platform) Comment 1", "xmp note" },
        { "XMP (Extensible Metadata Platform) Originator 1", "Tool" },
        // ADM programme: iXML kept "Project"
        { "Audio Definition Model Project 1", "Prog" },
        // RIFF INFO
        { "Associated Data List Title 1", "Rain" },
        { "Associated Data List Artist 1", "Ann" },
        { "Associated Data List Comment 1", "take two" },
        // acid and slices
        { "Acid Clip Type", "Loop" },
        { "Loop Stretch Type", "Stretched" },
        { "Acid Disk Based", "No" },
        { "Clip Acidized", "Yes" },
        { "Tempo (BPM)", "120.00 BPM" },
        { "Number of Beats", "8" },
        { "Time Signature", "3/4" },
        { "Num. Slices", "16" },
        // ID3
        { "ID3 Version", "2.3.0" },
        { "ID3 Title 1", "Song" },
        { "ID3 Album 1", "LP2" },
        // framework tags
        { "Audio Format", "Lavf" },
        { "JUCE metadata Title 1", "Rain2" },
        // display chunk
        { "Display Comment 1", "display note" },
        // extra pairs
        { "Mood", "calm" },
    };

    const auto info = m.info();
    ASSERT_TRUE (info.isValid());
    // Compares the order as well as the texts, which is what shows the sequence of the steps.
    EXPECT_EQ (rowsOf (info), expected);

    // The track counts form a child node of their own, apart from the rows of the section.
    ASSERT_EQ (info.getNumChildren(), 1);
    const auto tracks = info.getChild (0);
    EXPECT_EQ (tracks.getType().toString(), "ADM Tracks");
    EXPECT_EQ (rowsOf (tracks), (Rows { { "Num. ADM Tracks", "2" }, { "Num. ADM Objects", "3" } }));
    // The comparison of rows sees texts only, so the number types are checked separately.
    EXPECT_TRUE (tracks.getProperty ("Num. ADM Tracks").isInt());
    EXPECT_TRUE (info.getProperty ("Number of Beats").isInt());
    EXPECT_TRUE (info.getProperty ("Num. Slices").isInt());

    // The summary keeps T01 although the row now reads T02: extra pairs change rows but not the
    // summary.
    EXPECT_EQ (m.model.m_ixmlSummary, "Comment: boom off - Project: Doc - Tape: T01 - Scene/Take: 12A/3");
    // Summary and rows follow different rules. "take two" is here although its row is prefixed,
    // and so is "Album: LP2", because the XMP album that took the label gave no item. Later titles
    // and artists stay out, since the cart chunk has already supplied theirs.
    EXPECT_EQ (m.model.m_infoSummary,
               "Description: Interview - Originator: Recorder X - Title: News at Nine - Artist: Desk - Category: NEWS"
               " - take two - Tempo (BPM): 120.00 BPM - Time Signature: 3/4 - Album: LP2 - Audio Format: Lavf");

    // A second build gives the same section and summaries, whatever was put into them between.
    m.model.m_infoSummary << " - Instrument: x";
    m.model.m_ixmlSummary = "other";
    m.model.addChunkInfo (pairs ({ { "Tape", "T02" }, { "Mood", "calm" } }));
    // If the second build kept the old rows, it would find its own labels taken and prefix nearly
    // all of them.
    EXPECT_EQ (rowsOf (m.info()), expected);
    EXPECT_EQ (m.info().getNumChildren(), 1);
    EXPECT_EQ (m.model.m_ixmlSummary, "Comment: boom off - Project: Doc - Tape: T01 - Scene/Take: 12A/3");
    EXPECT_FALSE (m.model.m_infoSummary.contains ("Instrument"));
}

TEST (AudioMetadataInfo, WithoutRowsTheSectionIsRemoved)
{
    Model m;
    // A format chunk is no source for this section, even with a property set.
    m.chunk ("fmt").setProperty ("format", 1, nullptr);
    m.chunk ("acid");   // no properties
    m.chunk ("chna");   // not read: no counts
    m.model.m_infoSummary = "stale";

    m.model.addChunkInfo ({});
    EXPECT_FALSE (m.info().isValid());
    // The section is taken out altogether; an empty node must not stay behind.
    EXPECT_EQ (m.model.m_display.getNumChildren(), 0);
    EXPECT_TRUE (m.model.m_infoSummary.isEmpty());

    // Extra pairs alone make a section.
    m.model.addChunkInfo (pairs ({ { "Reel", "7" } }));
    EXPECT_EQ (rowsOf (m.info()), (Rows { { "Reel", "7" } }));
}

TEST (AudioMetadataInfo, ExistingSectionKeepsItsPlace)
{
    Model m;
    // The old section stands between two others, so its index afterwards tells whether it was kept
    // in place or removed and added again.
    m.model.m_display.appendChild (juce::ValueTree ("File Data"), nullptr);
    juce::ValueTree old ("Info");
    old.setProperty ("Old", "row", nullptr);
    old.appendChild (juce::ValueTree ("ADM Tracks"), nullptr);
    m.model.m_display.appendChild (old, nullptr);
    m.model.m_display.appendChild (juce::ValueTree ("Cue List"), nullptr);

    m.chunk ("bext").setProperty ("originator", "Desk", nullptr);
    m.model.addChunkInfo ({});

    // Same node, not just the same content: a handle taken before the build still shows the
    // current section, as the next check does through it.
    EXPECT_EQ (m.model.m_display.getChild (1), old);
    EXPECT_EQ (rowsOf (old), (Rows { { "Originator", "Desk" } }));
    // The stale "ADM Tracks" child goes with the old rows, because this model has no ADM data.
    EXPECT_EQ (old.getNumChildren(), 0);
}

TEST (AudioMetadataInfo, IxmlTakeSceneAndFlags)
{
    // One set of iXML fields with the rows and the summary it must give. The extra flag adds an
    // empty WILD_TRACK element, which the properties cannot express.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> properties;
        bool wildTrackNode;
        Rows rows;
        const char* summary;
    };

    // A take number always wins in these cases: with a scene it gives scene, slash, take, so "  12
    // " and "4" become "12/4". Without a number, a set flag gives "T" and the scene is dropped.
    // With neither, the scene stands alone. A flag is set by text that is neither blank nor
    // "false" in any case, which is why "no" counts as set.
    const Case cases[] = {
        { "scene and take", { { "TAKE", "4" }, { "SCENE", "  12 " } }, false, { { "Scene/Take", "12/4" } }, "Scene/Take: 12/4" },
        { "scene alone", { { "SCENE", "5" } }, false, { { "Scene", "5" } }, "Scene: 5" },
        { "circled take without number hides the scene", { { "CIRCLED", "true" }, { "SCENE", "5" } }, false, { { "Take", "T" } }, "Take: T" },
        { "flag beside a take number", { { "TAKE", "7" }, { "CIRCLED", "true" } }, false, { { "Take", "7" } }, "Take: 7" },
        { "False is no flag", { { "CIRCLED", "False" }, { "SCENE", "5" } }, false, { { "Scene", "5" } }, "Scene: 5" },
        { "no is a flag", { { "CIRCLED", "no" } }, false, { { "Take", "T" } }, "Take: T" },
        { "blank is no flag", { { "CIRCLED", "  " } }, false, {}, "" },
        { "false start", { { "FALSE_START", "1" } }, false, { { "Take", "T" } }, "Take: T" },
        { "no good", { { "NO_GOOD", "yes" } }, false, { { "Take", "T" } }, "Take: T" },
        { "wild take", { { "WILD_TAKE", "TRUE" } }, false, { { "Take", "T" } }, "Take: T" },
        { "empty WILD_TRACK element overrides WILD_TAKE", { { "WILD_TAKE", "false" } }, true, { { "Take", "T" } }, "Take: T" },
        { "WILD_TRACK with text is not a flag", { { "WILD_TRACK", "TRUE" }, { "WILD_TAKE", "false" } }, false, {}, "" },
        { "user has no summary", { { "USER", "Bo" }, { "NOTE", "n" } }, false, { { "Comment", "n" }, { "User", "Bo" } }, "Comment: n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new model for each case, so that no field of the case before can take part.
        Model m;
        auto ixml = m.xmlChunk ("ixml", "BWFXML");

        for (const auto& [name, value] : c.properties)
            ixml.setProperty (name, value, nullptr);

        // An element without text becomes a child node, while one that only holds text becomes a
        // property of its parent. Only the child counts as a wild track, as the last WILD_TRACK
        // case shows.
        if (c.wildTrackNode)
            child (ixml, "WILD_TRACK");

        m.model.addChunkInfo ({});
        EXPECT_EQ (rowsOf (m.info()), c.rows);
        EXPECT_EQ (m.model.m_ixmlSummary, c.summary);
        EXPECT_TRUE (m.model.m_infoSummary.isEmpty());
    }
}

TEST (AudioMetadataInfo, BroadcastRows)
{
    Model m;
    auto bext = m.chunk ("bext");
    // Blanks only and, below, an empty text: neither may give a row or a summary item.
    bext.setProperty ("description", "   ", nullptr);
    bext.setProperty ("originator", "Recorder X", nullptr);
    bext.setProperty ("coding_history", "", nullptr);

    // Added after the broadcast chunk on purpose; its comment still comes first in the rows.
    auto ixml = m.xmlChunk ("ixml", "BWFXML");
    ixml.setProperty ("NOTE", "n", nullptr);

    m.model.addChunkInfo ({});
    EXPECT_EQ (rowsOf (m.info()), (Rows { { "Comment", "n" }, { "Originator", "Recorder X" } }));
    EXPECT_EQ (m.model.m_infoSummary, "Originator: Recorder X");
    EXPECT_EQ (m.model.m_ixmlSummary, "Comment: n");
}

TEST (AudioMetadataInfo, AdmProgrammeAndTrackCounts)
{
    // ADM only in iXML; no "Project" before it.
    {
        Model m;
        auto adm = child (m.xmlChunk ("ixml", "BWFXML"), "audioFormatExtended");
        // The blanks around the name must be gone in both the row and the summary.
        child (adm, "audioProgramme").setProperty ("audioProgrammeName", " Evening ", nullptr);

        m.model.addChunkInfo ({});
        EXPECT_EQ (rowsOf (m.info()), (Rows { { "Project", "Evening" } }));
        // The programme name goes to the general summary even though it was found inside the iXML
        // chunk.
        EXPECT_EQ (m.model.m_infoSummary, "Project: Evening");
        EXPECT_TRUE (m.model.m_ixmlSummary.isEmpty());
    }

    // A programme with an empty name, or a format without programme, adds nothing.
    for (const char* name : std::initializer_list<const char*> { "", nullptr })
    {
        Model m;
        auto adm = child (m.xmlChunk ("axml", "ebuCoreMain"), "audioFormatExtended");

        // A null name stands for a format with no programme at all, an empty one for a programme
        // without a name.
        if (name != nullptr)
            child (adm, "audioProgramme").setProperty ("audioProgrammeName", name, nullptr);

        m.model.addChunkInfo ({});
        // The format holds no audioObject either, and a count of zero makes no row, so no section
        // is left.
        EXPECT_FALSE (m.info().isValid());
    }

    // The track count is copied as it is; the objects are those of the ADM description (the
    // chna chunk counts track UIDs), so without one there is no object count.
    {
        Model m;
        m.chunk ("chna").setProperty ("num_adm_uids", 5, nullptr);
        m.model.addChunkInfo ({});
        EXPECT_FALSE (m.info().isValid());
    }
    {
        Model m;
        m.chunk ("chna").setProperty ("num_adm_uids", 5, nullptr);
        auto adm = child (m.xmlChunk ("axml", "ebuCoreMain"), "audioFormatExtended");
        adm.appendChild (juce::ValueTree ("audioObject"), nullptr);
        // A neighbour of another type, to show that only audioObject nodes are counted.
        adm.appendChild (juce::ValueTree ("audioPackFormat"), nullptr);
        m.model.addChunkInfo ({});
        ASSERT_TRUE (m.info().isValid());
        // The section exists for the sake of its child alone and has no rows of its own.
        EXPECT_EQ (m.info().getNumProperties(), 0);
        EXPECT_EQ (rowsOf (m.info().getChildWithName ("ADM Tracks")), (Rows { { "Num. ADM Objects", "1" } }));
    }

    // The rows the reader left out of the chna chunk are counted after them.
    {
        Model m;
        auto chna = m.chunk ("chna");
        chna.setProperty ("num_adm_tracks", 16, nullptr);
        // Copied into its own row as it stands and not added to the count of 16.
        chna.setProperty ("tracks_not_listed", 3616, nullptr);
        auto adm = child (m.xmlChunk ("axml", "ebuCoreMain"), "audioFormatExtended");
        adm.appendChild (juce::ValueTree ("audioObject"), nullptr);
        m.model.addChunkInfo ({});
        EXPECT_EQ (rowsOf (m.info().getChildWithName ("ADM Tracks")),
                   (Rows { { "Num. ADM Tracks", "16" }, { "Num. ADM Objects", "1" }, { "Tracks not listed", "3616" } }));
    }
}

TEST (AudioMetadataInfo, RiffInfoRows)
{
    Model m;
    // Takes "Comment" before the INFO lists are read, so all three comments below have to be
    // prefixed.
    m.xmlChunk ("ixml", "BWFXML").setProperty ("NOTE", "boom", nullptr);

    auto first = child (m.chunk ("LIST"), "info");
    first.setProperty ("INAM", "Rain", nullptr);
    first.setProperty ("IART", "Ann", nullptr);
    first.setProperty ("ICMT", "take two", nullptr);
    first.setProperty ("COMM", "no summary", nullptr);
    first.setProperty ("IPRT", "1", nullptr);
    first.setProperty ("TRCK", "2", nullptr);
    // An id without a label leaves no trace, neither a row nor a summary item.
    first.setProperty ("IXYZ", "unknown id", nullptr);
    first.setProperty ("IENG", 42, nullptr); // not a text: no row, but a summary item

    // A LIST of another kind has no "info" child and is passed over, as is the wavl chunk.
    child (m.chunk ("LIST"), "adtl");
    m.chunk ("wavl");

    // A second INFO list in lower case: it is read as well, and its rows compete with those of the
    // first.
    auto second = child (m.chunk ("list"), "info");
    second.setProperty ("INAM", "Snow", nullptr);
    second.setProperty ("CMNT", "again", nullptr);
    second.setProperty ("IRTD", "5", nullptr);

    m.model.addChunkInfo ({});
    // The count at the end is the number of the try. "take two" finds "Comment" taken and settles
    // on the first try. "no summary" finds that name taken too and gets another prefix and a 2.
    // "again" needs a third try and ends in "1 2 3". The prefix piles up because each try starts
    // from the name that failed.
    EXPECT_EQ (rowsOf (m.info()), (Rows {
                                      { "Comment", "boom" },
                                      { "Title", "Rain" },
                                      { "Artist", "Ann" },
                                      { "Associated Data List Comment 1", "take two" },
                                      { "Associated Data List Associated Data List Comment 1 2", "no summary" },
                                      { "Track Number", "1" },
                                      { "Associated Data List Track Number 1", "2" },
                                      { "Associated Data List Title 1", "Snow" },
                                      { "Associated Data List Associated Data List Associated Data List Comment 1 2 3", "again" },
                                      { "Rating", "5" },
                                  }));
    // Comments go in as bare text, each one that counts: ICMT and CMNT do, COMM does not. The
    // second title stays out because there is one already.
    EXPECT_EQ (m.model.m_infoSummary, "Title: Rain - Artist: Ann - take two - Engineer: 42 - again - Rating: 5");
    EXPECT_EQ (m.model.m_ixmlSummary, "Comment: boom");
}

TEST (AudioMetadataInfo, AcidRows)
{
    struct Case
    {
        const char* name;
        double tempo;
        const char* row; // nullptr: no tempo row
    };

    // The rounded tempo decides whether there is a row, but the row shows the value with two
    // decimals. 0.5 rounds to 1 and appears as "0.50 BPM"; 0.4 rounds to 0 and is dropped. The
    // last two values have no integer form at all and must give nothing.
    const Case cases[] = {
        { "whole", 120.0, "120.00 BPM" },
        { "fraction", 97.5, "97.50 BPM" },
        { "rounds to 1", 0.5, "0.50 BPM" },
        { "rounds to 0", 0.4, nullptr },
        { "negative", -3.0, nullptr },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), nullptr },
        { "infinite", std::numeric_limits<double>::infinity(), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model m;
        // Only the tempo is set. Flags and counts that are absent must not appear as "No" or 0.
        m.chunk ("acid").setProperty ("tempo", c.tempo, nullptr);
        m.model.addChunkInfo ({});

        if (c.row == nullptr)
        {
            EXPECT_FALSE (m.info().isValid());
            EXPECT_TRUE (m.model.m_infoSummary.isEmpty());
        }
        else
        {
            EXPECT_EQ (rowsOf (m.info()), (Rows { { "Tempo (BPM)", c.row } }));
            EXPECT_EQ (m.model.m_infoSummary, juce::String ("Tempo (BPM): ") + c.row);
        }
    }

    // Flags the other way round; a time signature needs both of its parts; a "Loop Stretch Type"
    // taken before (by XMP) makes the acid one prefixed.
    Model m;
    auto description = child (child (m.xmlChunk ("_pmx", "x:xmpmeta"), "rdf:RDF"), "rdf:Description");
    description.setProperty ("xmpDM:stretchMode", "Beat Splice", nullptr);

    auto acid = m.chunk ("acid");
    acid.setProperty ("one_shot", true, nullptr);
    acid.setProperty ("stretch", false, nullptr);
    acid.setProperty ("disk_based", true, nullptr);
    acid.setProperty ("acidizer_flag", false, nullptr);
    // Given as text, yet the row has to hold an int; the type check further down covers that.
    acid.setProperty ("beats", "12", nullptr);
    acid.setProperty ("numerator", 6, nullptr);
    // The property is there but its value is void, so looking for its name alone would not be
    // enough.
    acid.setProperty ("denominator", juce::var(), nullptr); // void: absent

    m.model.addChunkInfo ({});
    EXPECT_EQ (rowsOf (m.info()), (Rows {
                                      { "Loop Stretch Type", "Beat Splice" },
                                      { "Acid Clip Type", "One Shot" },
                                      { "Acid Loop Stretch Type 1", "Not Stretched" },
                                      { "Acid Disk Based", "Yes" },
                                      { "Clip Acidized", "No" },
                                      { "Number of Beats", "12" },
                                  }));
    EXPECT_TRUE (m.info().getProperty ("Number of Beats").isInt());
    // The summary takes only the tempo and the time signature from an acid chunk, and neither
    // could be formed here.
    EXPECT_TRUE (m.model.m_infoSummary.isEmpty());

    // The handle still refers to the node in the tree, so a second build sees the new value and
    // can form the signature, numerator first.
    acid.setProperty ("denominator", 8, nullptr);
    m.model.addChunkInfo ({});
    EXPECT_EQ (m.info().getProperty ("Time Signature").toString(), "6/8");
    EXPECT_EQ (m.model.m_infoSummary, "Time Signature: 6/8");
}

TEST (AudioMetadataInfo, SlicesId3AndId3x)
{
    Model m;
    m.chunk ("strc").setProperty ("num_slices", 4, nullptr);

    auto id3 = m.chunk ("id3");
    id3.setProperty ("TALB", "First", nullptr);
    auto id3x = m.chunk ("id3x");
    id3x.setProperty ("TALB", "Second", nullptr);

    m.model.addChunkInfo ({});
    // Both ID3 chunks are read, "id3" before "id3x". The second album gets the same prefix as any
    // ID3 row and does not enter the summary.
    EXPECT_EQ (rowsOf (m.info()), (Rows { { "Num. Slices", "4" }, { "Album", "First" }, { "ID3 Album 1", "Second" } }));
    EXPECT_EQ (m.model.m_infoSummary, "Album: First");
}

TEST (AudioMetadataInfo, FrameworkTags)
{
    Model m;
    auto tags = m.chunk ("juce");
    tags.setProperty ("id3title", "Rain", nullptr);
    tags.setProperty ("bitrate", "320", nullptr);
    tags.setProperty ("samples", 44100, nullptr); // not a text
    tags.setProperty ("id3trackNumber", "3", nullptr);
    // An empty text gives no row, although the key names a known label.
    tags.setProperty ("id3comment", "", nullptr);

    tags.setProperty ("NumCueNotes", "1", nullptr); // a reader's raw field
    tags.setProperty ("copyright", "(c) Quorvel", nullptr); // one of the program's labels, in another case

    // Keys that name no label ("bitrate", an AIFF reader's cue fields) stay in the raw view.
    m.model.addChunkInfo ({});
    EXPECT_EQ (rowsOf (m.info()), (Rows { { "Title", "Rain" }, { "Track Number", "3" }, { "Copyright", "(c) Quorvel" } }));
    EXPECT_EQ (m.model.m_infoSummary, "Title: Rain - Track Number: 3 - Copyright: (c) Quorvel");

    // A title set by RIFF INFO before keeps the label and the summary item.
    child (m.chunk ("LIST"), "info").setProperty ("INAM", "Snow", nullptr);
    // The LIST node stands after the framework tags in the tree, but RIFF INFO is an earlier step
    // and gets "Title" first.
    m.model.addChunkInfo ({});
    EXPECT_EQ (m.info().getProperty ("Title").toString(), "Snow");
    EXPECT_EQ (m.info().getProperty ("JUCE metadata Title 1").toString(), "Rain");
    EXPECT_EQ (m.model.m_infoSummary, "Title: Snow - Track Number: 3 - Copyright: (c) Quorvel");
}

TEST (AudioMetadataInfo, DisplayChunks)
{
    Model m;
    // A void argument leaves the property out entirely, so the calls below can make a chunk
    // without a type or without data.
    const auto disp = [&m] (const juce::var& type, const juce::var& data)
    {
        auto node = m.chunk ("disp");
        if (! type.isVoid())
            node.setProperty ("disp_type", type, nullptr);
        if (! data.isVoid())
            node.setProperty ("disp_data", data, nullptr);
    };

    disp (1, "one");
    disp (1, "two");
    disp (1, "three");
    disp (8, "Uncompressed RGB (WxH) (640x480)");
    // 19 and -1 are types without a label of their own. Both ask for "Unknown", so the second one
    // is prefixed.
    disp (19, "a");
    disp (-1, "b");
    // Type 0 gives no row, unlike the unknown types above; nor do chunks that lack their type or
    // their data.
    disp (0, "never");
    disp ({}, "no type");
    disp (2, {});
    m.chunk ("DISP").setProperty ("disp_type", 129, nullptr); // type compared without regard to case
    // The last child is the "DISP" node appended on the line before.
    m.chunks.getChild (m.chunks.getNumChildren() - 1).setProperty ("disp_data", "dsp", nullptr);

    m.model.addChunkInfo ({});
    // No earlier step gave a comment, so the first text gets the plain label. The second becomes
    // "Display Comment 1", and the third builds on that name and ends in "1 2".
    EXPECT_EQ (rowsOf (m.info()), (Rows {
                                      { "Comment", "one" },
                                      { "Display Comment 1", "two" },
                                      { "Display Display Comment 1 2", "three" },
                                      { "Bitmap + Info", "Uncompressed RGB (WxH) (640x480)" },
                                      { "Unknown", "a" },
                                      { "Display Unknown 1", "b" },
                                      { "DSP Text", "dsp" },
                                  }));
    // Display texts stay out of the summary even when they hold the plain "Comment" label.
    EXPECT_TRUE (m.model.m_infoSummary.isEmpty());
}

TEST (AudioMetadataInfo, ExtraPairs)
{
    Model m;
    m.xmlChunk ("ixml", "BWFXML").setProperty ("TAPE", "A1", nullptr);

    juce::StringPairArray extra;
    extra.set ("Lane", "2");
    extra.set ("Tape", "B2");
    // A property of a ValueTree needs a name, so a pair without one has to be dropped.
    extra.set ("", "no label");

    m.model.addChunkInfo (extra);
    // "Tape" stays first although "Lane" precedes it in the pairs, because replacing a row keeps
    // its position.
    EXPECT_EQ (rowsOf (m.info()), (Rows { { "Tape", "B2" }, { "Lane", "2" } }));
    EXPECT_EQ (m.model.m_ixmlSummary, "Tape: A1");
}

// The re-rooted tree of a processed model is read the same way.
TEST (AudioMetadataInfo, ReRootedTree)
{
    Model m;
    m.chunk ("bext").setProperty ("description", "Interview", nullptr);
    m.xmlChunk ("ixml", "BWFXML").setProperty ("SCENE", "9", nullptr);
    child (m.chunk ("LIST"), "info").setProperty ("IART", "Ann", nullptr);

    // The same shape addFileData leaves: a root named after the file, with "FileData" first and
    // the old metadata tree second. The chunks now lie one level deeper.
    juce::ValueTree root ("take.wav");
    root.appendChild (juce::ValueTree ("FileData"), nullptr);
    root.appendChild (m.model.m_metadata, nullptr);
    // The old tree is already a child of the new root here, which keeps it alive when the model
    // lets go of its handle.
    m.model.m_metadata = root;

    m.model.addChunkInfo ({});
    EXPECT_EQ (rowsOf (m.info()), (Rows { { "Scene", "9" }, { "Description", "Interview" }, { "Artist", "Ann" } }));
}
