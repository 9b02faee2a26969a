#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qrv
{

class AnalyzerPanel;
class MainAudioProcessor;
class MainComponent;

// What the status line shows for the pointer: the hint of the control under it and the value
// under it in the analysis views.
namespace PointerHints
{
// What the value readout needs of the views and the engine.
struct ReadoutSource
{
    bool spectrogramReady = false;                    // the spectrogram holds an image
    juce::Range<double> verticalRange { 0.0, 1.0 };   // the spectrogram view's, fractions 0..1
    int fftOrder = 12;                                // the spectrogram's FFT size is 2^order
    double sampleRate = 0.0;                          // the spectrogram's
    const std::vector<float>* scaleTable = nullptr;   // row-to-bin table of a log or bark scale
    float octaves = 0.0f;                             // octaves the spectrum analyzer shows
};

// The readout's data as the analyzer panel's views and the engine's spectrum analyzer hold it now.
ReadoutSource makeReadoutSource (AnalyzerPanel& analyzerPanel, MainAudioProcessor& engine);

// " [D#0]": the name of the MIDI note nearest to the frequency, middle C in octave 4; empty
// outside notes 0 to 127.
juce::String noteSuffix (double frequency);

// The value under the pointer for an analyzer mode, x and y the pointer's position in the view
// as fractions 0..1 from the left and top edges; empty where the mode shows no value there.
juce::String valueText (int mode, float x, float y, const ReadoutSource& source);

// The hint of a control from the command-table row named like it (by key, else by display
// name): the command's description, or the row's hint while the control or a parent is
// disabled. metadataType and metadataOpen choose the text of "Show Metadata". Empty without a row.
juce::String findHint (const juce::Component& component, int metadataType, bool metadataOpen);

// The main component's pointer operations, for itself and every child it listens to; the event's
// component is the one under the pointer.
// Over the analyzer view with a file open: the cursor time and the value under the pointer.
void pointerMoved (MainComponent& main, const juce::MouseEvent& event);
// The hint line, unless "show_tooltips" is off.
void pointerEntered (MainComponent& main, const juce::MouseEvent& event);
// Clears the hint line.
void pointerExited (MainComponent& main, const juce::MouseEvent& event);
// A right press opens the context menu for the component, except on a progress bar or while
// blocked; true when it opened.
bool pointerPressed (MainComponent& main, const juce::MouseEvent& event, bool menuBlocked);
} // namespace PointerHints

} // namespace qrv
