#pragma once

#include "engine/PreparedFile.h"
#include "kor/analysis/LoudnessThread.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/AudioMetadata.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qrv
{

// One input channel of the engine: the file and the channel of it that the input carries, and
// the speaker it plays as (a juce::AudioChannelSet::ChannelType; discrete from 128).
struct PlayedChannel
{
    juce::File file;
    int fileChannel = 0;
    int type = 0;
};

// The engine's input channels for the open file, one per channel of the layout it plays: a
// multi-mono set's members in the set's order, else the file's channels, where the engine reads
// them in the layout's order (AudioMetadata::getFileChannelOfInput) with the file channel each
// input carries. Empty when the model and the layout do not describe the same channels.
std::vector<PlayedChannel> describePlayedChannels (kor::AudioMetadata& model, const juce::AudioChannelSet& layout);

// Starts the loudness measurement of a whole file on the loudness thread, after clearing its
// earlier result. A WAV file that belongs to a multi-mono set (found leniently, whatever the open
// settings) is measured with all its members when they are all mono and alike in length, sample
// rate, bit depth and data size; otherwise the file alone. The thread owns the readers; a
// reader that cannot be made stays in the list as null, and the thread then ends without a
// result. False when the thread was not started (a member's reader was missing from the list).
//
// Each channel is weighed as the speaker the engine plays it as (`played`) when the engine plays
// the channels measured and no others, and a set is then measured in the engine's order of its
// members (so each member's figures reach the row named after its channel); otherwise, as when
// the file is measured as a set that the engine plays as one file, the set is measured from the
// opened member on and weighed by the default layout and the members' names (kor::LoudnessData).
//
// Nothing is opened by name: the file and the members (`measuredSet`, the set found leniently
// when the file was read) are read through the descriptors kept in `opened`; a file not kept
// there has no reader.
bool startLoudnessMeasurement (kor::LoudnessThread& thread, const juce::File& file, const kor::OpenedFiles& opened,
                               const MeasuredSet& measuredSet, const std::vector<PlayedChannel>& played = {});

} // namespace qrv
