#pragma once

#include "engine/MainAudioProcessor.h"
#include "kor/core/CommandEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The application's command target: information about and performing of every command of the
// command table. It keeps no state of its own: every answer comes from the live state of the
// engine, the main component and the "Application State" tree at the moment of the call.
// It holds the framework's command manager, which owns the key mappings.
class CommandManager : public juce::ApplicationCommandTarget
{
public:
    CommandManager();
    ~CommandManager() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // Changes the transport state, then has menus, buttons and keys ask for the commands' states.
    void changeState (MainAudioProcessor::State newState);

    juce::ApplicationCommandManager& getApplicationCommandManager() noexcept { return m_commandManager; }
    juce::KeyPressMappingSet* getKeyMappings() const noexcept { return m_commandManager.getKeyMappings(); }

private:
    juce::ApplicationCommandManager m_commandManager;

    JUCE_DECLARE_NON_COPYABLE (CommandManager)
};

// Fills a command's information from its row; a key code of 0 gives no default key.
void fillCommandInfo (const kor::CommandEntry& entry, int keyCode, int modifiers, bool active, bool ticked,
                      juce::ApplicationCommandInfo& result);

// The same with texts that depend on the state; the default key is always added.
void fillCommandInfoWithTexts (const juce::String& name, const juce::String& description, const juce::String& category,
                               int keyCode, int modifiers, bool active, bool ticked, juce::ApplicationCommandInfo& result);

// Flips a two-choice setting (texts: shown when it turns on, shown when it turns off) or cycles
// a setting through three or more choices (one text per choice), then flashes the text.
void toggleSetting (const kor::CommandEntry& entry, const juce::StringArray& texts);

// Brings the analyzer view of this mode (0 to 5) forward.
void showAnalyzerView (int mode);

} // namespace qrv
