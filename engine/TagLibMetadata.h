#pragma once

#include "kor/metadata/AudioMetadata.h"

#include <juce_data_structures/juce_data_structures.h>

namespace qrv
{

// Tags of files that the program's own WAV reader does not describe (MP3, FLAC, Ogg Vorbis, AIFF,
// and the tag kinds of WAV files that the tag library knows), read with TagLib.

// The chunk node "tagl" of a file: "chunk_start" 0, "chunk_size" the number of characters of all
// keys and values read (a key counted once per value), then one text property per tag key holding
// its value (every value in file order, joined by "; ", when a key has several). An invalid tree
// when the tag library cannot open the file or finds no tag in it.
juce::ValueTree readTagLibChunk (const juce::File& file);

// Reads the file's tags and adds them to the model: the node "tagl" below the model's "Chunks",
// one row of the display section "Info" per key that names an information label (unless the row
// already shows that value), and the title, album and comment in the summary. A file whose tags
// hold nothing gets no node. Writes a FAULT line when the tag library cannot read the file, unless
// the program's own WAV reader read it (readByWaveReader): its metadata is there, and the tag
// library only adds to it (it does not read every file that reader reads, nor one replaced since).
void addTagLibMetadata (kor::AudioMetadata& model, const juce::File& file, bool readByWaveReader = false);

// The information label of a tag key: the first default information label equal to the key when
// case and blanks are ignored, else "Tempo (BPM)" for "bpm"; empty when the key names none.
juce::String getTagLabel (const juce::String& key);

} // namespace qrv
