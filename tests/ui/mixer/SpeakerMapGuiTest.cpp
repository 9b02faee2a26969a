#include "support/HeadlessAudioDevice.h"
#include "support/StartedApp.h"
#include "support/TestEnvironment.h"
#include "ui/mixer/SpeakerMapComponent.h"

#include <gtest/gtest.h>

namespace
{
juce::String speakerMap (qrvtest::StartedApp& app)
{
    return app.state()["speaker_map"].toString();
}

std::vector<int> selections (qrv::SpeakerMapComponent& map)
{
    std::vector<int> ids;

    for (int i = 0; i < map.getNumRows(); ++i)
        ids.push_back (map.getComboBox (i)->getSelectedId());

    return ids;
}
} // namespace

TEST (SpeakerMap, RowsFollowTheDeviceAndTheStoredMap)
{
    qrvtest::StartedApp app;
    auto& devices = app.engine().getDeviceManager();
    app.state().setProperty ("speaker_map", "0", nullptr);

    {
        // The default "0": left and right, and the map is written for the two outputs.
        qrv::SpeakerMapPanel panel (devices);
        auto& map = panel.getSpeakerMap();
        ASSERT_EQ (map.getNumRows(), 2);
        EXPECT_EQ (selections (map), std::vector<int> ({ 1, 2 }));
        EXPECT_EQ (speakerMap (app), "1,2");

        // Items: the stereo types only.
        EXPECT_EQ (map.getComboBox (0)->getNumItems(), 2);
        EXPECT_EQ (map.getComboBox (0)->getItemText (1), "Right");
        EXPECT_EQ (map.getComboBox (0)->getName(), "output_channel_assigned");
        EXPECT_EQ (map.getLabel (1)->getName(), "output_channel_label");

        // A change from elsewhere only moves the selections.
        app.state().setProperty ("speaker_map", "2,1", nullptr);
        EXPECT_EQ (selections (map), std::vector<int> ({ 2, 1 }));

        // Choosing in a row stores the map and hands it to the engine.
        map.getComboBox (1)->setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (speakerMap (app), "2,2");

        // Default: left and right again, stored.
        panel.getDefaultButton().triggerClick();
        qrvtest::runMessageLoopUntil ([&] { return speakerMap (app) == "1,2"; }, 2000);
        EXPECT_EQ (speakerMap (app), "1,2");
        EXPECT_EQ (selections (map), std::vector<int> ({ 1, 2 }));
    }

    // Opening the page again keeps a map made for these outputs; an entry that is no type of
    // their layout gives way to the layout's own type for its row, and the setting holds what
    // the rows show.
    struct Reopened
    {
        const char* stored;
        std::vector<int> shown;
        const char* storedAfter;
    };

    const Reopened reopened[] = {
        { "2,1", { 2, 1 }, "2,1" },
        { "2,7", { 2, 2 }, "2,2" },
        { "3,3", { 1, 2 }, "1,2" },
    };

    for (const auto& r : reopened)
    {
        SCOPED_TRACE (r.stored);
        app.state().setProperty ("speaker_map", r.stored, nullptr);
        qrv::SpeakerMapPanel panel (devices);
        EXPECT_EQ (selections (panel.getSpeakerMap()), r.shown);
        EXPECT_EQ (speakerMap (app), r.storedAfter);
    }

    {
        app.state().setProperty ("speaker_map", "2,1", nullptr);
        qrv::SpeakerMapPanel panel (devices);
        ASSERT_EQ (selections (panel.getSpeakerMap()), std::vector<int> ({ 2, 1 }));

        // Other outputs: the rows are rebuilt and the map written for them.
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "Headless 5.1";
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.setRange (0, 6, true);
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return panel.getSpeakerMap().getNumRows() == 6; }, 5000))
            << panel.getSpeakerMap().getNumRows();
        EXPECT_EQ (speakerMap (app), "1,2,3,4,5,6") << "other outputs take the new layout's own map";

        // Outputs ticked pair by pair: each new set of outputs starts from its layout's map; a
        // map chosen by hand holds while the outputs stay (a rate change reopens the same ones).
        const auto openOutputs = [&] (int count, double rate)
        {
            auto changed = devices.getAudioDeviceSetup();
            changed.outputChannels.clear();
            changed.outputChannels.setRange (0, count, true);
            changed.sampleRate = rate;
            return devices.setAudioDeviceSetup (changed, true).isEmpty()
                && qrvtest::runMessageLoopUntil ([&] { return panel.getSpeakerMap().getNumRows() == count; }, 5000);
        };

        ASSERT_TRUE (openOutputs (2, 48000.0));
        EXPECT_EQ (speakerMap (app), "1,2");
        ASSERT_TRUE (openOutputs (4, 48000.0));
        EXPECT_EQ (speakerMap (app), "1,2,5,6");
        ASSERT_TRUE (openOutputs (6, 48000.0));
        EXPECT_EQ (speakerMap (app), "1,2,3,4,5,6");
        panel.getSpeakerMap().getComboBox (2)->setSelectedId (4, juce::sendNotificationSync);
        panel.getSpeakerMap().getComboBox (3)->setSelectedId (3, juce::sendNotificationSync);
        // A row of the rebuilt page is a new one.
        panel.getSpeakerMap().getComboBox (0)->getProperties().set ("before", true);
        ASSERT_TRUE (openOutputs (6, 44100.0));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! panel.getSpeakerMap().getComboBox (0)->getProperties().contains ("before"); }, 5000));
        EXPECT_EQ (speakerMap (app), "1,2,4,3,5,6") << "the map chosen for these outputs holds";

        // A map set elsewhere with an entry no row can show: the next rebuild for the same
        // outputs keeps the rest and stores what the rows show.
        app.state().setProperty ("speaker_map", "1,2,4,3,5,99", nullptr);
        panel.getSpeakerMap().getComboBox (0)->getProperties().set ("before", true);
        ASSERT_TRUE (openOutputs (6, 48000.0));
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! panel.getSpeakerMap().getComboBox (0)->getProperties().contains ("before"); }, 5000));
        EXPECT_EQ (selections (panel.getSpeakerMap()), std::vector<int> ({ 1, 2, 4, 3, 5, 6 }));
        EXPECT_EQ (speakerMap (app), "1,2,4,3,5,6");

        // Rows keep 25 px and scroll in a short window.
        panel.setSize (400, 120);
        EXPECT_EQ (panel.getSpeakerMap().getHeight(), 6 * 25);
        EXPECT_EQ (panel.getSpeakerMap().getComboBox (5)->getY(), 125);
    }
}
