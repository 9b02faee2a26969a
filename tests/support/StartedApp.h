#pragma once

#include "app/QuorvelApplication.h"
#include "ui/main/MainComponent.h"

#include <memory>

namespace qrvtest
{

// The application object started by hand, as the framework would: constructed and initialised
// (its window needs a display), shut down and destroyed at the end of the scope. The settings
// file of the test's HOME is used as it is.
class StartedApp
{
public:
    StartedApp();
    ~StartedApp();

    qrv::QuorvelApplication& app() { return *m_app; }
    qrv::MainComponent& mainComponent();
    qrv::CommandManager& commands() { return m_app->getCommandManager(); }
    qrv::MainAudioProcessor& engine() { return qrv::QuorvelApplication::getAudioProcessor(); }
    juce::ValueTree& state() { return qrv::QuorvelApplication::getApplicationState(); }

    // Shuts down and destroys the application now.
    void stop();

    juce::ApplicationCommandInfo info (juce::CommandID id);
    bool isActive (juce::CommandID id) { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
    bool isTicked (juce::CommandID id) { return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }
    bool perform (juce::CommandID id);

    // Performs the command and returns the text it flashed in the status line; empty when it
    // flashed nothing.
    juce::String performAndFlash (juce::CommandID id);

private:
    std::unique_ptr<qrv::QuorvelApplication> m_app;
};

} // namespace qrvtest
