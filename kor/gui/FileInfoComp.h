#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kor
{

// A titled frame ("File Info") around a preview of the highlighted file.
class FileInfoComp : public juce::Component
{
public:
    // The preview may be null; it takes the row's name and texts.
    FileInfoComp (std::unique_ptr<juce::FilePreviewComponent> preview, const CommandEntry& row);
    ~FileInfoComp() override;

    juce::FilePreviewComponent* getPreview() const noexcept { return m_preview.get(); }
    juce::Label& getTitle() noexcept { return m_title; }

    void resized() override;

private:
    juce::Label m_title;
    std::unique_ptr<juce::FilePreviewComponent> m_preview;
    Look::Metrics m_metrics;
    CommandEntry m_row;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileInfoComp)
};

} // namespace kor
