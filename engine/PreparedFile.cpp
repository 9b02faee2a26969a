#include "engine/PreparedFile.h"

#include "engine/TagLibMetadata.h"
#include "kor/audio/AudioFormats.h"
#include "kor/audio/UnreadFormats.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/WaveAudioFormatReader.h"

#include <algorithm>

namespace qrv
{

namespace
{
// The warning's detail for a file that cannot be opened for reading, from the system's reason.
juce::String unreadableDetail (const juce::String& reason)
{
    return "Not readable" + (reason.isNotEmpty() ? ": " + reason : juce::String()) + ".";
}

// The file opened for reading, or null with why it cannot be read in reason. Opening a pipe or a
// device to read it could wait for ever, so only what opens as a regular file is kept.
std::unique_ptr<kor::RegularFileStream> openReadable (const juce::File& file, juce::String& reason)
{
    if (file.exists() && ! kor::isRegularFile (file))
    {
        reason = "Not a regular file.";
        return nullptr;
    }

    kor::OpenFailure failure;
    auto stream = kor::openRegularFile (file, &failure);

    if (stream == nullptr)
        reason = failure.notRegular ? "Not a regular file." : unreadableDetail (failure.message);

    return stream;
}

// Why a reader that took a file still has nothing to play, as a phrase without its full stop;
// empty when it has audio. The open of such a file would fail once the open file is closed, so it
// is refused as a file no reader takes.
juce::String whyNothingToPlay (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels < 1)
        return "No audio channels";

    if (! (reader.sampleRate > 0.0))
        return "Sample-rate is invalid: " + juce::String (reader.sampleRate);

    if (reader.lengthInSamples <= 0)
        return "No audio (0 samples)";

    return {};
}

// A data chunk of 0 bytes is what a recorder leaves that is still recording, or stopped without
// closing its file: the setting for corrupt files ("Open Corrupt" in the File menu) opens it with
// the rest of the file as its audio.
const char* const openCorruptHint = "\"Open Corrupt\" in the File menu opens it with the rest of the file as its audio.";

// Why the WAV format refused a file, in the log beside the warning, with the hint when it helps.
void logWaveRefusal (const juce::File& file, const juce::String& reason, bool hint)
{
    auto text = "The WAV reader refused " + file.getFileName() + ": " + (reason.isNotEmpty() ? reason : juce::String ("no reason given"));

    if (hint)
        text << "; " << juce::String (openCorruptHint).dropLastCharacters (1);

    kor::log (text, kor::logTagInfo, 1);
}

// The thread that reads the file was asked to stop: the reading is given up.
bool giveUp (PreparedFile& prepared)
{
    if (! juce::Thread::currentThreadShouldExit())
        return false;

    if (! prepared.givenUp)
        kor::logDebug ("The reading of [" + prepared.file.getFileName() + "] stopped.");

    prepared.givenUp = true;
    return true;
}

// Keeps the descriptors of the set's members, and settles the set the loudness measurement reads
// with a mono file, as far as the open's own search tells it: a lenient search finds the set found
// by name when it holds two files or more, and the open's search itself when it was lenient.
// Otherwise the set is left to be found where the loudness is measured: a lenient search reads the
// headers of every WAV file of the folder, which a mono file's open does not wait for.
void keepMembersOpened (PreparedFile& prepared, const std::vector<juce::File>& found, const std::vector<juce::String>& names,
                        int searchMode)
{
    for (const auto& member : prepared.set.members)
        if (const auto* stream = member.reader != nullptr ? dynamic_cast<const kor::RegularFileStream*> (member.reader->input) : nullptr)
            prepared.opened.add (*stream);

    if (prepared.reader == nullptr || prepared.reader->numChannels != 1)
        return;

    auto& set = prepared.measuredSet;

    if (searchMode == kor::multiMonoSearchLenient || (searchMode == kor::multiMonoSearchByName && found.size() >= 2))
    {
        set.files = found;
        set.channelNames = names;
        return;
    }

    set.toBeFound = true;
    set.known = prepared.metadata.m_setSearchMemo;
}

// What the open saw, for a later request of the same name: the file, the members that play, each
// as kept here, and the open's set search.
void takeSnapshot (PreparedFile& prepared, const std::optional<kor::FileIdentity>& identity, const std::vector<juce::File>& found,
                   int searchMode)
{
    auto snapshot = std::make_shared<OpenSnapshot>();
    snapshot->file = prepared.file;
    snapshot->identity = identity;
    auto& model = prepared.metadata;

    if (model.m_setSearchMemo != nullptr)
    {
        snapshot->searchMode = searchMode;
        snapshot->found = found;
        snapshot->memo = model.m_setSearchMemo;
    }

    if (prepared.opensAsSet)
        for (const auto& member : model.m_setFiles)
            if (member != prepared.file)
                snapshot->members.emplace_back (member, prepared.opened.identityOf (member));

    prepared.snapshot = std::move (snapshot);
}
} // namespace

