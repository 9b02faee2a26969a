#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// The application's command target: information about and performing of every command.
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

    juce::ApplicationCommandManager& getApplicationCommandManager() noexcept { return m_commandManager; }
    juce::KeyPressMappingSet* getKeyMappings() const noexcept { return m_commandManager.getKeyMappings(); }

private:
    juce::ApplicationCommandManager m_commandManager;

    JUCE_DECLARE_NON_COPYABLE (CommandManager)
};

} // namespace qrv
