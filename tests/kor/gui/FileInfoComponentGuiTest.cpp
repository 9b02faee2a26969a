// The file information table over made-up rows: columns, widths, shading, copying, and reading
// off the message thread.

#include "kor/gui/FileInfoComponent.h"

#include "kor/gui/FileInfo.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Rows named in the file's name ("Channels=2;Bit Depth=24"); a file named "slow" blocks until
// released.
struct FakeInfo : kor::FileInfo
{
    static inline std::atomic<bool> released { true };
    static inline std::atomic<int> slowReads { 0 }, slowReadsDone { 0 };

    bool load (const juce::File& file) override
    {
        m_rows.clear();

        if (file.getFileName() == "slow")
        {
            ++slowReads;

            // Held until the test lets it go; the bound is against a hang only.
            for (int waited = 0; ! released && waited < 60000; ++waited)
                juce::Thread::sleep (1);

            ++slowReadsDone;
            m_rows.set ("Slow", "late");
            return true;
        }

        for (const auto& pair : juce::StringArray::fromTokens (file.getFileName(), ";", ""))
            m_rows.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));

        return ! m_rows.isEmpty();
    }
};

using Table = kor::FileInfoComponent<FakeInfo>;

void select (Table& table, const juce::String& name)
{
    const auto file = juce::File ("/tmp").getChildFile (name);
    table.selectedFileChanged (file);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table.getShownFile() == file; }, 5000));
}

juce::MouseEvent doubleClick (juce::Component& component)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, {}, now, 2, false };
}
} // namespace

TEST (FileInfoComponent, ColumnsAndWidths)
{
    Table table;
    auto& header = table.getTable().getHeader();
    EXPECT_EQ (table.getTable().getHeaderHeight(), 0);
    EXPECT_EQ (table.getTable().getRowHeight(), 25);
    ASSERT_EQ (header.getNumColumns (true), 2);
    EXPECT_EQ (header.getColumnName (1), "Name");
    EXPECT_EQ (header.getColumnName (2), "Value");
    EXPECT_EQ (table.getNameColumnWidth(), 99);

    // Short names keep 99; a long one sets name width + 3 × spacing.
    const int spacing = table.getSpacing();
    select (table, "Channels=2;Bit Depth=24");
    EXPECT_EQ (table.getNameColumnWidth(), 99);

    const juce::String longName = "A rather long row name";
    select (table, longName + "=x");
    EXPECT_GT (table.getNameColumnWidth(), 99);
    EXPECT_NEAR (table.getNameColumnWidth(), juce::Font (16.0f).getStringWidthFloat (longName) + 3 * spacing, 12.0);

    // 300 px wide with a visible 8-px scroll bar: 300 - 99 - 10 - 8.
    juce::StringArray many;

    for (int i = 0; i < 30; ++i)
        many.add ("Row" + juce::String (i) + "=" + juce::String (i));

    table.getTable().getViewport()->setScrollBarThickness (8);
    select (table, many.joinIntoString (";"));
    table.setSize (300, 200);
    table.resized();
    ASSERT_TRUE (table.getTable().getVerticalScrollBar().isVisible());
    EXPECT_EQ (spacing, 10);
    EXPECT_EQ (header.getColumnWidth (1), 99);
    EXPECT_EQ (header.getColumnWidth (2), 183);
}

// The table scrolls sideways only when its columns are wider than it: at the open screen's side
// width, empty or with rows, none shows (there was one for the columns of the layout before, until
// a posted update came); in a column narrower than the least name column, the framework's does.
TEST (FileInfoComponent, ScrollsSidewaysOnlyWhenItsColumnsDoNotFit)
{
    Table table;
    auto& list = table.getTable();
    auto& header = list.getHeader();

    struct Step { const char* name; const char* rows; int width; bool scrolls; };
    const Step steps[] = {
        { "empty at the side width", nullptr, 163, false },
        { "rows at the side width", "Sample-rate=48000 Hz;Duration=00:00:03.000", 163, false },
        { "narrower than the least name column", nullptr, 80, true },
        { "wide again", nullptr, 163, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        if (step.rows != nullptr)
            select (table, step.rows);

        // Checked at once, before any posted update.
        table.setSize (step.width, 353);
        EXPECT_EQ (header.getTotalWidth() > step.width, step.scrolls);
        EXPECT_EQ (list.getHorizontalScrollBar().isVisible(), step.scrolls);
    }
}

TEST (FileInfoComponent, AlternateShadingSelectionAndNarrowCells)
{
    Table table;
    select (table, "A=1;B=2;C=3");
    const auto background = table.findColour (juce::ListBox::backgroundColourId);
    const auto base = background.interpolatedWith (table.findColour (juce::ListBox::textColourId), 0.03f);

    const auto rowColour = [&] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        table.paintRowBackground (g, row, 10, 10, selected);
        return image.getPixelAt (5, 5);
    };

    EXPECT_EQ (rowColour (0, false), juce::Colours::transparentBlack); // the list shows through
    EXPECT_EQ (rowColour (1, false), base);
    EXPECT_EQ (rowColour (2, false), juce::Colours::transparentBlack);
    EXPECT_EQ (rowColour (2, true), base.contrasting (0.7f));

    const auto drawsText = [&] (int width)
    {
        juce::Image image (juce::Image::ARGB, 200, 25, true);
        juce::Graphics g (image);
        table.paintCell (g, 0, 1, width, 25, false);

        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 25; ++y)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return true;
        return false;
    };

    EXPECT_FALSE (drawsText (20));
    EXPECT_TRUE (drawsText (60));
    EXPECT_EQ (table.cellText (0, 1), "A");
    EXPECT_EQ (table.cellText (0, 2), "1");
    EXPECT_EQ (table.cellText (5, 1), "");
}

