#include "ui/main/StatusPanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"
#include "kor/gui/ComponentColours.h"
#include "look/ResourceCache.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

namespace
{
// The panel's own interface elements.
const kor::CommandEntry durationRow { 0x100f, "duration_time", "Duration", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                      "Total duration of the audio file.", nullptr };
const kor::CommandEntry cursorRow { 0x100e, "cursor_time", "Current", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                    "Time at the playback cursor. (click to manually set the time)", nullptr };
const kor::CommandEntry statusBarRow { 0x1011, "status_bar", "Status Bar", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                       "The status bar, where you can see tooltips of the current controls", nullptr };
const kor::CommandEntry valueAtMouseRow { 0x1010, "value_at_mouse", "Mouse", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                          "The value at the mouse cursor.", nullptr };
const kor::CommandEntry clearMutesRow { 0x1029, "clear_mutes", "Mutes", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                        "Clear the muted channel(s).", nullptr };
const kor::CommandEntry clearSoloRow { 0x1028, "clear_solo", "Solos", "0", kor::CommandEntry::isElement, nullptr, nullptr, nullptr,
                                       "Clear the soloed channel.", nullptr };

constexpr int showTimestampCommand = 0x604;
constexpr int showTimecodeCommand = 0x605;

// The widest time the fields show.
const juce::String widestTime = "00:00:00.000";

constexpr int clearButtonSize = 25;

juce::Colour paletteColour (const juce::Component& component, int entry)
{
    if (auto* look = kor::Look::of (component))
        return look->getPaletteColour (entry, 0.5f);

    return kor::Look::Palette()[entry];
}

std::unique_ptr<juce::Drawable> copyOfCachedDrawable (const char* name, juce::Colour colour)
{
    if (auto* drawable = ResourceCache::getInstance()->getDrawable (name, colour))
        return drawable->createCopy();

    return {};
}
}

