#include "ui/main/ToolbarPanel.h"

#include "app/CommandTable.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/ComponentColours.h"

namespace qrv
{

namespace
{
constexpr int toolbarRow = 4116;
const juce::Colour yellow (0xffffff00);
// The far edge of the background gradient.
constexpr float gradientShade = 0.8333333f;
}

ToolbarPanel::ToolbarPanel()
{
    setOpaque (true);

    if (const auto* entry = findCommandEntry (toolbarRow))
        kor::setComponentInfo (m_toolbar, *entry);

    m_toolbar.addDefaultItems (m_factory);
    addAndMakeVisible (m_toolbar);

    if (const auto* entry = findCommandEntry (toolbarRow))
        kor::setComponentInfo (*this, *entry);
}

ToolbarPanel::~ToolbarPanel()
{
    // Deleting a modal component takes it out of the modal manager.
    delete m_dialog.getComponent();
    m_toolbar.clear();
}

void ToolbarPanel::editToolbar()
{
    m_toolbar.setEditingActive (false);

    if (auto state = findApplicationState(); state.isValid())
        state.setProperty ("on_top", false, nullptr);

    delete m_dialog.getComponent();
    m_toolbar.showCustomisationDialog (m_factory, juce::Toolbar::allCustomisationOptionsEnabled);
    // The dialog has just entered the modal state on top of the others.
    m_dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);

    // The framework makes the dialog white, on which the look's light texts and icons can hardly
    // be seen: it takes the look's dialog colour, the body of the program's other windows.
    if (auto* dialog = dynamic_cast<juce::ResizableWindow*> (m_dialog.getComponent()))
        dialog->setBackgroundColour (kor::findColour (*this, kor::ToolbarColourIds::customisationDialogBackgroundColourId,
                                                      findColour (juce::ResizableWindow::backgroundColourId)));
}

void ToolbarPanel::refreshColours()
{
    m_toolbar.setColour (juce::ResizableWindow::backgroundColourId, yellow);
    m_backgroundColour = kor::findColour (*this, juce::Toolbar::backgroundColourId, yellow);
}

void ToolbarPanel::paint (juce::Graphics& g)
{
    const auto colour = m_toolbar.findColour (juce::Toolbar::backgroundColourId);
    const auto shade = [] (juce::uint8 channel) { return static_cast<juce::uint8> (channel * gradientShade); };
    const auto darker = juce::Colour (shade (colour.getRed()), shade (colour.getGreen()), shade (colour.getBlue()),
                                      colour.getAlpha());

    const auto end = m_toolbar.isVertical() ? juce::Point<float> ((float) m_toolbar.getWidth() - 1.0f, 0.0f)
                                            : juce::Point<float> (0.0f, (float) m_toolbar.getHeight() - 1.0f);
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, darker, end.x, end.y, false));
    g.fillAll();
}

void ToolbarPanel::resized()
{
    m_toolbar.setBounds (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));
}

void ToolbarPanel::refresh (bool force)
{
    if (force)
        repaint();
}

} // namespace qrv
