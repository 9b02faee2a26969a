/*
 * Draws one meter channel and limits repainting to what changed. Input peaks go to m_level;
 * refreshAt lets it move the bar, joins the area it returns with those that addDirty gathered from
 * header and mouse changes, and repaints the union. resized splits the bounds into header and
 * meter area, and paint reads that layout back together with the segments. Changes of font or name
 * go through measureWidths, because getHeaderText chooses its text by the stored widths.
 */
#include "vyd/meter/MeterChannel.h"

#include "kor/gui/Showing.h"

namespace vyd::SoundMeter
{

namespace
{
constexpr int headerHeight = 25;
constexpr float headerFontHeight = 14.0f;
constexpr const char* clearPeakTooltip = "Double click to clear peak hold.";

float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

MeterChannel::MeterChannel (const Options& options, Insets insets, const juce::String& name, bool isLabelStrip,
                            int channelType)
{
    m_level.setMeterSegments (standardSegments());
    setName (name);
    // The drawing is kept in an image, so a change appears only once its area has been passed to
    // repaint.
    setBufferedToImage (true);

    m_channelType = channelType;

    // A negative type leaves both type names empty, and the header then has only the channel name
    // to show.
    if (channelType >= 0)
    {
        const auto type = static_cast<juce::AudioChannelSet::ChannelType> (channelType);
        m_typeName = juce::AudioChannelSet::getChannelTypeName (type);
        m_abbreviatedTypeName = juce::AudioChannelSet::getAbbreviatedChannelTypeName (type);
    }

    measureWidths();
    setOptions (options);

    m_labelStrip = isLabelStrip;
    m_level.setIsLabelStrip (isLabelStrip);
    m_level.setLevelDirty();
    // The insets are read in resized, so they take effect when the channel is next laid out.
    m_insets = insets;
    setColours();
}

MeterChannel::~MeterChannel() = default;

void MeterChannel::setOptions (const Options& options)
{
    m_options = options;
    setVisible (options.enabled);
    setEnabled (options.enabled);
    // The level clamps decay and refresh rate in its own copy, while m_options keeps the values as
    // given, so the two can differ.
    m_level.setMeterOptions (options);
    showHeader (options.headerEnabled);
    // Does nothing until the channel is shown and has a size, as is the case during construction.
    refresh (true);
}

void MeterChannel::showHeader (bool show)
{
    if (show == m_headerShown)
        return;

    m_headerShown = show;
    // Lays out first, so that the area marked below is the new header and not the old one.
    resized();
    addDirty (m_header);
}

void MeterChannel::setMinimalMode (bool minimal)
{
    // A refused request leaves m_minimalMode as it was; the strip reads it back to learn what was
    // accepted.
    if (! m_options.minimalModeAllowed)
        return;

    m_minimalMode = minimal;

    // The level has to switch before showHeader, because the layout that may follow asks it
    // whether the mode is minimal.
    if (minimal != m_level.isMinimal())
        m_level.setMinimalMode (minimal);

    showHeader (! minimal);
}

void MeterChannel::setFont (const juce::Font& font)
{
    m_font = font;
    measureWidths();

    if (isShowing())
        addDirty (getLocalBounds());
}

void MeterChannel::setChannelName (const juce::String& name)
{
    m_channelName = name;
    measureWidths();
    addDirty (m_header);
}

void MeterChannel::measureWidths()
{
    m_nameWidth = textWidth (m_font, m_channelName);
    m_typeNameWidth = textWidth (m_font, m_typeName);
}

void MeterChannel::addDirty (juce::Rectangle<int> area)
{
    // Empty areas are dropped here, so callers may pass a hidden header or value box unchecked.
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    // The union is one rectangle: a 25 px header at the top and a 25 px value box at the bottom of
    // a 200 px channel mark the full 200 px.
    m_dirtyArea = (m_dirtyArea.getWidth() < 1 || m_dirtyArea.getHeight() < 1) ? area : m_dirtyArea.getUnion (area);
}

void MeterChannel::refresh (bool force)
{
    refreshAt (juce::Time::getMillisecondCounter(), force);
}

void MeterChannel::refreshAt (juce::uint32 nowMs, bool force)
{
    // Leaving before the level is refreshed keeps the input unread, so peaks go on gathering as a
    // maximum and the dirty area waits. The first refresh after that counts the whole pause as
    // elapsed time.
    if (! kor::isShownInWindow (*this) || getWidth() < 1 || getHeight() < 1)
        return;

    addDirty (m_level.refresh (nowMs));

    if (m_dirtyArea.getWidth() >= 1 && m_dirtyArea.getHeight() >= 1)
    {
        // An area marked before the channel shrank may reach outside its present bounds.
        const auto area = m_dirtyArea.getIntersection (getLocalBounds());

        if (! area.isEmpty())
            repaint (area);

        m_dirtyArea = {};
    }
    else if (force)
    {
        repaint();
    }
}

void MeterChannel::resetPeakHold()
{
    m_level.resetPeakHold();
}

void MeterChannel::resetLevel()
{
    m_level.resetLevel();
}

juce::Colour MeterChannel::findMeterColour (int id, juce::Colour fallback) const
{
    // The component's own colour wins over the look-and-feel's. Both are asked first whether they
    // have the id, since findColour would otherwise return a default of its own instead of the
    // fallback.
    if (isColourSpecified (id))
        return findColour (id);

    if (getLookAndFeel().isColourSpecified (id))
        return getLookAndFeel().findColour (id);

    return fallback;
}

void MeterChannel::setColours()
{
    // paint uses these stored copies, so a newly set colour shows only after this method has run
    // again.
    m_backgroundColour = findMeterColour (backgroundColourId, juce::Colours::black);
    m_tickMarkColour = findMeterColour (tickMarkColourId, juce::Colours::white.darker (0.3f).withAlpha ((juce::uint8) 0x80));
    m_textColour = findMeterColour (textColourId, juce::Colours::white.darker (0.6f));
    m_textValueColour = findMeterColour (textValueColourId, juce::Colours::white.darker (0.6f));
    m_peakHoldColour = findMeterColour (peakHoldColourId, juce::Colours::red);
}

void MeterChannel::visibilityChanged()
{
    setColours();
}

void MeterChannel::lookAndFeelChanged()
{
    setColours();
}

void MeterChannel::resized()
{
    auto area = getLocalBounds();

    // Minimal mode ignores the insets and uses the full bounds. Otherwise a 40 px channel with a
    // right inset of 1 draws 39 px wide, which leaves a gap to its neighbour.
    if (! m_level.isMinimal())
    {
        if (m_insets.left >= 0 && m_insets.left < area.getWidth())
            area = area.withX (m_insets.left).withWidth (juce::jmax (0, area.getWidth() - m_insets.left));

        // The right inset is taken from the full width: the label strip keeps it and starts further in.
        if (m_insets.right >= 0 && m_insets.right < area.getWidth())
            area.setWidth (getWidth() - m_insets.right);

        if (m_insets.bottom >= 0 && m_insets.bottom < area.getHeight())
            area.setHeight (area.getHeight() - m_insets.bottom);
    }

    // Without a header the rectangle keeps a height of 0, so the mouse handlers' test against that
    // height fails for positions inside the channel.
    m_header = { area.getX(), 0, area.getWidth(), 0 };

    if (m_headerShown && ! m_level.isMinimal())
        m_header = area.removeFromTop (juce::jmin (area.getHeight(), headerHeight));

    if (area == m_level.getMeterArea())
        return;

    m_level.setMeterBounds (area);
}

juce::String MeterChannel::getHeaderText() const
{
    const auto width = static_cast<float> (m_header.getWidth());

    // The width must be greater than the name's; a name that would fit exactly already gives way
    // to the type name.
    if (m_channelName.isNotEmpty() && width > m_nameWidth)
        return m_channelName;

    // A common width makes channels of equal size change between full and short type names
    // together, whatever the length of their own.
    const auto labelWidth = m_commonLabelWidth > 0.0f ? m_commonLabelWidth : m_typeNameWidth;

    // With a header of 60 px and a label of 57 px, 55 is not above 57 and the abbreviation is
    // used.
    if (m_typeName.isNotEmpty() && width - 5.0f > labelWidth)
        return m_typeName;

    return m_abbreviatedTypeName;
}

juce::String MeterChannel::getValueText() const
{
    const auto peak = m_level.getPeakHoldLevel();

    if (m_level.getValueBox().isEmpty() || ! (peak > m_level.getMeterRange().getStart()))
        return {};

    // Above -10 dB there are two decimals, otherwise one: -3.257 reads -3.26 and -23.46 reads
    // -23.5.
    return juce::String (peak, peak > -10.0f ? 2 : 1);
}

void MeterChannel::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    g.setFont (m_font);

