/*
 * Feeds hand-made cart nodes to addCartInfo and checks its two outputs: the rows it sets as
 * properties on a section node, and the summary string it extends. The cases cover a fully filled
 * cart, values that must give no row, and labels the section already holds. Rows are compared as
 * ordered lists, so both the position and the text of each one matter.
 */
#include "kor/metadata/CartInfo.h"

#include "support/TreeSpec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using qrvtest::Rows;
using qrvtest::rowsOf;

// A cart node as the reader writes it: all sixteen fields, empty ones included.
juce::ValueTree cartNode (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    // The empty defaults have to go in before the given values, since setting a property that
    // exists replaces its value; the other way round, every field would end up empty.
    juce::ValueTree cart ("cart");
    for (const auto* name : { "title", "artist", "cut_id", "client_id", "category", "classification", "out_cue",
                              "start_date", "start_time", "end_date", "end_time", "producer_application_id",
                              "producer_application_version", "user_defined", "url", "tagtext" })
        cart.setProperty (name, "", nullptr);

    for (const auto& [name, value] : values)
        cart.setProperty (name, value, nullptr);

    return cart;
}
} // namespace

TEST (CartInfo, EveryRowInOrder)
{
    // The values are listed backwards, yet the node keeps the order of cartNode's own list,
    // because replacing a property's value does not move it.
    const auto cart = cartNode ({
        { "tagtext", "<tag/>" },
        { "url", "http://example.org" },
        { "user_defined", " notes " },
        { "producer_application_version", "2.1" },
        { "producer_application_id", "Cartwall" },
        { "end_time", "23:59:59" },
        { "end_date", "2024-12-31" },
        { "start_time", "06:00:00" },
        { "start_date", "2024-01-31" },
        { "out_cue", "fade" },
        { "classification", "A" },
        { "category", "NEWS" },
        { "client_id", "C1" },
        { "cut_id", "0042" },
        { "artist", "Desk" },
        { "title", "News at Nine" },
    });

    juce::String summary;
    juce::ValueTree section ("Info");
    kor::addCartInfo (cart, summary, section);

    // Sixteen fields give thirteen rows: each date and time pair shares one row, joined by a
    // blank, and url gets none. The blanks around " notes " are trimmed.
    EXPECT_EQ (rowsOf (section), (Rows {
                                     { "Title", "News at Nine" },
                                     { "Artist", "Desk" },
                                     { "Cut ID", "0042" },
                                     { "Client ID", "C1" },
                                     { "Category", "NEWS" },
                                     { "Classification", "A" },
                                     { "Out Cue", "fade" },
                                     { "Start Time", "2024-01-31 06:00:00" },
                                     { "End Time", "2024-12-31 23:59:59" },
                                     { "Producer Application ID", "Cartwall" },
                                     { "Producer Application Version", "2.1" },
                                     { "User", "notes" },
                                     { "Tag Text", "<tag/>" },
                                 }));
    // Of all the rows, the summary takes just title, artist and category, joined by " - ".
    EXPECT_EQ (summary, "Title: News at Nine - Artist: Desk - Category: NEWS");
}

TEST (CartInfo, AbsentBlankAndHalfPairs)
{
    const auto cart = cartNode ({
        { "title", "   " },
        { "artist", 7 },                 // not a text
        { "start_date", "2024-01-31" }, // without its time
        { "end_time", "10:00:00" },     // without its date
        { "cut_id", "X" },
    });

    // The summary starts with text so that a stray separator or an overwrite would show up when
    // nothing is added.
    juce::String summary ("Description: Interview");
    juce::ValueTree section ("Info");
    kor::addCartInfo (cart, summary, section);

    EXPECT_EQ (rowsOf (section), (Rows { { "Cut ID", "X" } }));
    EXPECT_EQ (summary, "Description: Interview");
}

TEST (CartInfo, TakenLabels)
{
    const auto cart = cartNode ({ { "title", "Cart title" }, { "user_defined", "u" }, { "cut_id", "new" }, { "category", "Jingle" } });

    juce::String summary;
    juce::ValueTree section ("Info");
    // These rows exist before the call, so three of the four cart fields meet a label that is
    // already in use.
    section.setProperty ("Title", "Earlier", nullptr);
    section.setProperty ("User", "Earlier user", nullptr);
    section.setProperty ("Cut ID", "old", nullptr);

    kor::addCartInfo (cart, summary, section);

    // Title and User keep their earlier text, and the cart's values go to numbered labels instead.
    // Cut ID is overwritten and so stays in third place, while new labels are appended behind it.
    EXPECT_EQ (rowsOf (section), (Rows {
                                     { "Title", "Earlier" },
                                     { "User", "Earlier user" },
                                     { "Cut ID", "new" }, // set directly
                                     { "Cart Title 1", "Cart title" },
                                     { "Category", "Jingle" },
                                     { "Cart User 1", "u" },
                                 }));
    // A title that had to move to "Cart Title 1" is left out of the summary, and the first entry
    // gets no leading separator.
    EXPECT_EQ (summary, "Category: Jingle");
}
