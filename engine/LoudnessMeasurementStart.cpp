#include "engine/LoudnessMeasurementStart.h"

#include "kor/audio/AudioFormats.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <utility>

namespace qrv
{

namespace
{
// Audio only: the measurement reads no metadata, and accepts what a damaged file still holds.
std::unique_ptr<kor::WaveAudioFormatReader> openWave (kor::WaveAudioFormat& format, std::unique_ptr<kor::RegularFileStream> stream)
{
    if (stream == nullptr)
        return nullptr;

    return std::unique_ptr<kor::WaveAudioFormatReader> (format.createWaveReaderFor (stream.release(), false, true));
}

// A member as its open kept it; one that no open read (found where the loudness is measured, or
// left unread by the open) is opened by name the checked way, which never waits on the file.
std::unique_ptr<kor::WaveAudioFormatReader> openMember (kor::WaveAudioFormat& format, const kor::OpenedFiles& opened,
                                                        const juce::File& member)
{
    return openWave (format, opened.holds (member) ? opened.openCopy (member) : kor::openRegularFile (member));
}

struct MemberFacts
{
    juce::int64 lengthInSamples = 0;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    juce::int64 dataLength = 0;

    bool operator== (const MemberFacts& other) const noexcept
    {
        return lengthInSamples == other.lengthInSamples && sampleRate == other.sampleRate
               && bitsPerSample == other.bitsPerSample && dataLength == other.dataLength;
    }
};

// Whether all members that open are mono and alike; a member that does not open is passed over.
bool membersMatch (kor::WaveAudioFormat& format, const kor::OpenedFiles& opened, const std::vector<juce::File>& members)
{
    MemberFacts first;

    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto reader = openMember (format, opened, members[i]);

        if (i == 0)
        {
            if (reader != nullptr)
                first = { reader->lengthInSamples, reader->sampleRate, reader->bitsPerSample, reader->m_dataLength };

            if (reader == nullptr || reader->numChannels != 1)
                return false;

            continue;
        }

        if (reader == nullptr)
            continue;

        const MemberFacts facts { reader->lengthInSamples, reader->sampleRate, reader->bitsPerSample, reader->m_dataLength };

        if (reader->numChannels != 1 || ! (facts == first))
            return false;
    }

    return true;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
}

// For each played channel, the index of the measured channel (file, channel) that it is; empty
// unless the engine plays these channels and no others (a member of a set measured alone, or a
// set that the engine plays as one file, is weighed by its own count and names).
std::vector<size_t> matchPlayed (const std::vector<std::pair<juce::File, int>>& measured,
                                 const std::vector<PlayedChannel>& played)
{
    if (measured.size() != played.size())
        return {};

    std::vector<size_t> order;
    std::vector<bool> matched (measured.size(), false);

    for (const auto& p : played)
    {
        size_t k = 0;

        while (k < measured.size() && (matched[k] || measured[k].second != p.fileChannel || ! sameFile (measured[k].first, p.file)))
            ++k;

        if (k == measured.size())
            return {};

        matched[k] = true;
        order.push_back (k);
    }

    return order;
}
} // namespace

std::vector<PlayedChannel> describePlayedChannels (kor::AudioMetadata& model, const juce::AudioChannelSet& layout)
{
    const auto types = kor::getChannelTypeNumbers (layout);
    std::vector<PlayedChannel> played;

    if (! model.m_setFiles.empty())
    {
        if (model.m_setFiles.size() != types.size())
            return {};

        for (size_t j = 0; j < types.size(); ++j)
            played.push_back ({ model.m_setFiles[j], 0, types[j] });

        return played;
    }

    if (model.m_filePath.isEmpty())
        return {};

    const juce::File file (model.m_filePath);
    // Input j carries file channel j but for a file read in its layout's order.
    const auto order = model.getLayoutOrder();

    for (size_t j = 0; j < types.size(); ++j)
    {
        const auto channel = order.has_value() && j < order->fileChannels.size() ? order->fileChannels[j] : (int) j;
        auto type = types[j];

        // A channel at its label's place where another channel holds the label's speaker plays
        // as a discrete channel there; one placed on an LFE plays as an LFE, and is weighed so.
        if (const auto placed = model.gatherAudioTracks (channel).placedSpeaker;
            placed == juce::AudioChannelSet::LFE || placed == juce::AudioChannelSet::LFE2)
            type = placed;

        played.push_back ({ file, channel, type });
    }

    return played;
}

