/*
 * Lays out a scrolling grid of routing sliders with a strip of inputs at its left and a strip of
 * outputs on top, and keeps the three in step. Moving the viewport shifts both strips. A click on
 * a strip button changes the matrix's row or column flags, tells the matrix, marks areas for
 * repainting and ends in onChange. The flags live in the matrix, and the mute and "all" buttons
 * take their state back from them. Changes are gathered as dirty marks, which refresh turns into
 * repaint calls.
 */
#include "kor/matrix/SliderMatrixView.h"

#include "kor/gui/Look.h"

namespace kor
{

namespace
{
// Repaints what a child collected as dirty, rounded out and limited to its bounds.
void repaintDirtyChild (RefreshingComponent& child)
{
    if (! child.isDirty())
        return;

    const auto area = child.getRepaintArea();

    if (! area.isEmpty())
        child.repaint (area);
}
} // namespace

const CommandEntry SliderMatrixView::matrixRow { 1434529, "routing_matrix", "Routing", "0", CommandEntry::isElement, "", "", "",
                                                 "Mix any input to any output. Red slider sets total levels. Double click edits. Shift click for fine tuning.", "" };
const CommandEntry SliderMatrixView::inputRow { 1434530, "routing_input", "Routing Input", "0", CommandEntry::isElement, "", "", "",
                                                "This is the list of inputs. You can mute or solo any channel.", "" };
const CommandEntry SliderMatrixView::outputRow { 1434531, "routing_output", "Routing Output", "0", CommandEntry::isElement, "", "", "",
                                                 "This is the list of outputs. You can mute or solo any channel.", "" };

SliderMatrixView::SliderMatrixView()
{
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    m_spacing = Look::getMetricsFor (*this).spacing;

    setComponentInfo (m_matrix, matrixRow);
    m_matrix.setExplicitFocusOrder (1);
    // The false keeps ownership here: the matrix is a member, so the viewport must not delete it.
    m_viewport.setViewedComponent (&m_matrix, false);
    m_viewport.onVisibleAreaChanged = [this]
    {
        const auto position = m_viewport.getViewPosition();
        m_inputHeader.setScrollOffset (position.x, position.y);
        m_outputHeader.setScrollOffset (position.x, position.y);
    };

    setComponentInfo (m_inputHeader, inputRow);
    m_inputHeader.setExplicitFocusOrder (2);
    m_inputHeader.setThickness (220);
    m_inputHeader.setHorizontal (false);
    // The first argument picks the axis: false sends the clicks of the input strip to the row
    // flags, while the output strip below passes true for the column flags.
    m_inputHeader.m_onButtonClicked = [this] (int channel, SliderMatrixHeaderComponent::ButtonType type, bool state)
    { headerButtonClicked (false, channel, type, state); };

    setComponentInfo (m_outputHeader, outputRow);
    m_outputHeader.setExplicitFocusOrder (3);
    m_outputHeader.setThickness (25);
    m_outputHeader.setHorizontal (true);
    m_outputHeader.m_onButtonClicked = [this] (int channel, SliderMatrixHeaderComponent::ButtonType type, bool state)
    { headerButtonClicked (true, channel, type, state); };

    m_viewport.setVisible (true);
    addAndMakeVisible (m_viewport);
    addChildComponent (m_inputHeader);
    addChildComponent (m_outputHeader);
    m_inputHeader.setVisible (m_headersVisible);
    m_outputHeader.setVisible (m_headersVisible);
}

SliderMatrixView::~SliderMatrixView()
{
    onChange = nullptr;
    // The callback uses both headers, and members are destroyed in reverse order, so the headers
    // go before the viewport. Clearing it first also keeps the detaching below from calling back
    // into this view.
    m_viewport.onVisibleAreaChanged = nullptr;
    m_viewport.setViewedComponent (nullptr, false);
}

// An empty label turns the totals off. That also changes how headerButtonClicked maps a channel to
// its flag, since the slot for the total exists only in total mode.
void SliderMatrixView::setTotalLabel (const juce::String& label)
{
    m_inputHeader.setTotalLabel (label);
    m_outputHeader.setTotalLabel (label);
    m_matrix.setShowTotals (label.isNotEmpty());
}

void SliderMatrixView::headerButtonClicked (bool columns, int channel, SliderMatrixHeaderComponent::ButtonType type, bool state)
{
    // A negative channel stands for the "all" button, whatever the axis, type or state.
    // toggleMuteAll calls onChange itself, so returning here avoids a second call.
    if (channel < 0)
    {
        toggleMuteAll();
        return;
    }

    auto& axis = columns ? m_matrix.getColumnFlags() : m_matrix.getRowFlags();
    // With totals shown, channel 2 has bit 3, because bit 0 is taken; without them it has bit 2.
    const auto bit = static_cast<size_t> (m_matrix.isShowingTotals() ? channel + 1 : channel);

    if (bit < axis.size())
    {
        // A set flag means muted. In total mode with four channels, solo on for channel 2 sets
        // bits 1, 2 and 4 and clears bit 3. Bit 0 is not touched, but mutes set earlier on this
        // axis are overwritten.
        if (type == SliderMatrixHeaderComponent::Solo)
        {
            // Solo on silences every other channel of this axis; solo off clears them all.
            for (size_t i = 1; i < axis.size(); ++i)
                axis[i] = state;

            axis[bit] = false;
        }
        else
        {
            axis[bit] = state;
        }

        // The flags were written through a reference into the matrix, so it has to be told of the
        // change explicitly.
        m_matrix.callMatrixChanged();
        m_matrix.markDirty (m_matrix.getLocalBounds().toFloat());
    }

    // The mute buttons show the flags of their axis.
    auto& header = columns ? m_outputHeader : m_inputHeader;
    const auto channelFlags = m_matrix.getChannelFlags (! columns);

    if (! channelFlags.empty())
    {
        auto& lists = header.getChannelButtons();

        for (size_t i = 0; i < lists.size() && i < channelFlags.size(); ++i)
            for (auto& button : lists[i])
                if (button.type == SliderMatrixHeaderComponent::Mute)
                    button.state = channelFlags[i];

        header.markDirty (header.getLocalBounds().toFloat());
    }

    if (onChange)
        onChange();
}

bool SliderMatrixView::isMuteAll() const noexcept
{
    return m_matrix.isShowingTotals() && ! m_matrix.getRowFlags().empty() && m_matrix.getRowFlags().front();
}

void SliderMatrixView::toggleMuteAll()
{
    auto& rows = m_matrix.getRowFlags();

    if (! rows.empty())
        rows[0] = ! rows[0];

    m_matrix.callMatrixChanged();
    m_matrix.markDirty (m_matrix.getLocalBounds().toFloat());

    // The button follows the flag just flipped, not the state that came with the click, so it also
    // stays right when toggleMuteAll is called from elsewhere.
    m_inputHeader.getAllButton().state = isMuteAll();
    m_inputHeader.markDirty (m_inputHeader.getLocalBounds().toFloat());

    if (onChange)
        onChange();

    markDirty (getLocalBounds().toFloat());
}

void SliderMatrixView::resized()
{
    const auto m = m_spacing;
    const auto width = getWidth(), height = getHeight();
    auto d = 0, e = 0;

    if (m_headersVisible)
    {
        d = m_inputHeader.getThickness();
        e = m_outputHeader.getThickness();
    }

    // Either value can be negative in a small view, hence the test before the bounds are set. At
    // 800 by 600 with spacing 5 and headers 220 and 25 thick, b is 575 and c is 570, and the
    // viewport starts at 225, 30.
    const auto b = juce::jmax (width - d, 0) - m;
    const auto c = juce::jmax (height - e, 0) - m;

    if (b > 0 && c > 0)
    {
        d += m;
        e += m;
        m_viewport.setBounds (d, e, b, c);
        m_matrix.setBounds (d, e, b, c);
        const auto content = m_matrix.getContentBounds();
        m_matrix.setBounds (d, e, content.getWidth(), content.getHeight());
        // The viewport shrinks to short content but never outgrows the space: with c at 570 and
        // spacing 5, content 300 high gives 310, and content 900 high gives 570.
        m_viewport.setBounds (d, e, b, juce::jmax (0, juce::jmin (content.getHeight() + 2 * m, c)));
    }

    const auto size = m_matrix.getCellSize();
    const auto pitchX = size.x + m_matrix.getGap(), pitchY = size.y + m_matrix.getGap();

    const auto inputThickness = m_inputHeader.getThickness(), outputThickness = m_outputHeader.getThickness();
    m_inputHeader.setBounds (0, m + outputThickness, juce::jmin (width, inputThickness), juce::jmax (height - m - outputThickness, 0));
    // The gap is cut to what is left of the width, so x0 never passes the right edge: a width of
    // 800 gives 225, a width of 222 gives 222 and an output header of no width.
    const auto x0 = juce::jmin (width, inputThickness) + juce::jmin (m, width - juce::jmin (width, inputThickness));
    m_outputHeader.setBounds (x0, 0, width - x0, juce::jmin (height, outputThickness));

    for (auto* header : { &m_inputHeader, &m_outputHeader })
    {
        header->setCellPitch (pitchX, pitchY);

        if (! header->getChannelNames().isEmpty())
            header->setContentSize();
    }

    markDirty (getLocalBounds().toFloat());
}

void SliderMatrixView::refresh (bool force)
{
    // Forcing marks each part dirty just before its turn, because repaintDirtyChild skips a child
    // without a mark. Otherwise only what was marked since is repainted.
    if (force)
    {
        markDirty (getLocalBounds().toFloat());
        m_outputHeader.markDirty (m_outputHeader.getLocalBounds().toFloat());
    }

    repaintDirtyChild (m_outputHeader);

    if (force)
        m_inputHeader.markDirty (m_inputHeader.getLocalBounds().toFloat());

    repaintDirtyChild (m_inputHeader);

    if (force)
        m_matrix.markDirty (m_matrix.getLocalBounds().toFloat());

    repaintDirtyChild (m_matrix);
    repaintDirtyArea();

    // The headers and the matrix cover the view, so its own paint, which would clear the mark, is
    // never called: once asked for, the repaint is done with.
    clearDirty();
}

} // namespace kor
