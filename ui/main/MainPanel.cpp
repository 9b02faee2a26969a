#include "ui/main/MainPanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"

namespace qrv
{

namespace
{
constexpr int resizerRow = 515; // "mixer_size"

int elapsedSince (double startMs)
{
    return static_cast<int> (juce::Time::getMillisecondCounter() - static_cast<juce::uint32> (startMs));
}
}

MainPanel::MainPanel()
{
    setName ("main_panel");

    if (const auto* row = findCommandEntry (resizerRow))
        kor::setComponentInfo (m_resizerBar, *row);
    else
        m_resizerBar.setName ("mixer_size");

    addAndMakeVisible (m_viewPanel);
    addAndMakeVisible (m_resizerBar);
    addAndMakeVisible (m_mixerPanel);

    // Negative sizes are shares of the width.
    m_layout.setItemLayout (0, minimumViewWidth, -1.0, -0.7);
    m_layout.setItemLayout (1, resizerSize, resizerSize, resizerSize);
    m_layout.setItemLayout (2, 1.0, -0.9, -0.3);
    resized();
}

MainPanel::~MainPanel()
{
    if (m_watermark != nullptr)
        removeChildComponent (m_watermark);
}

void MainPanel::setWatermark (juce::Drawable* watermark)
{
    if (m_watermark != nullptr)
        removeChildComponent (m_watermark);

    m_watermark = watermark;

    if (m_watermark != nullptr)
        addAndMakeVisible (m_watermark);

    resized();
}

int MainPanel::getMixerFullWidth()
{
    return m_mixerPanel.m_showRouting ? m_mixerPanel.getRoutingWidth() : m_mixerPanel.getThresholdWidth();
}

void MainPanel::startAnimation (int target)
{
    m_animationFrom = m_layout.getItemCurrentAbsoluteSize (0);
    m_animationTo = target;
    m_animationStart = juce::Time::getMillisecondCounter();

    // 0 is the value that means "at rest".
    if (m_animationStart == 0.0)
        m_animationStart = 1.0;
}

void MainPanel::toggleMixer()
{
    const int width = getWidth();
    const int mixerRoom = width - m_layout.getItemCurrentAbsoluteSize (0);
    const int largestMixer = juce::roundToInt (juce::jmin (static_cast<double> (width - minimumViewWidth), 0.9 * width));

    if (mixerRoom < getMixerFullWidth() && mixerRoom < largestMixer)
    {
        m_mixerPanel.m_showRouting = false;
        m_mixerPanel.resized();
        startAnimation (width - m_mixerPanel.getThresholdWidth());
    }
    else if (m_mixerPanel.m_showRouting)
    {
        // Back to a strip of two pixels per meter channel.
        startAnimation (width - (2 * m_mixerPanel.getMeters().getNumChannels() + 4));
        m_mixerPanel.m_showRouting = false;
        m_mixerPanel.resized();
    }
    else
    {
        m_mixerPanel.m_showRouting = true;
        m_mixerPanel.resized();
        startAnimation (width - m_mixerPanel.getRoutingWidth());
    }
}

void MainPanel::animateMixer (bool open)
{
    const int width = getWidth();
    startAnimation (open ? width - getMixerFullWidth() : width - (2 * m_mixerPanel.getMeters().getNumChannels() + 4));
}

void MainPanel::fitMixerToMeters()
{
    const int width = getWidth();
    const int viewSize = m_layout.getItemCurrentAbsoluteSize (0);

    // A mixer collapsed to its strip stays collapsed.
    if (viewSize < width - 2 * m_mixerPanel.getMeters().getNumChannels() - 11)
        startAnimation (width - getMixerFullWidth());
}

bool MainPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void MainPanel::filesDropped (const juce::StringArray& files, int, int)
{
    if (onFilesDropped)
        onFilesDropped (files);
}

void MainPanel::resized()
{
    if (m_watermark != nullptr && m_watermark->isVisible())
    {
        const int marginX = juce::roundToInt (getWidth() * 0.1);
        const int marginY = juce::roundToInt (getHeight() * 0.1);
        const juce::Rectangle<float> area (static_cast<float> (marginX), static_cast<float> (marginY),
                                           static_cast<float> (juce::jmax (0, getWidth() - 2 * marginX)),
                                           static_cast<float> (juce::jmax (0, getHeight() - 2 * marginY)));
        m_watermark->setTransformToFit (area, juce::RectanglePlacement::xMid);
        return;
    }

    juce::Component* items[] = { &m_viewPanel, &m_resizerBar, &m_mixerPanel };
    m_layout.layOutComponents (items, 3, 0, 0, getWidth(), getHeight(), false, true);
}

void MainPanel::reset()
{
    m_viewPanel.reset();

    auto& meters = m_mixerPanel.getMeters();

    for (int i = 0; i < meters.getNumChannels(); ++i)
        if (auto* channel = meters.getChannel (i))
            channel->setInputLevel (0.0f);

    if (meters.isShowing() && meters.getNumChannels() > 0)
        meters.refresh (true);

    auto& routing = m_mixerPanel.getRoutingMatrix();
    routing.getInputHeader().clearLevels();
    routing.getOutputHeader().clearLevels();

    showForEngineState();
    clearDirty();
}

void MainPanel::showForEngineState()
{
    const bool loaded = QuorvelApplication::isFileLoaded();

    if (m_watermark != nullptr)
        m_watermark->setVisible (! loaded);

    m_viewPanel.setVisible (loaded);
    m_resizerBar.setVisible (loaded);
    m_mixerPanel.setVisible (loaded);

    resized();
}

void MainPanel::refresh (bool force)
{
    if (m_animationStart != 0.0)
    {
        const int elapsed = elapsedSince (m_animationStart);
        int position = m_animationTo;

        if (elapsed < animationMs)
            position = m_animationFrom + static_cast<int> ((m_animationTo - m_animationFrom) * (elapsed / animationMs));
        else
            m_animationStart = 0.0;

        m_layout.setItemPosition (1, position);
        resized();
    }

    m_viewPanel.refresh (force);
    m_mixerPanel.refresh (force);
}

} // namespace qrv