namespace
{
// The readers of the measurement, found on the loudness thread: the file through the descriptor
// its open kept, and the members of its set with it, after a search of the folder when the open
// left the set to be found, whose progress goes to reportFinding. A search given up (a newer
// measurement, the program closing) leaves no reader.
void findReaders (kor::LoudnessThread& thread, const juce::File& file, const kor::OpenedFiles& opened, MeasuredSet set,
                  const std::vector<PlayedChannel>& played, const kor::LoudnessThread::ProgressReport& reportFinding)
{
    // The file and channel of each measured channel, in measuring order.
    std::vector<std::pair<juce::File, int>> measured;

    if (file.getFileExtension().equalsIgnoreCase (".wav"))
    {
        kor::WaveAudioFormat format;
        auto reader = openWave (format, opened.openCopy (file));

        if (reader != nullptr && set.toBeFound)
        {
            kor::logDebug ("Looking for the multi-mono set of [" + file.getFileName() + "] to measure its loudness...");

            // The other files of the folder are looked at, not opened: what is wrong with them is
            // news only when one of them is opened or measured.
            const kor::ScopedQuietLog quiet;
            set.files.clear();
            kor::SetSearchOptions options;
            options.kept = &opened;
            options.known = set.known.get();
            // The view says it is at work from the start of the search: a big folder takes its time.
            options.progress = reportFinding;

            if (kor::findMultiMonoSet (file, kor::multiMonoSearchLenient, set.files, set.channelNames, options).stopped)
                return;
        }

        std::vector<juce::File> members;

        // The set as its search found it, where the measurement looks for the members' names.
        if (reader != nullptr)
        {
            members = set.files;
            reader->m_metadata.m_filePath = file.getFullPathName();
            reader->m_metadata.m_setFiles = set.files;
            reader->m_metadata.m_setChannelNames = set.channelNames;
        }

        thread.m_readers.push_back (std::move (reader));

        if (members.size() >= 2 && membersMatch (format, opened, members))
        {
            for (const auto& member : members)
            {
                if (! sameFile (member, file))
                {
                    thread.m_readers.push_back (openMember (format, opened, member));
                    measured.emplace_back (member, 0);
                }
            }

            // The file is a member of its set: one reader per member, else nothing is measured.
            if (thread.m_readers.size() != members.size())
            {
                thread.m_readers.clear();
                return;
            }
        }
    }
    else
    {
        juce::AudioFormatManager formats;
        kor::registerAudioFormats (formats);
        thread.m_readers.push_back (kor::createFileReader (formats, opened, file));
    }

    // A set's members each give their first channel, the opened one first; a file alone all of
    // its channels, as the engine's readers deliver them (a format that defines an order of its
    // own in layout order, a WAV file in its own order).
    if (thread.m_readers.size() > 1)
        measured.emplace (measured.begin(), file, 0);
    else if (thread.m_readers.front() != nullptr)
        for (int c = 0; c < (int) thread.m_readers.front()->numChannels; ++c)
            measured.emplace_back (file, c);

    if (const auto order = matchPlayed (measured, played); ! order.empty())
    {
        if (thread.m_readers.size() > 1)
        {
            // A set is measured in the order the engine plays its members, so that each member's
            // peaks and RMS level reach the row the panel names after its channel.
            std::vector<std::unique_ptr<juce::AudioFormatReader>> inPlayedOrder;

            for (const auto k : order)
                inPlayedOrder.push_back (std::move (thread.m_readers[k]));

            thread.m_readers = std::move (inPlayedOrder);

            for (const auto& p : played)
                thread.m_channelTypes.push_back (p.type);
        }
        else
        {
            thread.m_channelTypes.assign (measured.size(), 0);

            for (size_t j = 0; j < order.size(); ++j)
                thread.m_channelTypes[order[j]] = played[j].type;
        }
    }
}
} // namespace

bool startLoudnessMeasurement (kor::LoudnessThread& thread, const juce::File& file, const kor::OpenedFiles& opened,
                               const MeasuredSet& measuredSet, const std::vector<PlayedChannel>& played)
{
    thread.stopAndClear();

    // A measurement that outlived the stop still holds the thread's lock: the window does not
    // wait for it, and the new one is not started.
    if (thread.isBusy())
        return false;

    const juce::ScopedLock sl (thread.m_lock);
    thread.m_busy.exchange (true);
    thread.m_notifyAsync = true;
    thread.m_findReaders = [&thread, file, opened, measuredSet, played] (const kor::LoudnessThread::ProgressReport& reportFinding)
    {
        findReaders (thread, file, opened, measuredSet, played, reportFinding);
    };

    if (! thread.startThread (juce::Thread::Priority::normal))
    {
        kor::logFault ("Could not start the loudness thread");
        thread.m_findReaders = nullptr;
        thread.m_busy.exchange (false);
        return false;
    }

    return true;
}

} // namespace qrv
