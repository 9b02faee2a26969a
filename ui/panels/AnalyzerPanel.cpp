/*
 * Shows one analysis of the sound at a time under a shared overlay, and keeps views, worker
 * threads and settings popups in step with the chosen mode. The application state drives it: a
 * changed property reaches the view that needs it, and "analyzer_mode" leads to setAnalyzerMode,
 * which shows views, starts or stops work and lays out. The overlay reports zoom and scroll
 * changes, which updateViewRanges hands to the views of the mode. Progress reports are posted to
 * the message thread and applied there, while m_spectrogramEndPending remembers a finished
 * spectrogram until its thread is idle.
 */
#include "ui/panels/AnalyzerPanel.h"

#include "app/CommandTable.h"
#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "engine/MainAudioProcessor.h"
#include "kor/gui/ButtonSetup.h"
#include "kor/gui/Look.h"
#include "look/ResourceCache.h"
#include "ui/panels/AnalysisProgress.h"

#include <utility>

namespace qrv
{

namespace
{
constexpr int freezeCommand = 62;
constexpr int buttonSize = 45;
constexpr int popupWidth = 140;
constexpr int loudnessPopupHeight = 150;
constexpr int spectrogramPopupHeight = 315;
constexpr int spectrumPopupHeight = 165;
constexpr int spectrumTopMargin = 25;

// Null when the default look is not a kor::Look; the two helpers below then fall back to a default
// palette and the system's monospaced font.
kor::Look* applicationLook()
{
    return dynamic_cast<kor::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

juce::Colour paletteColour (int entry)
{
    if (auto* look = applicationLook())
        return look->getPalette()[entry];

    return kor::Look::Palette()[entry];
}

juce::Font monoFont (float height)
{
    if (auto* look = applicationLook())
        return juce::Font (look->getMonoRegularTypeface()).withHeight (height);

    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
}

juce::ApplicationCommandManager& commandManager()
{
    return QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager();
}

// The mixed mode counts too, as it lays the spectrogram view and the waveform over the same area.
bool isSpectrogramMode (int mode)
{
    return mode == AnalyzerPanel::spectrogramMode || mode == AnalyzerPanel::mixedMode;
}

bool isValidMode (int mode)
{
    // A range test, so it rests on the numeric order of the mode constants: a mode added outside
    // these two ends would be refused by saveImage.
    return mode >= AnalyzerPanel::waveformMode && mode <= AnalyzerPanel::distributionMode;
}
} // namespace

//==================================================================================================
AnalyzerPanel::AnalyzerPanel()
    : m_engine (&QuorvelApplication::getAudioProcessor()),
      m_loudness (&m_engine->getLoudnessThread()),
      m_waveView (kor::WaveComponent::getCacheFileFor (getProductInfo()), monoFont (14.0f))
{
    m_loudnessView.setSource (kor::loudnessSourceOf (*m_loudness));
    // The query holds the loudness thread's pointer itself, not this panel.
    m_loudnessView.setMeasuringQuery ([loudness = m_loudness] { return loudness->isBusy(); });
    m_distributionView.setSource (kor::loudnessSourceOf (*m_loudness));
    m_distributionView.updateColours();

    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

    // The end of loading can change what canSaveImage answers, so the commands' states are asked
    // for again.
    m_waveView.m_onAllLoaded = [this]
    {
        commandManager().commandStatusChanged();
        refresh (true);
    };
    addChildComponent (m_waveView);

    // The destructor leaves the loudness callbacks below set on a thread object that belongs to
    // the engine. They hold a weak reference instead of this, so a report that comes after the
    // panel is gone does nothing.
    const juce::WeakReference<AnalyzerPanel> self (this);
    auto& spectrogram = getSpectrogram();
    spectrogram.m_onProgress = [self] (double fraction, const juce::String& text)
    {
        progressChanged (self, "Spectrogram", fraction, text);
    };
    m_spectrogramView.m_onChange = [] { commandManager().commandStatusChanged(); };
    spectrogram.m_onStatus = [] (const juce::String& text) { QuorvelApplication::flashStatus (text, false); };
    spectrogram.addChangeListener (this);
    addChildComponent (m_spectrogramView);

    m_loudness->m_progressCallback = [self] (double fraction) { progressChanged (self, "Loudness", fraction, {}); };
    // The search for a mono file's set comes first: its bar shows from its start (a bar at 0 is
    // not shown) and never reads as done.
    m_loudness->m_findingProgressCallback = [self] (double fraction)
    {
        progressChanged (self, "Loudness", juce::jlimit (0.001, 0.999, fraction), "(looking for its set)");
    };

    addChildComponent (m_loudnessView);
    addChildComponent (m_distributionView);

    m_spectrum.m_topMargin = spectrumTopMargin;
    m_spectrum.resized();
    m_spectrum.setVisible (m_mode == spectrumMode);
    addChildComponent (m_spectrum);

    m_overlay.setDisplayType (waveformMode);
    m_overlay.setFont (monoFont (14.0f).withHeight (12.0f));
    m_overlay.onSeek = [this] (double seconds) { m_engine->getTransport().setPosition (seconds); };
    // The overlay's change is written to the state, and valueTreePropertyChanged brings it back
    // into m_follow. A change made elsewhere takes the same way, so the setting and the overlay
    // agree.
    m_overlay.onFollowChanged = [] (bool follow) { QuorvelApplication::getApplicationState().setProperty ("follow", follow, nullptr); };
    m_overlay.onViewChanged = [this] { updateViewRanges(); };
    m_overlay.onLayoutChanged = [this] { resized(); };
    m_overlay.onFilesDropped = [this] (const juce::StringArray& files)
    {
        // The panel's own callback is looked up at the time of the drop, so it may be set,
        // replaced or left empty after construction.
        if (onFilesDropped)
            onFilesDropped (files);
    };
    // Later children lie on top: the overlay covers the views added so far, while the popups and
    // buttons added below stay above it.
    addAndMakeVisible (m_overlay);

    updateSpectrogramScale();

    m_spectrogramSettings.addChangeListener (this);
    m_spectrogramSettings.m_gainCallback = [this] (float gain)
    {
        // The images are processed again with the new gain, and the whole view is marked dirty so
        // that it does not keep showing the old ones.
        getSpectrogram().processImage (gain);
        m_spectrogramView.markDirty (m_spectrogramView.getLocalBounds().toFloat());
    };

    addChildComponent (m_spectrogramSettings);
    addChildComponent (m_loudnessSettings);
    addChildComponent (m_spectrumSettings);

    createSettingsButton();
    createFreezeButton();

    // With true, the events of nested children arrive here as well; mouseEnter and mouseExit tell
    // them apart by eventComponent.
    addMouseListener (this, true);
    QuorvelApplication::getApplicationState().addListener (this);
}

AnalyzerPanel::~AnalyzerPanel()
{
    // The button must not refer to its look once the look member is gone.
    if (m_settingsButton != nullptr)
        m_settingsButton->setLookAndFeel (nullptr);

    // Listeners are held as plain pointers, so each registration made in the constructor is undone
    // here.
    m_spectrogramSettings.removeChangeListener (this);
    getSpectrogram().removeChangeListener (this);
    QuorvelApplication::getApplicationState().removeListener (this);
    removeMouseListener (this);
}

void AnalyzerPanel::createSettingsButton()
{
    m_settingsButton = std::make_unique<juce::DrawableButton> ("current_analyzer_settings", juce::DrawableButton::ImageOnButtonBackground);
    m_settingsButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    m_settingsButton->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    // The look is a member that the button only points to, which is why the destructor takes it
    // off again.
    m_settingsButton->setLookAndFeel (&m_settingButtonLook);

    // DrawableButton keeps copies of the drawables it is given, so the cached image stays with the
    // cache. Without a cache or an image the button still exists, only without a picture.
    if (auto* cache = ResourceCache::getInstance())
        if (auto* image = cache->getDrawable ("_017settingsdark_svg", paletteColour (18)))
            m_settingsButton->setImages (image);

    addAndMakeVisible (*m_settingsButton);
}

void AnalyzerPanel::createFreezeButton()
{
    m_freezeButton = std::make_unique<juce::DrawableButton> ("freeze", juce::DrawableButton::ImageOnButtonBackground);

    if (const auto* entry = findCommandEntry (freezeCommand))
        kor::setupButton (*m_freezeButton, *entry, {});

    m_freezeButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    m_freezeButton->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);

