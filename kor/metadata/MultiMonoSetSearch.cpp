#include "kor/metadata/MultiMonoSetSearch.h"

#include "kor/core/RegularFile.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace kor
{

namespace
{
// Metadata level 0: only the headers up to "fmt " and "data" are read, no chunk is parsed.
constexpr int headersOnly = 0;

// Ambisonic channels 0 to 3 and 4 to 35; the later ones lie above the speakers.
bool isAmbisonicType (int type)
{
    return (type >= 24 && type <= 27) || (type >= 30 && type <= 61);
}

// The lenient pass by name compares this many leading characters.
constexpr int lenientHeadLength = 6;

struct MonoFormat
{
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    juce::int64 dataLengthBytes = 0;
};

// The headers of a file: through the descriptor kept of it, else opened by name the checked way.
std::unique_ptr<WaveAudioFormatReader> openHeaders (const juce::File& file, const OpenedFiles* kept = nullptr)
{
    auto stream = kept != nullptr && kept->holds (file) ? kept->openCopy (file) : openRegularFile (file);

    if (stream == nullptr)
        return nullptr;

    return std::make_unique<WaveAudioFormatReader> (stream.release(), headersOnly, false);
}

bool isSibling (const juce::File& file, const MonoFormat& format, const OpenedFiles* kept)
{
    const auto reader = openHeaders (file, kept);

    return reader != nullptr
        && reader->numChannels == 1
        && reader->sampleRate == format.sampleRate
        && (int) reader->bitsPerSample == format.bitsPerSample
        && reader->m_dataLength == format.dataLengthBytes;
}

// The format every member must share, when the file is a readable mono WAVE file.
std::optional<MonoFormat> readReferenceFormat (const juce::File& file, const OpenedFiles* kept)
{
    if (! file.getFileExtension().equalsIgnoreCase (".wav") || ! file.existsAsFile())
        return std::nullopt;

    const auto reader = openHeaders (file, kept);

    if (reader == nullptr || reader->numChannels != 1)
        return std::nullopt;

    return MonoFormat { (int) reader->bitsPerSample, reader->sampleRate, reader->m_dataLength };
}

// The head of a name for the search by name: the part before the last ".", else "_", else "-",
// taking the first separator that has text on both sides of its last occurrence.
std::optional<juce::String> findNameHead (const juce::String& base)
{
    for (const auto* separator : { ".", "_", "-" })
    {
        const auto at = base.lastIndexOf (separator);

        if (at > 0 && at < base.length() - 1)
            return base.substring (0, at);
    }

    return std::nullopt;
}

// Whether a WAVE file name reads head + anything + ".wav", the head taken as plain text. Case is
// ignored, as the framework's directory wildcards ignore it on every platform.
bool hasHead (const juce::String& fileName, const juce::String& head)
{
    return fileName.length() >= head.length() + 4 && fileName.startsWithIgnoreCase (head);
}

// Whether a WAVE file name reads head, a separator (".", "_" or "-") and a channel name: the
// members of a set found by name. "Mixdown.wav" only starts like the set "Mix".
bool hasHeadAndChannel (const juce::String& fileName, const juce::String& head)
{
    const auto base = fileName.dropLastCharacters (4);
    return base.length() > head.length() + 1 && base.startsWithIgnoreCase (head)
        && juce::String (".-_").containsChar (base[head.length()]);
}

// What a walk of the folder looks for, and with what.
struct Walk
{
    juce::File folder;
    MonoFormat format;
    const OpenedFiles* kept = nullptr;
};

// Walks the folder's WAVE files that start with head and appends every member, with the channel
// name channelName gives it, to the two lists. False when the walk was given up: the thread it
// runs on was asked to stop (a folder of many thousand files takes its time).
bool collectMembers (const Walk& walk, const juce::String& head, const std::function<juce::String (const juce::File&)>& channelName,
                     std::vector<juce::File>& files, std::vector<juce::String>& names,
                     const std::function<bool (const juce::String&, const juce::String&)>& matches = hasHead)
{
    // The wildcard is a constant: the file's own name never becomes a pattern.
    for (const auto& entry : juce::RangedDirectoryIterator (walk.folder, false, "*.wav", juce::File::findFiles))
    {
        if (juce::Thread::currentThreadShouldExit())
            return false;

        const auto candidate = entry.getFile();

        if (! matches (candidate.getFileName(), head) || ! isSibling (candidate, walk.format, walk.kept))
            continue;

        names.push_back (channelName (candidate));
        files.push_back (candidate);
    }

    return true;
}

// The lenient passes name the members by their running number.
bool collectNumberedMembers (const Walk& walk, const juce::String& head, std::vector<juce::File>& files,
                             std::vector<juce::String>& names)
{
    files.clear();
    names.clear();
    return collectMembers (walk, head, [&files] (const juce::File&) { return juce::String ((int) files.size() + 1); }, files, names);
}

// Cuts a set to the most files it holds, keeping the file searched from: the first files found
// and the file, in the last place kept when it was found later, its name moved with it (numbered
// names are numbered again in the new order). The number of files left out; a set found without
// the file is emptied.
size_t keepSearchedFile (const juce::File& file, std::vector<juce::File>& files, std::vector<juce::String>& names, bool numbered)
{
    // The members were listed from the file's own folder: its name tells it.
    const auto fileName = file.getFileName();
    size_t at = 0;

    while (at < files.size() && files[at].getFileName() != fileName)
        ++at;

    if (at == files.size())
    {
        files.clear();
        return 0;
    }

    if (files.size() <= maxMultiMonoSetFiles)
        return 0;

    constexpr auto last = maxMultiMonoSetFiles - 1;

    if (at > last)
    {
        const auto move = [at, last] (auto& list)
        {
            if (at < list.size())
                std::rotate (list.begin() + (std::ptrdiff_t) last, list.begin() + (std::ptrdiff_t) at, list.begin() + (std::ptrdiff_t) at + 1);
        };

        move (files);
        move (names);

        if (numbered)
            for (size_t i = 0; i < names.size(); ++i)
                names[i] = juce::String ((int) i + 1);
    }

    const auto leftOut = files.size() - maxMultiMonoSetFiles;
    files.resize (maxMultiMonoSetFiles);
    return leftOut;
}
} // namespace

int channelTypeOfMemberName (const juce::String& name)
{
    if (const auto type = channelTypeFromName (name); type != 0)
        return type;

    // Only the abbreviations the lookup reads back, and no ambisonic channel: a member named "x"
    // or "w" names no speaker.
    constexpr int lastSpeakerType = 71;

    for (int type = 1; type <= lastSpeakerType; ++type)
    {
        if (isAmbisonicType (type))
            continue;

        const auto abbreviation = getAbbreviatedChannelTypeName (type);

        if (abbreviation.isNotEmpty() && name.equalsIgnoreCase (abbreviation) && channelTypeFromName (abbreviation) == type)
            return type;
    }

    return 0;
}

bool checkSiblingFile (const juce::File& file, int bitsPerSample, double sampleRate, juce::int64 dataLengthBytes)
{
    return isSibling (file, { bitsPerSample, sampleRate, dataLengthBytes }, nullptr);
}

MultiMonoSearchOutcome findMultiMonoSet (const juce::File& file, int searchMode, std::vector<juce::File>& setFiles,
                                         std::vector<juce::String>& channelNames, const OpenedFiles* kept)
{
    MultiMonoSearchOutcome outcome;

    if (searchMode == multiMonoSearchOff)
        return outcome;

    const auto format = readReferenceFormat (file, kept);

    if (! format.has_value())
    {
        // The reader gives up a file whose thread is asked to stop, too.
        outcome.stopped = juce::Thread::currentThreadShouldExit();
        setFiles.clear();
        return outcome;
    }

    channelNames.clear();
    std::vector<juce::File> files;
    const Walk walk { file.getParentDirectory(), *format, kept };
    const auto base = file.getFileNameWithoutExtension();
    bool walked = true;
    bool numbered = false;

    if (const auto head = findNameHead (base))
    {
        const auto nameBehindHead = [&head] (const juce::File& member)
        {
            // The first character behind the head is the separator. A member whose head differs in
            // case keeps its whole name here, less the first character.
            return member.getFileNameWithoutExtension().replaceFirstOccurrenceOf (*head, {}).substring (1);
        };

        walked = collectMembers (walk, *head, nameBehindHead, files, channelNames, hasHeadAndChannel);
    }

    if (walked && files.size() < 2 && searchMode == multiMonoSearchLenient)
    {
        numbered = true;
        walked = collectNumberedMembers (walk, base.substring (0, lenientHeadLength), files, channelNames);

        if (walked && files.size() < 2)
            walked = collectNumberedMembers (walk, {}, files, channelNames);

        // The file alone is no set.
        if (files.size() == 1)
            files.clear();
    }

    if (! walked)
    {
        outcome.stopped = true;
        setFiles.clear();
        channelNames.clear();
        return outcome;
    }

    outcome.filesLeftOut = keepSearchedFile (file, files, channelNames, numbered);
    setFiles = std::move (files);
    return outcome;
}

} // namespace kor
