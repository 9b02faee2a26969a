#include "ui/settings/SettingsPanel.h"

namespace qrv
{

SettingsPanel::SettingsPanel()
{
    setName ("settings_panel");
    setOpaque (true);
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (20.0f);
    g.drawText ("Settings", getLocalBounds(), juce::Justification::centred);
}

void SettingsPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

} // namespace qrv