std::unique_ptr<PreparedFile> prepareFile (const juce::File& file, const OpenChoices& choices, juce::AudioFormatManager& formats)
{
    if (file.getFileExtension().equalsIgnoreCase (".wav"))
        return prepareWaveFile (file, choices, formats);

    return prepareOtherFile (file, choices, formats);
}

std::unique_ptr<PreparedFile> prepareWaveFile (const juce::File& file, const OpenChoices& choices, juce::AudioFormatManager& formats)
{
    auto prepared = std::make_unique<PreparedFile>();
    prepared->file = file;

    // A file the system will not let us read is not one for another format either.
    juce::String reason;
    auto stream = openReadable (file, reason);

    if (stream == nullptr)
    {
        prepared->warnings.push_back ({ "Problem opening file!", reason.isNotEmpty() ? reason : unreadableDetail ({}), {} });
        return prepared;
    }

    prepared->opened.add (*stream);
    const auto identity = stream->getIdentity();

    // A format of its own: the reason of its refusal is this file's.
    kor::WaveAudioFormat waveFormat;
    std::unique_ptr<kor::WaveAudioFormatReader> reader (waveFormat.createWaveReaderFor (stream.release(), choices.readMetadata,
                                                                                         choices.acceptCorrupt));

    if (giveUp (*prepared))
        return prepared;

    const auto nothingToPlay = reader != nullptr ? whyNothingToPlay (*reader) : juce::String();

    if (reader == nullptr || nothingToPlay.isNotEmpty())
    {
        // The warning says why, and what opens a recording whose data size is not yet written;
        // the framework's formats are tried after it.
        reader.reset();
        const auto refusal = nothingToPlay.isNotEmpty() ? nothingToPlay : waveFormat.m_lastReason;
        const bool hint = nothingToPlay.isEmpty() && waveFormat.m_lastDataDeclaredEmpty && ! choices.acceptCorrupt;
        logWaveRefusal (file, refusal, hint);
        const auto detail = refusal.isNotEmpty() ? refusal + "." : juce::String();
        const juce::String hintText = hint ? openCorruptHint : "";

        auto other = prepareOtherFile (file, choices, formats, detail, hintText);

        // Where no other format tells more, their warning is this one, said once.
        const PreparedFile::Warning refused { "Not a valid wave file!", detail, hintText };
        auto& warnings = other->warnings;

        if (std::find (warnings.begin(), warnings.end(), refused) == warnings.end())
            warnings.insert (warnings.begin(), refused);

        return other;
    }

    auto& model = prepared->metadata;
    model = std::move (reader->m_metadata);
    const auto chunksNotListed = reader->m_chunksNotListed;
    prepared->reader = std::move (reader);
    prepared->readByWaveReader = true;

    model.process (file, choices.searchMode, choices.readMetadata, {});

    if (giveUp (*prepared))
        return prepared;

    if (choices.readMetadata)
    {
        // The tag library walks every chunk of the file, with no bound and no way to stop it: past
        // the chunks the reader lists, the tags are those the reader found itself.
        if (chunksNotListed > 0)
            kor::log ("The tag library is not asked for the tags of " + file.getFileName() + ": it holds more than "
                          + juce::String (kor::maxListedEntries) + " chunks (" + juce::String (chunksNotListed) + " not listed)",
                      kor::logTagInfo, 1);
        else
            addTagLibMetadata (model, file, true);
    }

    // An invalid model fails the open once the engine has it; a set is only looked for in a valid one.
    if (! model.m_isValid)
        return prepared;

    prepared->foundSet = ! model.m_setFiles.empty();

    // The set as found: the engine's model keeps only the members that play, in channel order.
    const auto found = model.m_setFiles;
    const auto foundNames = model.m_setChannelNames;

    if (prepared->foundSet)
        prepared->opensAsSet = prepareMultiMonoSet (model, prepared->set, choices.readMetadata, choices.acceptCorrupt);

    if (giveUp (*prepared))
        return prepared;

    keepMembersOpened (*prepared, found, foundNames, choices.searchMode);
    takeSnapshot (*prepared, identity, found, choices.searchMode);

    // The model's slow parts that the engine and the interface ask for once the file is open: the
    // track records with the layout, and the facts that take a walk of the tree, found while the
    // file is read.
    model.gatherAudioTracks (0);
    model.findOpenFacts();
    return prepared;
}

