/*
 * Shows a grid of gains as horizontal bars and lets the mouse or a text editor change them. With
 * totals shown, row 0 and column 0 hold factors that multiply the other cells, so the grid stores
 * raw gains while drawing, dragging and typing use effective ones, converted by getEffectiveValue
 * and toStoredGain. Edits meet in setValue, which limits the gain, tells the listeners and marks
 * the changed area for refresh. Geometry comes from one shared cell size, which fitCellSize must
 * renew when the component's size or the number of cells changes.
 */
#include "kor/matrix/SliderMatrix.h"

#include "kor/gui/Look.h"
#include "kor/matrix/MatrixState.h"

#include <cmath>
#include <limits>

namespace kor
{

namespace
{
float clampToRange (float value, juce::Range<float> range)
{
    if (value > range.getEnd())
        return range.getEnd();

    return value < range.getStart() ? range.getStart() : value;
}

juce::Rectangle<float> grown (juce::Rectangle<float> r, float by)
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0.0f, r.getWidth() + 2.0f * by), juce::jmax (0.0f, r.getHeight() + 2.0f * by) };
}
} // namespace

SliderMatrix::SliderMatrix()
{
    m_edgeWidth = static_cast<float> (Look::getMetricsFor (*this).spacing);
    setFallbackColour (cellColourId, juce::Colour (0xff555555).darker (0.4f));
    setFallbackColour (backgroundColourId, juce::Colour (0xff808080));
    setFallbackColour (sliderColourId, juce::Colour (0xff000080));
    setFallbackColour (totalSliderColourId, juce::Colour (0xffff0000));
    setFallbackColour (textColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (editorOutlineColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (editorHighlightColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (editorHighlightedTextColourId, juce::Colour (0xff000000));
    setFallbackColour (edgeColourId, juce::Colour (0xff555555));
    setFallbackColour (flaggedCellColourId, juce::Colour (0xff808080));

    m_editor.setJustification (juce::Justification::centred);
    m_editor.setScrollbarsShown (false);
    m_editor.setPopupMenuEnabled (false);
    m_editor.setIndents (0, 0);
    m_editor.setBorder (juce::BorderSize<int> (1));
    // These colours are looked up here and copied into the editor, so the fallbacks above have to
    // be in place first.
    m_editor.setColour (juce::TextEditor::outlineColourId, findColour (editorOutlineColourId));
    m_editor.setColour (juce::TextEditor::highlightColourId, findColour (editorHighlightColourId));
    m_editor.setColour (juce::TextEditor::highlightedTextColourId, findColour (editorHighlightedTextColourId));
    m_editor.onReturnKey = [this] { commitEdit(); };
    m_editor.onEscapeKey = [this] { cancelEdit(); };
    addChildComponent (m_editor);
}

SliderMatrix::~SliderMatrix() = default;

void SliderMatrix::setFallbackColour (int id, juce::Colour colour)
{
    // The look decides where it defines the colour; the fallback only fills a gap.
    if (! getLookAndFeel().isColourSpecified (id))
        setColour (id, colour);
}

// Replaces the whole grid. All rows must be as long as the first, whose length is taken as the
// number of columns.
void SliderMatrix::setGains (const std::vector<std::vector<float>>& gains)
{
    m_gains = gains;
    // Runs before the counts are taken, so that m_numRows and m_numColumns include the totals.
    addTotalRowAndColumn();
    m_numRows = static_cast<int> (m_gains.size());
    m_numColumns = m_gains.empty() ? 0 : static_cast<int> (m_gains.front().size());

    if (m_numRows > 0 && m_numColumns > 0)
        fitCellSize();
}

// Puts a column and a row of factors 1.0 in front, which leaves each effective gain equal to its
// stored one: 2 rows of 3 gains become 3 rows of 4.
void SliderMatrix::addTotalRowAndColumn()
{
    if (! m_showTotals || m_gains.empty())
        return;

    for (auto& row : m_gains)
        row.insert (row.begin(), 1.0f);

    m_gains.insert (m_gains.begin(), std::vector<float> (m_gains.front().size(), 1.0f));
    m_rowFlags.assign (m_gains.size(), false);
    m_columnFlags.assign (m_gains.front().size(), false);
    clearChannelStates();

    if (m_numRows > 0 && m_numColumns > 0)
        fitCellSize();
}

// Switching on adds no cells here; setGains does that through addTotalRowAndColumn.
void SliderMatrix::setShowTotals (bool showTotals)
{
    if (showTotals == m_showTotals)
        return;

    m_showTotals = showTotals;

    // Switching off drops the last row and column, keeping the totals' places.
    if (! showTotals)
    {
        m_numRows = juce::jmax (0, m_numRows - 1);
        m_numColumns = juce::jmax (0, m_numColumns - 1);
        m_gains.resize (static_cast<size_t> (m_numRows));

        for (auto& row : m_gains)
            row.resize (static_cast<size_t> (m_numColumns), m_defaultValue);

        m_rowFlags.assign (static_cast<size_t> (m_numRows), false);
        m_columnFlags.assign (static_cast<size_t> (m_numColumns), false);
        clearChannelStates();

        if (m_numRows > 0 && m_numColumns > 0)
            fitCellSize();
    }

    markDirty (getLocalBounds().toFloat());
}

// Guards the indexing in the other methods: a cell counts only if the gains, the row flags and the
// column flags all reach it.
bool SliderMatrix::isInRange (int column, int row) const noexcept
{
    if (column < 0 || row < 0 || m_gains.empty())
        return false;

    const auto r = static_cast<size_t> (row), c = static_cast<size_t> (column);
    return r < m_gains.size() && r < m_rowFlags.size() && c < m_columnFlags.size() && c < m_gains.front().size();
}

bool SliderMatrix::isFlagged (int column, int row) const noexcept
{
    return isInRange (column, row) && (m_columnFlags[static_cast<size_t> (column)] || m_rowFlags[static_cast<size_t> (row)]);
}

float SliderMatrix::getValue (int column, int row) const
{
    return isInRange (column, row) ? m_gains[static_cast<size_t> (row)][static_cast<size_t> (column)] : 0.0f;
}

float SliderMatrix::getEffectiveValue (int column, int row) const
{
    if (! isInRange (column, row))
        return 0.0f;

    const auto value = getValue (column, row);

    if (! m_showTotals || column < 1 || row < 1)
        return value;

    return value * getValue (0, row) * getValue (column, 0);
}

// Undoes getEffectiveValue: 0.2 under totals 0.8 and 0.5 becomes 0.5 again. The result may exceed
// 1, as 0.6 gives 1.5, and setValue then limits it. With a total at 0 there is nothing to divide
// by, and the value is returned unchanged.
float SliderMatrix::toStoredGain (int column, int row, float effective) const
{
    const auto rowTotal = getValue (0, row), columnTotal = getValue (column, 0);

    if (rowTotal > 0.0f && columnTotal > 0.0f)
        return effective / rowTotal / columnTotal;

    return effective;
}

void SliderMatrix::setValue (int column, int row, float value, bool notify)
{
    // A gain that is not a number would pass the clamp below and reach every output sample.
    if (! isInRange (column, row) || ! std::isfinite (value))
        return;

    auto& stored = m_gains[static_cast<size_t> (row)][static_cast<size_t> (column)];

    // Compared before clamping, so 1.5 on a cell holding 1.0 still stores (and notifies) 1.0.
    if (stored == value)
        return;

    stored = juce::jlimit (0.0f, 1.0f, value);

    if (notify)
    {
        // A total affects a whole row or column, so it is announced as a change of the matrix, not
        // of one cell.
        const auto totalCell = isTotalCell (column, row);
        // Copied because a listener may replace the grid through setGains, which can leave the
        // reference dangling.
        const auto storedValue = stored;
        juce::Component::BailOutChecker checker (this);
        m_listeners.callChecked (checker, [&] (Listener& l)
        {
            if (totalCell)
                l.matrixChanged();
            else
                l.cellValueChanged (column, row, storedValue);
        });

        // A listener may have deleted this component; no member may be touched then.
        if (checker.shouldBailOut())
            return;
    }

    // Changing a total redraws the bars it scales. The unions end at index m_numColumns or
    // m_numRows, one past the last cell, so the whole row or column lies inside.
    juce::Rectangle<float> area;

    if (m_showTotals && column == 0 && row == 0)
        area = getLocalBounds().toFloat();
    else if (m_showTotals && column == 0)
        area = getCellBounds (0, row).getUnion (getCellBounds (m_numColumns, row));
    else if (m_showTotals && row == 0)
        area = getCellBounds (column, 0).getUnion (getCellBounds (column, m_numRows));
    else
        area = getCellBounds (column, row);

    markCellsDirty (area);
}

void SliderMatrix::markCellsDirty (juce::Rectangle<float> area)
{
    markDirty (grown (area, m_gap));
}

void SliderMatrix::callMatrixChanged()
{
    m_listeners.call ([] (Listener& l) { l.matrixChanged(); });
}

void SliderMatrix::clearChannelStates()
{
    std::fill (m_rowFlags.begin(), m_rowFlags.end(), false);
    std::fill (m_columnFlags.begin(), m_columnFlags.end(), false);
    callMatrixChanged();
}

// Leaves out the totals' entry, so that index 0 is the first real channel whether or not totals
// are shown.
std::vector<bool> SliderMatrix::getChannelFlags (bool rows) const
{
    auto copy = rows ? m_rowFlags : m_columnFlags;

    if (m_showTotals && ! copy.empty())
        copy.erase (copy.begin());

    return copy;
}

// The text describes only the real cells: with totals shown, its first gain belongs to grid cell
// (1, 1). Cells the text does not reach keep their gain, while the totals return to 1. An empty
// text changes nothing and tells no listener.
juce::Result SliderMatrix::setStateFromString (const juce::String& text)
{
    if (text.isEmpty())
        return juce::Result::ok();

    const auto offset = m_showTotals ? 1 : 0;
    const auto columns = m_gains.empty() ? 0 : static_cast<int> (m_gains.front().size());
    std::vector<MatrixStateCell> cells;

    // Checked as a whole before anything is set: a refused text leaves the grid as it was.
    if (const auto result = parseMatrixState (text, static_cast<int> (m_gains.size()) - offset, columns - offset, cells); result.failed())
        return result;

    // Silent here, since the single callMatrixChanged below announces all changes together.
    for (const auto& cell : cells)
        setValue (offset + cell.column, offset + cell.row, cell.gain, false);

    // The totals are not part of the text.
    if (m_showTotals && ! m_gains.empty())
    {
        for (auto& row : m_gains)
            if (! row.empty())
                row.front() = 1.0f;

        std::fill (m_gains.front().begin(), m_gains.front().end(), 1.0f);
        // The totals were written without setValue and scale the other cells, so the whole grid is
        // marked.
        markDirty (getLocalBounds().toFloat());
    }

    callMatrixChanged();
    return juce::Result::ok();
}

// Divides what the gaps leave: 4 columns have 5 gaps, so a width of 410 with a gap of 2 gives (410
// - 10) / 4 = 100 per cell. The ranges then limit this, so the grid may end up smaller or larger
// than the component.
void SliderMatrix::fitCellSize()
{
    if (m_numColumns <= 0 || m_numRows <= 0)
        return;

    const auto columns = static_cast<float> (m_numColumns), rows = static_cast<float> (m_numRows);
    m_cellSize = { clampToRange ((static_cast<float> (getWidth()) - m_gap * (columns + 1.0f)) / columns, m_widthRange),
                   clampToRange ((static_cast<float> (getHeight()) - m_gap * (rows + 1.0f)) / rows, m_heightRange) };
}

juce::Point<float> SliderMatrix::getCellSize()
{
    if (m_cellSize.x <= 0.0f || m_cellSize.y <= 0.0f)
        fitCellSize();

    return m_cellSize;
}

// With a gap of 2 and cells 100 wide, column 3 starts at 2 + 102 * 3 = 308. The cell need not
// exist; setValue asks for one past the end.
juce::Rectangle<float> SliderMatrix::getCellBounds (int column, int row)
{
    const auto size = getCellSize();
    return { m_gap + (size.x + m_gap) * static_cast<float> (column), m_gap + (size.y + m_gap) * static_cast<float> (row),
             size.x, size.y };
}

// Inverse of getCellBounds; a point in the gap after a cell gives a default Cell. Nothing limits
// the result to the grid, so a point beyond the last cell yields a column or row that isInRange
// rejects.
SliderMatrix::Cell SliderMatrix::getCellAt (int x, int y)
{
    if (m_gains.empty())
        return {};

    const auto size = getCellSize();
    // The whole part is the column, and the fraction times the pitch is the distance from its left
    // edge. With a gap of 2 and cells 100 wide, x = 105 gives 103 / 102, column 1 at distance 1; x
    // = 103 gives column 0 at distance 101, which is past the cell.
    const auto fx = (static_cast<float> (x) - m_gap) / (size.x + m_gap);
    const auto column = static_cast<int> (fx);

    // In the gap right of the cell.
    if (size.x < (fx - static_cast<float> (column)) * (size.x + m_gap))
        return {};

    const auto fy = (static_cast<float> (y) - m_gap) / (size.y + m_gap);
    const auto row = static_cast<int> (fy);

    if (size.y < (fy - static_cast<float> (row)) * (size.y + m_gap))
        return {};

    return { column, row };
}

juce::Rectangle<int> SliderMatrix::getContentBounds()
{
    const auto size = getCellSize();
    const auto width = juce::roundToInt (static_cast<float> (m_numColumns) * (size.x + m_gap) + m_gap);
    const auto height = juce::roundToInt (static_cast<float> (m_numRows) * (size.y + m_gap) + m_gap);
    return { juce::jmax (0, width), juce::jmax (0, height) };
}

void SliderMatrix::mouseMove (const juce::MouseEvent& e)
{
    const auto cell = getCellAt (e.x, e.y);

    // m_paintedHoverCell is the cell paint last highlighted; until it has caught up, further moves
    // mark the area again.
    if (cell == m_hoverCell && cell == m_paintedHoverCell)
        return;

    juce::Rectangle<float> area;

    for (auto c : { m_hoverCell, cell })
        if (c.column >= 0 && c.row >= 0)
            area = area.isEmpty() ? getCellBounds (c.column, c.row) : area.getUnion (getCellBounds (c.column, c.row));

    if (! area.isEmpty())
        markCellsDirty (area);

    m_hoverCell = cell;
}

void SliderMatrix::mouseDown (const juce::MouseEvent& e)
{
    // An open edit is stored first, since it may change the value read next as the start of a
    // drag.
    commitEdit();
    m_valueAtMouseDown = getEffectiveValue (m_hoverCell.column, m_hoverCell.row);

    const auto cell = getCellAt (e.x, e.y);

    if (m_showTotals && (cell.column < 1 || cell.row < 1))
        return;

    m_listeners.call ([cell] (Listener& l) { l.cellPressed (cell.column, cell.row); });
}

void SliderMatrix::mouseDrag (const juce::MouseEvent& e)
{
    // Ctrl is kept for the reset in mouseUp, and flagged cells cannot be dragged.
    if (e.mods.isCtrlDown() || isFlagged (m_hoverCell.column, m_hoverCell.row))
        return;

    const auto cellWidth = getCellSize().x;

    if (cellWidth <= 0.0f)
        return;

    // Only the horizontal distance from the press counts: one cell width covers the whole range.
    const auto d = static_cast<float> (juce::roundToInt (e.position.x - e.mouseDownPosition.x));
    const auto delta = juce::jlimit (-1.0f, 1.0f, d / cellWidth * m_dragSpeed * (e.mods.isShiftDown() ? 0.1f : 1.0f));
    // The value at the press is the fixed origin, so moving back restores it. To the right the
    // remaining way to 1 is scaled, to the left the way to 0: from 0.4, a delta of 0.5 gives 0.7
    // and -0.5 gives 0.2.
    const auto s = static_cast<double> (m_valueAtMouseDown);
    auto v = static_cast<float> (delta > 0.0f ? s + (1.0 - s) * delta : s + s * delta);

    if (m_showTotals && ! isTotalCell (m_hoverCell.column, m_hoverCell.row))
        v = toStoredGain (m_hoverCell.column, m_hoverCell.row, v);

    setValue (m_hoverCell.column, m_hoverCell.row, v, true);
}

void SliderMatrix::mouseUp (const juce::MouseEvent& e)
{
    const auto cell = getCellAt (e.x, e.y);

    if (e.mods.isCtrlDown())
        setValue (cell.column, cell.row, m_defaultValue, true);

    if (m_showTotals && (cell.column < 1 || cell.row < 1))
        return;

    m_listeners.call ([cell] (Listener& l) { l.cellReleased (cell.column, cell.row); });
}

void SliderMatrix::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto cell = getCellAt (e.x, e.y);

    if (m_editing || ! isInRange (cell.column, cell.row))
        return;

    m_editing = true;
    m_editCell = cell;
    const auto value = getEffectiveValue (cell.column, cell.row);
    m_editor.setText (m_valueToText ? m_valueToText (value) : juce::String (value, 1), false);
    m_editor.selectAll();
    m_editor.setBounds (getCellBounds (cell.column, cell.row).toNearestInt());
    m_editor.setVisible (true);
    m_editor.grabKeyboardFocus();
}

void SliderMatrix::commitEdit()
{
    if (! m_editing)
        return;

    // Cleared before anything else, so a call that comes back here from hiding the editor or from
    // a listener returns at once.
    m_editing = false;
    m_editor.setVisible (false);
    const auto text = m_editor.getText();
    m_editor.clear(); // also forgets the undo history and repaints

    // Text whose number is infinite or not a number is refused: the cell keeps its value.
    const auto number = m_textToValue ? 0.0 : readNumber (text);
    // Not-a-number stands for refused text. The built-in reading limits to 0..1 ("1.5" gives 1,
    // "abc" gives 0); a result of m_textToValue is checked only for being finite, and setValue
    // limits it.
    const auto value = m_textToValue ? m_textToValue (text)
                                     : (std::isfinite (number) ? toUnitGain (number) : std::numeric_limits<float>::quiet_NaN());

    if (! std::isfinite (value))
    {
        if (m_onTextRefused)
            m_onTextRefused (text);

        repaint();
        return;
    }

    // Typed text is an effective value except in a total, which takes the number as typed.
    const auto stored = m_showTotals && isInRange (m_editCell.column, m_editCell.row) && m_editCell.column > 0 && m_editCell.row > 0
                            ? toStoredGain (m_editCell.column, m_editCell.row, value)
                            : value;

    setValue (m_editCell.column, m_editCell.row, stored, true);
    repaint();
}

void SliderMatrix::cancelEdit()
{
    if (! m_editing)
        return;

    m_editing = false;
    m_editor.setVisible (false);
    m_editor.clear(); // also forgets the undo history and repaints
}

void SliderMatrix::paint (juce::Graphics& g)
{
    clearDirty();

    if (m_gains.empty())
    {
        g.fillAll (findColour (cellColourId));
        return;
    }

    const auto size = getCellSize();
    g.setColour (findColour (backgroundColourId));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (m_numColumns) * (size.x + m_gap) + m_gap,
                                        static_cast<float> (m_numRows) * (size.y + m_gap) + m_gap));

    const auto columns = static_cast<int> (m_gains.front().size());

    if (columns == 0)
        return;

    const auto clip = g.getClipBounds().toFloat();

    for (int r = 0; r < static_cast<int> (m_gains.size()); ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const auto bounds = getCellBounds (c, r);

            if (! bounds.intersects (clip))
                continue;

            const auto hover = Cell { c, r } == m_hoverCell;

            if (hover)
                m_paintedHoverCell = { c, r };

            const auto editingHere = m_editing && m_editCell == Cell { c, r };
            const auto inRange = isInRange (c, r);
            const auto flagged = inRange && isFlagged (c, r);
            auto cellColour = findColour (flagged ? flaggedCellColourId : cellColourId);
            g.setColour (hover ? cellColour.brighter (0.08f) : cellColour);
            g.fillRect (bounds);

            // Here the gains reach further than the flags; only the empty cell is drawn.
            if (! inRange)
                continue;

            const auto w = getEffectiveValue (c, r);

            if (w > 0.0f)
            {
                auto bar = findColour (isTotalCell (c, r) ? totalSliderColourId : sliderColourId);

                if (flagged)
                    bar = bar.withSaturation (0.1f).withBrightness (0.3f);

                g.setColour (bar);
                g.fillRect (bounds.withWidth (juce::jmax (w * bounds.getWidth(), 0.0f)));
            }

            const auto edge = findColour (edgeColourId);
            g.setGradientFill (juce::ColourGradient (edge.withAlpha (0.0f), bounds.getRight() - m_edgeWidth, bounds.getY(),
                                                     edge, bounds.getRight(), bounds.getBottom(), false));
            g.drawRect (bounds, 1.0f);

            if (w > 0.0f && ! flagged && ! editingHere)
            {
                const auto text = findColour (textColourId);
                g.setColour (hover ? text.brighter (0.08f) : text);
                const auto textArea = juce::Rectangle<float> (bounds.getX() + 2.0f, bounds.getY() + 2.0f,
                                                              juce::jmax (bounds.getWidth() - 4.0f, 0.0f),
                                                              juce::jmax (bounds.getHeight() - 4.0f, 0.0f));
                g.drawText (m_valueToText ? m_valueToText (w) : juce::String (w, 1), textArea, juce::Justification::centred, true);
            }
        }
    }
}

