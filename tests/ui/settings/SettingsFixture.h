#pragma once

#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/settings/SettingsPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qrvtest
{

// The program started with no settings file, as on a first run, and a settings panel of the
// size the settings screen gives it, with its three option pages filled as the main window fills them.
class SettingsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        settingsFile().getParentDirectory().deleteRecursively();
        app = std::make_unique<StartedApp>();
    }

    void TearDown() override
    {
        panel.reset();
        app.reset();
        settingsFile().getParentDirectory().deleteRecursively();
    }

    qrv::SettingsPanel& makePanel()
    {
        panel = std::make_unique<qrv::SettingsPanel>();
        panel->getOptionsPage().buildProperties();
        panel->getAnalysisPage().buildProperties();
        panel->getViewPage().buildProperties();
        panel->setSize (580, 520);
        panel->setVisible (true);
        return *panel;
    }

    juce::ValueTree& state() { return app->state(); }

    std::unique_ptr<StartedApp> app;
    std::unique_ptr<qrv::SettingsPanel> panel;
};

// Every descendant of root of this type, depth-first in child order.
template <class Type>
std::vector<Type*> findAll (juce::Component& root)
{
    std::vector<Type*> found;

    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);

        const auto below = findAll<Type> (*child);
        found.insert (found.end(), below.begin(), below.end());
    }

    return found;
}

// The editor on a page whose label shows this name, or null.
template <class Type = juce::PropertyComponent>
Type* findEditor (juce::Component& page, const juce::String& name)
{
    for (auto* editor : findAll<juce::PropertyComponent> (page))
        if (editor->getName() == name)
            return dynamic_cast<Type*> (editor);

    return nullptr;
}

} // namespace qrvtest
