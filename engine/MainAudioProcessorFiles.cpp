// The engine's file side: opening WAV files (alone or as a multi-mono set) and other formats,
// and the services that act on the open file afterwards.

#include "engine/MainAudioProcessor.h"

#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "engine/FileReaderSource.h"
#include "engine/LoudnessMeasurementStart.h"
#include "engine/LoudnessRows.h"
#include "engine/MetadataExport.h"
#include "engine/MultiMonoSetOpener.h"
#include "engine/OpenWarning.h"
#include "engine/SkipPosition.h"
#include "engine/TagLibMetadata.h"
#include "kor/audio/AudioFormats.h"
#include "kor/audio/ChannelOrderReader.h"
#include "kor/audio/UnreadFormats.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/ChannelLayout.h"
#include "kor/metadata/MultiMonoSetSearch.h"
#include "kor/wave/WaveAudioFormatReader.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

namespace
{
// Samples of every channel read ahead on the read-ahead thread.
constexpr int readAheadSize = 302768;
// The ring holds that many samples of up to this many channels; a file of more channels has as
// many samples in all: its ring is not hundreds of megabytes, made and cleared while the window
// waits for the open.
constexpr int fullReadAheadChannels = 32;
// The most channels of a single file's read-ahead and resampling stages.
constexpr int maxSingleFileChannels = 256;
constexpr double skipSeconds = 0.5;

QuorvelApplication* getRunningApp()
{
    return dynamic_cast<QuorvelApplication*> (juce::JUCEApplicationBase::getInstance());
}

// A boolean setting of the "Application State" tree; its default while there is no application
// or the tree does not hold the key yet.
bool readSetting (const char* key, bool defaultValue)
{
    if (getRunningApp() == nullptr)
        return defaultValue;

    const auto& value = QuorvelApplication::getApplicationState().getProperty (key);
    return value.isVoid() ? defaultValue : static_cast<bool> (value);
}

// The framework's message box needs a screen to lay itself out on; without one (no display) the
// warning is only logged.
bool canShowMessageBox()
{
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

int setSearchMode()
{
    if (! readSetting ("multi-mono", true))
        return kor::multiMonoSearchOff;

    return readSetting ("lenient", true) ? kor::multiMonoSearchLenient : kor::multiMonoSearchByName;
}

// The warning's detail for a file that cannot be opened for reading, from the system's reason.
juce::String unreadableDetail (const juce::String& reason)
{
    return "Not readable" + (reason.isNotEmpty() ? ": " + reason : juce::String()) + ".";
}

// Why the file cannot be read at all, or empty when it can. Opening a pipe or a device to read
// it could wait for ever, so only regular files are tried.
juce::String whyUnreadable (const juce::File& file)
{
    if (file.exists() && ! kor::isRegularFile (file))
        return "Not a regular file.";

    const juce::FileInputStream stream (file);
    return stream.failedToOpen() ? unreadableDetail (stream.getStatus().getErrorMessage()) : juce::String();
}

// The read-ahead ring holds a block of every channel the engine plays: sized for the channels of
// the file's layout, not for the most a file may have. A file of more channels than a layout
// holds plays its first ones.
int readAheadChannels (const juce::AudioFormatReader& reader, const juce::AudioChannelSet& layout)
{
    return juce::jlimit (1, maxSingleFileChannels, juce::jmin (static_cast<int> (reader.numChannels), layout.size()));
}

// Samples of each channel read ahead for a source of that many channels.
int readAheadSamples (int channels)
{
    return channels <= fullReadAheadChannels ? readAheadSize : (int) ((juce::int64) readAheadSize * fullReadAheadChannels / channels);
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

// What of an opened file does not play (a chained Ogg stream whose layout changes), said once
// when it opens: in the log, and in the status line until another file opens.
void tellUnread (const juce::File& file, const juce::String& unread)
{
    kor::log (file.getFileName() + ": " + unread, kor::logTagInfo, 1);

    if (getRunningApp() == nullptr)
        return;

    if (auto* mainComponent = QuorvelApplication::getMainComponent())
        mainComponent->reportOpenFailure (unread + "!");
    else
        QuorvelApplication::flashStatus (unread + "!", false);
}
} // namespace

bool MainAudioProcessor::openWaveFile (const juce::File& file)
{
    const bool readMetadata = readSetting ("read_metadata", true);
    const bool acceptCorrupt = readSetting ("corrupt", false);

    // A file the system will not let us read is not one for another format either.
    auto reason = whyUnreadable (file);
    auto stream = reason.isEmpty() ? kor::openRegularFile (file) : nullptr;

    if (stream == nullptr)
    {
        alertWarningToUser ("Problem opening file!", file, reason.isNotEmpty() ? reason : unreadableDetail ({}));
        return false;
    }

    std::unique_ptr<kor::WaveAudioFormatReader> reader (m_waveFormat.createWaveReaderFor (stream.release(), readMetadata, acceptCorrupt));
    const auto nothingToPlay = reader != nullptr ? whyNothingToPlay (*reader) : juce::String();

    if (reader == nullptr || nothingToPlay.isNotEmpty())
    {
        // The warning says why, and what opens a recording whose data size is not yet written.
        reader.reset();
        const auto refusal = nothingToPlay.isNotEmpty() ? nothingToPlay : m_waveFormat.m_lastReason;
        const bool hint = nothingToPlay.isEmpty() && m_waveFormat.m_lastDataDeclaredEmpty && ! acceptCorrupt;
        logWaveRefusal (file, refusal, hint);
        const auto detail = refusal.isNotEmpty() ? refusal + "." : juce::String();
        alertWarningToUser ("Not a valid wave file!", file, detail, hint ? openCorruptHint : "");
        return openOtherFile (file, detail, hint ? openCorruptHint : "");
    }

    if (m_onlyReportingRefusal)
        return readerTookFile();

    if (getState() >= FILE_LOADED)
        changeState (PREPARED);

    const int searchMode = setSearchMode();
    m_metadata = std::move (reader->m_metadata);
    m_metadata.process (file, searchMode, readMetadata, {});

    if (readMetadata)
        addTagLibMetadata (file);

    if (! m_metadata.m_isValid)
    {
        kor::logFault ("Invalid metadata read");
        return false;
    }

    if (! m_metadata.m_setFiles.empty() && openMultiMono (*reader, readMetadata, acceptCorrupt))
        return true;

    const auto layout = m_metadata.gatherAudioTracks (0).channelSet;

    if (! setSourceChannelFormat (layout))
        return false;

    // Channels whose speakers stand in another order than the layout's (an ADM bed that lists
    // its sides after its backs, tracks named out of order) are read in the layout's order, as
    // the mixer takes them.
    std::unique_ptr<juce::AudioFormatReader> source (reader.release());

    if (auto order = m_metadata.getLayoutOrder(); order.has_value() && ! order->keepsFileOrder())
        source = std::make_unique<kor::ChannelOrderReader> (std::move (source), std::move (*order));

    const juce::ScopedLock sl (m_lock);
    const auto sampleRate = source->sampleRate;
    const auto channels = readAheadChannels (*source, layout);
    replaceReaderSource (source.release());

    if (m_readAheadThread.isThreadRunning())
    {
        m_transport.setSource (m_readerSource.get(), readAheadSamples (channels), &m_readAheadThread, sampleRate, channels);
    }
    else
    {
        kor::logFault ("File reading thread not running");
        m_transport.setSource (m_readerSource.get(), 0, nullptr, sampleRate, channels);
    }

    return true;
}

void MainAudioProcessor::replaceReaderSource (juce::AudioFormatReader* reader)
{
    // Normally detached by the reset before an open; never left pointing at a deleted source.
    if (m_readerSource != nullptr)
        m_transport.setSource (nullptr, 0, nullptr, 0.0, 2);

    // Its loop flag is switched on the message thread while the read-ahead thread reads.
    m_readerSource = std::make_unique<FileReaderSource> (reader, true);
}

bool MainAudioProcessor::openMultiMono (const juce::AudioFormatReader& openedReader, bool readMetadata, bool acceptCorrupt)
{
    // The set source is rebuilt below; normally the reset before an open has detached it.
    m_transport.setSource (nullptr, 0, nullptr, 0.0, 2);

    if (! openMultiMonoSet (m_metadata, m_multiMono, readMetadata, acceptCorrupt))
        return false;

    if (! setSourceChannelFormat (m_multiMono.m_layout))
        return false;

    // A set's members are mono, and a set holds no more of them than a full ring's channels.
    static_assert (kor::maxMultiMonoSetFiles <= (size_t) fullReadAheadChannels);
    m_transport.setSource (&m_multiMono, readAheadSize, &m_readAheadThread, openedReader.sampleRate, m_metadata.getNumChannels());
    return true;
}

bool MainAudioProcessor::openOtherFile (const juce::File& file, const juce::String& waveRefusal, const juce::String& waveHint)
{
    // The formats would call a file they cannot read corrupt.
    if (const auto reason = whyUnreadable (file); reason.isNotEmpty())
    {
        alertWarningToUser ("Problem opening file!", file, reason);
        return false;
    }

    juce::String unread;
    auto reader = kor::createFileReader (m_formatManager, file, &unread);
    const auto nothingToPlay = reader != nullptr ? whyNothingToPlay (*reader) : juce::String();

    if (reader == nullptr || nothingToPlay.isNotEmpty())
    {
        // The most telling reason replaces the warning of the WAV reader's refusal: the format,
        // when it is one the program knows but does not read, else that refusal's own reason
        // (the framework's WAV reader takes a data chunk of no bytes that the program's refused).
        if (const auto format = kor::nameFormatNotRead (file); format.isNotEmpty())
            alertWarningToUser ("Problem opening file!", file, "The file holds " + format + ", which the program does not read.");
        else if (waveRefusal.isNotEmpty())
            alertWarningToUser ("Not a valid wave file!", file, waveRefusal, waveHint);
        else if (nothingToPlay.isNotEmpty())
            alertWarningToUser ("Problem opening file!", file, nothingToPlay + ".");
        else
            alertWarningToUser ("Problem opening file!", file, "Corrupt or unsupported.");

        return false;
    }

    if (m_onlyReportingRefusal)
        return readerTookFile();

    auto* openedReader = reader.get();
    replaceReaderSource (reader.release());

    m_metadata.fillFromReader (*openedReader, file);
    const bool readMetadata = readSetting ("read_metadata", true);
    m_metadata.process (file, kor::multiMonoSearchOff, true, {});

    if (readMetadata)
        addTagLibMetadata (file);

    if (! m_metadata.m_isValid)
    {
        kor::logFault ("Invalid metadata read");
        return false;
    }

    // A reader of more discrete channels than a layout holds plays the first ones, as the model's
    // layout has them.
    auto layout = openedReader->getChannelLayout();

    if (! kor::holdsOnlyEnumeratedTypes (layout))
        layout = m_metadata.gatherAudioTracks (0).channelSet;

    if (! setSourceChannelFormat (layout))
        return false;

    const auto channels = readAheadChannels (*openedReader, layout);
    m_transport.setSource (m_readerSource.get(), readAheadSamples (channels), &m_readAheadThread, openedReader->sampleRate, channels);

    if (unread.isNotEmpty())
        tellUnread (file, unread);

    return true;
}

bool MainAudioProcessor::reportRefusal (const juce::File& file)
{
    // The opens' own road says why. It needs no lock: for a file that no reader takes it changes
    // nothing of the engine, and should a reader take the file after all (it changed since it was
    // tried), the opens stop before they change anything.
    const juce::ScopedValueSetter<bool> reporting (m_onlyReportingRefusal, true);
    m_readerTookFile = false;
    const bool opened = file.getFileExtension().equalsIgnoreCase (".wav") ? openWaveFile (file) : openOtherFile (file);
    jassert (! opened);
    return ! opened && ! m_readerTookFile;
}

bool MainAudioProcessor::readerTookFile()
{
    m_readerTookFile = true;
    return false;
}

bool MainAudioProcessor::canOpen (const juce::File& file)
{
    if (whyUnreadable (file).isNotEmpty())
        return false;

    if (file.getFileExtension().equalsIgnoreCase (".wav"))
    {
        // A format of its own: the engine's keeps the reason of the last refusal for its warning.
        kor::WaveAudioFormat waveFormat;

        if (auto stream = kor::openRegularFile (file))
            if (const std::unique_ptr<kor::WaveAudioFormatReader> reader (waveFormat.createWaveReaderFor (stream.release(), false, readSetting ("corrupt", false)));
                reader != nullptr && whyNothingToPlay (*reader).isEmpty())
                return true;
    }

    const auto reader = kor::createFileReader (m_formatManager, file);
    return reader != nullptr && whyNothingToPlay (*reader).isEmpty();
}

void MainAudioProcessor::alertWarningToUser (const juce::String& message, const juce::File& file, const juce::String& detail,
                                              const juce::String& hint)
{
    const OpenWarning warning (message, file, detail, hint);
    auto* app = getRunningApp();
    auto* mainComponent = app != nullptr ? QuorvelApplication::getMainComponent() : nullptr;

    kor::logFault (warning.faultText);

    // The main component takes the warning away when a later file opens.
    if (mainComponent != nullptr)
        mainComponent->showOpenFailure (warning.statusText, "Warning!", warning.popupText);
    else if (app != nullptr)
        QuorvelApplication::flashStatus (warning.statusText, false);

    if (mainComponent == nullptr && canShowMessageBox())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                juce::String ("There was a problem in ") + getProductInfo().name,
                                                warning.popupText, "OK");
}

void MainAudioProcessor::addTagLibMetadata (const juce::File& file)
{
    qrv::addTagLibMetadata (m_metadata, file);
}

void MainAudioProcessor::handleLoudnessResult (kor::LoudnessResult<double> result)
{
    addLoudnessRows (m_metadata.m_display, m_metadata.getChannelNames (true), result);

    if (auto* app = getRunningApp())
    {
        if (auto* mainComponent = QuorvelApplication::getMainComponent())
            mainComponent->loadPanelWithMetadata (true);

        app->getCommandManager().getApplicationCommandManager().commandStatusChanged();
    }
}

void MainAudioProcessor::setLooping (bool shouldLoop)
{
    m_multiMono.setLooping (shouldLoop);

    if (m_readerSource != nullptr)
        m_readerSource->setLooping (shouldLoop);
}

void MainAudioProcessor::reloadMetadata()
{
    // Every open processes the model; only a model that has a file but was never processed is
    // read again.
    if (m_metadata.m_display.isValid() || m_metadata.m_filePath.isEmpty())
        return;

    const juce::File file (m_metadata.m_filePath);
    auto stream = kor::openRegularFile (file);

    if (stream == nullptr)
        return;

    std::unique_ptr<kor::WaveAudioFormatReader> reader (
        m_waveFormat.createWaveReaderFor (stream.release(), true, readSetting ("corrupt", false)));

    if (reader == nullptr)
        return;

    m_metadata = std::move (reader->m_metadata);
    m_metadata.process (file, setSearchMode(), true, {});
}

void MainAudioProcessor::recalculateLoudness()
{
    if (getState() < FILE_LOADED || m_loudnessThread.isDone() || m_loudnessThread.isBusy())
        return;

    if (m_metadata.m_filePath.isEmpty())
        return;

    const juce::File file (m_metadata.m_filePath);

    if (! file.existsAsFile())
        return;

    startLoudnessMeasurement (m_loudnessThread, file, describePlayedChannels (m_metadata, m_sourceFormat));
}

void MainAudioProcessor::skipBackward()
{
    skipBy (-skipSeconds);
}

void MainAudioProcessor::skipForward()
{
    skipBy (skipSeconds);
}

void MainAudioProcessor::skipBy (double seconds)
{
    const auto deviceRate = m_transport.getDeviceSampleRate();

    if (! (deviceRate > 0.0))
        return;

    const auto position = m_transport.getCurrentPosition();
    const auto length = (double) m_transport.getTotalLength() / deviceRate;

    // Nothing to wrap around in a source without length.
    if (! (length > 0.0))
        return;

    m_transport.setPosition (skipPosition (position, seconds, length));
}

juce::Result MainAudioProcessor::exportMetadata (const juce::File& target)
{
    return exportMetadataXml (m_metadata, target);
}

} // namespace qrv
