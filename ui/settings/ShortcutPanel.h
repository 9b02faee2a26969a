#pragma once

#include "kor/core/BaseComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace qrv
{

// The "Keyboard" tab: the framework's key-mapping editor on the application's key mappings,
// below a header strip. It keeps nothing itself: the application stores the mappings.
class ShortcutPanel : public kor::BaseComponent
{
public:
    static constexpr int headerHeight = 25;

    ShortcutPanel();
    ~ShortcutPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override {}

    // Null when the application has no key mappings.
    juce::KeyMappingEditorComponent* getEditor() const noexcept { return m_editor.get(); }
    juce::ConcertinaPanel& getHeader() noexcept { return m_concertina; }

private:
    juce::ConcertinaPanel m_concertina;
    juce::PropertyPanel m_headerPanel { "Keyboard Shortcuts" };
    std::unique_ptr<juce::KeyMappingEditorComponent> m_editor;

    JUCE_DECLARE_NON_COPYABLE (ShortcutPanel)
};

} // namespace qrv
