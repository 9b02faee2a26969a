#pragma once

#include "kor/gui/FileInfoLoader.h"
#include "kor/gui/Look.h"
#include "kor/gui/SizedPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kor
{

// The file information area of the open-file browser: a two-column table (name, value) of the
// rows that InfoType (a FileInfo) gathers for the selected file. A value too long for its column
// goes on over the lines below its row's name. Double-clicking a row copies "name: value" to the
// clipboard.
template <class InfoType>
class FileInfoComponent : public juce::FilePreviewComponent,
                          public juce::TableListBoxModel,
                          public SizedPreview
{
public:
    struct Attributes
    {
        int rowHeight = 25;
        int nameColumnWidth = 99; // also the least width when measured
        int columnMinimumWidth = 19;
        float selectionContrast = 0.7f;
        int cellInset = 10;
        float textHeight = 16.0f;
        double nameColumnShare = 0.45; // the most of the width a long name takes
        int leastWrapWidth = 96;       // a value's text room below which it is cut, not wrapped
        int maxValueLines = 16;        // the last of them cut when the value has more
    };

    enum ColumnIds : int { nameColumn = 1, valueColumn = 2 };

    FileInfoComponent()
        : m_info (std::make_unique<InfoType>()),
          m_loader ([] (const juce::File& file)
                    {
                        InfoType info;
                        info.load (file);
                        return info.m_rows;
                    },
                    [this] (const juce::File& file, juce::NamedValueSet rows) { showRows (file, std::move (rows)); })
    {
        if (auto* look = Look::of (*this))
            m_metrics = look->getMetrics();

        m_table.setModel (this);
        m_table.setHeaderHeight (0);
        m_table.setRowHeight (m_attributes.rowHeight);
        m_table.setOutlineThickness (0);
        m_table.setMultipleSelectionEnabled (false);

        auto& header = m_table.getHeader();
        header.addColumn ("Name", nameColumn, m_attributes.nameColumnWidth, m_attributes.columnMinimumWidth);
        header.addColumn ("Value", valueColumn, m_attributes.nameColumnWidth, m_attributes.columnMinimumWidth);
        addAndMakeVisible (m_table);
    }

    ~FileInfoComponent() override { m_table.setModel (nullptr); }

    void setName (const juce::String& name) override
    {
        juce::Component::setName (name);
        m_table.setName (name);
    }

    // Empties the table at once and has the rows of the file gathered in the background.
    void selectedFileChanged (const juce::File& file) override
    {
        showRows ({}, {});
        m_loader.request (file);
    }

    void resized() override
    {
        m_table.setBounds (getLocalBounds());

        // The scroll bar shows when the lines are more than the height holds; lines wrapped in a
        // narrower value column can be more.
        const int thickness = m_table.getViewport()->getScrollBarThickness();
        auto lines = layOutColumns (0);

        if ((int) lines.size() * m_attributes.rowHeight > getHeight())
            lines = layOutColumns (thickness);

        if (lines != m_lines)
        {
            m_lines = std::move (lines);
            m_table.updateContent();
        }

        // The table takes its columns' new widths only from a posted update: until then it keeps
        // the content width of the columns it had (the table's own layout above saw those) and
        // shows a horizontal scroll bar for columns that now fit.
        m_table.setMinimumContentWidth (m_table.getHeader().getTotalWidth());
    }

    // Wide enough for every name and every value whole, with the scroll bar when the rows are
    // more than the height shows; 0 without rows.
    int getPreferredWidth() const override { return m_preferredWidth; }

    // The table's rows are the lines: one for each row, and more for a wrapped value.
    int getNumRows() override { return (int) m_lines.size(); }

    // A row's lines share its shading and its selection.
    void paintRowBackground (juce::Graphics& g, int line, int, int, bool selected) override
    {
        const auto base = findColour (juce::ListBox::backgroundColourId)
                              .interpolatedWith (findColour (juce::ListBox::textColourId), 0.03f);

        if (selected || isRowOfSelection (line))
            g.fillAll (base.contrasting (m_attributes.selectionContrast));
        else if (rowOf (line) % 2 == 1)
            g.fillAll (base);
    }

    void paintCell (juce::Graphics& g, int line, int columnId, int width, int height, bool selected) override
    {
        if (width <= 2 * m_attributes.cellInset)
            return;

        selected = selected || isRowOfSelection (line);
        g.setColour (findColour (selected ? juce::ListBox::backgroundColourId : juce::ListBox::textColourId));
        g.setFont (plainFont());
        g.drawText (cellText (line, columnId), m_attributes.cellInset, 0, width - 2 * m_attributes.cellInset, height,
                    juce::Justification::centredLeft, true);
    }

    void selectedRowsChanged (int) override { m_table.repaint(); }

    void cellDoubleClicked (int line, int, const juce::MouseEvent&) override
    {
        const int row = rowOf (line);

        if (juce::isPositiveAndBelow (row, m_info->m_rows.size()))
            juce::SystemClipboard::copyTextToClipboard (m_info->m_rows.getName (row).toString() + ": "
                                                        + m_info->m_rows.getValueAt (row).toString());
    }

    // The text of a line's cell: the row's name on its first line in the Name column, the line's
    // part of the value in any other; empty beyond the lines.
    juce::String cellText (int line, int columnId) const
    {
        if (! juce::isPositiveAndBelow (line, (int) m_lines.size()))
            return {};

        const auto& l = m_lines[(size_t) line];

        if (columnId == nameColumn)
            return l.first && l.row < m_info->m_rows.size() ? m_info->m_rows.getName (l.row).toString() : juce::String();

        return l.text;
    }

    juce::TableListBox& getTable() noexcept { return m_table; }
    const InfoType& getInfo() const noexcept { return *m_info; }
    int getNameColumnWidth() const noexcept { return m_nameColumnWidth; }
    int getSpacing() const noexcept { return m_metrics.margin; }
    // The file whose rows the table shows; empty while rows are being gathered.
    const juce::File& getShownFile() const noexcept { return m_shownFile; }
    bool isLoading() const { return m_loader.isBusy(); }

    // The lines of a value in a room of the width: broken at its own line breaks, between words,
    // or in a word longer than the room between characters; one line, to be cut, in a room
    // narrower than the least. At most `maxLines`: the last holds the rest, which its cell cuts.
    // A value is measured no further than those lines can show, whatever its length.
    static juce::StringArray wrapValue (const juce::String& value, const juce::Font& font, int room,
                                        int leastRoom, int maxLines)
    {
        auto text = value.removeCharacters ("\r").replaceCharacter ('\t', ' ');
        const int lineCount = room < leastRoom ? 1 : juce::jmax (1, maxLines);

        // No character is narrower than a tenth of the font's height: more than this never shows.
        const int mostCharacters = lineCount * (juce::jmax (room, leastRoom) * 10 / juce::jmax (1, juce::roundToInt (font.getHeight())) + 1);

        if (text.length() > mostCharacters)
            text = text.substring (0, mostCharacters) + juce::String::charToString (0x2026);

        if (lineCount == 1 || (! text.containsChar ('\n') && font.getStringWidthFloat (text) <= (float) room))
            return { text.replaceCharacter ('\n', ' ') };

        juce::StringArray lines;

        for (int from = 0; from <= text.length();)
        {
            auto to = text.indexOfChar (from, '\n');
            to = to < 0 ? text.length() : to;
            const auto paragraph = text.substring (from, to);
            juce::Array<int> glyphs;
            juce::Array<float> x;
            font.getGlyphPositions (paragraph, glyphs, x);
            const int n = juce::jmin (paragraph.length(), x.size() - 1);
            int start = 0, lastSpace = -1;

            const auto addLine = [&] (int end)
            {
                if (lines.size() == maxLines - 1)
                {
                    lines.add (text.substring (from + start).replaceCharacter ('\n', ' ').trimEnd());
                    return false;
                }

                lines.add (paragraph.substring (start, end).trimEnd());
                return true;
            };

            for (int i = 0; i < n; ++i)
            {
                // A space never needs room at a line's end; a character alone on its line takes it.
                if (paragraph[i] == ' ')
                {
                    lastSpace = i;
                    continue;
                }

                if (x[i + 1] - x[start] <= (float) room || i == start)
                    continue;

                const int end = lastSpace > start ? lastSpace : i;

                if (! addLine (end))
                    return lines;

                for (start = end; start < n && paragraph[start] == ' ';)
                    ++start;

                lastSpace = -1;
                i = start - 1;
            }

            if (! addLine (paragraph.length()))
                return lines;

            from = to + 1;
        }

        return lines;
    }

private:
    struct Line
    {
        int row = 0;
        bool first = true;
        juce::String text;

        bool operator== (const Line& other) const { return row == other.row && first == other.first && text == other.text; }
        bool operator!= (const Line& other) const { return ! operator== (other); }
    };

    // The columns' widths with room for a scroll bar of the width, and the lines the rows take in
    // them. The Name column takes what its longest name needs and the Value column the rest. Only
    // when the widest value would not fit does the Name column give way, down to a share of the
    // width (and never below its least width), so that the values keep room in a narrow panel.
    std::vector<Line> layOutColumns (int scrollBar)
    {
        auto& header = m_table.getHeader();
        const int valueRoom = getWidth() - m_metrics.margin - scrollBar - m_valueColumnWidth;
        const int leastNameWidth = juce::jmax (m_attributes.nameColumnWidth,
                                               juce::roundToInt (getWidth() * m_attributes.nameColumnShare));
        const int nameWidth = juce::jmin (m_nameColumnWidth, juce::jmax (leastNameWidth, valueRoom));
        const int valueWidth = getWidth() - nameWidth - m_metrics.margin - scrollBar;
        header.setColumnWidth (nameColumn, nameWidth);
        header.setColumnWidth (valueColumn, valueWidth);

        std::vector<Line> lines;
        const auto font = plainFont();

        for (int row = 0; row < m_info->m_rows.size(); ++row)
        {
            const auto parts = wrapValue (m_info->m_rows.getValueAt (row).toString(), font,
                                          header.getColumnWidth (valueColumn) - 2 * m_attributes.cellInset,
                                          m_attributes.leastWrapWidth, m_attributes.maxValueLines);

            for (int i = 0; i < parts.size(); ++i)
                lines.push_back ({ row, i == 0, parts[i] });
        }

        return lines;
    }

    int rowOf (int line) const
    {
        return juce::isPositiveAndBelow (line, (int) m_lines.size()) ? m_lines[(size_t) line].row : -1;
    }

    bool isRowOfSelection (int line) const
    {
        const int row = rowOf (line);
        return row >= 0 && row == rowOf (m_table.getSelectedRow());
    }

    juce::Font plainFont() const
    {
        if (auto* look = Look::of (*this))
            return juce::Font (look->getRegularTypeface()).withHeight (m_attributes.textHeight);

        return juce::Font (m_attributes.textHeight);
    }

    void showRows (const juce::File& file, juce::NamedValueSet rows)
    {
        m_shownFile = file;
        m_info->m_rows = std::move (rows);

        const auto font = plainFont();
        const auto textWidth = [&font] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); };
        int nameWidth = m_attributes.nameColumnWidth;
        int valueWidth = 0;

        for (int i = 0; i < m_info->m_rows.size(); ++i)
        {
            nameWidth = juce::jmax (nameWidth, textWidth (m_info->m_rows.getName (i).toString()) + 3 * m_metrics.margin);
            valueWidth = juce::jmax (valueWidth, textWidth (m_info->m_rows.getValueAt (i).toString()) + 2 * m_attributes.cellInset);
        }

        m_nameColumnWidth = nameWidth;
        m_valueColumnWidth = valueWidth;

        const auto numRows = m_info->m_rows.size();
        const int scrollBar = numRows * m_attributes.rowHeight > getHeight() ? m_table.getViewport()->getScrollBarThickness() : 0;
        const int preferred = numRows > 0 ? nameWidth + m_metrics.margin + scrollBar + valueWidth : 0;

        // The lines first: the table asks for them when it updates.
        resized();
        m_table.updateContent();
        repaint();

        if (preferred != m_preferredWidth)
        {
            m_preferredWidth = preferred;

            if (onPreferredWidthChanged)
                onPreferredWidthChanged();
        }
    }

    juce::TableListBox m_table;
    std::unique_ptr<InfoType> m_info;
    Look::Metrics m_metrics;
    Attributes m_attributes;
    int m_nameColumnWidth = 99;
    int m_valueColumnWidth = 0;  // the widest value's text with the cell's insets
    std::vector<Line> m_lines;
    int m_preferredWidth = 0;
    juce::File m_shownFile;
    FileInfoLoader m_loader;

    JUCE_DECLARE_NON_COPYABLE (FileInfoComponent)
};

} // namespace kor
