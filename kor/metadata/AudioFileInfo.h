#pragma once

#include "kor/gui/FileInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace kor
{

class AudioMetadata;

// The information rows of one audio file for the file panel: the file-system rows, then the
// format ("Channels", "Bit Depth", "Sample-rate"), "Duration", "Timestamp" and "Frame-rate",
// the display rows of the default labels and the counts of cue points and loops ("# Cues",
// "# Loops"). Any file is tried with the program's WAV reader first and, when that gives no
// usable model, with the framework's formats.
class AudioFileInfo : public FileInfo
{
public:
    AudioFileInfo();
    ~AudioFileInfo() override;

    // Replaces the rows with those of the file. True when the file was read as audio; false for
    // a folder, a missing file (no rows), or a file neither reader understands (file-system rows
    // only). Reads the file synchronously; nothing outlives the call but the rows.
    bool load (const juce::File& file) override;

private:
    void addAudioRows (AudioMetadata& model);

    juce::AudioFormatManager m_formatManager;

    JUCE_DECLARE_NON_COPYABLE (AudioFileInfo)
};

// The labels looked up in the display sections for the rows of AudioFileInfo, in row order
// (DefaultInfoLabels.cpp). A new list on each call.
std::vector<juce::String> getDefaultInfoLabels();

} // namespace kor
