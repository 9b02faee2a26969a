#pragma once

#include "kor/matrix/SliderMatrix.h"

namespace qrvtest
{

// Records what a slider matrix tells its listeners, one line per call.
struct MatrixRecorder : kor::SliderMatrix::Listener
{
    void cellValueChanged (int column, int row, float value) override { calls.add ("cell " + cell (column, row) + "=" + juce::String (value)); }
    void matrixChanged() override { calls.add ("matrix"); }
    void cellPressed (int column, int row) override { calls.add ("pressed " + cell (column, row)); }
    void cellReleased (int column, int row) override { calls.add ("released " + cell (column, row)); }

    static juce::String cell (int column, int row) { return juce::String (column) + "," + juce::String (row); }

    juce::StringArray calls;
};

} // namespace qrvtest