std::unique_ptr<PreparedFile> prepareOtherFile (const juce::File& file, const OpenChoices& choices, juce::AudioFormatManager& formats,
                                                const juce::String& waveRefusal, const juce::String& waveHint)
{
    auto prepared = std::make_unique<PreparedFile>();
    prepared->file = file;

    // The formats would call a file they cannot read corrupt.
    juce::String reason;

    if (const auto checked = openReadable (file, reason))
    {
        prepared->opened.add (*checked);
        takeSnapshot (*prepared, checked->getIdentity(), {}, kor::multiMonoSearchOff);
    }
    else
    {
        prepared->warnings.push_back ({ "Problem opening file!", reason, {} });
        return prepared;
    }

    auto reader = kor::createFileReader (formats, file, &prepared->unread);

    if (giveUp (*prepared))
        return prepared;

    const auto nothingToPlay = reader != nullptr ? whyNothingToPlay (*reader) : juce::String();

    if (reader == nullptr || nothingToPlay.isNotEmpty())
    {
        // The most telling reason replaces the warning of the WAV reader's refusal: the format,
        // when it is one the program knows but does not read, else that refusal's own reason
        // (the framework's WAV reader takes a data chunk of no bytes that the program's refused).
        if (const auto format = kor::nameFormatNotRead (file); format.isNotEmpty())
            prepared->warnings.push_back ({ "Problem opening file!", "The file holds " + format + ", which the program does not read.", {} });
        else if (waveRefusal.isNotEmpty())
            prepared->warnings.push_back ({ "Not a valid wave file!", waveRefusal, waveHint });
        else if (nothingToPlay.isNotEmpty())
            prepared->warnings.push_back ({ "Problem opening file!", nothingToPlay + ".", {} });
        else
            prepared->warnings.push_back ({ "Problem opening file!", "Corrupt or unsupported.", {} });

        return prepared;
    }

    auto& model = prepared->metadata;
    model.fillFromReader (*reader, file);
    prepared->reader = std::move (reader);
    model.process (file, kor::multiMonoSearchOff, true, {});

    if (giveUp (*prepared))
        return prepared;

    if (choices.readMetadata)
        addTagLibMetadata (model, file, false);

    if (model.m_isValid)
    {
        model.gatherAudioTracks (0);
        model.findOpenFacts();
    }

    return prepared;
}

} // namespace qrv