    if (! m_header.isEmpty() && m_headerShown)
    {
        g.setColour (m_textColour);
        const auto text = getHeaderText();

        if (text.isNotEmpty())
        {
            g.setFont (m_font.withHeight (headerFontHeight));
            g.drawFittedText (text, m_header, juce::Justification::centred, 1);
        }
    }

    g.setColour (m_backgroundColour);
    g.fillRect (m_level.getMeterArea());

    const auto levelArea = m_level.getLevelArea();

    for (auto& segment : m_level.getSegments())
    {
        // Lowers the flag that Level::refresh tests when it collects areas to repaint.
        segment.setDirty (false);
        const auto bounds = segment.getSegmentBounds();

        if (segment.isLabelStrip())
        {
            g.setColour (m_textColour);
            // A quarter of the level area's height: 40 px gives 10 px text, and from 60 px on it
            // stays at 15.
            const auto fontHeight = juce::jlimit (1.0f, 15.0f, static_cast<float> (levelArea.getHeight()) * 0.25f);
            g.setFont (m_font.withHeight (fontHeight));

            for (auto tick : segment.getTickMarks())
            {
                const auto y = segment.getTickY (tick);
                // Centres the text on its tick by starting half a line above it.
                const auto box = juce::Rectangle<float> (bounds.getX() + 2.0f, y - fontHeight / 2.0f,
                                                         juce::jmax (0.0f, bounds.getWidth() - 4.0f), fontHeight)
                                     .toNearestInt();
                g.drawFittedText (juce::String (std::abs (tick), 0), box, juce::Justification::topLeft, 1);
            }

            // The strip has labels only; bar, tick lines and peak hold are for the other channels.
            continue;
        }

        const auto& options = segment.getOptions();

        auto drawTicks = [&] (bool onlyAboveLevel)
        {
            g.setColour (m_tickMarkColour);

            for (auto tick : segment.getTickMarks())
                if (! onlyAboveLevel || tick > segment.getLastLevel())
                    g.fillRect (juce::Rectangle<float> (bounds.getX(), segment.getTickY (tick), bounds.getWidth(), 2.0f));
        };

        // Ticks under the bar are drawn before it, and only those above the level, as the bar
        // would cover the rest. With the level at -10 dB the -6 tick is drawn and the -12 tick is
        // not.
        if (! options.tickMarksOnTop && ! segment.isMinimal())
            drawTicks (true);

        if (! segment.getLevelBounds().isEmpty())
        {
            if (options.useGradient)
                g.setGradientFill (segment.getGradient());
            else
                g.setColour (segment.getSegmentOptions().colour);

            g.fillRect (segment.getLevelBounds());
        }

        if (options.tickMarksOnTop && ! segment.isMinimal())
            drawTicks (false);

        if (options.showPeakHold && ! segment.getPeakHoldBounds().isEmpty())
        {
            g.setColour (m_peakHoldColour);
            g.fillRect (segment.getPeakHoldBounds());
            segment.setDrawnPeakHold (segment.getPeakHoldBounds());
        }
    }