TEST (FileInfoComponent, DoubleClickCopiesNameAndValueWhicheverColumn)
{
    Table table;
    select (table, "Channels=2;Duration=00:00:01.000");

    for (int column : { 1, 2 })
    {
        SCOPED_TRACE (column);
        juce::SystemClipboard::copyTextToClipboard ("-");
        table.cellDoubleClicked (1, column, doubleClick (table));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Duration: 00:00:01.000");
    }

    juce::SystemClipboard::copyTextToClipboard ("-");
    table.cellDoubleClicked (7, 1, doubleClick (table));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "-");
}

TEST (FileInfoComponent, ASlowFileNeverHoldsUpTheWindowAndLateRowsAreDropped)
{
    FakeInfo::released = false;
    FakeInfo::slowReads = 0;
    Table table;
    select (table, "Old=1");

    // The selection returns while the slow file's read is still held (a selection that read the
    // file itself would not return before the hold's bound ran out), and the old rows are gone.
    const int done = FakeInfo::slowReadsDone;
    table.selectedFileChanged (juce::File ("/tmp/slow"));
    EXPECT_EQ (FakeInfo::slowReadsDone.load(), done) << "the selection read the slow file";
    EXPECT_EQ (table.getNumRows(), 0);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return FakeInfo::slowReads == 1; }, 5000));

    // A newer selection wins; the slow file's rows, read later, never show.
    table.selectedFileChanged (juce::File ("/tmp/New=2"));
    FakeInfo::released = true;
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return table.getShownFile() == juce::File ("/tmp/New=2"); }, 5000));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! table.isLoading(); }, 5000));
    EXPECT_EQ (table.getNumRows(), 1);
    EXPECT_EQ (table.cellText (0, 1), "New");

    // A table destroyed while a file is read gets nothing afterwards.
    FakeInfo::released = false;
    {
        Table doomed;
        doomed.selectedFileChanged (juce::File ("/tmp/slow"));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return FakeInfo::slowReads == 2; }, 5000));
        FakeInfo::released = true;
    }

    // Anything the reader posted for it finds the table gone.
    EXPECT_TRUE (qrvtest::drainPostedCalls());
}

TEST (FileInfoComponent, PreferredWidthShowsNamesAtTheirOwnWidthAndValuesWhole)
{
    Table table;
    table.setSize (150, 400);
    int changes = 0;
    table.onPreferredWidthChanged = [&] { ++changes; };
    EXPECT_EQ (table.getPreferredWidth(), 0);

    const juce::Font font (16.0f);
    auto& header = table.getTable().getHeader();
    const auto whole = [&] (int row, int column)
    {
        return font.getStringWidthFloat (table.cellText (row, column)) <= (float) (header.getColumnWidth (column) - 20);
    };

    struct Case { const char* rows; bool longName; };
    const Case cases[] = {
        { "Sample-rate=48000 Hz;Duration=00:00:03.000;Modified=16 Dec 2026", false },
        // A long name beside short values keeps its own width rather than a share of the table.
        { "Reference Timecode=2;Take=3", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rows);
        const int before = changes;
        select (table, c.rows);
        EXPECT_GT (changes, before);

        // Too narrow for both: the long values are cut beside the least name column; short
        // values leave the names what they do not need.
        table.setSize (150, 400);
        EXPECT_LE (header.getColumnWidth (1) + header.getColumnWidth (2), 150);

        if (c.longName)
            EXPECT_TRUE (whole (0, 2) && whole (1, 2) && header.getColumnWidth (1) > 99);
        else
            EXPECT_EQ (header.getColumnWidth (1), 99);

        // At the width it prefers, every text is whole and the name column is the names' own.
        table.setSize (table.getPreferredWidth(), 400);
        EXPECT_EQ (header.getColumnWidth (1), table.getNameColumnWidth());
        EXPECT_EQ (table.getNameColumnWidth() > 140, c.longName);

        for (int row = 0; row < table.getNumRows(); ++row)
            for (int column : { 1, 2 })
                EXPECT_TRUE (whole (row, column)) << table.cellText (row, column).toStdString();
    }

    // No file: nothing to show, nothing needed.
    table.selectedFileChanged ({});
    EXPECT_EQ (table.getPreferredWidth(), 0);
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! table.isLoading(); }, 5000));
    EXPECT_EQ (table.getPreferredWidth(), 0);
}

