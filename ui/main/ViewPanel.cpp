/*
 * Stacks the analyzer, a draggable bar and the metadata panel through one layout manager and
 * slides the bar over time. Starting an animation only records its ends and start time; each later
 * refresh works out the bar's position from the clock and lays the panels out again. Without
 * refreshes the bar therefore stays where it is.
 */
#include "ui/main/ViewPanel.h"

#include "app/CommandTable.h"

namespace qrv
{

namespace
{
constexpr int resizerRow = 4104; // "metadata_resizer"
}

ViewPanel::ViewPanel()
{
    setName ("view_panel");

    if (const auto* row = findCommandEntry (resizerRow))
        kor::setComponentInfo (m_resizerBar, *row);
    else
        m_resizerBar.setName ("metadata_resizer");

    // Negative sizes are shares of the height; the metadata panel starts closed.
    m_layout.setItemLayout (0, -0.1, -1.0, -0.99);
    m_layout.setItemLayout (1, dividerSize, dividerSize, dividerSize);
    m_layout.setItemLayout (2, 1.0, -0.9, 1.0);

    addAndMakeVisible (m_metadataPanel);
    addAndMakeVisible (m_resizerBar);
    addAndMakeVisible (m_analyzerPanel);
}

ViewPanel::~ViewPanel() = default;

int ViewPanel::getAnalyzerPartSize() const
{
    return m_layout.getItemCurrentAbsoluteSize (0);
}

void ViewPanel::setAnalyzerPartSize (int pixels)
{
    m_layout.setItemPosition (1, pixels);
    resized();
}

void ViewPanel::animateDivider (bool toBottom)
{
    animateDividerTo (toBottom ? getHeight() : 0);
}

void ViewPanel::animateDividerTo (int analyzerHeight)
{
    // Starting from the present size lets a call made in mid-animation carry on from where the bar
    // is.
    m_animationFrom = getAnalyzerPartSize();
    m_animationTo = analyzerHeight;
    m_animationStart = juce::Time::getMillisecondCounter();

    // 0 is the value that means "at rest".
    if (m_animationStart == 0.0)
        m_animationStart = 1.0;
}

void ViewPanel::resized()
{
    // The order must match the item indices given to the layout in the constructor.
    juce::Component* items[] = { &m_analyzerPanel, &m_resizerBar, &m_metadataPanel };
    m_layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), true, true);
}

void ViewPanel::reset()
{
    // Stops a running animation where it is, without jumping to its target.
    m_animationStart = 0.0;
    m_metadataPanel.reset();
    m_analyzerPanel.reset();
    refresh (false);
}

void ViewPanel::refresh (bool force)
{
    // Hidden or collapsed to nothing: a running animation waits until there is room again.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (m_animationStart != 0.0)
    {
        // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
        const double elapsed = static_cast<double> (juce::Time::getMillisecondCounter()
                                                    - static_cast<juce::uint32> (m_animationStart));
        int position = m_animationTo;

        // From 100 to 500, 125 ms in: 100 + 400 * 125 / 250 = 300.
        if (elapsed < animationMs)
            position = m_animationFrom + static_cast<int> ((m_animationTo - m_animationFrom) * elapsed / animationMs);
        else
            m_animationStart = 0.0;

        setAnalyzerPartSize (position);
    }

    m_analyzerPanel.refresh (force);
}

} // namespace qrv
