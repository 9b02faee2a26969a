#include "app/CommandManager.h"

namespace qrv
{

CommandManager::CommandManager() = default;

CommandManager::~CommandManager()
{
    m_commandManager.setFirstCommandTarget (nullptr);
}

juce::ApplicationCommandTarget* CommandManager::getNextCommandTarget()
{
    return nullptr;
}

void CommandManager::getAllCommands (juce::Array<juce::CommandID>&)
{
}

void CommandManager::getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&)
{
}

bool CommandManager::perform (const InvocationInfo&)
{
    return false;
}

} // namespace qrv
