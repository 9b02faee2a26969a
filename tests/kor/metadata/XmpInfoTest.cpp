/*
 * Checks the information rows that kor::addXmpInfo writes into a section from a converted XMP
 * packet. Packet builds the smallest tree the function accepts; tests add descriptions or an
 * EBUCore identifier to it and compare the resulting rows. Packet::rows starts from an empty
 * section, while tests about labels already in use prepare their own and call the function
 * directly. The cases cover row order, renaming of taken labels, text conversion and how deep the
 * packet is searched.
 */
#include "kor/metadata/XmpInfo.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Put before a label that is already taken, together with a number after it. It can appear twice
// when the renamed label is taken as well.
const std::string prefix = "XMP (Extensible Metadata Platform) ";

using qrvtest::child;

using qrvtest::Rows;
using qrvtest::rowsOf;

// "_pmx" > "x:xmpmeta" > "rdf:RDF", as the reader converts an XMP packet.
struct Packet
{
    // Both members are initialised before this body runs. Once attached, rdf still refers to the
    // same node, so whatever is added to it later is also part of pmx.
    Packet() { child (pmx, "x:xmpmeta").appendChild (rdf, nullptr); }

    // Tests call this more than once to get several descriptions side by side under the same
    // "rdf:RDF".
    juce::ValueTree description()
    {
        return child (rdf, "rdf:Description");
    }

    // An EBUCore identifier: the labelled identifier node and the "ISRC" node with the code.
    void ebuCoreIsrc (const juce::var& formatLabel, const juce::var& code)
    {
        // The identifier hangs below the root beside "x:xmpmeta", not inside "rdf:RDF". A void
        // label or code leaves that part out altogether, which differs from passing an empty text.
        auto identifier = child (child (pmx, "ebucore:coreMetadata"), "ebucore:identifier");
        if (! formatLabel.isVoid())
            identifier.setProperty ("formatLabel", formatLabel, nullptr);
        if (! code.isVoid())
            child (identifier, "ISRC").setProperty ("dc:identifier", code, nullptr);
    }

    Rows rows()
    {
        // A fresh section for each call, so labels can clash only among the packet's own rows.
        juce::ValueTree section ("Info");
        kor::addXmpInfo (pmx, section);
        return rowsOf (section);
    }

    juce::ValueTree pmx { "_pmx" };
    juce::ValueTree rdf { "rdf:RDF" };
};
} // namespace

TEST (XmpInfo, RowsInTableOrderWithKinds)
{
    Packet packet;
    auto d = packet.description();
    // Set in an order of their own: the table decides the order of the rows.
    d.setProperty ("xmp:CreatorTool", "Editor 5", nullptr);
    d.setProperty ("xmpDM:shotName", "Shot A", nullptr);
    d.setProperty ("xmpDM:tempo", "128", nullptr);
    d.setProperty ("rdf:about", "uuid:1234", nullptr);
    // Not copied as text: a true value becomes the row "Loop" with "Forward".
    d.setProperty ("xmpDM:loop", "TRUE", nullptr);
    d.setProperty ("xmpDM:timeScaleParams", "q", nullptr);
    // This and the next two properties share the label "Reference Timecode". The first takes it,
    // the second gets the prefix and 1. The third finds that name taken too, so the prefixed name
    // is prefixed again and numbered 2.
    d.setProperty ("xmpDM:timestamp", "00:00:01:00", nullptr);
    d.setProperty ("xmpDM:startTimecode", "01:00:00:00", nullptr);
    d.setProperty ("xmpDM:altTimecode", "02:00:00:00", nullptr);
    // "rdf:about" has already taken the label "Comment", so this one becomes "Comment 1" behind
    // the prefix.
    d.setProperty ("xmpDM:logComment", "second comment", nullptr);
    d.setProperty ("xmpDM:genre", " Jazz ", nullptr);  // untrimmed
    d.setProperty ("xmp:Rating", 4, nullptr);          // any value, as text
    d.setProperty ("xmpDM:audioChannelType", "Stereo", nullptr);

    EXPECT_EQ (packet.rows(), (Rows {
                                  { "Comment", "uuid:1234" },
                                  { "Loop", "Forward" },
                                  { "Tempo (BPM)", "128" },
                                  { "Time Scale", "q" },
                                  { "Reference Timecode", "00:00:01:00" },
                                  { prefix + "Reference Timecode 1", "01:00:00:00" },
                                  { prefix + prefix + "Reference Timecode 1 2", "02:00:00:00" },
                                  { "Genre", " Jazz " },
                                  { prefix + "Comment 1", "second comment" },
                                  { "Shot Name", "Shot A" },
                                  { "Track Format", "Stereo" },
                                  { "Rating", "4" },
                                  { "Originator", "Editor 5" },
                              }));
}

TEST (XmpInfo, LoopTexts)
{
    // Letter case does not matter for the word itself.
    for (const auto* text : { "true", "True", "TRUE" })
    {
        Packet packet;
        packet.description().setProperty ("xmpDM:loop", text, nullptr);
        EXPECT_EQ (packet.rows(), (Rows { { "Loop", "Forward" } })) << text;
    }

    // Anything else gives no row at all, rather than a row with another text. "true " fails
    // because the value is not trimmed before it is compared.
    for (const auto* text : { "false", "1", "true ", "" })
    {
        Packet packet;
        packet.description().setProperty ("xmpDM:loop", text, nullptr);
        EXPECT_TRUE (packet.rows().empty()) << text;
    }
}

