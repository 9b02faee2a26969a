#include "kor/metadata/MultiMonoSetSearch.h"

#include "kor/core/RegularFile.h"
#include "kor/metadata/NameTables.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <algorithm>
#include <cmath>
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
    // The file the format was read from, as it was read: it is a member without a second look.
    std::optional<FileIdentity> source;
};

// The headers of a file, through the descriptor kept of it, else opened by name the checked way,
// with what the file was when it was read.
struct Headers
{
    std::unique_ptr<WaveAudioFormatReader> reader;
    std::optional<FileIdentity> identity;
};

Headers openHeaders (const juce::File& file, const OpenedFiles* kept)
{
    auto stream = kept != nullptr && kept->holds (file) ? kept->openCopy (file) : RegularFileStream::openForALook (file);

    if (stream == nullptr)
        return {};

    auto identity = stream->getIdentity();
    return { std::make_unique<WaveAudioFormatReader> (stream.release(), headersOnly, false), identity };
}

bool hasFormat (const WaveAudioFormatReader& reader, const MonoFormat& format)
{
    return reader.numChannels == 1
        && reader.sampleRate == format.sampleRate
        && (int) reader.bitsPerSample == format.bitsPerSample
        && reader.m_dataLength == format.dataLengthBytes;
}

bool isSibling (const juce::File& file, const MonoFormat& format, const OpenedFiles* kept)
{
    const auto headers = openHeaders (file, kept);
    return headers.reader != nullptr && hasFormat (*headers.reader, format);
}

// The audio of a data chunk follows its 8-byte header, and a reader never counts more audio than
// the file holds behind it: a file shorter than this holds no member's audio.
juce::int64 shortestMemberBytes (const MonoFormat& format)
{
    constexpr juce::int64 dataChunkHeaderBytes = 8;
    return format.dataLengthBytes + dataChunkHeaderBytes;
}

