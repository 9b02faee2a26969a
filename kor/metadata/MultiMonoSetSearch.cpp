#include "kor/metadata/MultiMonoSetSearch.h"

#include "kor/core/RegularFile.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/WaveAudioFormatReader.h"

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

std::unique_ptr<WaveAudioFormatReader> openHeaders (const juce::File& file)
{
    auto stream = openRegularFile (file);

    if (stream == nullptr)
        return nullptr;

    return std::make_unique<WaveAudioFormatReader> (stream.release(), headersOnly, false);
}

// The format every member must share, when the file is a readable mono WAVE file.
std::optional<MonoFormat> readReferenceFormat (const juce::File& file)
{
    if (! file.getFileExtension().equalsIgnoreCase (".wav") || ! file.existsAsFile())
        return std::nullopt;

    const auto reader = openHeaders (file);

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

// Walks the folder's WAVE files that start with head and appends every member, with the channel
// name channelName gives it, to the two lists.
void collectMembers (const juce::File& folder, const juce::String& head, const MonoFormat& format,
                     const std::function<juce::String (const juce::File&)>& channelName,
                     std::vector<juce::File>& files, std::vector<juce::String>& names,
                     const std::function<bool (const juce::String&, const juce::String&)>& matches = hasHead)
{
    // The wildcard is a constant: the file's own name never becomes a pattern.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.wav", juce::File::findFiles))
    {
        const auto candidate = entry.getFile();

        if (! matches (candidate.getFileName(), head)
            || ! checkSiblingFile (candidate, format.bitsPerSample, format.sampleRate, format.dataLengthBytes))
            continue;

        names.push_back (channelName (candidate));
        files.push_back (candidate);
    }
}

// The lenient passes name the members by their running number.
void collectNumberedMembers (const juce::File& folder, const juce::String& head, const MonoFormat& format,
                             std::vector<juce::File>& files, std::vector<juce::String>& names)
{
    files.clear();
    names.clear();
    collectMembers (folder, head, format, [&files] (const juce::File&) { return juce::String ((int) files.size() + 1); },
                    files, names);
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
    const auto reader = openHeaders (file);

    return reader != nullptr
        && reader->numChannels == 1
        && reader->sampleRate == sampleRate
        && (int) reader->bitsPerSample == bitsPerSample
        && reader->m_dataLength == dataLengthBytes;
}

void findMultiMonoSet (const juce::File& file, int searchMode, std::vector<juce::File>& setFiles,
                       std::vector<juce::String>& channelNames)
{
    if (searchMode == multiMonoSearchOff)
        return;

    const auto format = readReferenceFormat (file);

    if (! format.has_value())
    {
        setFiles.clear();
        return;
    }

    channelNames.clear();
    std::vector<juce::File> files;
    const auto folder = file.getParentDirectory();
    const auto base = file.getFileNameWithoutExtension();

    if (const auto head = findNameHead (base))
    {
        const auto nameBehindHead = [&head] (const juce::File& member)
        {
            // The first character behind the head is the separator. A member whose head differs in
            // case keeps its whole name here, less the first character.
            return member.getFileNameWithoutExtension().replaceFirstOccurrenceOf (*head, {}).substring (1);
        };

        collectMembers (folder, *head, *format, nameBehindHead, files, channelNames, hasHeadAndChannel);
    }

    if (files.size() < 2 && searchMode == multiMonoSearchLenient)
    {
        collectNumberedMembers (folder, base.substring (0, lenientHeadLength), *format, files, channelNames);

        if (files.size() < 2)
            collectNumberedMembers (folder, {}, *format, files, channelNames);

        // The file alone is no set.
        if (files.size() == 1)
            files.clear();
    }

    if (files.size() > maxMultiMonoSetFiles)
        files.resize (maxMultiMonoSetFiles);

    setFiles = std::move (files);
}

} // namespace kor
