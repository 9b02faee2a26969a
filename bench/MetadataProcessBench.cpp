// Throughput of metadata processing on files with many cue points and a large iXML chunk, at
// several sizes, with the fitted complexity: the time should grow no faster than the number of
// cue points.
//
//   BM_ProcessModel      processing alone, on a metadata tree built here in the shape the WAV
//                        reader's chunk parsers give it ("cue" > "cue_list" > one node per point
//                        named "cue <identifier>", "LIST" > "adtl" > "labl"/"ltxt" entries,
//                        "ixml" > "BWFXML" with its sync points, "smpl" with loops)
//   BM_ProcessModel_SharedPointNames
//                        the same with every cue point node named alike: what processing costs
//                        without the framework's identifier pool term (below)
//   BM_OpenAndProcess    a WAV file with those chunks, written at start: opening it with the WAV
//                        reader (all chunks parsed) and processing the model the reader made. The
//                        cue points reach processing only where the reader parses the cue, LIST
//                        and iXML chunks; without those parsers this measures the scan alone.
//                        The reference, timed in the same run outside the iteration time: the
//                        framework's own WAV reader opening the same file, which collects the cue
//                        points, labels, regions and the iXML text into its flat list of values
//                        (ours_ms, juce_ms per open; ratio: the framework's time over ours).
//
//   BM_WholeProcess      the 8192-cue file opened by a whole process: MetadataProbe (built beside
//                        this benchmark: the program's open road for a WAV file, every display row
//                        printed) against `mediainfo -f` on the same file, run in pairs whose order
//                        turns, each with its output thrown away. Start-up, loading of shared
//                        libraries and exit count for both (ours_ms, mediainfo_ms: mean wall time
//                        of one process; x_mediainfo: ours over mediainfo's, the goal is at most 2;
//                        ours_cpu_ms, mediainfo_cpu_ms: user and system time of one process).
//
// Each size n means n RIFF cue points, each with a label and every fourth with a labelled region,
// plus n / 4 iXML sync points; the iXML chunk also carries 8 tracks and a history of n events.
// The counters say how many cue points the processed model listed ("cues").
//
// The identifier pool: every node name is interned in the framework's one sorted array of
// identifier texts, and a new name moves every text that sorts after it. The display must name
// each cue sub-section "Cue <n>"; the parser's point names ("cue <identifier>", lower case) sort
// after all of them. The reader therefore makes both sets of names in the pool's own order before
// it names its nodes (and the tree built here does the same), so that naming costs a look-up
// rather than a move of every earlier name. What remains of the pool is a binary search per name:
// the time grows as n log n. Each run starts from a pool without the names of earlier runs'
// trees, as a new program run would.

#include "bench/ScriptFixtures.h"
#include "kor/core/IdentifierOrder.h"
#include "kor/metadata/AudioMetadata.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;
constexpr int bitsPerSample = 24;
constexpr int bytesPerFrame = numChannels * bitsPerSample / 8;
constexpr juce::int64 numFrames = 48000 * 60; // one minute of audio: cue positions spread over it
constexpr int numLoops = 4;
constexpr int numTracks = 8;

juce::int64 cuePosition (int index, int count) { return numFrames * index / juce::jmax (count, 1); }

