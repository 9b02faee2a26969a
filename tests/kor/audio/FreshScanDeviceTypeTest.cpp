#include "kor/audio/FreshScanDeviceType.h"

#include "support/TestEnvironment.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

namespace
{
// An ALSA device in the user's configuration that plays into nothing.
juce::String nullPcm (const juce::String& id, const juce::String& description)
{
    return "pcm." + id + " {\n    type plug\n    slave.pcm \"null\"\n    hint.description \"" + description + "\"\n}\n";
}

// The user's ALSA configuration, read anew by the library (as at a start): its devices stand for
// cards that come and go.
void writeAlsaConfig (const juce::String& text)
{
    ASSERT_TRUE (qrvtest::JuceEnvironment::getHome().getChildFile (".asoundrc").replaceWithText (text));
    snd_config_update_free_global();
}
} // namespace

// An interface that is switched on while the program runs is listed at the next look, while the
// device that was open before goes on being found; the framework's own type keeps its first list.
TEST (FreshScanDeviceType, ASecondScanListsADeviceThatCameAndStillFindsTheOpenOne)
{
    writeAlsaConfig (nullPcm ("desk_a", "Desk Speakers"));

    kor::FreshScanDeviceType type ([] { return juce::AudioIODeviceType::createAudioIODeviceType_ALSA(); });
    std::unique_ptr<juce::AudioIODeviceType> framework (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    EXPECT_EQ (type.getTypeName(), "ALSA");

    type.scanForDevices();
    framework->scanForDevices();
    ASSERT_TRUE (type.getDeviceNames (false).contains ("Desk Speakers"));
    EXPECT_FALSE (type.getDeviceNames (false).contains ("Studio Monitors A"));

    std::unique_ptr<juce::AudioIODevice> open (type.createDevice ("Desk Speakers", {}));
    ASSERT_NE (open, nullptr);
    const auto indexBefore = type.getIndexOfDevice (open.get(), false);
    EXPECT_EQ (type.getDeviceNames (false)[indexBefore], "Desk Speakers");

    writeAlsaConfig (nullPcm ("desk_a", "Desk Speakers") + nullPcm ("studio_a", "Studio Monitors A"));
    type.scanForDevices();
    framework->scanForDevices();

    const auto names = type.getDeviceNames (false);
    EXPECT_TRUE (names.contains ("Studio Monitors A"));
    EXPECT_FALSE (framework->getDeviceNames (false).contains ("Studio Monitors A")) << "the framework's type looks again after all";
    const auto indexAfter = type.getIndexOfDevice (open.get(), false);
    ASSERT_GE (indexAfter, 0);
    EXPECT_EQ (names[indexAfter], "Desk Speakers");

    std::unique_ptr<juce::AudioIODevice> came (type.createDevice ("Studio Monitors A", {}));
    ASSERT_NE (came, nullptr);
    EXPECT_EQ (came->getName(), "Studio Monitors A");

    // A device that went is no longer listed.
    writeAlsaConfig (nullPcm ("studio_a", "Studio Monitors A"));
    type.scanForDevices();
    EXPECT_FALSE (type.getDeviceNames (false).contains ("Desk Speakers"));

    qrvtest::JuceEnvironment::getHome().getChildFile (".asoundrc").deleteFile();
    snd_config_update_free_global();
}
