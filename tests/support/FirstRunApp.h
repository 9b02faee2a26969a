#pragma once

#include "support/SettingsFile.h"
#include "support/StartedApp.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrvtest
{

// Removes the settings folder of the test's HOME: the application started next meets no settings
// file (an earlier test's window size, say), as on a first run.
inline void removeSettingsFolder()
{
    settingsFile().getParentDirectory().deleteRecursively();
}

// Removes the settings folder when made.
struct NoSettingsFile
{
    NoSettingsFile() { removeSettingsFolder(); }
};

// A window test's fixture: the application started by hand with its main window, once
// Preparation (made first, destroyed last) has set the scene; by default no settings file.
template <typename Preparation = NoSettingsFile>
struct FirstRunApp : testing::Test
{
    qrv::MainComponent& main() { return app.mainComponent(); }
    juce::String shownStatus() { return main().getStatusPanel().getShownText(); }

    Preparation preparation;
    StartedApp app;
};

// The same for tests that stop or restart the application themselves: SetUp removes the settings
// folder and starts the application, TearDown stops it (when still running) and removes the
// settings folder again. Fixtures that extend either step call these first.
class FirstRunAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        removeSettingsFolder();
        app = std::make_unique<StartedApp>();
    }

    void TearDown() override
    {
        app.reset();
        removeSettingsFolder();
    }

    std::unique_ptr<StartedApp> app;
};

} // namespace qrvtest
