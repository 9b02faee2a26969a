#pragma once

#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"

#include <functional>
#include <vector>

namespace kor
{

// A grid of small horizontal sliders, one gain 0..1 for every pair of a row and a column, drawn
// as bars with their value written on them. In total mode row 0 holds a total per column,
// column 0 a total per row and cell (0, 0) the overall total; a cell's effective value is its
// gain times its row and column totals. Each row and column carries a flag that silences it:
// flagged cells are drawn dimmed and cannot be dragged. Cells are addressed (column, row).
class SliderMatrix : public RefreshingComponent, public SliderMatrixColourIds
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A cell that is not a total changed, with notification.
        virtual void cellValueChanged (int /*column*/, int /*row*/, float /*value*/) {}
        // A total, the flags or the whole state changed.
        virtual void matrixChanged() {}
        virtual void cellPressed (int /*column*/, int /*row*/) {}
        virtual void cellReleased (int /*column*/, int /*row*/) {}
    };

    struct Cell
    {
        int column = -1;
        int row = -1;
        bool operator== (const Cell& other) const noexcept { return column == other.column && row == other.row; }
        bool operator!= (const Cell& other) const noexcept { return ! operator== (other); }
    };

    SliderMatrix();
    ~SliderMatrix() override;

    void setGains (const std::vector<std::vector<float>>& gains);
    const std::vector<std::vector<float>>& getGains() const noexcept { return m_gains; }

    void setShowTotals (bool showTotals);
    bool isShowingTotals() const noexcept { return m_showTotals; }

    void setValue (int column, int row, float value, bool notify);
    float getValue (int column, int row) const;
    // The gain times the row and column totals in total mode; the stored gain otherwise.
    float getEffectiveValue (int column, int row) const;

    // Loads the rows of a mixer state text: rows separated by ";", gains by "|", totals left out.
    // A text with a gain that is infinite or not a number is refused as a whole: the grid stays
    // as it was, no listener is called, and the result says which gain it was.
    juce::Result setStateFromString (const juce::String& text);

    void clearChannelStates();
    // The row (or column) flags; in total mode without the total's slot, so bit i is channel i.
    std::vector<bool> getChannelFlags (bool rows) const;
    std::vector<bool>& getRowFlags() noexcept { return m_rowFlags; }
    std::vector<bool>& getColumnFlags() noexcept { return m_columnFlags; }
    const std::vector<bool>& getRowFlags() const noexcept { return m_rowFlags; }
    const std::vector<bool>& getColumnFlags() const noexcept { return m_columnFlags; }

    bool isInRange (int column, int row) const noexcept;
    bool isFlagged (int column, int row) const noexcept;
    bool isTotalCell (int column, int row) const noexcept { return m_showTotals && (column == 0 || row == 0); }

    juce::Rectangle<float> getCellBounds (int column, int row);
    Cell getCellAt (int x, int y);

    int getNumRows() const noexcept { return m_numRows; }
    int getNumColumns() const noexcept { return m_numColumns; }
    // The size of one cell, fitted to the component when not known yet.
    juce::Point<float> getCellSize();
    float getGap() const noexcept { return m_gap; }
    // Width and height that show every cell with its gaps.
    juce::Rectangle<int> getContentBounds();

    void setDragSpeed (float speed) noexcept { m_dragSpeed = speed; }
    void setEdgeWidth (float width) noexcept { m_edgeWidth = width; }

    bool isEditing() const noexcept { return m_editing; }
    Cell getEditCell() const noexcept { return m_editCell; }
    juce::TextEditor& getEditor() noexcept { return m_editor; }
    void commitEdit();
    void cancelEdit();

    std::function<juce::String (float)> m_valueToText;
    // The value of the edited text; infinite or not a number refuses the edit.
    std::function<float (const juce::String&)> m_textToValue;
    // Called with the edited text when the edit is refused.
    std::function<void (const juce::String&)> m_onTextRefused;

    void addListener (Listener* listener) { m_listeners.add (listener); }
    void removeListener (Listener* listener) { m_listeners.remove (listener); }
    void callMatrixChanged();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void reset() override;
    void refresh (bool force) override;

private:
    void addTotalRowAndColumn();
    void fitCellSize();
    void markCellsDirty (juce::Rectangle<float> area);
    void setFallbackColour (int id, juce::Colour colour);
    // An effective value turned back into the cell's own gain, dividing by its two totals.
    float toStoredGain (int column, int row, float effective) const;

    std::vector<std::vector<float>> m_gains;
    std::vector<bool> m_rowFlags;
    std::vector<bool> m_columnFlags;
    float m_defaultValue = 1.0f;
    int m_numRows = 0, m_numColumns = 0;
    bool m_showTotals = false;
    float m_gap = 2.0f;
    float m_dragSpeed = 1.0f;
    juce::TextEditor m_editor;
    bool m_editing = false;
    Cell m_editCell;
    juce::ListenerList<Listener> m_listeners;
    float m_valueAtMouseDown = 0.0f;
    Cell m_hoverCell, m_paintedHoverCell;
    juce::Point<float> m_cellSize { 180.0f, 30.0f };
    juce::Range<float> m_heightRange { 20.0f, 30.0f };
    juce::Range<float> m_widthRange { 100.0f, 180.0f };
    float m_edgeWidth = 5.0f; // width of the shaded cell edge: the look's spacing metric

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderMatrix)
};

} // namespace kor