    if (auto* cache = ResourceCache::getInstance())
    {
        const auto colour = paletteColour (22);

        // Both pictures are needed: if either is missing, none is set.
        if (auto* normal = cache->getDrawable ("_022freeze_svg", colour))
            if (auto* over = cache->getDrawable ("_022freezeoff_svg", colour))
                m_freezeButton->setImages (normal, over);
    }

    // A click runs the command through the command manager; this class itself reacts to the
    // "freeze" property, in setSpectrumFrozen.
    m_freezeButton->setCommandToTrigger (&commandManager(), freezeCommand, false);
    addChildComponent (*m_freezeButton);
}

kor::AnalyzerThread& AnalyzerPanel::spectrumAnalyzer()
{
    return m_engine->getTransport().m_analyzer;
}

//==================================================================================================
void AnalyzerPanel::resized()
{
    // The overlay is laid out first because the content area read next depends on its bounds. The
    // views share that area, while the overlay spans the whole panel.
    m_overlay.setBounds (getLocalBounds());

    const auto area = m_overlay.getContentArea();
    const int x = area.getX();
    const int y = area.getY();
    const int w = area.getWidth();
    const int h = area.getHeight();

    switch (m_mode)
    {
        case waveformMode: m_waveView.setBounds (area); break;
        case spectrogramMode: m_spectrogramView.setBounds (area); break;
        case mixedMode:
            m_waveView.setBounds (area);
            m_spectrogramView.setBounds (area);
            break;
        case spectrumMode: m_spectrum.setBounds (area); break;
        case loudnessMode: m_loudnessView.setBounds (area); break;
        case distributionMode: m_distributionView.setBounds (area); break;
        default: break;
    }

    // The spectrum keeps a margin of 25 at its top, so the buttons move down by as much in that
    // mode. Both sizes stop at 0, which keeps a very small panel from giving negative bounds.
    const int top = m_mode == spectrumMode ? m_spectrum.m_topMargin : 0;
    const int a = juce::jmax (w - 10, 0);
    const int b = juce::jmax (juce::jmax (h - 10, 0) - top, 0);

    if (m_settingsButton != nullptr)
    {
        // In a content area 800 wide starting at x 0, a is 790 and the button 45 wide, so it
        // starts at 750 and ends 5 before the right edge.
        const int width = juce::jmin (a, buttonSize);
        m_settingsButton->setBounds (x + a - width + 5, y + top + 5, width, juce::jmin (b, buttonSize));
    }

    if (m_freezeButton != nullptr)
        m_freezeButton->setBounds (x + 35, y + top + 5, juce::jmin (juce::jmax (w - 10, 30), 75) - 30, juce::jmin (b, buttonSize));

    // The popups share the right edge and the top of the settings button. That button is added
    // after them, so it stays on top and can still be reached.
    const int p = juce::jmin (a, popupWidth);
    const int left = x + a - p + 5;
    m_loudnessSettings.setBounds (left, y + 5, p, loudnessPopupHeight);
    m_spectrogramSettings.setBounds (left, y + 5, p, spectrogramPopupHeight);
    m_spectrumSettings.setBounds (left, y + top + 5, p, spectrumPopupHeight);

    // A ruler without an area counts as not shown, and the distribution view leaves out its range
    // accordingly.
    const auto ruler = m_overlay.getRulerArea();
    m_distributionView.setShowRange (ruler.getWidth() > 0 && ruler.getHeight() > 0);
    m_distributionView.markDirty (m_distributionView.getLocalBounds().toFloat());
    m_distributionView.repaint();
}

void AnalyzerPanel::hidePopups()
{
    m_spectrogramSettings.setVisible (false);
    m_loudnessSettings.setVisible (false);
    m_spectrumSettings.setVisible (false);
}

// Entering the settings button shows the popup that belongs to the mode, or none for a mode
// without settings. The popup does not close when the pointer leaves it: this class hides it when
// the pointer enters a zoom panel or the mode changes.
void AnalyzerPanel::mouseEnter (const juce::MouseEvent& event)
{
    auto* component = event.eventComponent;

    if (component == nullptr)
        return;

    if (component == m_settingsButton.get())
    {
        m_spectrogramSettings.setVisible (isSpectrogramMode (m_mode));
        m_loudnessSettings.setVisible (m_mode == loudnessMode);
        m_spectrumSettings.setVisible (m_mode == spectrumMode);
    }
    else if (component->getName().contains ("zoom_panel"))
    {
        hidePopups();
    }
}

void AnalyzerPanel::mouseExit (const juce::MouseEvent& event)
{
    const auto* component = event.eventComponent;

    // Leaving a popup forces a refresh, so that the views are drawn again with what was changed in
    // it.
    if (component == &m_spectrogramSettings || component == &m_loudnessSettings || component == &m_spectrumSettings)
        refresh (true);
}

//==================================================================================================
void AnalyzerPanel::setAnalyzerMode (int mode)
{
    // The same mode again does nothing, not even a refresh. Whoever needs the views renewed has to
    // do it directly, as reset() does.
    if (mode == m_mode)
        return;

    m_mode = mode;

    m_spectrum.setVisible (mode == spectrumMode);
    m_waveView.setVisible (mode == waveformMode || mode == mixedMode);
    m_spectrogramView.setVisible (isSpectrogramMode (mode));
    m_loudnessView.setVisible (mode == loudnessMode);
    m_distributionView.setVisible (mode == distributionMode);

    if (m_settingsButton != nullptr)
        m_settingsButton->setVisible (mode >= spectrogramMode && mode <= loudnessMode);

    switch (mode)
    {
        case waveformMode:
            m_overlay.setDisplayType (waveformMode);
            break;
        case spectrogramMode:
        case mixedMode:
            m_overlay.setDisplayType (mode);
            // The calculation is requested on entering a mode that shows the spectrogram, not when
            // a file is loaded by this panel. The axis is drawn only when the spectrogram stands
            // alone, not over the waveform.
            m_spectrogramView.startCalculation();
            m_spectrogramView.setShowAxis (mode == spectrogramMode);
            m_spectrogramView.markDirty (m_spectrogramView.getLocalBounds().toFloat());
            break;
        case spectrumMode:
            m_overlay.setDisplayType (spectrumMode);

            if (! spectrumAnalyzer().isThreadRunning())
                spectrumAnalyzer().startAnalyzer();
            break;
        case loudnessMode:
            m_engine->recalculateLoudness();
            m_overlay.setDisplayType (loudnessMode);
            // Set in the shared state rather than in the overlay: the listener below turns it into
            // m_pageScrolling.
            QuorvelApplication::getApplicationState().setProperty ("scrolling", true, nullptr);
            break;
        case distributionMode:
            m_engine->recalculateLoudness();
            m_overlay.setDisplayType (distributionMode);
            break;
        default:
            break;
    }

    // The spectrum analyser runs for one mode only, so every other mode stops it, whether or not
    // it was running.
    if (mode != spectrumMode)
        spectrumAnalyzer().stopAnalyzer();

    if (m_freezeButton != nullptr)
        m_freezeButton->setVisible (mode == spectrumMode && ! spectrumAnalyzer().isThreadRunning());

    refresh (true);
    // updateViewRanges serves only the views of the current mode, so a view that was hidden until
    // now has missed the zooming and scrolling since; this call catches it up. It has to come
    // after m_mode is set.
    updateViewRanges();
    hidePopups();
    resized();
}

void AnalyzerPanel::applyAnalyzerModeSetting()
{
    // A property that was never set converts to 0.
    setAnalyzerMode (QuorvelApplication::getApplicationState().getProperty ("analyzer_mode"));
}

void AnalyzerPanel::updateViewRanges()
{
    if (m_overlay.isLayoutDirty())
    {
        // Cleared before the layout: should laying out make the overlay report a view change, the
        // nested call finds the flag clear and does not lay out again.
        m_overlay.clearLayoutDirty();
        resized();
    }

    const auto range = m_overlay.getVisibleRange();
    const double start = range.getStart();
    const double end = range.getEnd();

    if (m_mode == waveformMode || m_mode == mixedMode)
    {
        // An empty range is not passed on, so the waveform keeps the last range it had.
        if (start != end)
        {
            m_waveView.setRange (start, end);
            m_waveView.refresh (false);
        }

        m_waveView.setVerticalZoom (m_overlay.getVerticalZoom());
    }

    if (isSpectrogramMode (m_mode))
    {
        // The refresh here is forced, so it is done only for a range that really differs; the
        // waveform and loudness views get an unforced one each time.
        if (m_spectrogramView.getVisibleRange() != range)
        {
            m_spectrogramView.setVisibleRange (start, end);
            m_spectrogramView.refresh (true);
        }

        const auto vertical = m_overlay.getVerticalRange();

        if (m_spectrogramView.getVerticalRange() != vertical)
        {
            m_spectrogramView.setVerticalRange (vertical.getStart(), vertical.getEnd());
            m_spectrogramView.refresh (true);
        }
    }

    if (m_mode == loudnessMode)
    {
        m_loudnessView.setRange (start, end);
        m_loudnessView.refresh (false);
    }
}

void AnalyzerPanel::updateSpectrogramScale()
{
    const int scale = QuorvelApplication::getApplicationState().getProperty ("spectrogram_scale");

    // The images are being made: the scale is applied when the thread has ended.
    if (getSpectrogram().isThreadRunning())
    {
        m_spectrogramEndPending = true;
        return;
    }

    // Values outside 0 to 2 are brought to the nearest end: -1 gives 0, and 7 gives 2.
    getSpectrogram().setScale (scale <= 0 ? 0 : scale == 1 ? 1 : 2);
    m_spectrogramView.refresh (true);
}

// Two kinds of work count: the thread that makes the images and the processing of finished ones,
// for instance after a change of gain.
bool AnalyzerPanel::isSpectrogramBusy()
{
    return getSpectrogram().isThreadRunning() || getSpectrogram().isImageProcessing();
}

void AnalyzerPanel::applyFinishedSpectrogram()
{
    // Cleared before the scale is applied, since updateSpectrogramScale sets it again if a new
    // thread is already running. Clearing it afterwards would lose that request.
    m_spectrogramEndPending = false;
    m_spectrogramSettings.setControlsEnabled (true);
    updateSpectrogramScale();
}

// Freezing stops the analyser, and the freeze button shows only while the spectrum is frozen.
// Releasing starts the analyser only in the spectrum mode, because setAnalyzerMode starts it on
// entry in the other case.
void AnalyzerPanel::setSpectrumFrozen (bool frozen)
{
    if (frozen != m_spectrum.m_frozen)
    {
        m_spectrum.m_frozen = frozen;
        m_spectrum.refresh (true);
    }

    if (m_freezeButton != nullptr)
        m_freezeButton->setVisible (m_mode == spectrumMode && frozen);

    if (frozen)
        spectrumAnalyzer().stopAnalyzer();
    else if (m_mode == spectrumMode && ! spectrumAnalyzer().isThreadRunning())
        spectrumAnalyzer().startAnalyzer();
}

void AnalyzerPanel::setWaveformColour (juce::Colour colour)
{
    // Brightness is the strongest of the three channels, so pure blue counts as bright as white. A
    // highest channel of 96 gives 0.376 and palette entry 1; one of 64 gives 0.251 and entry 5.
    const float brightness = (float) juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue()) / 255.0f;
    const auto contrast = paletteColour (brightness >= 0.3f ? 1 : 5);

