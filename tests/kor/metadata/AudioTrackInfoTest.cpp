/*
 * Builds a track record from its index alone and checks every other value it starts with, then
 * checks that a copied record has a channel set of its own.
 */
#include "kor/metadata/AudioTrackInfo.h"

#include <gtest/gtest.h>

TEST (AudioTrackInfo, DefaultRecordAndIndependentCopies)
{
    const kor::AudioTrackInfo record (5);
    EXPECT_EQ (record.index, 5);
    EXPECT_EQ (record.interleaveIndex, -1);
    EXPECT_EQ (record.channelType, 0);
    EXPECT_EQ (record.nonSpeakerType, 0);
    EXPECT_TRUE (record.channelSet.isDisabled());
    EXPECT_TRUE (record.name.isEmpty() && record.function.isEmpty() && record.speakerLabel.isEmpty());
    EXPECT_FALSE (record.fromLayout);

    kor::AudioTrackInfo source (0);
    source.name = "Dialogue";
    source.channelSet = juce::AudioChannelSet::stereo();

    auto copy = source;
    EXPECT_EQ (copy.name, "Dialogue");
    EXPECT_EQ (copy.channelSet, source.channelSet);

    // The equality above must be checked first, because this line makes the two sets differ on
    // purpose.
    copy.channelSet.addChannel (juce::AudioChannelSet::centre);
    EXPECT_EQ (source.channelSet, juce::AudioChannelSet::stereo());
}