//==================================================================================================
// The iXML document as text: the file's chunk, and the source of the tree the parser would make.
juce::String ixmlText (int numCues)
{
    // A stream: appending to a String measures its length on every append.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
         << "<PROJECT>Harbour</PROJECT><SCENE>12</SCENE><TAKE>3</TAKE><TAPE>Day 2</TAPE><NOTE>Long take</NOTE>"
         << "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE><TIMECODE_FLAG>NDF</TIMECODE_FLAG></SPEED>"
         << "<TRACK_LIST><TRACK_COUNT>" << numTracks << "</TRACK_COUNT>";

    for (int t = 1; t <= numTracks; ++t)
        text << "<TRACK><CHANNEL_INDEX>" << t << "</CHANNEL_INDEX><INTERLEAVE_INDEX>" << t
             << "</INTERLEAVE_INDEX><NAME>Mic " << t << "</NAME><FUNCTION>MID</FUNCTION></TRACK>";

    text << "</TRACK_LIST><HISTORY><ORIGINAL_FILENAME>take.wav</ORIGINAL_FILENAME><PARENT_FILENAME>roll.wav</PARENT_FILENAME>";

    for (int i = 0; i < numCues; ++i)
        text << "<EVENT><TIME>" << i << "</TIME><TEXT>edit " << i << "</TEXT></EVENT>";

    const auto numSyncPoints = numCues / 4;
    text << "</HISTORY><SYNC_POINT_LIST><SYNC_POINT_COUNT>" << numSyncPoints << "</SYNC_POINT_COUNT>";

    for (int i = 0; i < numSyncPoints; ++i)
        text << "<SYNC_POINT><SYNC_POINT_TYPE>RELATIVE</SYNC_POINT_TYPE><SYNC_POINT_FUNCTION>SLATE_GENERIC</SYNC_POINT_FUNCTION>"
             << "<SYNC_POINT_COMMENT>sync " << i << "</SYNC_POINT_COMMENT><SYNC_POINT_LOW>" << cuePosition (i, numSyncPoints)
             << "</SYNC_POINT_LOW><SYNC_POINT_HIGH>0</SYNC_POINT_HIGH></SYNC_POINT>";

    text << "</SYNC_POINT_LIST></BWFXML>";
    return text.toUTF8();
}

// An XML element as the metadata tree holds it: an element of text alone becomes a text property
// of its parent, any other element a child node, attributes text properties.
juce::ValueTree treeOfElement (const juce::XmlElement& element)
{
    juce::ValueTree node { juce::Identifier (element.getTagName()) };

    for (int i = 0; i < element.getNumAttributes(); ++i)
        node.setProperty (juce::Identifier (element.getAttributeName (i)), element.getAttributeValue (i), nullptr);

    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto* only = child->getFirstChildElement();

        if (only != nullptr && only->isTextElement() && only->getNextElement() == nullptr)
        {
            if (only->getText().isNotEmpty())
                node.setProperty (juce::Identifier (child->getTagName()), only->getText(), nullptr);
        }
        else
        {
            node.appendChild (treeOfElement (*child), nullptr);
        }
    }

    return node;
}

juce::ValueTree chunkNode (const char* type, juce::int64 start, juce::int64 size)
{
    juce::ValueTree node (type);
    node.setProperty ("chunk_start", start, nullptr);
    node.setProperty ("chunk_size", size, nullptr);
    return node;
}

// How the nodes of the RIFF cue points are named: as the parser names them ("cue " and the
// point's identifier, made as the parser makes them), or all alike: the second form shows what
// processing costs without the pool's look-ups of the point names.
enum class PointNames { asParsed, shared };

const juce::Identifier sharedPointName { "cue" };