    m_waveView.setColour (kor::WaveComponent::backgroundColourId, contrast);
    m_waveView.setColour (kor::WaveComponent::waveformColourId, colour);
    m_loudnessView.setColour (kor::LoudnessComponent::momentaryColourId, colour);
    m_distributionView.setColour (kor::LoudnessDistComponent::inRangeColourId, colour);
    // The call goes through all child components, so each can take up the new colours and repaint.
    sendLookAndFeelChange();
}

//==================================================================================================
void AnalyzerPanel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& value = tree.getProperty (property);

    // A removed property reads as void; the views then keep what they have instead of falling to 0
    // or false.
    if (value.isVoid())
        return;

    const auto name = property.toString();

    if (name == "scrolling")
    {
        // Page scrolling cannot be switched off while the overlay is set to pages only:
        // "scrolling" false with m_pageOnly true still gives true.
        m_overlay.m_pageScrolling = static_cast<bool> (value) || m_overlay.m_pageOnly;
    }
    else if (name == "zoom_at_cursor")
    {
        m_overlay.m_zoomAtCursor = value;
    }
    else if (name == "follow")
    {
        m_overlay.m_follow = value;
    }
    else if (name == "show_cues")
    {
        m_overlay.m_showCues = value;
        m_overlay.refresh (true);
    }
    else if (name == "show_timestamp")
    {
        // One time base for the ruler and the status line's clock, which follows the setting too.
        m_overlay.m_showTimestamp = value;
        m_overlay.refresh (true);
    }
    else if (name == "show_loops")
    {
        m_overlay.m_showLoops = value;
        m_overlay.refresh (true);
    }
    else if (name == "analyzer_mode")
    {
        applyAnalyzerModeSetting();
    }
    else if (name == "freeze")
    {
        setSpectrumFrozen (value);
    }
    else if (name == "spectrogram_scale")
    {
        updateSpectrogramScale();
    }
    else if (name == "waveform_colour")
    {
        setWaveformColour (juce::Colour::fromString (value.toString()));
    }
    else if (name == "loudness_graphs")
    {
        const int graphs = value;
        // 0 and 1 each choose a single graph; any other value, such as 2 or -1, shows both.
        m_loudnessView.setGraphs (graphs == 0 || graphs == 1 ? graphs : kor::LoudnessComponent::bothGraphs);
        m_loudnessView.refresh (true);
    }
    else if (name == "show_grid")
    {
        m_overlay.m_showGrid = value;
        m_overlay.refresh (true);
    }
    else if (name == "loudness_target")
    {
        m_loudnessView.setTarget (value);
        m_loudnessView.refresh (true);
    }
    else if (name == "always_show_names")
    {
        m_waveView.setAlwaysShowNames (value);
    }
    else if (name == "show_loudness_zones")
    {
        m_loudnessView.setShowZones (value);
        m_loudnessView.refresh (true);
    }
    else if (name == "show_int_loudness")
    {
        m_loudnessView.setShowIntegrated (value);
        m_loudnessView.refresh (true);
    }
    else if (name == "use_gradients")
    {
        m_spectrum.m_useGradient = value;
        m_spectrum.refresh (true);
        // The spectrogram is renewed by way of its scale, which also makes the change wait while
        // its thread runs.
        updateSpectrogramScale();
    }
    else if (name == "show_ruler")
    {
        m_overlay.m_showRuler = value;
        // The overlay must redo its own layout first. Its bounds do not change, so setBounds in
        // the panel's resized() would not trigger it, and the views would be placed in the old
        // content area.
        m_overlay.resized();
        m_overlay.refresh (true);
        resized();
    }
}

void AnalyzerPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &m_spectrogramSettings)
    {
        resized();
        refresh (true);
    }
    else if (source == &getSpectrogram())
    {
        // The thread sends its last message just before it ends: the refresh finishes the job
        // when the message arrives a moment too early. An image processing tells its start and
        // its end by a message each.
        if (isSpectrogramBusy())
        {
            m_spectrogramSettings.setControlsEnabled (false);
            m_spectrogramEndPending = true;
        }
        else
        {
            applyFinishedSpectrogram();
        }
    }
}

//==================================================================================================
void AnalyzerPanel::refresh (bool force)
{
    // Finishes a spectrogram whose last message came while it was still busy. Testing the flag
    // first keeps an idle panel from applying the scale on each refresh.
    if (m_spectrogramEndPending && ! isSpectrogramBusy())
        applyFinishedSpectrogram();

    // Copied before the overlay is refreshed, so the overlay works with the current position and
    // not the one of the previous pass.
    m_overlay.m_playPosition = m_engine->getTransport().getCurrentPosition();
    m_overlay.refresh (force);

    switch (m_mode)
    {
        case waveformMode: m_waveView.refresh (force); break;
        case mixedMode:
            m_waveView.refresh (force);
            m_spectrogramView.refresh (force);
            break;
        case spectrogramMode: m_spectrogramView.refresh (force); break;
        case spectrumMode: m_spectrum.refresh (force); break;
        case loudnessMode: m_loudnessView.refresh (force); break;
        case distributionMode: m_distributionView.refresh (force); break;
        default: break;
    }
}

