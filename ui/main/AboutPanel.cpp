#include "ui/main/AboutPanel.h"

#include "app/ProductIdentity.h"

namespace qrv
{

AboutPanel::AboutPanel()
{
    setName ("about_panel");
    setOpaque (true);
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (20.0f);
    const auto product = getProductInfo();
    g.drawText (juce::String (product.name) + " " + product.version, getLocalBounds(), juce::Justification::centred);
}

void AboutPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

} // namespace qrv
