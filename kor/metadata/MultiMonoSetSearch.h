#pragma once

#include "kor/core/RegularFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kor
{

// A multi-mono set: mono WAVE files in one folder that hold the channels of one recording
// (Scene12_L.wav, Scene12_R.wav, Scene12_C.wav). The engine plays such a set as one multichannel
// source and the loudness measurement reads all of its files.

// The most files a set holds.
constexpr size_t maxMultiMonoSetFiles = 32;

// How the set of a file is searched.
enum MultiMonoSearchMode
{
    multiMonoSearchOff = 0,
    multiMonoSearchByName = 1, // the files named like this one up to its last ".", "_" or "-"
    multiMonoSearchLenient = 2 // by name, else files sharing the first six characters, else every WAVE file
};

// Whether a file can be a member of a set whose files are mono with these bits per sample, this
// sample rate (compared exactly) and this many bytes of audio. Only the headers up to "fmt " and
// "data" are read; a file that cannot be opened is not a member.
bool checkSiblingFile (const juce::File& file, int bitsPerSample, double sampleRate, juce::int64 dataLengthBytes);

// Why checkSiblingFile does not accept a file, for a user told that it left its set: a phrase
// such as "its sample rate is 44100 Hz, the set's 48000 Hz", "it is not mono: 2 channels", "it is
// not readable: Permission denied" or "it is not a regular file" (which is not opened); empty when
// it accepts the file.
juce::String whyNoSiblingFile (const juce::File& file, int bitsPerSample, double sampleRate, juce::int64 dataLengthBytes);

// The channel type that a member's channel name gives its channel: what channelTypeFromName reads
// in it, else a speaker's abbreviation written in any letter case ("l", "LS", "lfe" as well as
// "L", "Ls", "Lfe"). 0 when it names none.
int channelTypeOfMemberName (const juce::String& name);

// What a search learnt of the files whose headers it judged: for each, as the file was then
// (FileIdentity), whether it can be a member of a set of the reference format. A later search of
// the same set takes a file that is still as it was at its word, and reads only the files that
// are new or changed since.
struct SetSearchMemo
{
    // The reference format the verdicts hold for.
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::int64 dataLengthBytes = 0;

    struct Verdict
    {
        FileIdentity identity;
        bool member = false;
    };

    // Sorted by device and inode.
    std::vector<Verdict> verdicts;

    // The verdict on a file as it is now; nothing for a file not judged as it is.
    std::optional<bool> find (const FileIdentity& identity) const;

    bool holdsFor (int bits, double rate, juce::int64 dataLength) const noexcept
    {
        return bitsPerSample == bits && sampleRate == rate && dataLengthBytes == dataLength;
    }
};

// What a search is given beside the file.
struct SetSearchOptions
{
    // Files read through the descriptors kept there instead of by name, as they were opened.
    const OpenedFiles* kept = nullptr;
    // Verdicts of an earlier search, taken for the files still as they were.
    const SetSearchMemo* known = nullptr;
    // The outcome gets the verdicts of this search (memo).
    bool keepMemo = false;
    // Called with the share of the folder's WAVE files looked at, 0 to 1: first as the listing
    // begins, then now and then.
    std::function<void (double)> progress;
};

// What a search found beside the set it gives.
struct MultiMonoSearchOutcome
{
    // Members found past the most a set holds, and not in it.
    size_t filesLeftOut = 0;
    // The search was given up part way (its thread was asked to stop): the set is empty.
    bool stopped = false;
    // When asked for, and the search listed the folder (the file is a mono WAVE file with a name
    // to search by).
    std::shared_ptr<const SetSearchMemo> memo;
};

// Looks for the set of a mono WAVE file in its folder, the file itself included. setFiles gets the
// members in the order of the folder's listing, at most maxMultiMonoSetFiles; channelNames one
// name per member found (not cut to the maximum): the member's name behind the common head for a
// search by name, "1", "2", ... for the lenient passes. A file that is not a readable mono WAVE
// file empties setFiles. Mode off changes nothing.
//
// The file searched from is always a member of the set it gets, or of none: of more members than
// a set holds, the set keeps the first ones found and the file, which takes the last place kept
// (with its channel name) when the folder lists it later; the outcome counts those left out. A
// set found without the file (it changed during the search) is no set of it.
//
// The head of the file's own name is matched as plain text (case ignored): characters that
// file-name wildcards read as patterns ("*", "?", "[") or as list separators (";", ",") do not
// widen the match.
//
// The folder is listed once, and each file's header is read at most once whatever the passes
// (a file that the lenient passes meet again is judged by what the first one read). A file too
// short to hold the set's audio is no member, and is not opened. Each file is opened the
// checked way (openRegularFile), so that a pipe or a device in a member's place is passed over,
// never waited on. On a juce::Thread asked to stop, the search gives up between files.
MultiMonoSearchOutcome findMultiMonoSet (const juce::File& file, int searchMode, std::vector<juce::File>& setFiles,
                                         std::vector<juce::String>& channelNames, const SetSearchOptions& options);

// The same with files kept open (SetSearchOptions::kept) only.
MultiMonoSearchOutcome findMultiMonoSet (const juce::File& file, int searchMode, std::vector<juce::File>& setFiles,
                                         std::vector<juce::String>& channelNames, const OpenedFiles* kept = nullptr);

} // namespace kor