// "MetaData" > "Chunks" as the reader with all chunk parsers gives it for the file of writeFile.
juce::ValueTree makeMetadataTree (int numCues, PointNames pointNames)
{
    juce::ValueTree chunks ("Chunks");

    auto fmt = chunkNode ("fmt", 20, 16);
    fmt.setProperty ("format", 1, nullptr);
    fmt.setProperty ("num_channels", numChannels, nullptr);
    fmt.setProperty ("bytes_per_sec", (int) sampleRate * bytesPerFrame, nullptr);
    fmt.setProperty ("bits_per_sample", bitsPerSample, nullptr);
    fmt.setProperty ("floating_point", false, nullptr);
    fmt.setProperty ("sample_rate", sampleRate, nullptr);
    fmt.setProperty ("block_align", bytesPerFrame, nullptr);
    fmt.setProperty ("bytes_per_frame", bytesPerFrame, nullptr);
    chunks.appendChild (fmt, nullptr);

    auto bext = chunkNode ("bext", 44, 602);
    bext.setProperty ("description", "Harbour at dawn", nullptr);
    bext.setProperty ("originator", "Field recorder", nullptr);
    bext.setProperty ("time_reference_low", (juce::int64) 48000 * 3600, nullptr);
    bext.setProperty ("time_reference_high", (juce::int64) 0, nullptr);
    bext.setProperty ("version", 1, nullptr);
    chunks.appendChild (bext, nullptr);

    auto ixml = chunkNode ("ixml", 654, 0);
    if (const auto document = juce::parseXML (ixmlText (numCues)))
        ixml.appendChild (treeOfElement (*document), nullptr);
    chunks.appendChild (ixml, nullptr);

    auto cue = chunkNode ("cue", 0, 4 + 24 * (juce::int64) numCues);
    cue.setProperty ("num_cues", juce::String (numCues), nullptr);
    juce::ValueTree cueList ("cue_list");

    std::vector<juce::String> sectionNames, pointTexts;

    for (int i = 0; i < 2 * numCues; ++i)
        sectionNames.push_back (kor::AudioMetadata::cueSectionPrefix + juce::String (i));

    for (int i = 0; i < numCues; ++i)
        pointTexts.push_back ("cue " + juce::String (i + 1));

    kor::keepIdentifiers (sectionNames);
    const auto parsedNames = kor::makeIdentifiersInPoolOrder (pointTexts);

    for (int i = 0; i < numCues; ++i)
    {
        juce::ValueTree point (pointNames == PointNames::asParsed ? parsedNames[(size_t) i] : sharedPointName);
        point.setProperty ("identifier", i + 1, nullptr);
        point.setProperty ("position", 0, nullptr);
        point.setProperty ("chunk_id", "data", nullptr);
        point.setProperty ("chunk_start", 0, nullptr);
        point.setProperty ("block_start", 0, nullptr);
        point.setProperty ("offset", (int) cuePosition (i, numCues), nullptr);
        cueList.appendChild (point, nullptr);
    }

    cue.appendChild (cueList, nullptr);
    chunks.appendChild (cue, nullptr);

    auto list = chunkNode ("list", 0, 0);
    juce::ValueTree adtl ("adtl");

    for (int i = 0; i < numCues; ++i)
    {
        juce::ValueTree label ("labl");
        label.setProperty ("size", 12, nullptr);
        label.setProperty ("Identifier", i + 1, nullptr);
        label.setProperty ("Text", juce::String (i + 1) + " Marker " + juce::String (i + 1), nullptr);
        adtl.appendChild (label, nullptr);

        if (i % 4 == 0)
        {
            juce::ValueTree region ("ltxt");
            region.setProperty ("size", 20, nullptr);
            region.setProperty ("Identifier", i + 1, nullptr);
            region.setProperty ("SampleLength", 4800, nullptr);
            region.setProperty ("Purpose", (int) juce::ByteOrder::littleEndianInt ("rgn "), nullptr);
            region.setProperty ("Country", 0, nullptr);
            region.setProperty ("Language", 0, nullptr);
            region.setProperty ("Dialect", 0, nullptr);
            region.setProperty ("CodePage", 0, nullptr);
            region.setProperty ("Text", "", nullptr);
            adtl.appendChild (region, nullptr);
        }
    }

    list.appendChild (adtl, nullptr);
    chunks.appendChild (list, nullptr);

    auto smpl = chunkNode ("smpl", 0, 36 + 24 * numLoops);
    smpl.setProperty ("manufacturer", "Unknown", nullptr);
    smpl.setProperty ("smpte_format", 25, nullptr);
    smpl.setProperty ("num_sample_loops", numLoops, nullptr);

    for (int l = 0; l < numLoops; ++l)
    {
        juce::ValueTree loop ("Loop " + juce::String (l));
        loop.setProperty ("identifier", l, nullptr);
        loop.setProperty ("type", 0, nullptr);
        loop.setProperty ("start", 48000 * l, nullptr);
        loop.setProperty ("end", 48000 * l + 24000, nullptr);
        loop.setProperty ("fraction", 0, nullptr);
        loop.setProperty ("play_count", 0, nullptr);
        smpl.appendChild (loop, nullptr);
    }

    chunks.appendChild (smpl, nullptr);

    auto data = chunkNode ("data", 0, numFrames * bytesPerFrame);
    data.setProperty ("length_samples", numFrames, nullptr);
    chunks.appendChild (data, nullptr);

    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);
    return metadata;
}