StatusPanel::StatusPanel()
{
    setName ("status_panel");

    if (QuorvelApplication::hasApp())
        m_engine = &QuorvelApplication::getAudioProcessor();

    auto* look = kor::Look::of (*this);
    const auto monoBold = look != nullptr ? juce::Font (look->getMonoBoldTypeface())
                                          : juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::bold);
    m_progressBars.m_font = monoBold.withHeight (15.0f);

    setOpaque (true);
    setPaintingIsUnclipped (true);

    kor::setColourUnlessLookDefines (*this, backgroundColourId, juce::Colour (0xff000000));
    kor::setColourUnlessLookDefines (*this, textColourId, juce::Colour (0xffffffff));
    kor::setColourUnlessLookDefines (*this, highlightColourId, juce::Colour (0xff808080));
    // No style flags are added: a change of style would drop the typeface for a looked-up one.
    m_timeFont = monoBold.withHeight (static_cast<float> (getHeight())).withHorizontalScale (1.0f).withExtraKerningFactor (0.0f);

    const auto bg = findColour (backgroundColourId);
    const auto fg = findColour (textColourId);
    const auto iconColour = paletteColour (*this, kor::Look::Palette::track);
    m_accentColour = paletteColour (*this, kor::Look::Palette::accent);

    const auto makeCommandButton = [&] (std::unique_ptr<juce::DrawableButton>& button, int commandId)
    {
        const auto* row = findCommandEntry (commandId);

        if (auto* appLook = dynamic_cast<Look*> (&getLookAndFeel()); appLook != nullptr && row != nullptr)
            appLook->createCommandButton (button, *row, iconColour, {});
        else
            button = std::make_unique<juce::DrawableButton> (row != nullptr ? row->getKey() : juce::String(), juce::DrawableButton::ImageFitted);

        if (QuorvelApplication::hasApp())
            button->setCommandToTrigger (&QuorvelApplication::getApp().getCommandManager().getApplicationCommandManager(), commandId, false);

        button->setColour (juce::TextButton::buttonOnColourId, bg);
        addAndMakeVisible (*button);
    };

    const auto setTimeColours = [&] (kor::TimecodeComponent& field)
    {
        field.setEditable (false);
        field.getEditor().setJustification (juce::Justification::centredTop);
        field.setColour (kor::TimecodeComponent::backgroundColourId, bg);
        field.setColour (kor::TimecodeComponent::outlineColourId, bg);
        field.setColour (kor::TimecodeComponent::textColourId, fg);
    };

    makeCommandButton (m_timestampButton, showTimestampCommand);

    kor::setComponentInfo (m_durationTime, durationRow);
    setTimeColours (m_durationTime);
    addAndMakeVisible (m_durationTime);

    makeCommandButton (m_timecodeButton, showTimecodeCommand);

    kor::setComponentInfo (m_cursorTime, cursorRow);
    setTimeColours (m_cursorTime);
    m_cursorTime.addMouseListener (this, true);
    addAndMakeVisible (m_cursorTime);

    kor::setComponentInfo (m_statusLabel, statusBarRow);
    m_statusLabel.m_hintIcon = copyOfCachedDrawable ("_054tooltip_svg", paletteColour (*this, kor::Look::Palette::highlight));
    m_statusLabel.m_errorIcon = copyOfCachedDrawable ("_055error_svg", paletteColour (*this, kor::Look::Palette::red));

    for (auto* icon : { m_statusLabel.m_hintIcon.get(), m_statusLabel.m_errorIcon.get() })
        if (icon != nullptr)
            m_statusLabel.addChildComponent (icon);

    m_statusLabel.addMouseListener (this, true);
    m_statusLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    m_statusLabel.scroll (true);
    m_statusLabel.setInsets (10, 0);
    m_statusLabel.setText ("Open an audio file...");
    addAndMakeVisible (m_statusLabel);

    kor::setComponentInfo (m_valueAtMouse, valueAtMouseRow);
    addAndMakeVisible (m_valueAtMouse);
    m_valueAtMouse.setColour (juce::Label::backgroundColourId, bg);
    m_valueAtMouse.setColour (juce::Label::outlineColourId, bg);
    m_valueAtMouse.setColour (juce::Label::outlineWhenEditingColourId, bg);
    m_valueAtMouse.setColour (juce::Label::textColourId, fg);
    m_valueAtMouse.setEditable (false, false);

    m_progressBars.onCancel = [] (const juce::String& taskName)
    {
        if (! QuorvelApplication::hasApp())
            return;

        if (taskName.contains ("Spectrogram"))
        {
            if (auto* mainComponent = QuorvelApplication::getMainComponent())
                mainComponent->getAnalyzerPanel().getSpectrogram().stopLoading();
        }
        else if (taskName.contains ("Loudness"))
        {
            QuorvelApplication::getAudioProcessor().getLoudnessThread().stopAndClear();
        }
    };
    addChildComponent (m_progressBars);

    kor::setComponentInfo (m_clearMutesButton, clearMutesRow);
    m_clearMutesButton.setButtonText ("M");
    m_clearMutesButton.onClick = [this] { if (onClearSoloMute) onClearSoloMute(); };
    m_clearMutesButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    m_clearMutesButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));
    addChildComponent (m_clearMutesButton);

    kor::setComponentInfo (m_clearSoloButton, clearSoloRow);
    m_clearSoloButton.setButtonText ("S");
    m_clearSoloButton.onClick = [this] { if (onClearSoloMute) onClearSoloMute(); };
    m_clearSoloButton.setColour (juce::TextButton::textColourOffId, paletteColour (*this, kor::Look::Palette::shade0));
    m_clearSoloButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffff00));
    addChildComponent (m_clearSoloButton);
}

StatusPanel::~StatusPanel()
{
    m_statusLabel.removeMouseListener (this);
    m_cursorTime.removeMouseListener (this);
}

