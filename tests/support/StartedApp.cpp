#include "support/StartedApp.h"

#include "support/HeadlessAudioDevice.h"
#include "support/TestEnvironment.h"

namespace qrvtest
{

namespace
{
// Stands in the status line before a command runs, so that a new text can be told from an old one.
const juce::String nothingFlashed = "\x01";
}

StartedApp::StartedApp() : m_app (std::make_unique<qrv::QuorvelApplication>())
{
    // The display's pointer rests in the corner, away from the window: a pointer left over the
    // window would put hints into the status line that no test asked for.
    juce::Desktop::setMousePosition ({ 0, 0 });
    // The engine opens the headless device, never a real one.
    addHeadlessDeviceType (qrv::QuorvelApplication::getAudioProcessor().getDeviceManager());
    m_app->initialise ({});

    // Start-up opens the welcome tour on a first start; tests begin as a user who closed it.
    if (auto* mainComponent = qrv::QuorvelApplication::getMainComponent(); mainComponent != nullptr && mainComponent->isTourOpen())
    {
        mainComponent->closeTour();
        // Closed long before any press the test makes.
        mainComponent->setMenuFlag (false);
    }
}

StartedApp::~StartedApp()
{
    stop();
}

void StartedApp::stop()
{
    if (m_app == nullptr)
        return;

    m_app->shutdown();
    m_app.reset();
}

qrv::MainComponent& StartedApp::mainComponent()
{
    auto* mainComponent = qrv::QuorvelApplication::getMainComponent();
    jassert (mainComponent != nullptr);
    return *mainComponent;
}

juce::ApplicationCommandInfo StartedApp::info (juce::CommandID id)
{
    juce::ApplicationCommandInfo result (id);
    commands().getCommandInfo (id, result);
    return result;
}

bool StartedApp::perform (juce::CommandID id)
{
    return commands().perform (juce::ApplicationCommandTarget::InvocationInfo (id));
}

juce::String StartedApp::performAndFlash (juce::CommandID id)
{
    auto& status = mainComponent().getStatusPanel();
    qrv::QuorvelApplication::flashStatus (nothingFlashed, true);
    runMessageLoopUntil ([&] { return status.getShownText() == nothingFlashed; }, 2000);

    perform (id);
    runMessageLoopUntil ([&] { return status.getShownText() != nothingFlashed; }, 300);

    const auto shown = status.getShownText();
    return shown == nothingFlashed ? juce::String() : shown;
}

} // namespace qrvtest
