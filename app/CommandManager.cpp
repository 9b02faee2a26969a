/*
 * Tells the command framework which commands exist, how each looks at the moment and what it does
 * when invoked. Numeric ids tie everything together: the same id selects a row of commandTable, a
 * default key, a pair of toggle texts and a branch in both getCommandInfo and perform, so a new
 * command has to be considered in each place. The state shown is worked out anew at each query
 * from the audio engine, the panels and the application state. Commands that change a setting go
 * mostly through toggleSetting, which writes the application state and flashes a status text.
 * Without a main component, queries and commands do nothing.
 */
#include "app/CommandManager.h"

#include "app/CommandTable.h"
#include "app/Constants.h"
#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"
#include "ui/main/MainComponent.h"

#include <algorithm>
#include <cmath>

namespace qrv
{

namespace
{
using State = MainAudioProcessor::State;

constexpr int none = 0;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int command = juce::ModifierKeys::commandModifier; // Ctrl, Cmd on macOS

// One row per command that has a default key. An id without a row ends up with key code 0, which
// fillCommandInfo takes as no key at all.
struct DefaultKey
{
    // Must match an id of commandTable; a row whose id is not there is never looked up, since
    // getCommandInfo returns before it searches for a key.
    juce::CommandID id;
    int keyCode;
    int modifiers;
};

// Letters are their lower-case character; punctuation its character.
const DefaultKey defaultKeys[] = {
    { 32, 'o', none },    { 33, 'q', command }, { 34, 's', shift },   { 63, 'i', shift },
    { 56, juce::KeyPress::F8Key, none },        { 57, juce::KeyPress::F9Key, none },
    { 58, juce::KeyPress::F10Key, none },       { 65, juce::KeyPress::F11Key, none },
    { 61, 'e', command }, { 41, ']', none },    { 42, '[', none },    { 45, 'z', none },
    { 43, ']', command }, { 44, '[', command }, { 35, juce::KeyPress::spaceKey, none },
    { 36, 'w', none },    { 37, '.', none },    { 38, ',', none },    { 39, '\'', none },
    { 40, ';', none },    { 60, 'm', none },    { 59, 'c', none },    { 46, juce::KeyPress::F7Key, none },
    { 48, 'm', shift },
    { 50, juce::KeyPress::F1Key, none },        { 51, juce::KeyPress::F2Key, none },
    { 52, juce::KeyPress::F3Key, none },        { 53, juce::KeyPress::F4Key, none },
    { 54, juce::KeyPress::F5Key, none },        { 55, juce::KeyPress::F6Key, none },
    { 62, 'f', shift },   { 64, '=', none },    { 1540, '2', shift },
    { 1547, 's', command | ctrl | alt },        { 1562, 'z', command }, { 1556, 's', none },
    { 1559, 's', command }, { 1560, 'l', shift }, { 1561, 'w', shift },
    // The plain toggles.
    { 1536, 'l', none },  { 1537, 'f', none },  { 1538, 't', command }, { 1539, 'o', shift },
    { 1541, '1', shift }, { 1542, '4', shift }, { 1543, '3', shift },   { 1544, 'd', none },
    { 1545, 'p', command }, { 1548, 't', shift }, { 1550, 'n', shift }, { 1551, 'g', none },
    { 1552, 'i', none },  { 1553, 'r', none },  { 1554, 'z', shift },   { 1555, 'a', command },
    { 1557, 'm', command }, { 1558, 'g', command }, { 1564, 't', none }, { 1568, 'l', command },
};

// Always active, ticked while their own setting is on.
constexpr juce::CommandID plainToggles[] = { 1536, 1537, 1538, 1539, 1541, 1542, 1543, 1544, 1545, 1546, 1548,
                                             1550, 1551, 1552, 1553, 1554, 1555, 1557, 1558, 1564, 1568 };

// Texts for the default branch of perform. A setting that reaches that branch without a row here
// still toggles, but the status line then says just "On" or "Off".
struct ToggleTexts
{
    juce::CommandID id;
    const char* on;
    const char* off;
};

// What the status line says when a two-choice setting turns on, and when it turns off.
const ToggleTexts toggleTexts[] = {
    { 1536, "Loop playback.", "Do not loop playback." },
    { 1537, "Waveform will follow playback.", "Waveform will not follow playback." },
    { 1538, "Try to keep window on top.", "Do not try to keep window on top." },
    { 1539, "Vertical Toolbar", "Horizontal Toolbar" },
    { 1540, "Show recorded time-code (time-stamp).", "Show file time." },
    { 1541, "Show time as time-code (frames).", "Show normal time (milliseconds)." },
    { 1542, "Display cue points.", "Do not display cue points." },
    { 1543, "Display loops.", "Do not display loops." },
    { 1544, "Fast meter decay.", "Slow meter decay." },
    { 1545, "Play automatically on opening.", "Do not play automatically on opening." },
    { 1546, "Open corrupt (and potentially dangerous) files.", "Ignore corrupt files." },
    { 1547, "Use page scrolling.", "Use continuous scrolling." },
    { 1548, "Show tool-tips.", "Do not show tool-tips." },
    { 1549, "Read metadata when opening file.", "Read metadata when opening the metadata panel." },
    { 1550, "Always show channel names.", "Only show channel names on opening." },
    { 1551, "Show grid lines.", "Don't show grid lines." },
    { 1552, "Show integrated loudness.", "Don't show integrated loudness." },
    { 1553, "Show ruler.", "Don't show ruler." },
    { 1554, "Show loudness zones.", "Don't show loudness zones." },
    { 1555, "Automatically resize to accommodate channel names.", "Do not resize to accommodate channel names." },
    { 1556, "Fast Spectrum Response", "Slow Spectrum Response" },
    { 1557, "Open multi-mono files as one.", "Do no open multi-mono files as one." },
    { 1558, "Use gradients.", "Do not use gradients." },
    { 1562, "Zoom at cursor position.", "Zoom at the middle." },
    { 1564, "Show the toolbar.", "Hide the toolbar." },
    { 1568, "Lenient multi-mono file matching.", "Strict multi-mono file matching." },
};

// The view panel counts as showing metadata below the analyzer from this many pixels on.
constexpr int minimumMetadataHeight = 10;

// The range of playback speeds: three octaves down and up.
constexpr double minimumSpeedRatio = 0.125;
// Both limits are compared strictly in getCommandInfo: at exactly 8.0 command 39 goes inactive,
// and at exactly 0.125 command 40 does.
constexpr double maximumSpeedRatio = 8.0;

// Returns null while there is no application object or no main component, so each caller tests the
// result before it touches a panel.
MainComponent* findMainComponent()
{
    // Commands may be asked about before the application object is complete.
    if (! QuorvelApplication::hasApp())
        return nullptr;

    return QuorvelApplication::getMainComponent();
}

// The pointer leads into a static table and stays valid for the whole run. Were an id listed
// twice, the first row would win.
const DefaultKey* findDefaultKey (juce::CommandID id)
{
    for (const auto& key : defaultKeys)
        if (key.id == id)
            return &key;

    return nullptr;
}

// Null means that the id has no texts of its own, and perform then falls back to generic ones.
const ToggleTexts* findToggleTexts (juce::CommandID id)
{
    for (const auto& texts : toggleTexts)
        if (texts.id == id)
            return &texts;

    return nullptr;
}

// Matters only in the default branch of getCommandInfo, where it decides whether the command
// offers its default key.
bool isPlainToggle (juce::CommandID id)
{
    return std::find (std::begin (plainToggles), std::end (plainToggles), id) != std::end (plainToggles);
}

// Measures what the analyzer leaves of the view panel's height: in a panel of 600 pixels, an
// analyzer part of 590 leaves 10 and counts as shown, while one of 595 leaves 5 and does not.
bool isMetadataShown (MainComponent& mainComponent)
{
    auto& viewPanel = mainComponent.getViewPanel();
    return viewPanel.getHeight() - viewPanel.getAnalyzerPartSize() >= minimumMetadataHeight;
}

// Shared by commands 49 and 1569. Both step the setting of entry 1569, whichever of them was
// invoked, and wrap after the last of analyzerNames.
void cycleAnalyzerMode()
{
    if (const auto* entry = findCommandEntry (1569))
        toggleSetting (*entry, analyzerNames);
}
} // namespace

//==================================================================================================
void fillCommandInfo (const kor::CommandEntry& entry, int keyCode, int modifiers, bool active, bool ticked,
                      juce::ApplicationCommandInfo& result)
{
    result.shortName = entry.getName();
    result.description = entry.getDescription();
    result.categoryName = entry.getCategory();
    // Cleared before the two setters below, which change only their own bits; a flag left in a
    // reused result would otherwise survive.
    result.flags = 0;

    // Key code 0 stands for a command without a default key, and registering it would give the
    // command a key press that means nothing.
    if (keyCode > 0)
        result.addDefaultKeypress (keyCode, juce::ModifierKeys (modifiers));

    result.setActive (active);
    result.setTicked (ticked);
}

// For commands whose name or description depends on the current state, so that the table's fixed
// texts do not fit. Unlike fillCommandInfo it adds the key without testing it: an id that uses it
// needs a row in defaultKeys, as 35, 36, 1547 and 1562 have.
void fillCommandInfoWithTexts (const juce::String& name, const juce::String& description, const juce::String& category,
                               int keyCode, int modifiers, bool active, bool ticked, juce::ApplicationCommandInfo& result)
{
    result.shortName = name;
    result.description = description;
    result.categoryName = category;
    result.flags = 0;
    result.addDefaultKeypress (keyCode, juce::ModifierKeys (modifiers));
    result.setActive (active);
    result.setTicked (ticked);
}

// The number of texts decides how the setting is treated: two make it an on/off value, with the
// text for on first, and more make it a position in the list. With fewer than two nothing is
// changed or shown.
void toggleSetting (const kor::CommandEntry& entry, const juce::StringArray& texts)
{
    auto& state = QuorvelApplication::getApplicationState();
    const juce::Identifier key (entry.getKey());
    const int numTexts = texts.size();

    if (numTexts == 2)
    {
        // A missing property reads as false, so the first toggle turns the setting on. Values
        // loaded from the settings file are text, and the conversion takes "0" as off and "1" as
        // on.
        const bool wasOn = state.getProperty (key);
        state.setProperty (key, ! wasOn, nullptr);
        // Indexed by the old value: a setting that was on has just been turned off, so texts[1],
        // the text for off, is shown.
        QuorvelApplication::flashStatus (texts[wasOn ? 1 : 0], true);
    }
    else if (numTexts > 2)
    {
        // A stored value outside the list (a hand-edited settings file) starts the cycle again.
        const int current = state.getProperty (key);
        // With four texts, 1 leads to 2 and 3 wraps to 0; a stored 9 would lead to 10, which is
        // past the list, and gives 0 as well.
        const int next = juce::isPositiveAndBelow (current + 1, numTexts) ? current + 1 : 0;
        state.setProperty (key, next, nullptr);
        QuorvelApplication::flashStatus (texts[next], true);
    }
}

// Shows one particular analyzer view instead of stepping to the next. The mode is stored
// unchecked, so callers must pass a valid one; perform passes 0 to 5.
void showAnalyzerView (int mode)
{
    auto* mainComponent = findMainComponent();

    if (mainComponent == nullptr)
        return;

    mainComponent->showFilePanel (MainComponent::Screen::main);

    // The divider is moved only when metadata really takes up room below the analyzer, so
    // switching between views does not start a needless animation.
    if (isMetadataShown (*mainComponent))
        mainComponent->getViewPanel().animateDivider (true);

    // Written directly and not through toggleSetting, so no status text appears; the ticks of
    // commands 50 to 55 follow this property.
    QuorvelApplication::getApplicationState().setProperty ("analyzer_mode", mode, nullptr);
}

//==================================================================================================
CommandManager::CommandManager() = default;

CommandManager::~CommandManager()
{
    // The framework's manager keeps its first target as a bare pointer, so it is cleared before
    // the members are destroyed.
    m_commandManager.setFirstCommandTarget (nullptr);
}

juce::ApplicationCommandTarget* CommandManager::getNextCommandTarget()
{
    // No further target follows this one in the chain.
    return nullptr;
}

void CommandManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // The table also holds entries that are settings but not commands. The framework finds the
    // target for an id through this list, so an entry without the flag cannot be invoked here.
    for (const auto& entry : commandTable)
        if (entry.hasFlag (kor::CommandEntry::isCommand))
            commands.add (entry.id);
}