//==================================================================================================
void StatusPanel::flashStatus (const juce::String& text, bool isHint)
{
    // The weak reference is made here, possibly on another thread, and tested only on the message
    // thread, where the panel is destroyed.
    juce::WeakReference<StatusPanel> self (this);
    juce::MessageManager::callAsync ([self, text, isHint]
    {
        if (auto* panel = self.get())
            panel->applyFlash (text, isHint);
    });
}

void StatusPanel::endAlert (const std::function<bool (const juce::String&)>& isObsolete)
{
    auto& label = m_statusLabel;

    if (label.m_alert && isObsolete (label.m_flashText))
        clearFlash();
}

void StatusPanel::endMessage (const juce::String& text)
{
    auto& label = m_statusLabel;

    if (! label.m_alert && label.m_flashText == text)
        clearFlash();
}

void StatusPanel::clearFlash()
{
    auto& label = m_statusLabel;
    label.reset();

    if (label.onStatusChanged)
        label.onStatusChanged();

    label.resized();
}

void StatusPanel::endAlert (const juce::String& text)
{
    juce::WeakReference<StatusPanel> self (this);
    juce::MessageManager::callAsync ([self, text]
    {
        if (auto* panel = self.get())
            panel->endAlert ([&text] (const juce::String& shown) { return shown == text; });
    });
}

void StatusPanel::applyFlash (const juce::String& text, bool isHint)
{
    auto& label = m_statusLabel;

    if (text == label.m_hintText)
        return;

    auto shown = text;
    bool alert = false;

    if (text.endsWithChar ('!'))
    {
        if (text.endsWith ("!!"))
        {
            if (label.m_alert)
                return;

            shown = text.dropLastCharacters (1);
        }
        else
        {
            alert = true;
        }
    }
    else if (label.m_alert)
    {
        return;
    }

    label.m_alert = alert;

    if (label.m_errorIcon != nullptr)
        label.m_errorIcon->setVisible (alert);

    const auto setHintIconVisible = [&label] (bool visible)
    {
        if (label.m_hintIcon != nullptr)
            label.m_hintIcon->setVisible (visible);
    };

    if (isHint)
    {
        if (shown.isNotEmpty())
        {
            label.m_hintText = shown;
            label.m_flashText.clear();
            label.m_timeout = flashTimeout;
            label.m_flashStart = kor::StatusLabel::approximateMillisecondCounter();
            label.m_flashShown = true;
            setHintIconVisible (true);
        }
        else
        {
            setHintIconVisible (false);

            if (! (label.m_flashShown && label.m_flashText.isNotEmpty()))
            {
                label.m_timeout = 0;
                label.m_hintText.clear();
                label.m_flashShown = false;
            }
        }
    }
    else
    {
        if (shown.isEmpty())
            return;

        label.m_flashText = shown;
        label.m_timeout = flashTimeout;
        label.m_flashStart = kor::StatusLabel::approximateMillisecondCounter();
        label.m_flashShown = true;
        setHintIconVisible (false);
    }

    if (label.onStatusChanged)
        label.onStatusChanged();

    label.resized();
}

//==================================================================================================
void StatusPanel::setShowTimecode (bool show)
{
    if (show == m_showTimecode)
        return;

    m_showTimecode = show;
    updateCursorTime();
    updateDurationTime();
    refresh (false);
}

void StatusPanel::setShowTimestamp (bool show)
{
    if (show == m_showTimestamp)
        return;

    m_showTimestamp = show;
    updateCursorTime();
    updateDurationTime();
    refresh (false);
}

void StatusPanel::setDuration (double seconds)
{
    if (seconds == m_duration)
        return;

    m_duration = seconds;
    updateDurationTime();
    refresh (false);
}

void StatusPanel::setPosition (double seconds)
{
    if (seconds == m_position)
        return;

    m_position = seconds;
    updateCursorTime();
    refresh (false);
}

