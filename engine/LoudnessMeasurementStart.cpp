#include "engine/LoudnessMeasurementStart.h"

#include "kor/audio/AudioFormats.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/wave/WaveAudioFormat.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace qrv
{

namespace
{
// Audio only: the measurement reads no metadata, and accepts what a damaged file still holds.
std::unique_ptr<kor::WaveAudioFormatReader> openWave (kor::WaveAudioFormat& format, const juce::File& file)
{
    auto stream = kor::openRegularFile (file);

    if (stream == nullptr)
        return nullptr;

    return std::unique_ptr<kor::WaveAudioFormatReader> (format.createWaveReaderFor (stream.release(), false, true));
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
bool membersMatch (kor::WaveAudioFormat& format, const std::vector<juce::File>& members)
{
    MemberFacts first;

    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto reader = openWave (format, members[i]);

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
} // namespace

bool startLoudnessMeasurement (kor::LoudnessThread& thread, const juce::File& file)
{
    thread.stopAndClear();

    const juce::ScopedLock sl (thread.m_lock);
    thread.m_busy.exchange (true);
    thread.m_notifyAsync = true;

    if (file.getFileExtension().equalsIgnoreCase (".wav"))
    {
        kor::WaveAudioFormat format;
        auto reader = openWave (format, file);
        std::vector<juce::File> members;

        if (reader != nullptr)
        {
            reader->m_metadata.process (file, kor::multiMonoSearchLenient, false, {});
            members = reader->m_metadata.m_setFiles;
        }

        thread.m_readers.push_back (std::move (reader));

        if (members.size() >= 2 && membersMatch (format, members))
        {
            for (const auto& member : members)
                if (! member.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
                    thread.m_readers.push_back (openWave (format, member));

            if (thread.m_readers.size() != members.size())
            {
                thread.m_readers.clear();
                thread.m_busy.exchange (false);
                return false;
            }
        }
    }
    else
    {
        juce::AudioFormatManager formats;
        kor::registerAudioFormats (formats);
        thread.m_readers.push_back (kor::createFileReader (formats, file));
    }

    if (! thread.startThread (juce::Thread::Priority::normal))
    {
        kor::logFault ("Could not start the loudness thread");
        thread.m_busy.exchange (false);
        return false;
    }

    return true;
}

} // namespace qrv
