/*
 * Turns a progress report into a bar update and a swap between the bars and the status label. The
 * MainComponent overload passes its status panel's parts to the other one, then lays the strip out
 * again.
 */
#include "ui/panels/AnalysisProgress.h"

#include "ui/main/MainComponent.h"

namespace qrv
{

void showAnalysisProgress (kor::ProgressBars& bars, juce::Component& statusLabel, const juce::String& taskName,
                           double fraction, const juce::String& text)
{
    bars.update (taskName, juce::jlimit (0.0, 1.0, fraction), text);

    // Counted after the update, so a task that this report ends no longer hides the label.
    const bool running = bars.getNumRunning() > 0;
    bars.setVisible (running);
    statusLabel.setVisible (! running);
}

void showAnalysisProgress (MainComponent& mainComponent, const juce::String& taskName, double fraction,
                           const juce::String& text)
{
    auto& statusPanel = mainComponent.getStatusPanel();
    showAnalysisProgress (statusPanel.getProgressBars(), statusPanel.getStatusLabel(), taskName, fraction, text);

    // The label or the bars take their place in the strip.
    statusPanel.resized();
}

} // namespace qrv