void AnalyzerPanel::reset()
{
    // The views are reset one by one because setAnalyzerMode returns at once if the waveform is
    // already the mode.
    m_spectrum.refresh (true);
    m_waveView.reset();
    m_overlay.reset();
    m_loudnessView.reset();
    m_distributionView.reset();
    m_spectrogramView.reset();
    // Cleared after the spectrogram view's reset, so the next refresh does not apply the end of a
    // calculation that belonged to the old content.
    m_spectrogramEndPending = false;
    // The mode is set directly, which leaves the "analyzer_mode" property as it is.
    setAnalyzerMode (waveformMode);
}

//==================================================================================================
void AnalyzerPanel::progressChanged (juce::WeakReference<AnalyzerPanel> panel, const juce::String& taskName, double fraction,
                                     const juce::String& text)
{
    // Reports can come from a worker thread, while components may be touched only on the message
    // thread. The values are captured by copy because the caller's strings may be gone by then,
    // and the panel is looked up only when the message runs.
    juce::MessageManager::callAsync ([panel, taskName, fraction, text]
    {
        if (auto* p = panel.get())
            p->applyProgress (taskName, fraction, text);
    });
}

void AnalyzerPanel::applyProgress (const juce::String& taskName, double fraction, const juce::String& text)
{
    // A fraction outside 0 to 1 counts as its nearest end, for the bar and for what it enables.
    const double clamped = juce::jlimit (0.0, 1.0, fraction);
    // The exact comparison holds because jlimit returns 1.0 itself for anything at or above it;
    // 0.999, the highest value of the search for a set, is not finished.
    const bool finished = clamped == 1.0;

    if (taskName == "Loudness" && finished)
    {
        m_loudnessView.refresh (true);
        m_distributionView.refresh (true);
    }

    if (taskName == "Spectrogram")
    {
        // The windowing is shared by every FFT, so it stays put while a spectrogram is made.
        m_spectrogramSettings.setControlsEnabled (finished && ! getSpectrogram().isImageProcessing());
        m_spectrumSettings.m_windowingLabel.setEnabled (finished);
        m_spectrumSettings.m_windowingBox.setEnabled (finished);

        if (finished)
            m_spectrogramEndPending = true;
    }
    else if (taskName == "Loudness")
    {
        // Asked of the thread, not taken from the fraction: the button is enabled only when no
        // measurement runs and none is complete, as after one that was stopped halfway.
        m_loudnessSettings.m_recalculateButton.setEnabled (! m_loudness->isBusy() && ! m_loudness->isDone());
    }

    if (auto* mainComponent = QuorvelApplication::getMainComponent())
        showAnalysisProgress (*mainComponent, taskName, clamped, text);
}