void StatusPanel::setTimeOffset (double seconds)
{
    if (seconds == m_timeOffset)
        return;

    m_timeOffset = seconds;
    updateCursorTime();
    updateDurationTime();
    refresh (false);
}

void StatusPanel::setFrameRate (double framesPerSecond, bool dropFrame)
{
    if (framesPerSecond <= 0.0 || (framesPerSecond == m_frameRate && dropFrame == m_dropFrame))
        return;

    m_frameRate = framesPerSecond;
    m_dropFrame = dropFrame;
    updateCursorTime();
    updateDurationTime();
    refresh (false);
}

void StatusPanel::updateCursorTime (bool evenWhileEditing)
{
    // The user may be typing a time.
    if (! evenWhileEditing && m_cursorTime.hasKeyboardFocus (true))
        return;

    m_cursorTime.setTime ((m_showTimestamp ? m_timeOffset : 0.0) + m_position, m_showTimecode ? m_frameRate : 1000.0,
                         m_showTimecode && m_dropFrame);
}

void StatusPanel::updateDurationTime()
{
    m_durationTime.setTime (m_duration, m_showTimecode ? m_frameRate : 1000.0, m_showTimecode && m_dropFrame);
}

//==================================================================================================
void StatusPanel::showProgress (const juce::String& taskName, double progress, const juce::String& detail)
{
    const bool running = progress > 0.0 && progress < 1.0;
    m_progressBars.setVisible (running);
    m_statusLabel.setVisible (! running);
    m_progressBars.update (taskName, progress, detail);

    // The label takes the bars' place again once nothing runs.
    resized();
}

//==================================================================================================
void StatusPanel::setCursorTimeColours (juce::Colour background)
{
    m_cursorTime.setColour (kor::TimecodeComponent::backgroundColourId, background);
    m_cursorTime.setColour (kor::TimecodeComponent::outlineColourId, background);
    m_cursorTime.setColour (kor::TimecodeComponent::textColourId, m_accentColour);
    refresh (true);
}

bool StatusPanel::isOnStatusLabel (const juce::Component* component) const
{
    // The label's icons are its children.
    return component == &m_statusLabel || m_statusLabel.isParentOf (component);
}

void StatusPanel::mouseEnter (const juce::MouseEvent& event)
{
    if (isOnStatusLabel (event.eventComponent))
        m_statusLabel.invertColours (true);
    else if (event.eventComponent != nullptr && event.eventComponent->getName() == cursorRow.key)
        setCursorTimeColours (findColour (backgroundColourId).brighter (0.05f));
}

void StatusPanel::mouseExit (const juce::MouseEvent& event)
{
    if (isOnStatusLabel (event.eventComponent))
        m_statusLabel.invertColours (false);
    else if (event.eventComponent != nullptr && event.eventComponent->getName() == cursorRow.key)
        setCursorTimeColours (findColour (backgroundColourId));
}

void StatusPanel::paint (juce::Graphics& g)
{
    clearDirty();
    // Painting is not clipped to the panel: fill only its own area, not the window's.
    g.setColour (findColour (backgroundColourId));
    g.fillRect (getLocalBounds());
}

bool StatusPanel::isFileLoaded() const
{
    return m_engine != nullptr && m_engine->getState() >= MainAudioProcessor::FILE_LOADED;
}

void StatusPanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // The largest font in which the widest time fits the panel, at most 10 pixels less than its height.
    float fontHeight = static_cast<float> (juce::jmax (0, height - 10));
    const float room = static_cast<float> (juce::jmax (0, width - 10));

    while (m_timeFont.withHeight (fontHeight).getStringWidthFloat (widestTime) > room && fontHeight != 0.0f)
        fontHeight = fontHeight > 1.0f ? fontHeight - 1.0f : 0.0f;

    m_timeFont = m_timeFont.withHeight (fontHeight);
    m_cursorTime.getEditor().applyFontToAllText (m_timeFont);
    m_durationTime.getEditor().applyFontToAllText (m_timeFont);
    m_valueAtMouse.setFont (m_timeFont);
    m_statusLabel.setFont (m_timeFont);

    const int timeWidth = static_cast<int> (std::ceil (m_timeFont.getStringWidthFloat (widestTime))) + 10;
    int r = width;
    int x = 0;

    const auto placeFromRight = [&] (juce::Component* component, int w)
    {
        if (component != nullptr)
            component->setBounds (r - w, 0, w, height);

        r -= w;
    };

    if (isFileLoaded())
    {
        r -= juce::jmin (r, 16); // the corner grip's room

        placeFromRight (&m_durationTime, width >= durationMinimumWidth ? juce::jmin (r, timeWidth) : 0);
        placeFromRight (m_timecodeButton.get(), juce::jmin (r, height));
        placeFromRight (&m_cursorTime, juce::jmin (r, timeWidth));
        placeFromRight (m_timestampButton.get(), juce::jmin (r, height));
    }

    if (m_valueAtMouse.isVisible())
        placeFromRight (&m_valueAtMouse, juce::jmin (r, timeWidth));

    const auto placeFromLeft = [&] (juce::Component& button)
    {
        const int s = juce::jmin (r, clearButtonSize);
        button.setBounds (x - (clearButtonSize - s) / 2, (height - clearButtonSize) / 2, clearButtonSize, clearButtonSize);
        x += s;
        r -= s;
    };

    if (m_clearSoloButton.isVisible())
        placeFromLeft (m_clearSoloButton);

    if (m_clearMutesButton.isVisible())
    {
        if (m_clearSoloButton.isVisible())
        {
            const int gap = juce::jmin (r, 5);
            x += gap;
            r -= gap;
        }

        placeFromLeft (m_clearMutesButton);
    }

    m_progressBars.setBounds (x, 0, r, height);

    const juce::ScopedLock guard (m_progressBars.m_lock);

    if (m_progressBars.getNumRunning() == 0)
    {
        m_statusLabel.setInsets (10, 0);
        m_statusLabel.setBounds (x, 0, r, height);
    }
}

void StatusPanel::reset()
{
    m_cursorTime.setVisible (false);
    m_durationTime.setVisible (false);
    m_duration = 0.0;
    m_position = 0.0;
    m_timeOffset = 0.0;
    m_frameRate = 100.0;
    m_dropFrame = false;
    // The fields show the stored values again: the setters skip a value equal to the stored one,
    // so a next file whose start and position are 0 would otherwise show the times of the last.
    // A time being typed belonged to the last file.
    updateCursorTime (true);
    updateDurationTime();
    m_statusLabel.setTooltip ({});
    m_statusLabel.setText ("Open an audio file...");
    endMessageOrHint();
    clearValueAtMouse();
    clearDirty();
}

void StatusPanel::endMessageOrHint()
{
    // A message or a hint shown before is no news of the file that comes now (its 2 s would show
    // it over that file's status); an alert stays until it is clicked.
    auto& label = m_statusLabel;

    if (! label.m_alert && (label.m_flashShown.load() || label.m_flashText.isNotEmpty() || label.m_hintText.isNotEmpty()))
        clearFlash();
}

void StatusPanel::clearValueAtMouse()
{
    m_valueAtMouse.setText ({}, juce::dontSendNotification);

    if (m_valueAtMouse.isVisible())
    {
        m_valueAtMouse.setVisible (false);
        resized();
    }
}

void StatusPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    m_statusLabel.refresh (force);

    {
        const juce::ScopedLock guard (m_progressBars.m_lock);

        for (auto& bar : m_progressBars.m_bars)
        {
            if (bar == nullptr)
                continue;

            // The bar's refresh marks it dirty when forced and repaints it when dirty.
            bar->refresh (force);
        }
    }

    repaintDirtyArea();
}

} // namespace qrv
