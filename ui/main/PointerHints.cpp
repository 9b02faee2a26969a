#include "ui/main/PointerHints.h"

#include "app/CommandTable.h"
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
            if (y == 0.0f)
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

} // namespace qrv::PointerHints
