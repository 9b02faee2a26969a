#include "ui/main/PointerHints.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/gui/ProgressBar.h"
#include "ui/main/MainComponent.h"
#include "engine/MainAudioProcessor.h"
#include "ui/panels/AnalyzerPanel.h"
#include "ui/main/ToolbarItemFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace qrv::PointerHints
{

namespace
{
constexpr int viewMetadataId = 46;
constexpr double lowestSpectrumFrequency = 20.3; // Hz at the spectrum's left edge
constexpr double lufsRange = 70.0;               // the loudness views span 0 to -70 LUFS

const kor::CommandEntry* findRowByName (const juce::String& name)
{
    for (const auto& entry : commandTable)
        if (entry.getKey() == name)
            return &entry;

    for (const auto& entry : commandTable)
        if (entry.getName() == name)
            return &entry;

    return nullptr;
}

juce::String frequencyText (int frequency)
{
    return juce::String (frequency) + " Hz" + noteSuffix (frequency);
}
}

ReadoutSource makeReadoutSource (AnalyzerPanel& analyzerPanel, MainAudioProcessor& engine)
{
    auto& spectrogram = analyzerPanel.getSpectrogram();
    ReadoutSource source;
    source.spectrogramReady = spectrogram.areImagesReady();
    source.verticalRange = analyzerPanel.getSpectrogramView().getVerticalRange();
    source.fftOrder = spectrogram.getFftOrder();
    source.sampleRate = spectrogram.getSampleRate();
    // Only the logarithmic and bark scales have a table; the linear one maps rows to bins directly.
    source.scaleTable = spectrogram.getScale() != 0 ? spectrogram.getScaleTable (spectrogram.getScale()) : nullptr;
    source.octaves = engine.getTransport().m_analyzer.getOctaves();
    return source;
}

juce::String noteSuffix (double frequency)
{
    const double note = 12.0 * std::log2 (juce::jmax (1.0, frequency) / 440.0) + 69.0;
    const long n = std::lround (note); // halves away from zero

    if (n < 0 || n > 127)
        return {};

    return " [" + juce::MidiMessage::getMidiNoteName ((int) n, true, true, 4) + "]";
}

juce::String valueText (int mode, float x, float y, const ReadoutSource& source)
{
    switch (mode)
    {
        case 1:
        case 2:
        {
            if (y == 0.0f || ! source.spectrogramReady || source.sampleRate <= 0.0)
                return {};

            const auto& range = source.verticalRange;
            const double v = range.getStart() + y * (range.getEnd() - range.getStart());

            if (v < 0.0 || v > 1.0)
                return {};

            const double fftSize = std::pow (2.0, source.fftOrder);
            double bin = (1.0 - v) * fftSize / 2.0;

            if (source.scaleTable != nullptr)
            {
                const auto row = static_cast<size_t> (bin);

                if (bin >= 0.0 && row < source.scaleTable->size())
                    bin = (*source.scaleTable)[row] + (bin - std::floor (bin));
            }

            return frequencyText ((int) std::lround (bin * source.sampleRate / fftSize));
        }

        case 3:
            if (x < 0.0f)
                return {};

            return frequencyText ((int) (lowestSpectrumFrequency * std::pow (2.0, x * source.octaves)));

        case 4:
            // -1 means the overlay has no data: no level to read there.
            if (y <= 0.0f)
                return {};

            return juce::String (-lufsRange * y, 1) + " LUFS";

        case 5:
            if (x <= 0.0f)
                return {};

            return juce::String ((int) (lufsRange * x - lufsRange)) + " LUFS";

        default:
            return {};
    }
}

juce::String findHint (const juce::Component& component, int metadataType, bool metadataOpen)
{
    const auto* row = findRowByName (component.getName());

    if (row == nullptr)
        return {};

    juce::String replacement;

    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isEnabled())
        {
            replacement = row->getHint();
            break;
        }
    }

    juce::String hint;

    if (auto* commands = findApplicationCommandManager())
        if (const auto* info = commands->getCommandForID (row->id))
            hint = info->description;

    if (hint.isEmpty())
        hint = row->getDescription();

    if (row->id == viewMetadataId)
        hint = metadataType != 0 && metadataOpen ? "Show the raw audio metadata (chunks)..." : "Show audio metadata.";

    return replacement.isNotEmpty() ? replacement : hint;
}

