#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/matrix/SliderMatrix.h"
#include "kor/matrix/SliderMatrixHeaderComponent.h"

namespace kor
{

// A slider matrix in a scrolling viewport with its two header strips: the input header on the
// left names the rows, the output header on top names the columns. Keeps the headers aligned with
// the matrix and turns their solo, mute and "all" buttons into the matrix's row and column flags.
// In total mode bit 0 of each flag set is the total's slot; bit 0 of the row flags is mute-all.
class SliderMatrixView : public RefreshingComponent
{
public:
    // A viewport that tells its owner when the visible area moves.
    class CallBackViewport : public juce::Viewport
    {
    public:
        ~CallBackViewport() override { onVisibleAreaChanged = nullptr; }

        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }

        std::function<void()> onVisibleAreaChanged;
    };

    SliderMatrixView();
    ~SliderMatrixView() override;

    void setTotalLabel (const juce::String& label);
    void headerButtonClicked (bool columns, int channel, SliderMatrixHeaderComponent::ButtonType type, bool state);
    void toggleMuteAll();
    bool isMuteAll() const noexcept;

    SliderMatrix& getMatrix() noexcept { return m_matrix; }
    const SliderMatrix& getMatrix() const noexcept { return m_matrix; }
    SliderMatrixHeaderComponent& getInputHeader() noexcept { return m_inputHeader; }
    SliderMatrixHeaderComponent& getOutputHeader() noexcept { return m_outputHeader; }
    CallBackViewport& getViewport() noexcept { return m_viewport; }

    // Called after every solo, mute or mute-all change.
    std::function<void()> onChange;

    // The rows that name the grid and its two headers and give them their accessible title and
    // description (the same rows as the application's command table).
    static const CommandEntry matrixRow, inputRow, outputRow;

    void paint (juce::Graphics&) override { clearDirty(); }
    void resized() override;
    void reset() override { clearDirty(); }
    void refresh (bool force) override;

private:
    CallBackViewport m_viewport;
    SliderMatrix m_matrix;
    SliderMatrixHeaderComponent m_outputHeader;
    SliderMatrixHeaderComponent m_inputHeader;
    bool m_headersVisible = true;
    int m_spacing = 5; // the look's first metric: space between the headers and the viewport

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderMatrixView)
};

} // namespace kor
