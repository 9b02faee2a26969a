/*
 * Arranges a row of meter channels with a dB label strip at the right edge and drives their
 * refreshes, either by its own timer or through calls to refresh. The channels are built from a
 * channel layout and hold their own copies of options, font and segments, so setters here pass
 * changes on to them. resized picks normal or minimal mode for the row as a whole, and places the
 * channels before the strip, which takes its vertical extent from the first one.
 */
#include "vyd/meter/MetersComponent.h"

#include <cmath>

namespace vyd::SoundMeter
{

namespace
{
constexpr int labelStripWidth = 30;
constexpr float maximumChannelWidth = 500.0f;
constexpr int minimalHeight = 150;
constexpr int minimalChannelWidth = 30;
} // namespace

MetersComponent::MetersComponent (const Options& options, const juce::AudioChannelSet& layout, const juce::StringArray& names)
    : m_options (options),
      m_labelStrip (options, { 5, 0, 0, 0 }, "label_strip", true, 0),
      m_channelLayout (layout)
{
    // The name is the command-table key whose description the hint line shows.
    setName ("meters_panel");
    m_labelStrip.setVisible (true);
    // Adds the strip without touching its visibility, which was set just above.
    addChildComponent (m_labelStrip);
    startTimerHz (juce::roundToInt (Level::clampRefreshRate (m_options.refreshRate)));
    createChannels (layout, names);
}

MetersComponent::~MetersComponent()
{
    // Stopped first, so that no later tick reaches channels that are being removed.
    stopTimer();
    deleteChannels();
}

void MetersComponent::createChannels (const juce::AudioChannelSet& layout, const juce::StringArray& names)
{
    for (int i = 0; i < layout.size(); ++i)
    {
        const auto type = static_cast<int> (layout.getTypeOfChannel (i));
        auto* channel = new MeterChannel (m_options, { 0, 1, 0, 0 }, "meters_panel", false, type);
        channel->setFont (m_font);
        // The strip sees double-clicks on every channel and its children.
        channel->addMouseListener (this, true);
        // The channel's constructor has already set its visibility from the enabled option, and
        // adding it this way keeps that.
        addChildComponent (channel);
        m_channels.add (channel);
    }

    // Needs the complete row with its font set, because the preferred width comes from the widest
    // label.
    setChannelNames (names);

    for (auto* channel : m_channels)
    {
        channel->getLevel().setMeterSegments (m_segments);

        if (channel->isShowing())
            channel->repaint();
    }
}

void MetersComponent::deleteChannels()
{
    // Going backwards keeps the indices still to be visited valid while entries are removed.
    for (int i = m_channels.size(); --i >= 0;)
    {
        m_channels[i]->removeMouseListener (this);
        m_channels.remove (i);
    }
}

void MetersComponent::setChannelNames (const juce::StringArray& names)
{
    if (m_channels.isEmpty())
        return;

    auto widest = static_cast<float> (labelStripWidth);

    for (int i = 0; i < m_channels.size(); ++i)
    {
        auto* channel = m_channels[i];

        // An empty entry in the list leaves that channel's name alone and adds nothing to the
        // width; channels beyond the end of the list count with their type name.
        if (i < names.size())
        {
            if (names[i].isNotEmpty())
            {
                channel->setChannelName (names[i]);
                widest = juce::jmax (widest, channel->getNameWidth());
            }
        }
        else
        {
            widest = juce::jmax (widest, channel->getTypeNameWidth());
        }
    }

    // Without names the headers show channel types, and a shared width lets them shorten together.
    if (names.isEmpty())
        for (auto* channel : m_channels)
            channel->setCommonLabelWidth (widest);

    const auto n = m_channels.size();
    // Two channels with a widest label of 40 px give 80 + 4 + 35 = 119 px.
    m_preferredWidth = static_cast<int> (widest * static_cast<float> (n)) + 2 * n + 35;
}

void MetersComponent::setOptions (const Options& options)
{
    m_options = options;

    for (auto* channel : m_channels)
        channel->setOptions (options);

    m_labelStrip.setOptions (options);
}

void MetersComponent::setRefreshRate (float hz)
{
    m_options.refreshRate = hz;

    auto apply = [hz] (MeterChannel& channel)
    {
        // Goes to the level directly, since the channel's setOptions would also set visibility and
        // header and force a refresh.
        auto options = channel.getLevel().getOptions();
        options.refreshRate = hz;
        channel.getLevel().setMeterOptions (options);
    };

    apply (m_labelStrip);

    for (auto* channel : m_channels)
        apply (*channel);

    // With outside timing the timer stays stopped and only the stored rates change.
    if (m_useOwnTimer)
    {
        stopTimer();
        startTimerHz (juce::roundToInt (Level::clampRefreshRate (hz)));
    }
}

void MetersComponent::setDecay (float decayMs)
{
    m_options.decayTime = decayMs;

    // The label strip is left out, as it draws no bar that could fall.
    for (auto* channel : m_channels)
    {
        auto options = channel->getLevel().getOptions();
        options.decayTime = decayMs;
        channel->getLevel().setMeterOptions (options);
    }
}

void MetersComponent::setFont (const juce::Font& font)
{
    m_font = font;

    for (auto* channel : m_channels)
        channel->setFont (font);

    m_labelStrip.setFont (font);
}

void MetersComponent::setMeterSegments (const std::vector<SegmentOptions>& segments)
{
    // Kept for channels that createChannels builds later.
    m_segments = segments;

    for (auto* channel : m_channels)
    {
        channel->getLevel().setMeterSegments (segments);

        if (channel->isShowing())
            channel->repaint();
    }
}

void MetersComponent::useInternalTiming (bool useOwnTimer)
{
    m_useOwnTimer = useOwnTimer;

    // From here on the bars move only when refresh is called from outside.
    if (! useOwnTimer)
        stopTimer();
}

void MetersComponent::useGradients (bool useGradient)
{
    for (auto* channel : m_channels)
    {
        auto options = channel->getOptions();
        options.useGradient = useGradient;
        channel->setOptions (options);
    }
}

void MetersComponent::clearPeakHold()
{
    for (auto* channel : m_channels)
        channel->resetPeakHold();
}

void MetersComponent::enable()
{
    m_options.enabled = true;

    for (auto* channel : m_channels)
    {
        channel->setEnabled (true);
        channel->setVisible (true);
    }

    m_labelStrip.setEnabled (true);
    m_labelStrip.setVisible (true);

    // Comes after the channels are made visible, because hidden ones skip their refresh.
    if (isShowing() && ! m_channels.isEmpty())
        refresh (true);
}

void MetersComponent::refresh (bool force)
{
    m_labelStrip.refresh (force);

    for (auto* channel : m_channels)
        channel->refresh (force);
}

void MetersComponent::timerCallback()
{
    if (isShowing() && ! m_channels.isEmpty())
        refresh (false);
}

void MetersComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // Receives double-clicks from the channels too. While they are ignored here, a channel still
    // clears its own peak from its value box.
    if (! m_options.ignoreDoubleClick && ! m_channels.isEmpty())
        clearPeakHold();
}