void SliderMatrix::resized()
{
    // Must come before the editor is placed, because getCellBounds uses the stored cell size.
    if (m_numRows > 0 && m_numColumns > 0)
        fitCellSize();

    if (m_editing && isInRange (m_editCell.column, m_editCell.row))
        m_editor.setBounds (getCellBounds (m_editCell.column, m_editCell.row).toNearestInt());

    markDirty (getLocalBounds().toFloat());
}

// Sets the gains to the default and drops the flags without telling the listeners, unlike
// setStateFromString.
void SliderMatrix::reset()
{
    clearDirty();

    for (auto& row : m_gains)
        std::fill (row.begin(), row.end(), m_defaultValue);

    std::fill (m_rowFlags.begin(), m_rowFlags.end(), false);
    std::fill (m_columnFlags.begin(), m_columnFlags.end(), false);

    // The fill above also reached the totals, which have to return to 1 so that they scale
    // nothing.
    if (m_showTotals && ! m_gains.empty())
    {
        for (auto& row : m_gains)
            if (! row.empty())
                row.front() = 1.0f;

        std::fill (m_gains.front().begin(), m_gains.front().end(), 1.0f);
    }

    repaint();
}

// The counterpart of the markDirty calls: setValue and others only mark, and the repaint is
// requested here.
void SliderMatrix::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

} // namespace kor
