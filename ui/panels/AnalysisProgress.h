#pragma once

#include "kor/gui/ProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

class MainComponent;

// One progress report of a long analysis in a bar container: the task's bar is made, moved on or
// removed (at 1; the fraction is clamped to 0..1). The bars take the status label's place while
// any task of the container runs, whichever task reported last.
void showAnalysisProgress (kor::ProgressBars& bars, juce::Component& statusLabel, const juce::String& taskName,
                           double fraction, const juce::String& text);

// The same in the main component's status panel.
void showAnalysisProgress (MainComponent& mainComponent, const juce::String& taskName, double fraction,
                           const juce::String& text);

} // namespace qrv