// The format every member must share, when the file is a readable mono WAVE file.
std::optional<MonoFormat> readReferenceFormat (const juce::File& file, const OpenedFiles* kept)
{
    if (! file.getFileExtension().equalsIgnoreCase (".wav") || ! file.existsAsFile())
        return std::nullopt;

    const auto headers = openHeaders (file, kept);

    if (headers.reader == nullptr || headers.reader->numChannels != 1)
        return std::nullopt;

    const auto& reader = *headers.reader;
    return MonoFormat { (int) reader.bitsPerSample, reader.sampleRate, reader.m_dataLength, headers.identity };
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

bool isBefore (const FileIdentity& a, const FileIdentity& b) noexcept
{
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

// One search: the folder's WAVE files, listed once, and the verdict on each as far as a pass has
// asked for it.
class Search
{
public:
    Search (const juce::File& folder, const MonoFormat& format, const SetSearchOptions& options)
        : m_folder (folder), m_format (format), m_options (options)
    {
        if (options.known != nullptr && options.known->holdsFor (format.bitsPerSample, format.sampleRate, format.dataLengthBytes))
            m_known = options.known;
    }

    // Walks the listing and appends every member whose name matches head, with the channel name
    // channelName gives it, to the two lists. False when the search was given up.
    bool collect (const juce::String& head, const std::function<bool (const juce::String&, const juce::String&)>& matches,
                  const std::function<juce::String (const juce::File&)>& channelName, std::vector<juce::File>& files,
                  std::vector<juce::String>& names)
    {
        if (! list())
            return false;

        for (size_t i = 0; i < m_listing.size(); ++i)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;

            if (! matches (m_listing[i].name, head) || ! isMember (i))
                continue;

            const auto candidate = m_folder.getChildFile (m_listing[i].name);
            names.push_back (channelName (candidate));
            files.push_back (candidate);
        }

        return true;
    }

    std::shared_ptr<const SetSearchMemo> takeMemo()
    {
        auto memo = std::make_shared<SetSearchMemo>();
        memo->bitsPerSample = m_format.bitsPerSample;
        memo->sampleRate = m_format.sampleRate;
        memo->dataLengthBytes = m_format.dataLengthBytes;
        memo->verdicts = std::move (m_learnt);
        auto& verdicts = memo->verdicts;
        std::sort (verdicts.begin(), verdicts.end(), [] (const auto& a, const auto& b) { return isBefore (a.identity, b.identity); });
        return memo;
    }

    bool hasListed() const noexcept { return m_listed; }

private:
    bool list()
    {
        if (m_listed)
            return true;

        // A big folder takes its time to list: whoever shows the progress shows it from here.
        report();
        auto listing = listRegularFiles (m_folder, ".wav");

        if (listing.stopped)
            return false;

        m_listing = std::move (listing.files);
        m_verdicts.assign (m_listing.size(), unknown);
        m_listed = true;
        return true;
    }

    // The verdict on listed file i: read from its header once, or known without reading it.
    bool isMember (size_t i)
    {
        if (m_verdicts[i] != unknown)
            return m_verdicts[i] == member;

        const auto& listed = m_listing[i];
        const auto file = m_folder.getChildFile (listed.name);
        std::optional<bool> verdict;

        // A file kept open is judged as it was opened, whatever its name holds now; any other by
        // what the listing saw, where that tells.
        if (m_options.kept == nullptr || ! m_options.kept->holds (file))
        {
            if (listed.identity == m_format.source)
                verdict = true;
            else if (listed.identity.size < shortestMemberBytes (m_format))
                verdict = false;
            else if (m_known != nullptr)
                verdict = m_known->find (listed.identity);
        }

        // What only a read tells is kept for a later search; the rest the listing tells again.
        if (! verdict.has_value())
        {
            const auto headers = openHeaders (file, m_options.kept);
            verdict = headers.reader != nullptr && hasFormat (*headers.reader, m_format);

            if (m_options.keepMemo && headers.identity.has_value())
                m_learnt.push_back ({ *headers.identity, *verdict });
        }

        m_verdicts[i] = *verdict ? member : notMember;

        ++m_judged;
        report();
        return *verdict;
    }

    // Now and then: at each whole per cent of the listing judged.
    void report()
    {
        if (! m_options.progress)
            return;

        const auto total = std::max<size_t> (m_listing.size(), 1);
        const auto percent = (int) (m_judged * 100 / total);

        if (percent == m_reportedPercent)
            return;

        m_reportedPercent = percent;
        m_options.progress ((double) m_judged / (double) total);
    }

    static constexpr signed char unknown = -1, notMember = 0, member = 1;

    juce::File m_folder;
    MonoFormat m_format;
    const SetSearchOptions& m_options;
    const SetSearchMemo* m_known = nullptr;
    bool m_listed = false;
    std::vector<ListedFile> m_listing;
    std::vector<signed char> m_verdicts;
    std::vector<SetSearchMemo::Verdict> m_learnt;
    size_t m_judged = 0;
    int m_reportedPercent = -1;
};

// The lenient passes name the members by their running number.
bool collectNumberedMembers (Search& search, const juce::String& head, std::vector<juce::File>& files, std::vector<juce::String>& names)
{
    files.clear();
    names.clear();
    return search.collect (head, hasHead, [&files] (const juce::File&) { return juce::String ((int) files.size() + 1); }, files, names);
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
    return isSibling (file, { bitsPerSample, sampleRate, dataLengthBytes, std::nullopt }, nullptr);
}

juce::String whyNoSiblingFile (const juce::File& file, int bitsPerSample, double sampleRate, juce::int64 dataLengthBytes)
{
    // Looked at before it is opened: opening a device can do more than read it.
    if (file.exists() && ! isRegularFile (file))
        return "it is not a regular file";

    OpenFailure failure;
    auto stream = openRegularFile (file, &failure);

    if (stream == nullptr)
        return failure.notRegular ? juce::String ("it is not a regular file") : "it is not readable: " + failure.message;

    const WaveAudioFormatReader reader (stream.release(), headersOnly, false);
    const auto number = [] (double value) { return juce::String (value, value == std::floor (value) ? 0 : 3); };

    if (reader.numChannels == 0)
        return "it is not a valid WAV file";

    if (reader.numChannels != 1)
        return "it is not mono: " + juce::String (reader.numChannels) + " channels";

    if (reader.sampleRate != sampleRate)
        return "its sample rate is " + number (reader.sampleRate) + " Hz, the set's " + number (sampleRate) + " Hz";

    if ((int) reader.bitsPerSample != bitsPerSample)
        return "its bit depth is " + juce::String (reader.bitsPerSample) + " bits, the set's " + juce::String (bitsPerSample) + " bits";

    if (reader.m_dataLength != dataLengthBytes)
    {
        // In samples, as its user counts them, unless they do not tell the two apart.
        const juce::int64 bytesPerSample = std::max (1, (bitsPerSample + 7) / 8);
        const auto samples = reader.m_dataLength / bytesPerSample, setSamples = dataLengthBytes / bytesPerSample;

        if (samples != setSamples)
            return "its length is " + juce::String (samples) + " samples, the set's " + juce::String (setSamples) + " samples";

        return "its audio is " + juce::String (reader.m_dataLength) + " bytes, the set's " + juce::String (dataLengthBytes) + " bytes";
    }

    return {};
}

std::optional<bool> SetSearchMemo::find (const FileIdentity& identity) const
{
    const auto at = std::lower_bound (verdicts.begin(), verdicts.end(), identity,
                                      [] (const Verdict& v, const FileIdentity& id) { return isBefore (v.identity, id); });

    if (at == verdicts.end() || at->identity != identity)
        return std::nullopt;

    return at->member;
}

MultiMonoSearchOutcome findMultiMonoSet (const juce::File& file, int searchMode, std::vector<juce::File>& setFiles,
                                         std::vector<juce::String>& channelNames, const OpenedFiles* kept)
{
    SetSearchOptions options;
    options.kept = kept;
    return findMultiMonoSet (file, searchMode, setFiles, channelNames, options);
}

MultiMonoSearchOutcome findMultiMonoSet (const juce::File& file, int searchMode, std::vector<juce::File>& setFiles,
                                         std::vector<juce::String>& channelNames, const SetSearchOptions& options)
{
    MultiMonoSearchOutcome outcome;

    if (searchMode == multiMonoSearchOff)
        return outcome;

    const auto format = readReferenceFormat (file, options.kept);

    if (! format.has_value())
    {
        // The reader gives up a file whose thread is asked to stop, too.
        outcome.stopped = juce::Thread::currentThreadShouldExit();
        setFiles.clear();
        return outcome;
    }

    channelNames.clear();
    std::vector<juce::File> files;
    Search search (file.getParentDirectory(), *format, options);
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

        walked = search.collect (*head, hasHeadAndChannel, nameBehindHead, files, channelNames);
    }

    if (walked && files.size() < 2 && searchMode == multiMonoSearchLenient)
    {
        numbered = true;
        walked = collectNumberedMembers (search, base.substring (0, lenientHeadLength), files, channelNames);

        if (walked && files.size() < 2)
            walked = collectNumberedMembers (search, {}, files, channelNames);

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

    if (options.keepMemo && search.hasListed())
        outcome.memo = search.takeMemo();

    outcome.filesLeftOut = keepSearchedFile (file, files, channelNames, numbered);
    setFiles = std::move (files);
    return outcome;
}

} // namespace kor