//==================================================================================================
// The same file as bytes.
void writeChunk (juce::OutputStream& out, const char* id, const juce::MemoryBlock& body)
{
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out.write (body.getData(), body.getSize());

    if ((body.getSize() & 1) != 0)
        out.writeByte (0);
}

void writeFile (const juce::File& file, int numCues)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);

    {
        juce::MemoryOutputStream fmt;
        fmt.writeShort (1);
        fmt.writeShort ((short) numChannels);
        fmt.writeInt ((int) sampleRate);
        fmt.writeInt ((int) sampleRate * bytesPerFrame);
        fmt.writeShort ((short) bytesPerFrame);
        fmt.writeShort ((short) bitsPerSample);
        writeChunk (body, "fmt ", fmt.getMemoryBlock());
    }

    {
        juce::MemoryOutputStream bext;
        juce::MemoryBlock fixed (602, true);
        const juce::String description ("Harbour at dawn");
        fixed.copyFrom (description.toRawUTF8(), 0, description.getNumBytesAsUTF8());
        bext.write (fixed.getData(), fixed.getSize());
        writeChunk (body, "bext", bext.getMemoryBlock());
    }

    {
        const auto text = ixmlText (numCues);
        writeChunk (body, "iXML", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    {
        juce::MemoryOutputStream cue;
        cue.writeInt (numCues);

        for (int i = 0; i < numCues; ++i)
        {
            cue.writeInt (i + 1);
            cue.writeInt (0);
            cue.write ("data", 4);
            cue.writeInt (0);
            cue.writeInt (0);
            cue.writeInt ((int) cuePosition (i, numCues));
        }

        writeChunk (body, "cue ", cue.getMemoryBlock());
    }

    {
        juce::MemoryOutputStream list;
        list.write ("adtl", 4);

        for (int i = 0; i < numCues; ++i)
        {
            juce::MemoryOutputStream label;
            label.writeInt (i + 1);
            label.writeString ("Marker " + juce::String (i + 1)); // with its zero byte
            writeChunk (list, "labl", label.getMemoryBlock());

            if (i % 4 == 0)
            {
                juce::MemoryOutputStream region;
                region.writeInt (i + 1);
                region.writeInt (4800);
                region.write ("rgn ", 4);
                region.writeShort (0);
                region.writeShort (0);
                region.writeShort (0);
                region.writeShort (0);
                writeChunk (list, "ltxt", region.getMemoryBlock());
            }
        }

        writeChunk (body, "LIST", list.getMemoryBlock());
    }

    {
        juce::MemoryOutputStream smpl;
        for (const int field : { 0, 0, 20833, 60, 0, 25, 0, numLoops, 0 })
            smpl.writeInt (field);

        for (int l = 0; l < numLoops; ++l)
            for (const int field : { l, 0, 48000 * l, 48000 * l + 24000, 0, 0 })
                smpl.writeInt (field);

        writeChunk (body, "smpl", smpl.getMemoryBlock());
    }

    // The audio bytes themselves are never read: the reader only notes where they lie.
    body.write ("data", 4);
    body.writeInt ((int) (numFrames * bytesPerFrame));
    const auto headerSize = body.getDataSize();

    file.deleteFile();
    juce::FileOutputStream out (file);
    out.write ("RIFF", 4);
    out.writeInt ((int) (headerSize + (size_t) (numFrames * bytesPerFrame)));
    out.write (body.getData(), headerSize);

    const juce::MemoryBlock silence (1 << 16, true);
    for (juce::int64 left = numFrames * bytesPerFrame; left > 0; left -= (juce::int64) silence.getSize())
        out.write (silence.getData(), (size_t) juce::jmin (left, (juce::int64) silence.getSize()));
}

// The files, written on first use into a temporary folder that is deleted at exit.
class BenchFiles
{
public:
    BenchFiles()
    {
        m_folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("quorvel-metadata-bench", "", false);
        m_folder.createDirectory();
    }

    ~BenchFiles() { m_folder.deleteRecursively(); }

    juce::File get (int numCues)
    {
        auto file = m_folder.getChildFile ("take" + juce::String (numCues) + ".wav");

        if (! file.existsAsFile())
            writeFile (file, numCues);

        return file;
    }

private:
    juce::File m_folder;
};

BenchFiles& benchFiles()
{
    static BenchFiles files;
    return files;
}

// Quiet: processing logs a debug line per run.
using qrvbench::QuietLog;

//==================================================================================================
void BM_ProcessModel (benchmark::State& state)
{
    const QuietLog quiet;
    const auto numCues = (int) state.range (0);
    const auto prototype = makeMetadataTree (numCues, (PointNames) state.range (1));
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("take.wav");
    size_t cues = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        kor::AudioMetadata model;
        model.m_metadata = prototype.createCopy();
        // Every run names its sections afresh, as for a file opened in a new program run: the
        // names a previous run left in the framework's identifier pool go.
        juce::StringPool::getGlobalPool().garbageCollect();
        state.ResumeTiming();

        model.process (file, 0, true, {});
        benchmark::DoNotOptimize (model.m_display);

        state.PauseTiming();
        cues = (size_t) model.m_display.getChildWithName ("Cue List").getNumChildren();
        state.ResumeTiming();
    }

    state.SetComplexityN (numCues);
    state.counters["cues"] = (double) cues;
    state.counters["cues_per_s"] = benchmark::Counter ((double) cues, benchmark::Counter::kIsIterationInvariantRate);
}