// Serves menus and buttons, but also guards perform: the framework invokes a command only if this
// reports it as active. When it checks that, it starts from a disabled result, so the early
// returns below leave the command disabled.
void CommandManager::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    auto* mainComponent = findMainComponent();

    if (mainComponent == nullptr)
        return;

    const auto* entry = findCommandEntry (commandID);

    if (entry == nullptr)
        return;

    auto& engine = QuorvelApplication::getAudioProcessor();
    auto& transport = engine.getTransport();
    auto& state = QuorvelApplication::getApplicationState();
    auto& analyzerPanel = mainComponent->getAnalyzerPanel();

    // Relies on the order of the State values: a state placed before FILE_LOADED counts as having
    // no file, and one placed after it as having one.
    const bool loaded = engine.getState() >= MainAudioProcessor::FILE_LOADED;
    const bool playing = transport.isPlaying();
    const bool tour = mainComponent->isTourOpen();
    const double speedRatio = engine.getSpeedRatio();
    const int displayType = analyzerPanel.getOverlay().getDisplayType();
    // False for an entry that has no stored property, so commands that are no settings can pass
    // through here too. For a list setting any position but 0 would read as true, so the branches
    // for those lists give a fixed tick instead.
    const bool ownSetting = state.getProperty (juce::Identifier (entry->getKey()));

    const auto* defaultKey = findDefaultKey (commandID);
    const int keyCode = defaultKey != nullptr ? defaultKey->keyCode : 0;
    const int modifiers = defaultKey != nullptr ? defaultKey->modifiers : 0;

    const auto fill = [&] (bool active, bool ticked) { fillCommandInfo (*entry, keyCode, modifiers, active, ticked, result); };
    // Horizontal zoom and its reset are offered for every display type but these two.
    const bool zoomable = loaded && displayType != kor::ZoomableOverlayComponent::spectrum
                          && displayType != kor::ZoomableOverlayComponent::distribution;

    switch (commandID)
    {
        case 32: case 57: case 58: case 61:
            fill (! tour, false);
            break;
        case 33: case 59:
            fill (true, false);
            break;
        case 34: case 65:
            fill (loaded && ! tour, false);
            break;
        case 63:
            fill (loaded && ! tour && analyzerPanel.canSaveImage(), false);
            break;
        case 56: case 37: case 38:
            fill (loaded, false);
            break;
        case 41: case 42: case 45:
            fill (zoomable, false);
            break;
        case 43: case 44:
            // Compares by the order of the display types, unlike zoomable, which names the
            // excluded ones: a type added after spectrum gets no vertical zoom.
            fill (loaded && displayType < kor::ZoomableOverlayComponent::spectrum, false);
            break;
        case 35:
        {
            // An exact comparison works because normal speed is set as the literal 1.0, and
            // std::pow with exponent 0 gives exactly 1 too.
            const bool normalSpeed = speedRatio == 1.0;
            const char* description = ! normalSpeed ? "Start playback at normal speed."
                                    : playing       ? "Stop playback."
                                                    : "Start playback.";
            // Ticked only when playing at normal speed. At any other speed the description
            // announces the return to normal speed, which is what perform does then.
            fillCommandInfoWithTexts ("Play", description, "Transport", keyCode, modifiers, loaded, playing && normalSpeed, result);
            break;
        }
        case 36:
            // Stays active after playback has ended until the cursor is back at zero: paused at
            // 12.5 seconds it offers the return to zero, while at rest at 0.0 it is inactive and
            // ticked.
            fillCommandInfoWithTexts ("Stop", playing ? "Stop audio playback." : "Return cursor to zero.", "Transport", keyCode,
                                      modifiers, loaded && (playing || transport.getCurrentPosition() != 0.0), ! playing, result);
            break;
        case 39:
            fill (playing && loaded && speedRatio < maximumSpeedRatio, false);
            break;
        case 40:
            fill (playing && loaded && speedRatio > minimumSpeedRatio, false);
            break;
        case 60:
            // The tick means that sound is on, so it disappears while everything is muted.
            fill (true, ! mainComponent->getMainPanel().getMixerPanel().getRoutingMatrix().isMuteAll());
            break;
        case 46: case 66:
            fill (loaded, mainComponent->getMetadataType() == MainComponent::RAW_METADATA);
            break;
        case 48:
            fill (loaded, mainComponent->getMetadataPanel().isCollapsed());
            break;
        case 49:
            fill (loaded, analyzerPanel.getMode() != kor::ZoomableOverlayComponent::spectrogram
                              && analyzerPanel.getMode() != kor::ZoomableOverlayComponent::spectrum);
            break;
        case 50: case 51: case 52: case 53: case 54: case 55:
            // The ids follow the modes in order: a stored mode of 2 ticks command 52, and at most
            // one of the six is ticked.
            fill (loaded, static_cast<int> (state.getProperty ("analyzer_mode")) == commandID - 50);
            break;
        case 1569:
            fill (loaded, true);
            break;
        case 62:
            fill (loaded, ownSetting);
            break;
        case 64:
            fill (true, ownSetting);
            break;
        case 1540:
            // Depends on the recorded start time alone; a file whose start time is zero leaves the
            // command inactive.
            fill (engine.getRecordedStartTime() > 0.0, ownSetting);
            break;
        case 1547:
            // The name follows the panel's present mode, whereas the tick follows the stored
            // setting.
            fillCommandInfoWithTexts (analyzerPanel.isScrollingMode() ? "Continuous Scrolling" : "Page Scrolling",
                                      "Page or continuous scrolling.", "Transport", keyCode, modifiers,
                                      ! mainComponent->isScrollingUnavailable(), ownSetting, result);
            break;
        case 1562:
            fillCommandInfoWithTexts (analyzerPanel.isZoomAtMiddle() ? "Zoom at Middle" : "Zoom at Cursor",
                                      "Zoom at the play or the mouse.", "View", keyCode, modifiers, true, ownSetting, result);
            break;
        case 1556:
            fill (loaded, ownSetting);
            break;
        case 1559: case 1560:
            fill (loaded, false);
            break;
        case 1561: case 1570: case 1574:
            fill (true, false);
            break;
        default:
            // The two branches differ only in the key: a setting outside plainToggles, such as
            // 1549, gets none, even if a row for it were added to defaultKeys.
            if (isPlainToggle (commandID))
                fill (true, ownSetting);
            else
                fillCommandInfo (*entry, 0, 0, true, ownSetting, result);
            break;
    }
}

