/*
 * Checks how a finished loudness result becomes text in a metadata display tree, and how sample
 * peaks convert to decibels. Two helpers build the input: a fixed stereo result and a small tree
 * whose "Format" child receives the rows. Each test passes both to qrv::addLoudnessRows and reads
 * the tree back; the last calls the two peak conversions directly.
 */
#include "engine/LoudnessRows.h"

#include <gtest/gtest.h>

namespace
{
// The left figures are chosen for their decibels: 20*log10(0.98628) is -0.12 and 20*log10(0.12162)
// is -18.30. The right channel is silent, so it lands on the -200 floor.
kor::LoudnessResult<double> stereoResult()
{
    kor::LoudnessResult<double> r;
    r.rangeLow = -30.0;
    r.rangeHigh = -22.55;
    r.sampleMax = { 0.98628, 0.0 };
    r.sampleMin = { -0.12162, 0.0 };
    r.rmsLevels = { -18.3, -200.0 };
    return r;
}

juce::ValueTree display()
{
    juce::ValueTree tree ("tone.wav");
    tree.appendChild (juce::ValueTree ("File Data"), nullptr);
    tree.appendChild (juce::ValueTree ("Format"), nullptr);
    return tree;
}
} // namespace

TEST (LoudnessRows, RangeAndPerChannelNodesInOrder)
{
    const auto tree = display();
    qrv::addLoudnessRows (tree, { "Left", "Right" }, stereoResult());
    // A ValueTree is a handle to a shared node, so this one also sees what the second call below
    // changes.
    const auto format = tree.getChildWithName ("Format");

    // -22.55 - (-30.0) = 7.45.
    EXPECT_EQ (format["Loudness Range"].toString(), "Loudness range: 7.45 LU");
    ASSERT_EQ (format.getNumChildren(), 3);
    EXPECT_EQ (format.getChild (0).getType().toString(), "Maximum peak level");
    EXPECT_EQ (format.getChild (1).getType().toString(), "Minimum peak level");
    EXPECT_EQ (format.getChild (2).getType().toString(), "RMS");

    EXPECT_EQ (format.getChild (0)["Left"].toString(), "-0.12 dB");
    EXPECT_EQ (format.getChild (0)["Right"].toString(), "-200.00 dB") << "never above 0.0";
    EXPECT_EQ (format.getChild (1)["Left"].toString(), "-18.30 dB");
    EXPECT_EQ (format.getChild (1)["Right"].toString(), "-200.00 dB") << "smallest sample 0.0";
    EXPECT_EQ (format.getChild (2)["Left"].toString(), "-18.30 dB");
    EXPECT_EQ (format.getChild (2).getPropertyName (1).toString(), "Right");

    // A second result replaces the rows instead of adding three more nodes.
    auto second = stereoResult();
    second.rmsLevels = { -20.0, -21.0 };
    qrv::addLoudnessRows (tree, { "Left", "Right" }, second);
    ASSERT_EQ (format.getNumChildren(), 3);
    EXPECT_EQ (format.getChild (2)["Right"].toString(), "-21.00 dB");
}

TEST (LoudnessRows, ShortFilesHaveNoRangeAndMismatchedChannelsNoNodes)
{
    const auto tree = display();
    auto result = stereoResult();
    // Writes a range row first, so the check below proves that a later result without a range
    // removes it.
    qrv::addLoudnessRows (tree, { "Left", "Right" }, result);

    // Shorter than one short-term block: the range keeps its starting values.
    result.rangeLow = kor::LoudnessResult<double>().rangeLow;
    result.rangeHigh = kor::LoudnessResult<double>().rangeHigh;
    qrv::addLoudnessRows (tree, { "Left", "Right" }, result);
    EXPECT_FALSE (tree.getChildWithName ("Format").hasProperty ("Loudness Range"));

    const auto other = display();
    // Three names against two figures per channel: the range needs no names and is still written.
    qrv::addLoudnessRows (other, { "Left", "Right", "Centre" }, stereoResult());
    EXPECT_TRUE (other.getChildWithName ("Format").hasProperty ("Loudness Range"));
    EXPECT_EQ (other.getChildWithName ("Format").getNumChildren(), 0);

    // Without a "Format" child nothing is added, not even the missing node.
    juce::ValueTree noFormat ("x");
    qrv::addLoudnessRows (noFormat, { "Left", "Right" }, stereoResult());
    EXPECT_EQ (noFormat.getNumChildren(), 0);
}

TEST (LoudnessRows, PeakLevelsHaveAFloor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ (qrv::maximumPeakLevel (1.0), 0.0);
    EXPECT_DOUBLE_EQ (qrv::maximumPeakLevel (-0.5), -200.0);
    EXPECT_DOUBLE_EQ (qrv::maximumPeakLevel (nan), -200.0);
    // 20*log10(1e-20) would be -400, so the floor applies to tiny positive peaks too.
    EXPECT_DOUBLE_EQ (qrv::maximumPeakLevel (1e-20), -200.0);
    // The minimum counts by magnitude, so either sign of 0.5 gives 20*log10(0.5) = -6.0206.
    EXPECT_NEAR (qrv::minimumPeakLevel (-0.5), -6.0206, 1e-4);
    EXPECT_NEAR (qrv::minimumPeakLevel (0.5), -6.0206, 1e-4);
    EXPECT_DOUBLE_EQ (qrv::minimumPeakLevel (0.0), -200.0);
    EXPECT_DOUBLE_EQ (qrv::minimumPeakLevel (nan), -200.0);
}