// The framework's own WAV reader opening the same file: it reads the cue points, their labels
// and regions, the iXML, bext and smpl chunks into its flat list of metadata values. Returns the
// seconds it took.
double openWithFrameworkReader (const juce::File& file)
{
    const auto start = std::chrono::steady_clock::now();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));
    benchmark::DoNotOptimize (reader != nullptr ? reader->metadataValues.size() : 0);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_OpenAndProcess (benchmark::State& state)
{
    const QuietLog quiet;
    const auto numCues = (int) state.range (0);
    const auto file = benchFiles().get (numCues);
    size_t cues = 0;
    double ours = 0.0, theirs = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::StringPool::getGlobalPool().garbageCollect();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        kor::AudioMetadata model;
        {
            kor::WaveAudioFormatReader reader (new juce::FileInputStream (file), 2, false);
            model = std::move (reader.m_metadata);
        }
        model.process (file, 0, true, {});
        cues = (size_t) model.m_display.getChildWithName ("Cue List").getNumChildren();
        benchmark::DoNotOptimize (model.m_display);
        ours += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        theirs += openWithFrameworkReader (file);
        state.ResumeTiming();
    }

    const auto passes = (double) state.iterations();
    state.SetComplexityN (numCues);
    state.counters["cues"] = (double) cues;
    state.counters["file_MB"] = (double) file.getSize() / (1024.0 * 1024.0);
    state.counters["ours_ms"] = 1000.0 * ours / passes;
    state.counters["juce_ms"] = 1000.0 * theirs / passes;
    state.counters["ratio"] = theirs / ours;
}
// Runs a program with its output thrown away; the wall and CPU seconds it took, or a negative
// wall time when it failed.
struct ProcessTimes
{
    double wall = -1.0, cpu = 0.0;
};

