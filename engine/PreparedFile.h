#pragma once

#include "engine/MultiMonoSetOpener.h"
#include "engine/OpenSnapshot.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/AudioMetadata.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <vector>

namespace qrv
{

// The multi-mono set that the loudness measurement reads with a mono WAV file: the set a lenient
// search finds (kor::findMultiMonoSet), members in the order found, each with its channel name
// (the name behind the common head, or "1", "2", ... for the lenient passes).
struct MeasuredSet
{
    std::vector<juce::File> files;
    std::vector<juce::String> channelNames;

    // The set is still to be looked for: the open's own search did not settle it (its settings
    // search by name only, or not at all), and a lenient search reads every WAV header of the
    // folder, which the open does not wait for. The measurement looks for it on its own thread.
    bool toBeFound = false;
    // What the open's search learnt of the folder's files: the search where the loudness is
    // measured reads only the files that are new or changed since.
    std::shared_ptr<const kor::SetSearchMemo> known;
};

// The settings an open reads, taken on the message thread when the open is asked for.
struct OpenChoices
{
    // The reader parses the metadata chunks, the display is detailed and the tags are added.
    bool readMetadata = true;
    // The reader takes a file whose data chunk declares no bytes, with the rest as its audio.
    bool acceptCorrupt = false;
    // The multi-mono search (kor::multiMonoSearchOff, ByName or Lenient).
    int searchMode = 0;
};

// A file read for its open, before anything of the open file changes: its reader, its processed
// metadata model with the tag library's tags, the members of its multi-mono set, and the warnings
// the open shows, in their order. The reading is the slow part of an open (a WAV file's scan and
// XML documents, the ADM links, a set's members); what is left for the engine takes no time.
struct PreparedFile
{
    struct Warning
    {
        juce::String message, detail, hint;

        bool operator== (const Warning& other) const
        {
            return message == other.message && detail == other.detail && hint == other.hint;
        }
    };

    juce::File file;
    // The file as it was when it was opened here, and its multi-mono set: a later request for the
    // same name opens it again only when the name holds another file, this one or a member of its
    // set changed, or the folder holds another set, since. Null when the file was not opened.
    std::shared_ptr<const OpenSnapshot> snapshot;
    // Each distinct warning once: a user told the same twice for one open takes it for two faults.
    std::vector<Warning> warnings;

    // The reader that takes the file; null when none does (the warnings say why).
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The reader is the program's own (a kor::WaveAudioFormatReader), or one of the framework's.
    bool readByWaveReader = false;

    kor::AudioMetadata metadata;

    // The metadata found a multi-mono set of the file (foundSet), and the members of that set,
    // when it opens as one (opensAsSet).
    bool foundSet = false;
    PreparedSet set;
    bool opensAsSet = false;

    // The file and the members of its set read with it, each kept by the descriptor of its open
    // here: the readers that start later (waveform, spectrogram, loudness, metadata) read through
    // these, never by name.
    kor::OpenedFiles opened;
    // The multi-mono set that the loudness measurement reads with the file, whatever the open
    // settings: the set the open found when a lenient search finds the same, else to be found
    // where the loudness is measured; empty when the file is no mono WAV file.
    MeasuredSet measuredSet;

    // What of the file does not play (a chained Ogg stream whose layout changes); said once open.
    juce::String unread;

    // The reading was given up before it ended (the thread it ran on was asked to stop): nothing
    // of it is to be used.
    bool givenUp = false;

    bool takesFile() const noexcept { return reader != nullptr && ! givenUp; }
};

// Reads the file for its open: ".wav" in any letter case through the program's own reader (a file
// it refuses through the framework's formats, with the refusal among the warnings), any other
// file through the framework's formats. Touches nothing but the file and the format manager,
// which no other thread may use meanwhile, so that it can run on any thread. On a juce::Thread
// asked to stop it gives up between its steps (givenUp).
std::unique_ptr<PreparedFile> prepareFile (const juce::File& file, const OpenChoices& choices, juce::AudioFormatManager& formats);

// The same through the program's own reader, whatever the file's extension.
std::unique_ptr<PreparedFile> prepareWaveFile (const juce::File& file, const OpenChoices& choices, juce::AudioFormatManager& formats);

// The same through the framework's formats only. A refusal of the program's own reader, when it
// is given (waveRefusal and its hint), is the reason of the warning when no format reads the file,
// unless the file holds a format the program knows but does not read.
std::unique_ptr<PreparedFile> prepareOtherFile (const juce::File& file, const OpenChoices& choices, juce::AudioFormatManager& formats,
                                                const juce::String& waveRefusal = {}, const juce::String& waveHint = {});

} // namespace qrv
