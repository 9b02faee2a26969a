#include "ui/panels/AnalysisProgress.h"

#include "ui/main/MainComponent.h"

#include <type_traits>
#include <utility>

namespace qrv
{

void showAnalysisProgress (kor::ProgressBars& bars, juce::Component& statusLabel, const juce::String& taskName,
                           double fraction, const juce::String& text)
{
    bars.update (taskName, juce::jlimit (0.0, 1.0, fraction), text);

    const bool running = bars.getNumRunning() > 0;
    bars.setVisible (running);
    statusLabel.setVisible (! running);
}

namespace
{
// A status panel that hosts progress bars beside its status label.
template <typename Panel, typename = void>
struct HostsProgressBars : std::false_type
{
};

template <typename Panel>
struct HostsProgressBars<Panel, std::void_t<decltype (std::declval<Panel&>().getProgressBars()),
                                            decltype (std::declval<Panel&>().getStatusLabel())>> : std::true_type
{
};

template <typename Panel>
void showInStatusPanel (Panel& panel, const juce::String& taskName, double fraction, const juce::String& text)
{
    if constexpr (HostsProgressBars<Panel>::value)
    {
        showAnalysisProgress (panel.getProgressBars(), panel.getStatusLabel(), taskName, fraction, text);
        panel.resized();
    }
    else
    {
        juce::ignoreUnused (panel, taskName, fraction, text);
    }
}
} // namespace

void showAnalysisProgress (MainComponent& mainComponent, const juce::String& taskName, double fraction,
                           const juce::String& text)
{
    showInStatusPanel (mainComponent.getStatusPanel(), taskName, fraction, text);
}

} // namespace qrv
