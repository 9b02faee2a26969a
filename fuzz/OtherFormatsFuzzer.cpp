// libFuzzer target over the files the program opens through the framework's formats: MP3 (through
// libmpg123), FLAC, Ogg Vorbis and AIFF. The first byte of an input chooses the extension, which
// chooses the format as on the program's open road; the rest is the file. Each file goes the way
// an open takes it: the reader, the metadata model built from it and processed, the tags of the
// tag library, samples read at several places (playback, waveform, loudness and spectrogram read
// the same way), the file information of the file panel, and the XML export.

#include "engine/MetadataExport.h"
#include "engine/TagLibMetadata.h"
#include "kor/audio/AudioFormats.h"
#include "kor/metadata/AudioFileInfo.h"
#include "kor/metadata/AudioMetadata.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace
{
class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

const char* const extensions[] = { ".mp3", ".flac", ".ogg", ".aiff" };

// A folder of this process's own: with several fuzzing processes each writes its own files.
juce::File workFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quorvel_fuzz_" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();

    return folder;
}

void readSamples (juce::AudioFormatReader& reader)
{
    constexpr int blockSize = 300;
    const auto numChannels = (int) juce::jlimit (1u, 8u, reader.numChannels);
    const auto length = reader.lengthInSamples;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (const auto start : { (juce::int64) 0, length / 2, length - blockSize / 2, (juce::int64) 1, length, (juce::int64) -20 })
        reader.read (&buffer, 0, blockSize, start, true, true);

    // A sequential read of the first few blocks, as playback does.
    for (juce::int64 start = 0; start < juce::jmin (length, (juce::int64) 8 * blockSize); start += blockSize)
        reader.read (&buffer, 0, blockSize, start, true, true);

    std::vector<juce::Range<float>> levels ((size_t) numChannels);
    reader.readMaxLevels (0, juce::jmin (length, (juce::int64) 4 * blockSize), levels.data(), numChannels);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    static juce::AudioFormatManager formats;

    if (formats.getNumKnownFormats() == 0)
        kor::registerAudioFormats (formats);

    const auto file = workFolder().getChildFile (juce::String ("input") + extensions[data[0] % 4]);
    const auto exported = workFolder().getChildFile ("exported.xml");

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    if (auto reader = kor::createFileReader (formats, file))
    {
        readSamples (*reader);
        kor::AudioMetadata model;
        model.fillFromReader (*reader, file);
        model.process (file, 0, true, {});
        qrv::addTagLibMetadata (model, file);
        qrv::exportMetadataXml (model, exported);
    }

    kor::AudioFileInfo info;
    info.load (file);

    file.deleteFile();
    exported.deleteFile();
    return 0;
}
