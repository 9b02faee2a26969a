#pragma once

#include "support/SettingsFile.h"
#include "support/StartedApp.h"

#include <gtest/gtest.h>

namespace qrvtest
{

// Removes the settings folder of the test's HOME when made: the application started next meets
// no settings file (an earlier test's window size, say), as on a first run.
struct NoSettingsFile
{
    NoSettingsFile() { settingsFile().getParentDirectory().deleteRecursively(); }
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

} // namespace qrvtest
