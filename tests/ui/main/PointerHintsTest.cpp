/*
 * Checks the texts that depend on where the pointer is, by calling three functions directly with
 * no window: noteSuffix names the note of a frequency, valueText turns a view mode and a position
 * into a reading, and findHint looks up a control's help text. Positions are fractions of the
 * view, with y counted down from the top. The frequency readings carry a note name, so a change to
 * noteSuffix shows in the second test as well.
 */
#include "ui/main/PointerHints.h"

#include <gtest/gtest.h>

using namespace qrv::PointerHints;

// The names fit note = 69 + 12 * log2(f / 440), rounded: 20 Hz gives 15.49, so note 15, D#0. Note
// 0 is C-1, and 20000 Hz comes to about 135, which has no name.
TEST (PointerHints, NoteSuffixNamesTheNearestMidiNote)
{
    struct Case { double frequency; const char* suffix; };
    const Case cases[] = {
        { 440.0, " [A4]" },
        { 20.0, " [D#0]" },
        { 261.63, " [C4]" },
        { 8.18, " [C-1]" },
        { 12543.9, " [G9]" },
        { 0.0, "" },       // taken as 1 Hz: far below note 0
        { 20000.0, "" },   // above note 127
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteSuffix (c.frequency), c.suffix) << c.frequency;
}

TEST (PointerHints, ValueUnderThePointerPerView)
{
    // Order 12 means 4096 points, so bins lie 48000 / 4096 = 11.71875 Hz apart, up to 24000 Hz.
    // The variants below are copies, so these fields must be set first.
    ReadoutSource spectrogram;
    spectrogram.spectrogramReady = true;
    spectrogram.sampleRate = 48000.0;
    spectrogram.fftOrder = 12;
    spectrogram.octaves = 10.0f;

    // The range also counts down from the top: y = 0.5 lands at 0.5 + 0.5 * 0.5 = 0.75, which
    // leaves a quarter of 24000 Hz, 6000 Hz.
    ReadoutSource zoomed = spectrogram;
    zoomed.verticalRange = { 0.5, 1.0 };

    // Here y = 0.8 lands at 0.5 + 0.8 * 1.0 = 1.3, past the end at 1, and gives no text instead of
    // a clamped reading.
    ReadoutSource beyond = spectrogram;
    beyond.verticalRange = { 0.5, 1.5 };

    ReadoutSource notReady = spectrogram;
    notReady.spectrogramReady = false;

    // Half the bins on the scale's rows, as a logarithmic table would map them.
    std::vector<float> table (2048);

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (float) i / 2.0f;

    // Half way up is row 1024, whose entry is bin 512, 6000 Hz. Half a row higher the fraction is
    // added to the entry, not interpolated: 512 + 0.5 bins is 6005.9 Hz, shown as 6006.
    ReadoutSource scaled = spectrogram;
    scaled.scaleTable = &table;

    struct Case { const char* name; int mode; float x; float y; const ReadoutSource& source; const char* text; };
    // Loudness fits a straight scale from -70 to 0 LUFS. The spectrum rows fit 20.3 Hz doubled ten
    // times across the width: 20.3 * 32 = 649.6 shows as 649. The note follows the cut number, as
    // 20.3 Hz itself would round to E0.
    const Case cases[] = {
        { "waveform shows nothing", 0, 0.5f, 0.5f, spectrogram, "" },
        { "loudness at half height", 4, 0.3f, 0.5f, spectrogram, "-35.0 LUFS" },
        { "loudness at the top edge", 4, 0.3f, 0.0f, spectrogram, "" },
        { "loudness without data", 4, -1.0f, -1.0f, spectrogram, "" },
        { "distribution at half width", 5, 0.5f, 0.2f, spectrogram, "-35 LUFS" },
        { "distribution truncates towards zero", 5, 0.999f, 0.2f, spectrogram, "0 LUFS" },
        { "distribution at the left edge", 5, 0.0f, 0.2f, spectrogram, "" },
        { "spectrum at the left edge", 3, 0.0f, 0.5f, spectrogram, "20 Hz [D#0]" },
        { "spectrum half way", 3, 0.5f, 0.5f, spectrogram, "649 Hz [E5]" },
        { "spectrum at the right edge", 3, 1.0f, 0.5f, spectrogram, "20787 Hz" },
        { "spectrum without data", 3, -1.0f, -1.0f, spectrogram, "" },
        { "spectrogram half way up", 1, 0.2f, 0.5f, spectrogram, "12000 Hz [F#9]" },
        { "mixed view like the spectrogram", 2, 0.2f, 0.5f, spectrogram, "12000 Hz [F#9]" },
        { "spectrogram at the bottom", 1, 0.2f, 1.0f, spectrogram, "0 Hz" },
        { "spectrogram at the top edge", 1, 0.2f, 0.0f, spectrogram, "" },
        { "spectrogram not calculated", 1, 0.2f, 0.5f, notReady, "" },
        { "zoomed into the upper half", 1, 0.2f, 0.5f, zoomed, "6000 Hz [F#8]" },
        { "beyond the full range", 1, 0.2f, 0.8f, beyond, "" },
        { "through the scale's table", 1, 0.2f, 0.5f, scaled, "6000 Hz [F#8]" },
        { "table entry plus the fraction", 1, 0.2f, 2047.0f / 4096.0f, scaled, "6006 Hz [F#8]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (valueText (c.mode, c.x, c.y, c.source), c.text) << c.name;
}

TEST (PointerHints, HintsComeFromTheCommandTable)
{
    juce::Component parent;
    juce::Component control;
    // A JUCE component counts as enabled only while its parents are, so a row can disable the
    // control from above.
    parent.addChildComponent (control);

    struct Case { const char* name; const char* componentName; bool enabled; bool parentEnabled; const char* hint; };
    const Case cases[] = {
        { "by key", "zoom_in", true, true, "Zoom in horizontally." },
        { "by display name", "Zoom In", true, true, "Zoom in horizontally." },
        { "disabled, with a hint", "show_timestamp", false, true, "Cannot show recorded time-code (none recorded)." },
        { "disabled parent", "show_timestamp", true, false, "Cannot show recorded time-code (none recorded)." },
        { "enabled, with a hint", "show_timestamp", true, true, "Show recorded time-code." },
        { "disabled, without a hint", "zoom_in", false, true, "Zoom in horizontally." },
        { "no row", "no_such_control", true, true, "" },
        { "no name", "", true, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        control.setName (c.componentName);
        control.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        EXPECT_EQ (findHint (control, 1, true), c.hint);
    }

    parent.setEnabled (true);
    control.setEnabled (true);
    control.setName ("view_metadata");
    // The raw chunks text needs both the 1 and the true; either alone gives the ordinary hint.
    EXPECT_EQ (findHint (control, 0, true), "Show audio metadata.");
    EXPECT_EQ (findHint (control, 1, false), "Show audio metadata.");
    EXPECT_EQ (findHint (control, 1, true), "Show the raw audio metadata (chunks)...");
}