//==================================================================================================
void CommandManager::changeState (MainAudioProcessor::State newState)
{
    // What getCommandInfo reports depends on the engine's state, so the framework is told to ask
    // again; otherwise the buttons for play and stop could keep showing the previous state.
    QuorvelApplication::getAudioProcessor().changeState (newState);
    m_commandManager.commandStatusChanged();
}

// Most branches do not test whether a file is loaded, since getCommandInfo has already kept the
// command inactive without one. A condition loosened there therefore needs a test here. False is
// returned only when there is no main component.
bool CommandManager::perform (const InvocationInfo& info)
{
    auto* mainComponent = findMainComponent();

    if (mainComponent == nullptr)
        return false;

    auto& engine = QuorvelApplication::getAudioProcessor();
    auto& analyzerPanel = mainComponent->getAnalyzerPanel();
    // Taken before the command acts, so that stop can choose its target state by what was going on
    // when it was invoked, not by what its own steps caused.
    const auto entryState = engine.getState();
    const auto commandID = info.commandID;

    // Looks the entry up by id, so an id that is not in the table changes nothing.
    const auto toggleWith = [commandID] (const juce::StringArray& texts)
    {
        if (const auto* entry = findCommandEntry (commandID))
            toggleSetting (*entry, texts);
    };

    switch (commandID)
    {
        case 32: mainComponent->showNativeFileDialog (MainComponent::Screen::openFile); break;
        case 34: mainComponent->showNativeFileDialog (MainComponent::Screen::exportMetadata); break;
        case 63: mainComponent->showNativeFileDialog (MainComponent::Screen::saveImage); break;
        case 33: QuorvelApplication::getApp().quitAfterCloseRequest(); break;

        case 35:
            // Play has three outcomes once a device is there. If not playing, it starts at normal
            // speed; if playing at another speed, it only restores normal speed and goes on; if
            // playing normally, it pauses. At a ratio of 1.5, the first press thus gives 1.0 and
            // the second one pauses.
            if (engine.getState() == MainAudioProcessor::UNINITIALISED)
            {
                kor::logFault ("No audio device available");
            }
            else if (entryState != MainAudioProcessor::PLAYING)
            {
                // The semitone counter and the speed are reset together, because command 39
                // computes its next speed from the counter alone.
                mainComponent->setSemitones (0);
                mainComponent->setPlaybackSpeed (1.0);
                changeState (MainAudioProcessor::STARTING);
            }
            else if (engine.getSpeedRatio() != 1.0)
            {
                mainComponent->setSemitones (0);
                mainComponent->setPlaybackSpeed (1.0);
            }
            else
            {
                changeState (MainAudioProcessor::PAUSED);
            }
            break;

        case 36:
            analyzerPanel.getSpectrum().clear();
            engine.getTransport().setPosition (0.0);
            // When paused nothing is sounding, so the engine goes straight to STOPPED; from any
            // other state it is asked to go through STOPPING.
            changeState (entryState == MainAudioProcessor::PAUSED ? MainAudioProcessor::STOPPED : MainAudioProcessor::STOPPING);
            break;

        case 37: engine.skipForward(); break;
        case 38: engine.skipBackward(); break;

        case 39:
        {
            // Without a prepared device the speed stays where it is, and so does the counter:
            // otherwise it would run ahead and the speed would jump once a device is there.
            const int semitones = mainComponent->getSemitones();
            const double speedBefore = engine.getSpeedRatio();
            mainComponent->setSemitones (semitones + 1);
            // Computed from the total number of semitones and not by multiplying the current
            // ratio, so rounding errors do not add up over many steps.
            mainComponent->setPlaybackSpeed (std::pow (MainComponent::semitoneRatio, mainComponent->getSemitones()));

            // An unchanged ratio means the step had no effect: a counter that went from 3 to 4 is
            // put back to 3.
            if (engine.getSpeedRatio() == speedBefore)
                mainComponent->setSemitones (semitones);
            break;
        }

        case 40: mainComponent->speedDown(); break;

        case 41: analyzerPanel.getOverlay().zoomHorizontally (0.1f); break;
        case 42: analyzerPanel.getOverlay().zoomHorizontally (-0.1f); break;
        case 43: analyzerPanel.getOverlay().zoomVertically (0.2); break;
        case 44: analyzerPanel.getOverlay().zoomVertically (-0.2); break;
        case 45: analyzerPanel.getOverlay().resetZoom(); break;

        case 46:
            // Reloaded before the panel is shown, so that it presents the file's metadata as just
            // read.
            engine.reloadMetadata();
            mainComponent->showMetadata();
            break;

        case 66:
            engine.reloadMetadata();
            mainComponent->toggleMetadataType();
            break;

        case 48:
            // The divider goes to the top, so that the metadata fills the view panel.
            mainComponent->getViewPanel().animateDivider (false);
            mainComponent->showFilePanel (MainComponent::Screen::main);
            mainComponent->getMetadataPanel().toggleCollapse();
            break;

        case 49:
            // Takes two steps when metadata is in the way: the first press only brings the
            // analyzer back, and the mode advances from the next press on, once the metadata no
            // longer shows.
            mainComponent->showFilePanel (MainComponent::Screen::main);

            if (isMetadataShown (*mainComponent))
                mainComponent->getViewPanel().animateDivider (true);
            else
                cycleAnalyzerMode();
            break;

        case 50: case 51: case 52: case 53: case 54: case 55:
            // Maps 50 to mode 0 and 55 to mode 5, the same offset that getCommandInfo uses for the
            // tick.
            showAnalyzerView (commandID - 50);
            break;

        case 1569: cycleAnalyzerMode(); break;

        case 56:
            mainComponent->showFilePanel (MainComponent::Screen::main);
            mainComponent->getMainPanel().toggleMixer();
            break;

        case 57:
            // Opens the settings screen, or returns to the main one if it is already open. The
            // test that follows reads the screen again after the switch, so it sees the new one
            // and saves on closing, not on opening.
            mainComponent->showFilePanel (mainComponent->getCurrentScreen() == MainComponent::Screen::settings ? MainComponent::Screen::main
                                                                                                       : MainComponent::Screen::settings);

            // Closing the settings screen keeps what was changed there at once.
            if (mainComponent->getCurrentScreen() != MainComponent::Screen::settings)
                QuorvelApplication::getApp().saveSettings();
            break;

        case 58:
            mainComponent->showFilePanel (mainComponent->getCurrentScreen() == MainComponent::Screen::about ? MainComponent::Screen::main
                                                                                                    : MainComponent::Screen::about);
            break;

        case 59:
            mainComponent->getMainPanel().getMixerPanel().getMeters().clearPeakHold();
            break;

        case 60: mainComponent->getMainPanel().getMixerPanel().getRoutingMatrix().toggleMuteAll(); break;
        case 61: mainComponent->getToolbarPanel().editToolbar(); break;
        case 62: toggleWith ({ "Freeze spectrum analyzer", "Resume spectrum analyzer." }); break;
        case 64: mainComponent->getStatusPanel().getCursorTime().grabKeyboardFocus(); break;
        case 65: mainComponent->startTour (false); break;

        // While the spectrogram's thread is running the command is dropped, not queued, and has to
        // be invoked again later.
        case 1559:
            // The scale may change only while no spectrogram is being computed.
            if (! analyzerPanel.getSpectrogram().isThreadRunning())
                toggleWith (frequencyScaleNames);
            break;

        case 1560: toggleWith (loudnessGraphDescriptions); break;
        case 1561: toggleWith (windowingNames); break;
        case 1570: toggleWith (qualityNames); break;
        case 1574: toggleWith (colourModeNames); break;

        default:
            // On/off settings need no branch of their own: a row in toggleTexts is enough to give
            // them their status texts.
            if (const auto* texts = findToggleTexts (commandID))
            {
                toggleWith ({ texts->on, texts->off });

                // The window does not take this from the setting here, so it is told separately,
                // after the toggle, when the property already holds the new value.
                if (commandID == 1538)
                    if (auto* window = QuorvelApplication::getApp().getMainWindow())
                        window->setAlwaysOnTop (QuorvelApplication::getApplicationState().getProperty ("on_top"));
            }
            else
            {
                toggleWith ({ "On", "Off" });
            }
            break;
    }

    // Also reached when a branch decided to do nothing, so true means that the command was
    // accepted, not that something changed.
    return true;
}

} // namespace qrv
