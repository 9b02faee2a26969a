// A whole-process counterpart of `mediainfo -f FILE`: opens one WAV file the way the program's open
// road does (the WAV reader with every chunk parsed, metadata processing with all details, the tag
// library's tags) and prints every display row, section by section, to standard output. The
// metadata benchmark times this program against mediainfo on the same file, process against
// process, start-up and exit included.
//
//   MetadataProbe FILE      exit status 0 when the file was read and its model is valid

#include "engine/TagLibMetadata.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <cstdio>
#include <string>

namespace
{
// The log goes nowhere: processing writes a debug line per run, and the tag library a fault line
// for a file without tags.
class NullLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// One "label: value" line per row; sub-sections (the cue points) indented below their section.
void printSection (const juce::ValueTree& section, std::string& out, int depth)
{
    const std::string indent ((size_t) depth * 2, ' ');
    out += indent;
    out += section.getType().toString().toStdString();
    out += '\n';

    for (int i = 0; i < section.getNumProperties(); ++i)
    {
        const auto name = section.getPropertyName (i);
        out += indent;
        out += "  ";
        out += name.toString().toStdString();
        out += ": ";
        out += section[name].toString().toStdString();
        out += '\n';
    }

    for (const auto& child : section)
        printSection (child, out, depth + 1);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: MetadataProbe FILE\n");
        return 2;
    }

    NullLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (stream->failedToOpen())
    {
        std::fprintf (stderr, "cannot open %s\n", argv[1]);
        return 1;
    }

    kor::AudioMetadata model;
    {
        kor::WaveAudioFormatReader reader (stream.release(), 2, false);
        model = std::move (reader.m_metadata);
    }

    model.process (file, 0, true, {});
    qrv::addTagLibMetadata (model, file);

    std::string out;
    out.reserve (1 << 20);

    for (const auto& section : model.m_display)
        printSection (section, out, 0);

    std::fwrite (out.data(), 1, out.size(), stdout);
    juce::Logger::setCurrentLogger (nullptr);
    return model.m_isValid ? 0 : 1;
}
