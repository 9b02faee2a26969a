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
// rate, bit depth and data size; otherwise the file alone. The readers are made on the loudness
// thread, which owns them; a reader that cannot be made leaves the thread to end without a
// result. False when the thread was not started (a measurement before it has not stopped yet).
//
// Each channel is weighed as the speaker the engine plays it as (`played`) when the engine plays
// the channels measured and no others, and a set is then measured in the engine's order of its
// members (so each member's figures reach the row named after its channel); otherwise, as when
// the file is measured as a set that the engine plays as one file, the set is measured from the
// opened member on and weighed by the default layout and the members' names (kor::LoudnessData).
//
// The file is read through the descriptor kept in `opened`; a file not kept there has no reader.
// The members of its set (`measuredSet`) are read through their kept descriptors too, where the
// open kept them. A set left to be found is looked for on the loudness thread, in the file's
// folder, each file opened the checked way (never waiting on a pipe or a device in a member's
// place); that search stops between files when the measurement is stopped or replaced.
bool startLoudnessMeasurement (kor::LoudnessThread& thread, const juce::File& file, const kor::OpenedFiles& opened,
                               const MeasuredSet& measuredSet, const std::vector<PlayedChannel>& played = {});

} // namespace qrv