TEST (XmpInfo, Isrc)
{
    struct Case
    {
        const char* name;
        juce::var formatLabel;
        juce::var code;
        Rows rows;
    };

    // The label only has to hold something other than blanks; its wording is not compared. Every
    // "ISRC:" is removed from the code, so "ISRC:X ISRC:Y" becomes "X Y", but only in upper case.
    // A code that is nothing but the marker still gives a row with an empty text, whereas a
    // missing code gives none.
    const Case cases[] = {
        { "code without marker", "ISRC", "ISRC:GBAYE0601498", { { "ISRC", "GBAYE0601498" } } },
        { "any label text counts", "anything", "ISRC:X ISRC:Y", { { "ISRC", "X Y" } } },
        { "marker alone gives an empty text", "ISRC", "ISRC:", { { "ISRC", "" } } },
        { "blank label", "   ", "ISRC:X", {} },
        { "no label", juce::var(), "ISRC:X", {} },
        { "no code", "ISRC", juce::var(), {} },
        { "lower-case marker stays", "ISRC", "isrc:X", { { "ISRC", "isrc:X" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Packet packet;
        packet.ebuCoreIsrc (c.formatLabel, c.code);
        EXPECT_EQ (packet.rows(), c.rows);
    }

    // Made before every description row, and set directly over an earlier "ISRC".
    Packet packet;
    // The album is set before the identifier, so the expected order cannot come from the order in
    // which the tree was filled.
    packet.description().setProperty ("xmpDM:album", "LP", nullptr);
    packet.ebuCoreIsrc ("ISRC", "ISRC:CODE");
    juce::ValueTree section ("Info");
    // "ISRC" is exempt from the renaming of taken labels: the old value is replaced and no
    // numbered second row appears.
    section.setProperty ("ISRC", "old", nullptr);
    kor::addXmpInfo (packet.pmx, section);
    EXPECT_EQ (rowsOf (section), (Rows { { "ISRC", "CODE" }, { "Album", "LP" } }));

    // Without "rdf:RDF" nothing is made, not even the ISRC row.
    juce::ValueTree bare ("_pmx");
    // Label and code are both present here, so the identifier alone must not be enough to make a
    // row.
    auto identifier = child (bare, "ebucore:identifier");
    identifier.setProperty ("formatLabel", "ISRC", nullptr);
    child (identifier, "ISRC").setProperty ("dc:identifier", "ISRC:X", nullptr);
    juce::ValueTree empty ("Info");
    kor::addXmpInfo (bare, empty);
    EXPECT_EQ (empty.getNumProperties(), 0);
}

TEST (XmpInfo, TakenLabelsAndSeveralDescriptions)
{
    Packet packet;
    auto first = packet.description();
    first.setProperty ("xmpDM:album", "A", nullptr);
    // Unlike the album, the shot name is not numbered when it occurs again: the second description
    // overwrites "one" with "two", and the row keeps the place it got from the first.
    first.setProperty ("xmpDM:shotName", "one", nullptr);
    first.setProperty ("xmp:CreatorTool", "Tool", nullptr);

    auto second = packet.description();
    second.setProperty ("xmpDM:album", "B", nullptr);
    second.setProperty ("xmpDM:shotName", "two", nullptr);

    // Children of "rdf:RDF" of other types, and descriptions nested deeper, give nothing.
    child (packet.rdf, "rdf:description").setProperty ("xmpDM:album", "lower case", nullptr);
    // Only descriptions directly below "rdf:RDF" count, and the type name is compared with its
    // case.
    child (child (packet.rdf, "rdf:Bag"), "rdf:Description").setProperty ("xmpDM:album", "nested", nullptr);

    // A second "rdf:RDF" later in the tree is not used.
    child (child (child (packet.pmx, "other"), "rdf:RDF"), "rdf:Description").setProperty ("xmpDM:album", "second packet", nullptr);

    juce::ValueTree section ("Info");
    // A row that was there before the call also takes its label, so "Tool" must move to
    // "Originator 1" and leave "Broadcast" alone.
    section.setProperty ("Originator", "Broadcast", nullptr);
    kor::addXmpInfo (packet.pmx, section);

    // The order shows that descriptions are handled one after the other: every row of the first,
    // including its renamed "Originator 1", comes before "Album 1" from the second.
    EXPECT_EQ (rowsOf (section), (Rows {
                                     { "Originator", "Broadcast" },
                                     { "Album", "A" },
                                     { "Shot Name", "two" },
                                     { prefix + "Originator 1", "Tool" },
                                     { prefix + "Album 1", "B" },
                                 }));
}

TEST (XmpInfo, RdfWithinTenLevels)
{
    // The two depths lie on either side of the search limit: ten levels are still found, eleven
    // are not.
    for (const int depth : { 10, 11 })
    {
        juce::ValueTree pmx ("_pmx");
        // A second handle to the root. Assigning to it in the loop moves it down the tree, while
        // pmx stays at the top. The loop adds depth - 1 levels, so for 10 there are nine "level"
        // nodes and "rdf:RDF" is the tenth.
        auto node = pmx;
        for (int i = 1; i < depth; ++i)
            node = child (node, "level");

        // "rdf:RDF" lies depth levels below the chunk node.
        child (child (node, "rdf:RDF"), "rdf:Description").setProperty ("xmpDM:artist", "Ann", nullptr);

        juce::ValueTree section ("Info");
        kor::addXmpInfo (pmx, section);
        // The single artist property gives exactly one row when the packet is found.
        EXPECT_EQ (section.getNumProperties(), depth == 10 ? 1 : 0) << depth;
    }
}
