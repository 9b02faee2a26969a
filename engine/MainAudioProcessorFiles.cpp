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

OpenChoices MainAudioProcessor::readOpenChoices()
{
    OpenChoices choices;
    choices.readMetadata = readSetting ("read_metadata", true);
    choices.acceptCorrupt = readSetting ("corrupt", false);
    choices.searchMode = setSearchMode();
    return choices;
}

bool MainAudioProcessor::openWaveFile (const juce::File& file)
{
    const auto prepared = prepareWaveFile (file, readOpenChoices(), m_formatManager);
    return openPrepared (*prepared);
}

bool MainAudioProcessor::openOtherFile (const juce::File& file, const juce::String& waveRefusal, const juce::String& waveHint)
{
    const auto prepared = prepareOtherFile (file, readOpenChoices(), m_formatManager, waveRefusal, waveHint);
    return openPrepared (*prepared);
}

void MainAudioProcessor::showWarnings (const PreparedFile& prepared)
{
    for (const auto& warning : prepared.warnings)
        alertWarningToUser (warning.message, prepared.file, warning.detail, warning.hint);
}

bool MainAudioProcessor::openPrepared (PreparedFile& prepared)
{
    showWarnings (prepared);

    if (! prepared.takesFile())
        return false;

    if (getState() >= FILE_LOADED)
        changeState (PREPARED);

    // Each open starts from the engine's reset, which detached the set source; the set is rebuilt
    // when the file opens as one, and emptied when the file had one that did not open.
    m_metadata = std::move (prepared.metadata);

    if (! m_metadata.m_isValid)
    {
        kor::logFault ("Invalid metadata read");
        return false;
    }

    m_openedFiles = prepared.opened;
    m_measuredSet = prepared.measuredSet;

    if (prepared.foundSet)
    {
        m_transport.setSource (nullptr, 0, nullptr, 0.0, 2);
        installMultiMonoSet (prepared.set, m_multiMono);
    }

    if (prepared.opensAsSet)
        return openMultiMono (*prepared.reader);

    // A reader of more discrete channels than a layout holds plays the first ones, as the model's
    // layout has them.
    auto layout = prepared.reader->getChannelLayout();

    if (prepared.readByWaveReader || ! kor::holdsOnlyEnumeratedTypes (layout))
        layout = m_metadata.gatherAudioTracks (0).channelSet;

    if (! setSourceChannelFormat (layout, m_metadata.getPlacedChannels()))
        return false;

    // The channel mask places a channel whatever its track name says: said once per open where
    // the two disagree.
    if (prepared.readByWaveReader)
        if (const auto disagreeing = m_metadata.describeMaskNameDisagreements(); disagreeing.isNotEmpty())
            kor::log (prepared.file.getFileName() + ": the channel mask and the iXML track names disagree; the mask places the channels: "
                          + disagreeing,
                      kor::logTagInfo, 1);

    // Channels whose speakers stand in another order than the layout's (an ADM bed that lists
    // its sides after its backs, tracks named out of order) are read in the layout's order, as
    // the mixer takes them.
    std::unique_ptr<juce::AudioFormatReader> source (std::move (prepared.reader));

    if (prepared.readByWaveReader)
        if (auto order = m_metadata.getLayoutOrder(); order.has_value() && ! order->keepsFileOrder())
            source = std::make_unique<kor::ChannelOrderReader> (std::move (source), std::move (*order));

    const juce::ScopedLock sl (m_lock);
    const auto sampleRate = source->sampleRate;
    const auto channels = readAheadChannels (*source, layout);
    replaceReaderSource (source.release());

    if (prepared.readByWaveReader && ! m_readAheadThread.isThreadRunning())
    {
        kor::logFault ("File reading thread not running");
        m_transport.setSource (m_readerSource.get(), 0, nullptr, sampleRate, channels);
        return true;
    }

    m_transport.setSource (m_readerSource.get(), readAheadSamples (channels), &m_readAheadThread, sampleRate, channels);

    if (prepared.unread.isNotEmpty())
        tellUnread (prepared.file, prepared.unread);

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

bool MainAudioProcessor::openMultiMono (const juce::AudioFormatReader& openedReader)
{
    if (! setSourceChannelFormat (m_multiMono.m_layout))
        return false;

    // A set's members are mono, and a set holds no more of them than a full ring's channels.
    static_assert (kor::maxMultiMonoSetFiles <= (size_t) fullReadAheadChannels);
    m_transport.setSource (&m_multiMono, readAheadSize, &m_readAheadThread, openedReader.sampleRate, m_metadata.getNumChannels());
    return true;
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

    // Through the open's own descriptor where it kept one; a model that no open made (set by
    // hand) has none, and its file is opened the checked way, which never waits on the file.
    const juce::File file (m_metadata.m_filePath);
    auto stream = m_openedFiles.holds (file) ? m_openedFiles.openCopy (file) : kor::openRegularFile (file);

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

    // Measured as it was opened, whatever is in its place now.
    const juce::File file (m_metadata.m_filePath);

    // A model that no open made (set by hand) has no kept file: its file is opened the checked
    // way, which never waits on the file.
    if (! m_openedFiles.holds (file))
    {
        const auto opened = kor::OpenedFiles::open ({ file });

        if (opened.holds (file))
            startLoudnessMeasurement (m_loudnessThread, file, opened, {}, describePlayedChannels (m_metadata, m_sourceFormat));

        return;
    }

    startLoudnessMeasurement (m_loudnessThread, file, m_openedFiles, m_measuredSet, describePlayedChannels (m_metadata, m_sourceFormat));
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
