#include "support/TestEnvironment.h"

#include "kor/audio/ServerRequests.h"
#include "kor/core/ThreadKeeper.h"
#include "support/Fixtures.h"
#include "support/XDisplay.h"
#include "ui/main/MainComponent.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace qrvtest
{

namespace
{
constexpr int threadStopTimeoutMs = 5000;
constexpr int serverHeldThreadStopMs = 500;

juce::File& homeFolder()
{
    static juce::File folder;
    return folder;
}
}

void JuceEnvironment::SetUp()
{
    auto& home = homeFolder();
    home = createUniqueTempFolder ("quorvel-test-home");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    const auto runtime = home.getChildFile ("run");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    // Window-manager atoms must exist before the framework opens the display.
    if (std::getenv ("DISPLAY") != nullptr)
        XDisplay().internWindowManagerAtoms();
    else
        // With no DISPLAY the framework falls back to ":0.0", so a run meant to have no display
        // would attach to whatever server holds :0 at that moment (another program's virtual
        // display, say) and die when that server goes. Name a display no server answers
        // instead; programs the tests start inherit it.
        setenv ("DISPLAY", ":65535", 1);

    m_juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    // The update check of every main component asks a local folder, never the network.
    qrv::MainComponent::setUpdateBaseUrl (juce::URL (home.getChildFile ("updates")));

    // A first start would lay the welcome tour over the window of every test; its own tests
    // switch it on.
    qrv::MainComponent::setWelcomeTourAtStartEnabled (false);
}

void JuceEnvironment::TearDown()
{
    // No thread of a test (a folder still being read when its browser went) runs on while the
    // framework and the program's statics are torn down. A request to a sound server left waiting
    // (a test's server that never answered) ends with no asking, if ever: the others are given
    // only a short while then, as the program gives them.
    const bool serverLeftWaiting = kor::ServerRequests::isAnyLeftWaiting();
    EXPECT_EQ (kor::ThreadKeeper::stopAll (serverLeftWaiting ? serverHeldThreadStopMs : threadStopTimeoutMs), 0)
        << "threads left running at the end of the tests";

    // What is left may still use the framework whenever it ends: it stays, and the process ends
    // without its exit handlers (endsWithoutExitHandlers).
    if (isAnythingLeftRunning())
    {
        [[maybe_unused]] auto* kept = m_juce.release();
        return;
    }

    m_juce.reset();
    homeFolder().deleteRecursively();
}

bool JuceEnvironment::isAnythingLeftRunning()
{
    return kor::ServerRequests::isAnyLeftWaiting() || kor::ThreadKeeper::getNumRunning() > 0;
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

bool drainPostedCalls (int timeoutMs)
{
    const auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return runMessageLoopUntil ([done] { return done->load(); }, timeoutMs);
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

} // namespace qrvtest
