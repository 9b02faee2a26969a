/*
 * Lays out, paints and hit-tests a strip of channel cells, either as a column or as a row, with a
 * total cell in front when a total label is set. Setters change the stored state and either mark
 * areas dirty or resize the strip, and refresh passes the dirty area on for repainting. Painting
 * also decides where the buttons are: drawButton stores each button's rectangle, and the mouse
 * handlers search those rectangles through findButton. Clicks leave through m_onButtonClicked once
 * the button states are updated. Cell pitch and scroll offset come from outside and feed
 * getCellBounds, which painting and level updates share.
 */
#include "kor/matrix/SliderMatrixHeaderComponent.h"

#include "kor/gui/Look.h"

#include <algorithm>

namespace kor
{

SliderMatrixHeaderComponent::SliderMatrixHeaderComponent()
{
    m_spacing = Look::getMetricsFor (*this).spacing;
    setFallbackColour (labelTextColourId, juce::Colour (0xffc0c0c0));
    setFallbackColour (buttonTextColourId, juce::Colours::black);
    setFallbackColour (buttonHoverTextColourId, juce::Colours::black);
    setFallbackColour (buttonOutlineColourId, juce::Colours::black.brighter (0.1f));
    setFallbackColour (buttonOnOutlineColourId, juce::Colours::black.brighter (0.4f));
    setFallbackColour (buttonOnTextColourId, juce::Colours::white);
    setFallbackColour (levelBackgroundColourId, juce::Colours::black.brighter (0.4f));
    setFallbackColour (levelColourId, juce::Colour (0xffffff00));
}

SliderMatrixHeaderComponent::~SliderMatrixHeaderComponent() = default;

// A colour set on the component wins over the look's own, so the fallback is set only where the
// look specifies none.
void SliderMatrixHeaderComponent::setFallbackColour (int id, juce::Colour colour)
{
    if (! getLookAndFeel().isColourSpecified (id))
        setColour (id, colour);
}

void SliderMatrixHeaderComponent::setChannelNames (const juce::StringArray& names)
{
    // The hovered button is a pointer into m_channelButtons, so it must be dropped before assign
    // replaces those elements.
    m_hoveredButton = nullptr;
    m_channelNames = names;
    // Each channel gets a fresh copy of the templates, so earlier button states are lost; the
    // levels of channels that remain are kept and new ones start at 0.
    m_channelButtons.assign (static_cast<size_t> (names.size()), m_buttonTemplates);
    m_levels.resize (static_cast<size_t> (names.size()), 0.0f);

    if (! names.isEmpty())
        setContentSize();
}

// Replaces the templates and every channel's copy of them, which also puts each button back to its
// template's state.
void SliderMatrixHeaderComponent::setButtons (std::vector<Button> buttons)
{
    m_hoveredButton = nullptr;
    m_buttonTemplates = std::move (buttons);

    for (auto& list : m_channelButtons)
        list = m_buttonTemplates;

    markAllDirty();
}

void SliderMatrixHeaderComponent::setAllButton (const Button& button)
{
    // Only a hover on the all button itself ends here; a hovered channel button is untouched by
    // the assignment.
    if (m_hoveredButton == &m_allButton)
        m_hoveredButton = nullptr;

    m_allButton = button;
    markAllDirty();
}

void SliderMatrixHeaderComponent::setTotalLabel (const juce::String& label)
{
    m_totalLabel = label;

    if (! m_channelNames.isEmpty())
        setContentSize();
}

void SliderMatrixHeaderComponent::clearLevels()
{
    std::fill (m_levels.begin(), m_levels.end(), 0.0f);
    markAllDirty();
}

void SliderMatrixHeaderComponent::setShowLevels (bool show)
{
    m_showLevels = show;
    markAllDirty();
}

void SliderMatrixHeaderComponent::setThickness (int thickness)
{
    m_thickness = thickness;

    if (! m_channelNames.isEmpty())
        setContentSize();
}

void SliderMatrixHeaderComponent::setHorizontal (bool horizontal)
{
    m_horizontal = horizontal;

    if (! m_channelNames.isEmpty())
        setContentSize();
}

void SliderMatrixHeaderComponent::setScrollOffset (int x, int y)
{
    m_scrollOffset = { x, y };
    markAllDirty();
}

// Only stores the pitch; setContentSize has to run afterwards for the strip's size to follow it.
void SliderMatrixHeaderComponent::setCellPitch (float width, float height) noexcept
{
    m_cellWidth = width;
    m_cellHeight = height;
}

void SliderMatrixHeaderComponent::setContentSize()
{
    // A total label adds one cell: 8 channels at a cell height of 20 make a vertical strip 180
    // high, or 160 without the label.
    const auto cells = static_cast<float> (m_channelNames.size() + (m_totalLabel.isNotEmpty() ? 1 : 0));

    if (m_horizontal)
        setSize (juce::roundToInt (m_cellWidth * cells), m_thickness);
    else
        setSize (m_thickness, juce::roundToInt (m_cellHeight * cells));
}

juce::Rectangle<float> SliderMatrixHeaderComponent::getCellBounds (int channel) const
{
    // With a total label the channels move down one slot and channel -1 lands in slot 0. For
    // example, channel 2 in a vertical strip with pitch 20 and scroll offset 10 is in slot 3, so y
    // = 3 * 20 - 10 = 50. Only the offset along the strip's direction counts.
    const auto k = static_cast<float> (m_totalLabel.isNotEmpty() ? channel + 1 : channel);
    const auto thickness = static_cast<float> (m_thickness);

    if (m_horizontal)
        return { k * m_cellWidth - static_cast<float> (m_scrollOffset.x), 0.0f, m_cellWidth, thickness };

    return { 0.0f, k * m_cellHeight - static_cast<float> (m_scrollOffset.y), thickness, m_cellHeight };
}

// Places the button at the right end of the free width w and reduces w by what it took, so
// successive calls fill the cell from right to left. With w = 90 and a size of 20, the button
// starts at x + 70 and w becomes 70.
void SliderMatrixHeaderComponent::drawButton (juce::Graphics& g, Button& button, float x, float y, float h, float& w)
{
    // The side follows the cell height, capped at m_maxButtonSize and never below 1, in a
    // horizontal strip too.
    const auto s = static_cast<float> (juce::jmax (1, juce::jmin (m_maxButtonSize, static_cast<int> (m_cellHeight))));
    // When less than a full side is left, w stops at 0 instead of going negative, and the button
    // is centred on the remainder, overlapping its surroundings.
    const auto t = juce::jmin (w, s);
    w -= t;
    // These bounds are what findButton tests, so a button can be clicked only where it was last
    // painted.
    button.bounds = { x + w + (t - s) / 2.0f, y + (h - s) / 2.0f, s, s };

    auto face = button.state ? button.colour : button.colour.darker (0.3f);
    face = face.withSaturation (button.state ? 1.0f : 0.9f);

    if (button.hover)
        face = face.brighter (0.3f);

    g.setColour (face);
    g.fillRect (button.bounds);
    g.setColour (findColour (button.state ? buttonOnOutlineColourId : buttonOutlineColourId));
    g.drawRect (button.bounds, 2.0f);

    g.setColour (findColour (button.hover ? buttonHoverTextColourId : (button.state ? buttonOnTextColourId : buttonTextColourId)));
    g.drawFittedText (button.text, button.bounds.toNearestInt(), juce::Justification::centred, 1);
}

void SliderMatrixHeaderComponent::paint (juce::Graphics& g)
{
    clearDirty();
    const auto m = static_cast<float> (m_spacing);

    // Starts at -1, the total cell; without a total label getCellBounds puts that cell one slot
    // before channel 0.
    for (int c = -1; c < m_channelNames.size(); ++c)
    {
        const auto cell = getCellBounds (c);
        const auto x = cell.getX(), y = cell.getY(), h = cell.getHeight();
        // w is the width still free, counted from the left edge; bar, buttons and gaps each take
        // their share from the right, and the name gets the rest.
        auto w = cell.getWidth();

        if (c >= 0)
        {
            if (m_showLevels && c < static_cast<int> (m_levels.size()))
            {
                const auto l = juce::jmin (w, 5.0f);
                const auto bar = juce::Rectangle<float> (x + w - l, y + 1.0f, l, juce::jmax (h - 2.0f, 0.0f));
                g.setColour (findColour (levelBackgroundColourId));
                g.fillRect (bar);
                g.setColour (findColour (levelColourId));
                // The bar fills from the bottom: at level 0.25 and a height of 18, the top 13.5
                // are trimmed and 4.5 stay lit.
                g.fillRect (bar.withTrimmedTop (bar.getHeight() * (1.0f - m_levels[static_cast<size_t> (c)])));
                w -= l;
                w -= juce::jmin (w, m);
            }

            if (static_cast<size_t> (c) < m_channelButtons.size())
            {
                auto& buttons = m_channelButtons[static_cast<size_t> (c)];

                // Bounded by both sizes because getChannelButtons hands out the lists for outside
                // changes.
                for (size_t j = 0; j < m_buttonTemplates.size() && j < buttons.size(); ++j)
                {
                    drawButton (g, buttons[j], x, y, h, w);
                    w -= juce::jmin (w, m);
                }
            }
        }
        else if (m_allButton.type != None)
        {
            // Leaves the room a level bar and its gap would take, so the all button lines up with
            // the first button of the channels.
            if (m_showLevels)
                w -= juce::jmin (w, m + 5.0f);

            drawButton (g, m_allButton, x, y, h, w);
            w -= juce::jmin (w, m);
        }

        auto text = c < 0 ? m_totalLabel : m_channelNames[c];

        if (text.isEmpty())
            text = "Channel " + juce::String (c + 1);

        g.setColour (findColour (labelTextColourId));
        g.drawText (text, juce::Rectangle<float> (x, y, w, h),
                    m_horizontal ? juce::Justification::centred : juce::Justification::right, true);
    }
}

// Sets channel only on a hit; otherwise the caller's value stays as it was.
SliderMatrixHeaderComponent::Button* SliderMatrixHeaderComponent::findButton (int x, int y, int& channel)
{
    auto hit = [x, y] (const Button& b)
    {
        const auto left = juce::roundToInt (b.bounds.getX()), top = juce::roundToInt (b.bounds.getY());
        const auto width = juce::roundToInt (b.bounds.getWidth()), height = juce::roundToInt (b.bounds.getHeight());
        // Right and bottom edges are exclusive, so adjoining buttons never both match, and a
        // button not yet drawn has empty bounds and is not hit.
        return width > 0 && height > 0 && x >= left && y >= top && x < left + width && y < top + height;
    };

    // An "all" button of no type is never drawn and never hit.
    if (m_allButton.type != None && hit (m_allButton))
    {
        channel = -1;
        return &m_allButton;
    }

    for (size_t c = 0; c < m_channelButtons.size(); ++c)
        for (auto& button : m_channelButtons[c])
            if (hit (button))
            {
                channel = static_cast<int> (c);
                return &button;
            }

    return nullptr;
}

void SliderMatrixHeaderComponent::clearHover()
{
    m_allButton.hover = false;

    for (auto& list : m_channelButtons)
        for (auto& button : list)
            button.hover = false;

    m_hoveredButton = nullptr;
    markAllDirty();
}

void SliderMatrixHeaderComponent::mouseMove (const juce::MouseEvent& e)
{
    if (m_buttonTemplates.empty())
        return;

    int channel = 0;
    auto* button = findButton (e.x, e.y, channel);

    if (button == nullptr)
    {
        clearHover();
        return;
    }

    // Moving within the same button changes nothing, so no repaint is requested.
    if (button == m_hoveredButton)
        return;

    clearHover();
    m_hoveredButton = button;
    button->hover = true;
    markAllDirty();
}

void SliderMatrixHeaderComponent::mouseExit (const juce::MouseEvent&)
{
    clearHover();
}

void SliderMatrixHeaderComponent::mouseUp (const juce::MouseEvent& e)
{
    int channel = 0;
    auto* button = findButton (e.x, e.y, channel);

    if (button == nullptr)
        return;

    // Type and state are copied to locals, so the button is no longer needed once the callback
    // runs, and the callback may replace the button lists.
    const auto type = button->type;
    bool state;

    if (button->togglesItself)
    {
        button->state = ! button->state;
        state = button->state;
    }
    else
    {
        // The button keeps its state here; the callback receives the opposite state as a request,
        // and its owner decides whether to apply it.
        state = ! button->state;
    }

    // Solo is exclusive: any click switches every other solo of this strip off.
    for (auto& list : m_channelButtons)
        for (auto& other : list)
            if (other.type == Solo && &other != button)
                other.state = false;

    markAllDirty();

    if (m_onButtonClicked)
        m_onButtonClicked (channel, type, state);
}

void SliderMatrixHeaderComponent::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

// Returns whether the channel has a bar, not whether the level changed.
bool SliderMatrixHeaderComponent::setLevel (int channel, float bar)
{
    if (! juce::isPositiveAndBelow (channel, getNumLevels()))
        return false;

    auto& level = m_levels[static_cast<size_t> (channel)];
    // Clamped before the comparison, so a repeated 1.3 is stored as 1.0 once and then counts as
    // unchanged.
    const auto value = juce::jlimit (0.0f, 1.0f, bar);

    // Fed on every refresh while the file plays: only a change repaints, and only the channel's bar
    // (as paint places it; a pixel around it for the antialiased edges).
    if (value == level)
        return true;

    level = value;

    // With the bars hidden the level is still stored, ready for when setShowLevels turns them on
    // and marks the whole strip.
    if (m_showLevels)
    {
        const auto cell = getCellBounds (channel);
        const auto width = juce::jmin (cell.getWidth(), 5.0f);
        markDirty (juce::Rectangle<float> (cell.getRight() - width, cell.getY(), width, cell.getHeight()).expanded (1.0f));
    }

    return true;
}

} // namespace kor