    const auto valueBox = m_level.getValueBox();

    if (! valueBox.isEmpty())
    {
        const auto text = getValueText();

        if (text.isNotEmpty())
        {
            g.setColour (m_textValueColour);
            g.setFont (m_font);
            g.drawFittedText (text, valueBox, juce::Justification::centred, 1);
        }
    }
}

void MeterChannel::mouseMove (const juce::MouseEvent& e)
{
    // The header starts at y 0, so its height alone marks its lower edge.
    const auto overHeader = e.y < m_header.getHeight();

    if (overHeader != m_overHeader)
    {
        m_overHeader = overHeader;
        addDirty (m_header);
    }

    const auto valueBox = m_level.getValueBox();
    // An empty box can sit at y 0, where the comparison alone would take the whole channel for the
    // value box.
    const auto overValue = e.y >= valueBox.getY() && ! valueBox.isEmpty();

    if (overValue != m_overValue)
    {
        m_overValue = overValue;

        if (overValue)
        {
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            setTooltip (clearPeakTooltip);
        }

        // Only marks the area; the repaint comes with the next refresh.
        addDirty (valueBox);
    }

    if (! m_overHeader && ! m_overValue)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MeterChannel::mouseExit (const juce::MouseEvent&)
{
    // Both flags are cleared so that the next mouseMove over the header or the box counts as
    // entering it again.
    m_overHeader = false;
    m_overValue = false;
    repaint();
}

void MeterChannel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    const auto valueBox = m_level.getValueBox();

    // Only a double-click on the value box clears this channel's peak. The strip listens to the
    // same click and may clear the other channels as well.
    if (e.y < m_header.getHeight() || valueBox.isEmpty() || e.y < valueBox.getY())
        return;

    resetPeakHold();
}

} // namespace vyd::SoundMeter
