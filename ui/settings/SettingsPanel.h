#pragma once

#include "kor/gui/ColourIds.h"
#include "ui/mixer/SpeakerMapComponent.h"
#include "ui/settings/AudioPropsPanel.h"
#include "ui/settings/OptionsPanel.h"
#include "ui/settings/ShortcutPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The settings screen: six tabs ("Options", "View", "Analysis", "Keyboard", "Audio",
// "Speakers") and an "X" button at the right end of the tab bar that leaves the screen. The
// panel owns every page; the tabbed component only shows them.
class SettingsPanel : public juce::TabbedComponent,
                      public SettingsPanelColourIds
{
public:
    // The panel's own ids, not the tabbed component's of the same names.
    using SettingsPanelColourIds::backgroundColourId;
    using SettingsPanelColourIds::tabColourId;

    static constexpr int tabBarDepth = 25;

    SettingsPanel();
    ~SettingsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Its click callback is left to the owner, which switches back to the main screen.
    juce::TextButton& getCloseButton() noexcept { return m_closeButton; }

    ShortcutPanel& getKeyboardPage() noexcept { return m_keyboardPage; }
    AudioPropsPanel& getAudioPage() noexcept { return m_audioPage; }
    AnalysisOptionsPanel& getAnalysisPage() noexcept { return m_analysisPage; }
    ViewOptionsPanel& getViewPage() noexcept { return m_viewPage; }
    MiscOptionsPanel& getOptionsPage() noexcept { return m_optionsPage; }
    SpeakerMapPanel& getSpeakersPage() noexcept { return m_speakersPage; }

private:
    ShortcutPanel m_keyboardPage;
    AudioPropsPanel m_audioPage;
    AnalysisOptionsPanel m_analysisPage;
    ViewOptionsPanel m_viewPage;
    MiscOptionsPanel m_optionsPage;
    SpeakerMapPanel m_speakersPage;
    juce::TextButton m_closeButton;

    JUCE_DECLARE_NON_COPYABLE (SettingsPanel)
};

} // namespace qrv