//==================================================================================================
bool AnalyzerPanel::saveImage (const juce::String& fileName, std::function<void (const juce::Result&)> onDone)
{
    QuorvelApplication::flashStatus ("Saving image to file...", false);

    if (! isValidMode (m_mode))
        return false;

    std::unique_ptr<juce::Image> image;
    const juce::Rectangle<int> panelArea (0, 0, getWidth(), getHeight());

    // Takes the view as it looks on screen and draws the overlay into the same pixels, since
    // copies of a juce::Image share them.
    const auto snapshot = [&] (juce::Component& component)
    {
        auto shot = component.createComponentSnapshot (panelArea, true, 1.0f);
        m_overlay.paintOverlay (shot);
        return std::make_unique<juce::Image> (shot);
    };

    switch (m_mode)
    {
        case waveformMode: image = snapshot (m_waveView); break;
        // Two views lie on each other here, so the whole panel is taken, with the child components
        // visible at that moment.
        case mixedMode: image = snapshot (*this); break;
        case spectrumMode: image = snapshot (m_spectrum); break;
        case distributionMode: image = snapshot (m_distributionView); break;

        case spectrogramMode:
        {
            auto& spectrogram = getSpectrogram();
            const int scale = spectrogram.getScale();

            if (scale >= 0 && scale < kor::Spectrogram::numScales)
            {
                // The lock is held until the copy is complete, as the source belongs to the
                // spectrogram. An RGB source needs createCopy because convertedToFormat returns an
                // image sharing the same pixels when the format already matches. The picture has
                // the size of the spectrogram's image, not of the view.
                const juce::ScopedLock sl (spectrogram.getImageLock());

                if (const auto* source = spectrogram.takeImageToDraw (scale); source != nullptr && source->isValid())
                {
                    // A copy of its own: the spectrogram's image stays as it is.
                    auto copy = source->getFormat() == juce::Image::RGB ? source->createCopy()
                                                                        : source->convertedToFormat (juce::Image::RGB);
                    {
                        juce::Graphics g (copy);
                        m_spectrogramView.paintFrequencyAxis (g, copy.getBounds());
                    }
                    image = std::make_unique<juce::Image> (copy);
                }
            }
            break;
        }

        case loudnessMode:
        {
            if (! m_loudnessView.getLocalBounds().isEmpty())
            {
                // Curves and zones are drawn on a transparent picture; the background colour goes
                // to the saver separately. The overlay is added only when there is a length to
                // show.
                juce::Image picture (juce::Image::ARGB, m_loudnessView.getWidth(), m_loudnessView.getHeight(), true);
                {
                    juce::Graphics g (picture);
                    m_loudnessView.paintLoudnessCurves (g);
                    m_loudnessView.paintZones (g);
                }

                if (m_overlay.getTotalLength() > 0.0)
                    m_overlay.paintOverlay (picture);

                image = std::make_unique<juce::Image> (picture);
            }
            break;
        }

        default: break;
    }

    // A caller that passes no callback gets the outcome in the status line: "Image saved." or the
    // error text with "!" added.
    if (! onDone)
        onDone = [] (const juce::Result& result)
        {
            QuorvelApplication::flashStatus (result.wasOk() ? juce::String ("Image saved.") : result.getErrorMessage() + "!", false);
        };

    // What lies behind the views on screen: the window's background.
    m_imageSaver.saveImage (std::move (image), fileName, findColour (juce::ResizableWindow::backgroundColourId), std::move (onDone));
    // True means that the job was handed to the saver, not that a file was written; the result
    // comes through onDone. The image handed over is null if the spectrogram had no valid one or
    // the loudness view was empty.
    return true;
}

bool AnalyzerPanel::canSaveImage() const
{
    const auto& waveforms = m_waveView.getWaveforms();
    // The empty test comes first, since getFirst() on an empty array gives no waveform to ask for
    // its length.
    const bool waveformReady = ! waveforms.isEmpty() && waveforms.getFirst()->getTotalLength() > 0.0 && m_waveView.isAllLoaded();
    auto& spectrogram = const_cast<AnalyzerPanel*> (this)->getSpectrogram();

    switch (m_mode)
    {
        case waveformMode: return waveformReady;
        case spectrogramMode:
        // Both spectrogram modes also need the waveforms loaded, although the plain one saves only
        // the spectrogram.
        case mixedMode: return spectrogram.areImagesReady() && spectrogram.getTotalSamples() > 0 && waveformReady;
        case spectrumMode: return true;
        case loudnessMode:
        case distributionMode: return m_loudness->isDone();
        default: return false;
    }
}

} // namespace qrv