ProcessTimes runQuietly (const std::vector<std::string>& argv)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();

    if (pid == 0)
    {
        const int null = ::open ("/dev/null", O_WRONLY);
        dup2 (null, 1);
        dup2 (null, 2);
        std::vector<char*> args;

        for (const auto& a : argv)
            args.push_back (const_cast<char*> (a.c_str()));

        args.push_back (nullptr);
        execvp (args[0], args.data());
        _exit (127);
    }

    int status = 0;
    rusage usage {};
    wait4 (pid, &status, 0, &usage);
    ProcessTimes times;

    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        times.wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    times.cpu = (double) usage.ru_utime.tv_sec + 1.0e-6 * (double) usage.ru_utime.tv_usec
              + (double) usage.ru_stime.tv_sec + 1.0e-6 * (double) usage.ru_stime.tv_usec;
    return times;
}

void BM_WholeProcess (benchmark::State& state)
{
    const auto numCues = (int) state.range (0);
    const auto file = benchFiles().get (numCues).getFullPathName().toStdString();
    const auto probe = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getSiblingFile ("MetadataProbe").getFullPathName().toStdString();
    const std::vector<std::string> ours { probe, file }, theirs { "mediainfo", "-f", file };

    // Once each first: the file and both programs in the page cache, and a check that both run.
    if (runQuietly (ours).wall < 0.0 || runQuietly (theirs).wall < 0.0)
    {
        state.SkipWithError ("MetadataProbe or mediainfo failed (is mediainfo installed?)");
        return;
    }

    double ourWall = 0.0, theirWall = 0.0, ourCpu = 0.0, theirCpu = 0.0;
    bool oursFirst = true;

    for (auto _ : state)
    {
        ProcessTimes a, b;

        if (oursFirst)
        {
            a = runQuietly (ours);
            b = runQuietly (theirs);
        }
        else
        {
            b = runQuietly (theirs);
            a = runQuietly (ours);
        }

        if (a.wall < 0.0 || b.wall < 0.0)
        {
            state.SkipWithError ("a run failed");
            return;
        }

        ourWall += a.wall;
        theirWall += b.wall;
        ourCpu += a.cpu;
        theirCpu += b.cpu;
        state.SetIterationTime (a.wall);
        oursFirst = ! oursFirst;
    }

    const auto passes = (double) state.iterations();
    state.counters["cues"] = numCues;
    state.counters["ours_ms"] = 1000.0 * ourWall / passes;
    state.counters["mediainfo_ms"] = 1000.0 * theirWall / passes;
    state.counters["ours_cpu_ms"] = 1000.0 * ourCpu / passes;
    state.counters["mediainfo_cpu_ms"] = 1000.0 * theirCpu / passes;
    state.counters["x_mediainfo"] = ourWall / theirWall;
}
} // namespace

BENCHMARK (BM_WholeProcess)->Arg (8192)->Iterations (20)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessModel)
    ->ArgNames ({ "cues", "shared_names" })
    ->ArgsProduct ({ benchmark::CreateRange (1 << 10, 1 << 14, 2), { (int) PointNames::asParsed } })
    ->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_ProcessModel)
    ->Name ("BM_ProcessModel_SharedPointNames")
    ->ArgNames ({ "cues", "shared_names" })
    ->ArgsProduct ({ benchmark::CreateRange (1 << 10, 1 << 14, 2), { (int) PointNames::shared } })
    ->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (BM_OpenAndProcess)->RangeMultiplier (2)->Range (1 << 10, 1 << 14)->Unit (benchmark::kMillisecond)->Complexity();
