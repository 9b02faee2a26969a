#include "support/TestEnvironment.h"

#include "support/XDisplay.h"

#include <cstdlib>

#include <unistd.h>

namespace qrvtest
{

namespace
{
juce::File& homeFolder()
{
    static juce::File folder;
    return folder;
}
}

void JuceEnvironment::SetUp()
{
    auto& home = homeFolder();
    // Test processes run side by side: the process id keeps their homes apart.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("quorvel-test-home-" + juce::String (static_cast<int> (getpid())), {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    // Window-manager atoms must exist before the framework opens the display.
    if (std::getenv ("DISPLAY") != nullptr)
        XDisplay().internWindowManagerAtoms();

    m_juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void JuceEnvironment::TearDown()
{
    m_juce.reset();
    homeFolder().deleteRecursively();
}

const juce::File& JuceEnvironment::getHome()
{
    return homeFolder();
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

} // namespace qrvtest
