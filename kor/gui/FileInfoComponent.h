#pragma once

#include "kor/gui/FileInfoLoader.h"
#include "kor/gui/Look.h"
#include "kor/gui/SizedPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

namespace kor
{

// The file information area of the open-file browser: a two-column table (name, value) of the
// rows that InfoType (a FileInfo) gathers for the selected file. Double-clicking a row copies
// "name: value" to the clipboard.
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

    // The Name column takes what its longest name needs and the Value column the rest. Only when
    // the widest value would not fit does the Name column give way, down to a share of the
    // width (and never below its least width), so that the values keep room in a narrow panel.
    void resized() override
    {
        m_table.setBounds (getLocalBounds());
        auto& header = m_table.getHeader();
        const int scrollBar = m_table.getVerticalScrollBar().isVisible() ? m_table.getVerticalScrollBar().getWidth() : 0;
        const int valueRoom = getWidth() - m_metrics.margin - scrollBar - m_valueColumnWidth;
        const int leastNameWidth = juce::jmax (m_attributes.nameColumnWidth,
                                               juce::roundToInt (getWidth() * m_attributes.nameColumnShare));
        const int nameWidth = juce::jmin (m_nameColumnWidth, juce::jmax (leastNameWidth, valueRoom));
        header.setColumnWidth (nameColumn, nameWidth);
        header.setColumnWidth (valueColumn, getWidth() - nameWidth - m_metrics.margin - scrollBar);

        // The table takes its columns' new widths only from a posted update: until then it keeps
        // the content width of the columns it had (the table's own layout above saw those) and
        // shows a horizontal scroll bar for columns that now fit.
        m_table.setMinimumContentWidth (header.getTotalWidth());
    }

    // Wide enough for every name and every value whole, with the scroll bar when the rows are
    // more than the height shows; 0 without rows.
    int getPreferredWidth() const override { return m_preferredWidth; }

    int getNumRows() override { return m_info->m_rows.size(); }

    void paintRowBackground (juce::Graphics& g, int row, int, int, bool selected) override
    {
        const auto base = findColour (juce::ListBox::backgroundColourId)
                              .interpolatedWith (findColour (juce::ListBox::textColourId), 0.03f);

        if (selected)
            g.fillAll (base.contrasting (m_attributes.selectionContrast));
        else if (row % 2 == 1)
            g.fillAll (base);
    }

    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override
    {
        if (width <= 2 * m_attributes.cellInset)
            return;

        g.setColour (findColour (selected ? juce::ListBox::backgroundColourId : juce::ListBox::textColourId));
        g.setFont (plainFont());
        g.drawText (cellText (row, columnId), m_attributes.cellInset, 0, width - 2 * m_attributes.cellInset, height,
                    juce::Justification::centredLeft, true);
    }

    void cellDoubleClicked (int row, int, const juce::MouseEvent&) override
    {
        if (juce::isPositiveAndBelow (row, getNumRows()))
            juce::SystemClipboard::copyTextToClipboard (cellText (row, nameColumn) + ": " + cellText (row, valueColumn));
    }

    // The text of a cell: the row's name in the Name column, its value's text in any other;
    // empty beyond the rows.
    juce::String cellText (int row, int columnId) const
    {
        if (! juce::isPositiveAndBelow (row, m_info->m_rows.size()))
            return {};

        return columnId == nameColumn ? m_info->m_rows.getName (row).toString()
                                      : m_info->m_rows.getValueAt (row).toString();
    }

    juce::TableListBox& getTable() noexcept { return m_table; }
    const InfoType& getInfo() const noexcept { return *m_info; }
    int getNameColumnWidth() const noexcept { return m_nameColumnWidth; }
    int getSpacing() const noexcept { return m_metrics.margin; }
    // The file whose rows the table shows; empty while rows are being gathered.
    const juce::File& getShownFile() const noexcept { return m_shownFile; }
    bool isLoading() const { return m_loader.isBusy(); }

private:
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

        m_table.updateContent();
        resized();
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
    int m_preferredWidth = 0;
    juce::File m_shownFile;
    FileInfoLoader m_loader;

    JUCE_DECLARE_NON_COPYABLE (FileInfoComponent)
};

} // namespace kor