//==================================================================================================
// The main component's pointer handlers; it listens to the mouse over all its children.

namespace
{
// The metadata part counts as open from this height on.
constexpr int minimumMetadataHeight = 10;

bool isMetadataOpen (MainComponent& main)
{
    auto& viewPanel = main.getViewPanel();
    return viewPanel.getHeight() - viewPanel.getAnalyzerPartSize() >= minimumMetadataHeight;
}
}

void pointerMoved (MainComponent& main, const juce::MouseEvent& event)
{
    auto& analyzerPanel = main.getAnalyzerPanel();

    if (! QuorvelApplication::isFileLoaded() || event.eventComponent != &analyzerPanel.getOverlay())
        return;

    auto& engine = QuorvelApplication::getAudioProcessor();
    auto& status = main.getStatusPanel();
    status.setPosition (engine.getTransport().getCurrentPosition());

    const auto position = analyzerPanel.getOverlay().getRelativeMousePosition();
    const auto text = valueText (analyzerPanel.getMode(), position.x, position.y,
                                 makeReadoutSource (analyzerPanel, engine));
    auto& label = status.getValueAtMouse();

    if (label.isVisible() == text.isEmpty())
    {
        label.setVisible (text.isNotEmpty());
        status.resized();
    }

    if (text.isNotEmpty())
    {
        label.setText (text, juce::dontSendNotification);
        status.refresh (false);
    }
}

void pointerEntered (MainComponent& main, const juce::MouseEvent& event)
{
    auto* component = event.eventComponent;

    if (component == nullptr || ! QuorvelApplication::hasApp()
        || ! static_cast<bool> (QuorvelApplication::getApplicationState().getProperty ("show_tooltips")))
        return;

    const auto name = component->getName();
    juce::String hint;

    if (name == "label_strip" && ! main.isNoFileLoaded())
    {
        hint = "Drag this fader to control all channels.";
    }
    else if (name == "status_bar" && QuorvelApplication::isFileLoaded())
    {
        main.getStatusPanel().getStatusLabel().scroll (true);
        hint = isMetadataOpen (main) ? "Show main view." : "Click to show audio metadata.";
    }
    else
    {
        hint = findHint (*component, main.getMetadataType(), isMetadataOpen (main));
    }

    if (hint.isNotEmpty())
        QuorvelApplication::flashStatus (hint, true);
}

void pointerExited (MainComponent& main, const juce::MouseEvent& event)
{
    QuorvelApplication::flashStatus ({}, true);

    if (event.eventComponent != nullptr && event.eventComponent->getName() == "status_bar")
        main.getStatusPanel().getStatusLabel().scroll (false);
}

bool pointerPressed (MainComponent& main, const juce::MouseEvent& event, bool menuBlocked)
{
    auto* component = event.eventComponent;

    if (! event.mods.isRightButtonDown() || component == nullptr || menuBlocked
        || dynamic_cast<kor::ProgressBar*> (component) != nullptr)
        return false;

    static const juce::StringArray statusParts { "wave_panel", "zoom_panel", "duration_time", "cursor_time",
                                                 "status_bar", "meters_panel", "label_strip" };

    if (statusParts.contains (component->getName()))
    {
        // Undo the hover colours: the menu takes the pointer before the exit arrives.
        auto& status = main.getStatusPanel();
        const auto background = status.findColour (StatusPanel::backgroundColourId);
        auto& cursorTime = status.getCursorTime();
        cursorTime.setColour (kor::TimecodeComponent::backgroundColourId, background);
        cursorTime.setColour (kor::TimecodeComponent::outlineColourId, background);
        cursorTime.setColour (kor::TimecodeComponent::textColourId, status.findColour (StatusPanel::textColourId));

        if (auto* button = status.getTimecodeButton())
            button->setColour (juce::TextButton::buttonOnColourId, background);

        status.getStatusLabel().invertColours (false);
    }

    main.getMainMenu().show (component);
    return true;
}

} // namespace qrv::PointerHints