// A value too long for its column goes on over the lines below its name, each line whole in the
// column, and together the whole value; the row's lines share its shading, its selection and what
// a double click copies.
TEST (FileInfoComponent, ALongValueGoesOnOverLinesBelowItsName)
{
    Table table;
    table.setSize (320, 400);
    auto& header = table.getTable().getHeader();
    const juce::Font font (16.0f);

    juce::String description;

    for (int i = 0; description.length() < 250; ++i)
        description << (i > 0 ? " " : "") << "take" << i;

    struct Case { const char* what; juce::String value; juce::String joiner; };
    const Case cases[] = {
        { "words", description, " " },
        { "one word longer than a line", juce::String::repeatedString ("folder_", 20) + "bad.wav", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        select (table, "Channels=2;Description=" + c.value + ";Duration=00:00:03.000");
        const int room = header.getColumnWidth (2) - 20;
        ASSERT_GT (table.getNumRows(), 3);
        EXPECT_EQ (table.cellText (0, 1), "Channels");
        EXPECT_EQ (table.cellText (1, 1), "Description");
        EXPECT_EQ (table.cellText (table.getNumRows() - 1, 1), "Duration");

        juce::StringArray parts;

        for (int line = 1; line < table.getNumRows() - 1; ++line)
        {
            EXPECT_EQ (table.cellText (line, 1).isEmpty(), line > 1);
            EXPECT_LE (font.getStringWidthFloat (table.cellText (line, 2)), (float) room) << table.cellText (line, 2);
            parts.add (table.cellText (line, 2));
        }

        EXPECT_EQ (parts.joinIntoString (c.joiner), c.value);
        EXPECT_EQ (header.getColumnWidth (1) + header.getColumnWidth (2) + table.getSpacing(), 320);

        // Every line of the description has its row's shading, and a selected line takes the
        // others with it.
        const auto rowColour = [&] (int line)
        {
            juce::Image image (juce::Image::ARGB, 10, 10, true);
            juce::Graphics g (image);
            table.paintRowBackground (g, line, 10, 10, table.getTable().isRowSelected (line));
            return image.getPixelAt (5, 5);
        };

        EXPECT_NE (rowColour (1), rowColour (0));
        EXPECT_EQ (rowColour (2), rowColour (1));
        table.getTable().selectRow (2);
        EXPECT_EQ (rowColour (1), rowColour (2));
        EXPECT_NE (rowColour (1), rowColour (table.getNumRows() - 1));

        juce::SystemClipboard::copyTextToClipboard ("-");
        table.cellDoubleClicked (2, 2, doubleClick (table));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Description: " + c.value);
        table.getTable().deselectAllRows();
    }

    // In a column too narrow to wrap readably, the value stays on its line, to be cut.
    table.setSize (150, 400);
    EXPECT_EQ (table.getNumRows(), 3);
}

TEST (FileInfoComponent, WrapsAtItsOwnLineBreaksAndShowsNoMoreThanItsLines)
{
    using Lines = std::vector<juce::String>;
    const juce::Font font (16.0f);
    const auto wrap = [&] (const juce::String& value, int room, int maxLines = 16)
    {
        const auto lines = Table::wrapValue (value, font, room, 96, maxLines);
        return Lines (lines.begin(), lines.end());
    };

    struct Case { const char* what; juce::String value; int room; Lines expected; };
    const Case cases[] = {
        { "fits", "48000 Hz", 200, { "48000 Hz" } },
        { "empty", "", 200, { "" } },
        { "own line breaks", "A=PCM,F=48000\r\nA=PCM,F=44100\n", 200, { "A=PCM,F=48000", "A=PCM,F=44100", "" } },
        { "a tab", "a\tb", 200, { "a b" } },
        { "too narrow to wrap", "one\ntwo three four five six seven", 95, { "one two three four five six seven" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (wrap (c.value, c.room), c.expected);
    }

    // Three lines at most: the third holds the rest, from where the second ended, for its cell to
    // cut.
    const auto three = wrap ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda", 100, 3);
    ASSERT_EQ (three.size(), 3u);
    EXPECT_EQ (three[0] + " " + three[1] + " " + three[2], "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda");
    EXPECT_GT (font.getStringWidthFloat (three[2]), 100.0f);

    // A value of a megabyte, with or without breaks, is measured only as far as its lines show,
    // wrapped or not.
    for (const auto& huge : { juce::String::repeatedString ("x", 1 << 20), juce::String::repeatedString ("ab cd\n", 1 << 18) })
        for (const int room : { 150, 60 })
        {
            const auto lines = wrap (huge, room);
            ASSERT_EQ (lines.size(), room == 150 ? 16u : 1u);
            EXPECT_LT (lines.back().length(), 20000);
            EXPECT_TRUE (lines.back().endsWith (juce::String::charToString (0x2026)));
        }
}
