#include "ui/main/MainComponent.h"

#include "app/MainWindow.h"
#include "app/QuorvelApplication.h"
#include "kor/core/Formatting.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/FormatDescription.h"
#include "kor/metadata/FormatSection.h"
#include "ui/main/WindowForeground.h"

#include <utility>

namespace qrv
{

namespace
{
juce::PropertiesFile* getUserSettings()
{
    if (! QuorvelApplication::hasApp())
        return nullptr;

    // Before the settings have a name there is no settings file to read or write.
    auto& properties = QuorvelApplication::getApp().getApplicationProperties();

    if (properties.getStorageParameters().applicationName.isEmpty())
        return nullptr;

    return properties.getUserSettings();
}

// Files are the same when their full paths are, compared as the file system compares names: with
// their letter case (Take.wav and take.wav are two files here).
bool isSameFile (const juce::File& a, const juce::File& b)
{
    return a == b;
}

// Seconds from which the file's times count: its recorded start.
double timeOffsetOf (kor::AudioMetadata& metadata)
{
    return metadata.isValid() ? metadata.getOpenFacts().timeOffset : 0.0;
}

// Frames per second of the file's timecode: iXML, else the sampler chunk's SMPTE format, else 100.
double frameRateOf (kor::AudioMetadata& metadata)
{
    const double timecodeRate = metadata.getOpenFacts().timecodeRate;

    if (timecodeRate > 0.0)
        return timecodeRate;

    const double smpte = kor::AudioMetadata::getSmpteFormat (metadata.m_metadata).value_or (0.0);
    return smpte != 0.0 ? smpte : 100.0;
}

// Said, so that the log tells what became of every file asked for.
void logGivingWay (const juce::File& earlier, const juce::File& later)
{
    kor::logDebug ("The file [" + earlier.getFileName() + "] gives way to [" + later.getFileName() + "], asked for after it.");
}

// Page scrolling only, unless a valid model of a plain PCM or float ".wav" file shows.
bool isScrollingLocked (kor::AudioMetadata& metadata, const juce::File& file)
{
    if (! metadata.isValid() || ! metadata.m_display.isValid() || metadata.m_display.getNumChildren() == 0)
        return true;

    const int formatTag = kor::AudioMetadata::getFormatTag (metadata.m_metadata);
    return ! ((formatTag == 1 || formatTag == 3) && file.getFileExtension().equalsIgnoreCase (".wav"));
}
}

void MainComponent::setFileToOpen (const juce::File& file)
{
    // The open file's name asked for again: whether it still holds the file that was opened is
    // the check's to tell (a stat of the name may wait on a network share), and the view stays
    // as it is unless the file turns out to have changed.
    if (! isSameFile (file, m_currentFile) && QuorvelApplication::hasApp())
        QuorvelApplication::getApplicationState().setProperty ("analyzer_mode", 0, nullptr);

    kor::logDebug ("Checking for audio file existence...");

    // The open file asked for again: the check also tells whether it or its set changed since.
    std::function<juce::String()> findChange;

    if (isSameFile (file, m_currentFile) && m_currentSnapshot != nullptr)
        findChange = [snapshot = m_currentSnapshot] { return findChangeSinceOpen (*snapshot).change; };

    if (! m_backgroundFileChecker.startCheck (file, std::move (findChange)))
        kor::logFault ("Could not check file existence [" + file.getFileName() + "]");
}

void MainComponent::openAfterCheck (const juce::File& file)
{
    if (! m_backgroundFileChecker.isBusy())
    {
        setFileToOpen (file);
        return;
    }

    // Asked for again while it waits for the check under way, or is the one checked: the answer
    // takes it up once.
    if (isSameFile (file, m_fileAfterCheck)
        || (m_fileAfterCheck == juce::File() && isSameFile (file, m_backgroundFileChecker.getFile())))
    {
        kor::logDebug ("The file [" + file.getFileName() + "] is asked for again while it is checked.");
        return;
    }

    if (m_fileAfterCheck != juce::File())
        logGivingWay (m_fileAfterCheck, file);

    m_fileAfterCheck = file;

    // A look at whether the open file changed (a listing of its folder) need not end for a file
    // asked for after it.
    if (isSameFile (m_backgroundFileChecker.getFile(), m_currentFile))
        m_backgroundFileChecker.giveUp();
}

void MainComponent::keepOpenFileAsked (const juce::File& file)
{
    keepOpenFile();
    kor::logDebug ("File already opened [" + file.getFileName() + "].");
    showFilePanel (Screen::main);
    m_statusPanel.flashStatus ("File already opened.", false);
}

void MainComponent::onFileChecked (juce::File file, bool exists)
{
    if (exists && isSameFile (file, m_currentFile))
    {
        // A render written again to the same name, in place or renamed over it, is a new file to
        // its user, and so are stems rendered again beside it: it opens anew. The name still
        // holding the file and its set as they were opened keeps it.
        const auto& checked = m_backgroundFileChecker.getCheckedChange();

        if (checked.givenUp && m_fileAfterCheck != juce::File())
        {
            logGivingWay (file, m_fileAfterCheck);
        }
        else if (checked.change.isEmpty())
        {
            keepOpenFileAsked (file);
        }
        else
        {
            kor::logDebug (checked.change + ": it is opened anew.");

            if (QuorvelApplication::hasApp())
                QuorvelApplication::getApplicationState().setProperty ("analyzer_mode", 0, nullptr);

            m_requestedFile = file;
            startOpeningChecked (file);
        }
    }
    else if (exists)
    {
        m_requestedFile = file;
        requestFileOpen (false);
    }
    else
    {
        const auto text = file.getFileName() + " does not exist";
        kor::logFault (text);
        reportOpenFailure (text + "!");
    }

    // A file asked for while this check ran opens after it.
    if (m_fileAfterCheck != juce::File())
        setFileToOpen (std::exchange (m_fileAfterCheck, juce::File()));
}

void MainComponent::requestFileOpen (bool fromMetadataDrop)
{
    // A file dropped on the metadata tree comes without the existence test.
    if (fromMetadataDrop)
        m_requestedFile = getMetadataPanel().getTreeView().getDroppedFile();

    if (isSameFile (m_requestedFile, m_currentFile))
    {
        keepOpenFile();
        return;
    }

    startOpeningChecked (m_requestedFile);
}

void MainComponent::startOpeningChecked (const juce::File& file)
{
    // A named pipe, a device or a socket: opening it to read could wait for ever (a pipe waits
    // for a writer) and hold the window. Refused before anything is reset; a folder goes on to
    // the engine, which refuses it.
    if (file.exists() && ! file.isDirectory() && ! kor::isRegularFile (file))
    {
        const auto text = file.getFileName() + " is not a regular file";
        kor::logFault (text);
        reportOpenFailure (text + "!");
        m_requestedFile = m_currentFile;
        return;
    }

    startOpening (file);
}

void MainComponent::startOpening (const juce::File& file)
{
    if (m_filePreparer.isBusy())
    {
        // Asked for again while it is read: the reading under way answers both.
        if (isSameFile (m_filePreparer.getFile(), file))
        {
            kor::logDebug ("The file [" + file.getFileName() + "] is asked for again while it is read.");
            return;
        }

        logGivingWay (m_filePreparer.getFile(), file);
    }

    kor::logDebug ("Opening audio file [" + file.getFileName() + "]...");
    m_filePreparer.prepare (file, MainAudioProcessor::readOpenChoices());
}

void MainComponent::keepOpenFile()
{
    // The open file is asked for after another: that one gives way to it.
    if (m_filePreparer.isBusy())
    {
        logGivingWay (m_filePreparer.getFile(), m_currentFile);
        m_filePreparer.cancel();
    }

    m_requestedFile = m_currentFile;
}

void MainComponent::onFilePrepared (std::unique_ptr<PreparedFile> prepared)
{
    if (m_openingNotice.isNotEmpty())
        m_statusPanel.endMessage (std::exchange (m_openingNotice, {}));

    if (! openFile (*prepared))
        m_requestedFile = m_currentFile;
}

void MainComponent::showOpeningNotice()
{
    if (! m_filePreparer.isBusy())
    {
        if (m_openingNotice.isNotEmpty())
            m_statusPanel.endMessage (std::exchange (m_openingNotice, {}));

        return;
    }

    // Quick opens say nothing; a long one says so again before the message would go.
    const auto now = juce::Time::getMillisecondCounter();

    if (m_filePreparer.getMillisecondsBusy() < openingNoticeAfterMs || now - m_openingNoticeMs < openingNoticeEveryMs)
        return;

    m_openingNotice = "Opening " + m_filePreparer.getFile().getFileName() + "...";
    m_openingNoticeMs = now;
    m_statusPanel.flashStatusNow (m_openingNotice);
}

void MainComponent::filesDropped (const juce::StringArray& files)
{
    if (files.isEmpty())
        return;

    setFileToOpen (juce::File (files[0]));

    if (auto* window = getTopLevelComponent())
        WindowForeground::bringToFront (*window);
}

juce::File MainComponent::getLastBrowsedFolder() const
{
    kor::logDebug ("Getting last browsed folder...");

    auto* settings = getUserSettings();

    if (settings == nullptr)
        return {};

    const auto path = settings->getValue ("last_file", m_currentFile.getFullPathName());

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    const auto folder = juce::File (path).getParentDirectory();

    if (! folder.isDirectory())
        return {};

    kor::logDebug ("Last browsed folder found.");
    return folder;
}

bool MainComponent::openInEngine (MainAudioProcessor& engine, PreparedFile& prepared)
{
    // The engine shows the warnings of the file's reading and its own failures.
    const juce::ScopedLock guard (engine.m_lock);
    return engine.openPrepared (prepared);
}

bool MainComponent::openFile (const juce::File& file)
{
    kor::logDebug ("Opening audio file [" + file.getFileName() + "]...");

    if (! QuorvelApplication::hasApp())
    {
        reset();
        return false;
    }

    auto& engine = QuorvelApplication::getAudioProcessor();
    const auto prepared = prepareFile (file, MainAudioProcessor::readOpenChoices(), engine.getFormatManager());
    return openFile (*prepared);
}

bool MainComponent::openFile (PreparedFile& prepared)
{
    // Failures of earlier files, which this one takes away if it opens; its own are kept apart.
    auto earlierFailures = std::exchange (m_openFailures, {});
    const bool opened = openAndShow (prepared);

    if (opened)
    {
        clearOpenFailures (earlierFailures);
    }
    else
    {
        earlierFailures.alerts.addArray (m_openFailures.alerts);
        earlierFailures.alerts.removeDuplicates (false);

        if (m_openFailures.popupId.isNotEmpty())
            earlierFailures.popupId = m_openFailures.popupId;

        m_openFailures = earlierFailures;
    }

    return opened;
}

bool MainComponent::openAndShow (PreparedFile& prepared)
{
    const auto file = prepared.file;

    // A file chosen on the open screen that fails goes back from it to the main screen; one
    // handed over (a later start) or asked for otherwise leaves the screen in use as it is, with
    // what is typed on it, and the warning shows over it. A file that opens shows the main screen.
    const auto chosenOnOpenScreen = isSameFile (file, m_openScreenChoice);
    const auto leaveScreen = m_screen == Screen::openFile && chosenOnOpenScreen;

    if (chosenOnOpenScreen)
        m_openScreenChoice = juce::File();

    // A file that no reader takes is refused before anything is reset, and without the engine's
    // lock: the file that was open stays open and goes on playing.
    if (QuorvelApplication::hasApp() && ! prepared.takesFile())
    {
        QuorvelApplication::getAudioProcessor().showWarnings (prepared);

        // Back from the open screen to the open file, where the warning shows.
        if (leaveScreen)
            showFilePanel (Screen::main);

        return false;
    }

    clearOpenFile (leaveScreen);

    if (! QuorvelApplication::hasApp())
        return false;

    auto& engine = QuorvelApplication::getAudioProcessor();

    // Stop for the new file: a playing transport stops after the audio thread's last block.
    if (engine.getTransport().isPlaying())
        engine.changeState (MainAudioProcessor::STOPPING);

    engine.resetLevels();
    engine.reset();

    // Without a started engine nothing of the file is loaded (it could be played with no view
    // of it); it opens once the engine starts.
    if (engine.getState() == MainAudioProcessor::UNINITIALISED)
    {
        // The status line cuts a text too long for it at its end: what failed, why, and the file
        // that waits come before the advice.
        const auto reason = engine.getStartFailure();
        reportOpenFailure ("Audio engine not started" + (reason.isNotEmpty() ? ": " + reason : juce::String()) + "; "
                           + describeFileAwaitingDevice (file) + " (select audio device in settings)!");
        kor::logFault ("Audio engine not prepared");
        m_fileAwaitingDevice = file;
        clearOpenFile (leaveScreen);
        showFileAwaitingDevice();
        return false;
    }

    if (! openInEngine (engine, prepared))
    {
        clearOpenFile (leaveScreen);
        return false;
    }

    auto& state = QuorvelApplication::getApplicationState();

    if (static_cast<bool> (state["loop"]))
        engine.setLooping (true);

    {
        const juce::ScopedLock guard (engine.m_lock);

        if (engine.getTransport().getTotalLength() <= 0)
        {
            kor::logFault ("Problem opening audio file");
            clearOpenFile (leaveScreen);
            return false;
        }
    }

    // The spectrum analyzer works at the file's rate: its reader's, or for a multi-mono set (which
    // has no reader of its own) the rate its members share; the device's only when neither is known.
    auto* readerSource = engine.getReaderSource();
    auto* reader = readerSource != nullptr ? readerSource->getAudioFormatReader() : nullptr;
    const double modelRate = kor::AudioMetadata::getSampleRate (engine.getMetadata().m_metadata);
    const double fileRate = reader != nullptr ? reader->sampleRate : modelRate;
    engine.getTransport().m_analyzer.setSampleRate (fileRate > 0.0 ? fileRate : engine.getSampleRate());
    engine.setRecordedStartTime (timeOffsetOf (engine.getMetadata()));

    engine.changeState (MainAudioProcessor::FILE_LOADED);

    if (static_cast<bool> (state["auto_play"]))
        engine.changeState (MainAudioProcessor::STARTING);

    fileOpened (engine, file);
    m_currentSnapshot = prepared.snapshot;
    return true;
}

void MainComponent::fileOpened (MainAudioProcessor& engine, const juce::File& file)
{
    kor::logDebug ("Synchronising GUI based on audio metadata...");
    auto& state = QuorvelApplication::getApplicationState();
    auto& metadata = engine.getMetadata();
    const auto& tree = metadata.m_metadata;

    const double rate = kor::AudioMetadata::getSampleRate (tree);
    const auto lengthInSamples = kor::AudioMetadata::getLengthInSamples (tree);
    const double seconds = rate > 0.0 ? static_cast<double> (lengthInSamples) / rate : 0.0;
    const double offset = timeOffsetOf (metadata);
    const double frameRate = frameRateOf (metadata);
    // Only the iXML rate comes with a flag; the sampler chunk's rate is a whole number.
    auto& facts = metadata.getOpenFacts();
    const bool dropFrame = facts.timecodeRate > 0.0 && kor::isDropFrameFlag (facts.timecodeFlag);
    const bool scrollingLocked = isScrollingLocked (metadata, file);

    // The waveform of the file, or of every member of its multi-mono set.
    auto& analyzer = getAnalyzerPanel();
    auto& wave = analyzer.getWaveView();
    wave.reset();

    // Of a file of more channels than a layout holds, the channels it plays.
    const int playedChannels = engine.getSourceFormat().size();

    if (! metadata.m_setFiles.empty())
    {
        for (const auto& member : metadata.m_setFiles)
            wave.loadAudio (member, engine.getOpenedFiles());
    }
    else
    {
        wave.setChannelLimit (playedChannels);
        wave.loadAudio (file, engine.getOpenedFiles());
    }

    const auto channelNames = metadata.getChannelNames (true);
    const auto drawnNames = juce::jmin (channelNames.size(), metadata.m_setFiles.empty() ? playedChannels : channelNames.size());
    wave.setChannelNames (std::vector<juce::String> (channelNames.begin(), channelNames.begin() + drawnNames));

    // The spectrogram's files: it is calculated from them when its view is first shown.
    analyzer.getSpectrogramView().m_files = metadata.m_setFiles.empty() ? std::vector<juce::File> { file } : metadata.m_setFiles;
    analyzer.getSpectrogramView().m_opened = engine.getOpenedFiles();

    // The analyzer overlay.
    auto& overlay = analyzer.getOverlay();
    overlay.m_sampleRate = rate;
    // Gathered while the file was read; the overlay is their one user.
    overlay.m_cuePoints = std::exchange (facts.cuePoints, {});
    overlay.m_sampleLoops = std::exchange (facts.sampleLoops, {});
    overlay.m_timestamp = offset;
    overlay.m_frameRate = frameRate;
    overlay.m_dropFrame = dropFrame;
    overlay.setTotalLength (seconds);
    overlay.setVisibleRange (0.0, seconds);
    overlay.m_pageOnly = scrollingLocked;
    overlay.m_pageScrolling = scrollingLocked || static_cast<bool> (state["scrolling"]);
    overlay.m_showTimestamp = static_cast<bool> (state["show_timestamp"]);
    overlay.refresh (true);

    analyzer.setAnalyzerMode (analyzer.getMode());
    analyzer.setScrollingMode (overlay.m_pageScrolling);

    // The meters, one per channel of the file's layout.
    const auto layout = metadata.gatherAudioTracks (0).channelSet;
    kor::logDebug ("Creating input meters [" + layout.getDescription() + " - " + juce::String (layout.size()) + " channels]...");
    auto& meters = m_mainPanel.getMixerPanel().getMeters();
    meters.deleteChannels();
    // Named as the mixer and the metadata panel name them.
    juce::StringArray meterNames;

    // Meter i shows the engine's input i: named after the file channel that input carries.
    for (int i = 0; i < layout.size(); ++i)
    {
        const auto channel = metadata.getFileChannelOfInput (i);
        const auto name = kor::getChannelDisplayName (metadata, channel);
        meterNames.add (name.isNotEmpty() && name != "Unknown" ? name : channelNames[channel]);
    }

    // Each name is cut already; a file of many channels still makes no line of unbounded length.
    kor::logDebug ("Input meters: " + kor::cutText (meterNames.joinIntoString (", "), 2 * kor::maxShownCharacters));

    // A file of more channels than a layout holds plays its first ones: said once.
    if (playedChannels < metadata.getNumChannels())
    {
        const auto text = "Plays the first " + juce::String (playedChannels) + " of the file's " + juce::String (metadata.getNumChannels())
                          + " channels";
        kor::logFault (text);
        reportOpenFailure (text + "!");
    }

    meters.createChannels (layout, meterNames);
    meters.resized();

    if (static_cast<bool> (state["autosize_meters"]))
        m_mainPanel.fitMixerToMeters();

    m_mainPanel.showForEngineState();

    kor::logDebug ("Synchronising status panel...");
    m_statusPanel.setTimeOffset (offset);
    m_statusPanel.setFrameRate (frameRate, dropFrame);
    m_statusPanel.setDuration (seconds);
    auto& cursorTime = m_statusPanel.getCursorTime();
    cursorTime.setVisible (true);
    cursorTime.setEditable (seconds > 0.0);
    cursorTime.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    m_statusPanel.getDurationTime().setVisible (true);
    m_statusPanel.getStatusLabel().setText (kor::getFormatDescription (tree, metadata.getNumChannels()));
    m_statusPanel.resized();

    showFilePanel (Screen::main);
    loadPanelWithMetadata (m_metadataType);
    kor::logDebug ("GUI synchronised.");

    m_currentFile = file;
    m_requestedFile = m_currentFile;
    m_fileAwaitingDevice = juce::File();
    m_noFileLoaded = false;
    m_scrollingLocked = scrollingLocked;

    if (auto* settings = getUserSettings())
        settings->setValue ("last_file", m_currentFile.getFullPathName());
}

void MainComponent::openFileAwaitingDevice()
{
    if (m_fileAwaitingDevice == juce::File() || ! m_noFileLoaded)
        return;

    // After the device change has been dealt with: the open resets and fills the whole window.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (safe == nullptr || safe->m_fileAwaitingDevice == juce::File() || ! safe->m_noFileLoaded || ! QuorvelApplication::hasApp()
            || QuorvelApplication::getAudioProcessor().getState() == MainAudioProcessor::UNINITIALISED)
            return;

        kor::logDebug ("Audio engine started: opening the file asked for before...");
        safe->m_requestedFile = std::exchange (safe->m_fileAwaitingDevice, juce::File());
        safe->requestFileOpen (false);
    });
}

juce::File MainComponent::getLastBrowsedFolderOrHome() const
{
    const auto folder = getLastBrowsedFolder();
    return folder != juce::File() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

} // namespace qrv