void MetersComponent::setColours()
{
    // If neither the component nor the look-and-feel has the colour, the previous one stays.
    if (isColourSpecified (backgroundColourId))
        m_backgroundColour = findColour (backgroundColourId);
    else if (getLookAndFeel().isColourSpecified (backgroundColourId))
        m_backgroundColour = getLookAndFeel().findColour (backgroundColourId);
}

void MetersComponent::visibilityChanged()
{
    setColours();
}

void MetersComponent::lookAndFeelChanged()
{
    setColours();
}

void MetersComponent::paint (juce::Graphics& g)
{
    if (! m_backgroundColour.isTransparent())
        g.fillAll (m_backgroundColour);
}

void MetersComponent::resized()
{
    if (m_channels.isEmpty())
        return;

    const auto width = static_cast<float> (getWidth());
    const auto height = getHeight();
    const auto valueTextWidth = m_channels[0]->getFont().getStringWidthFloat ("-99.99");

    // A trial width that assumes the strip is shown. With 100 px and four channels it is 17.5 px,
    // which is below 30 and asks for minimal mode; without the strip each then gets 25 px.
    auto channelWidth = juce::jlimit (1.0f, maximumChannelWidth, (width - labelStripWidth) / static_cast<float> (m_channels.size()));
    auto minimal = height < minimalHeight || static_cast<int> (channelWidth) < minimalChannelWidth
                   || static_cast<float> (static_cast<int> (channelWidth)) < valueTextWidth;

    // The options may not allow minimal mode: the first channel tells what was taken.
    m_channels[0]->setMinimalMode (minimal);
    minimal = m_channels[0]->isMinimalModeActive();

    const auto labelWidth = minimal ? 0 : labelStripWidth;
    channelWidth = juce::jlimit (1.0f, maximumChannelWidth, (width - static_cast<float> (labelWidth)) / static_cast<float> (m_channels.size()));

    // Edges round halves to the even neighbour, so neighbouring channels share their edges.
    auto roundEven = [] (float v) { return static_cast<int> (std::nearbyint (v)); };
    auto x = 0.0f;
    auto remaining = width;

    for (auto* channel : m_channels)
    {
        // Set before the bounds, so that the layout they trigger already uses the right mode.
        channel->setMinimalMode (minimal);
        // The 1 px minimum can ask for more than there is: five channels in 3 px get 1, 1, 1, 0
        // and 0.
        const auto w = juce::jmin (channelWidth, remaining);
        // Rounding the running edges and not the widths avoids gaps: three channels in 101 px
        // without a strip have edges at 0, 34, 67 and 101.
        const auto left = roundEven (x), right = roundEven (x + w);
        channel->setBounds (left, 0, right - left, height);
        x += w;
        remaining -= w;
    }

    if (labelWidth == 0)
    {
        // An empty strip also skips its refreshes, which need a width and height of at least 1.
        m_labelStrip.setBounds (0, 0, 0, 0);
        return;
    }

    auto* first = m_channels[0];
    const auto header = first->getHeaderBounds();
    const auto meter = first->getLevel().getMeterArea();
    // The strip covers the first channel's header and meter area and cuts its own header and value
    // box from that, so with equal options its labels line up with the ticks.
    const auto vertical = header.isEmpty() ? meter : (meter.isEmpty() ? header : header.getUnion (meter));
    const auto stripWidth = juce::jmin (remaining, static_cast<float> (labelWidth));
    // Measured from the right edge: one channel in 1330 px stops at its 500 px limit, and the
    // strip still starts at 1300.
    const auto left = roundEven (width - stripWidth);
    m_labelStrip.setBounds (left, vertical.getY(), roundEven (width) - left, vertical.getHeight());

    auto options = m_labelStrip.getOptions();
    options.tickMarksEnabled = true;
    m_labelStrip.setOptions (options);
}

} // namespace vyd::SoundMeter
