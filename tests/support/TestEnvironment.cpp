#include "support/TestEnvironment.h"

#include "support/XDisplay.h"

#include <cstdlib>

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
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("quorvel-test-home-" + juce::Uuid().toString(), {}, false);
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
