/*
 * Defines the name lists that choice settings offer, and the audio file extensions accepted on
 * each platform. Since a stored setting is a position in its list, reordering or inserting entries
 * changes the meaning of settings already saved; a new entry belongs at the end. The lists are
 * filled during static initialisation, so a static initialiser in another file cannot count on
 * finding them ready.
 */
#include "app/Constants.h"

namespace qrv
{

const juce::StringArray analyzerNames { "Waveform", "Spectrogram", "Mixed", "Spectrum", "Loudness", "Distribution" };
const juce::StringArray windowingNames { "Rectangular", "Triangular", "Hann", "Hamming", "Blackman", "Blackman-Harris", "FlatTop", "Kaiser" };
const juce::StringArray qualityNames { "Low", "Medium", "High" };
const juce::StringArray colourModeNames { "Colour1", "Colour2", "Hot", "Mono" };
const juce::StringArray frequencyScaleNames { "Linear", "Logarithmic", "Bark" };
const juce::StringArray fileOpenModeNames { "Ignore", "Open", "Lenient" };
const juce::StringArray decayNames { "Slow", "Fast" };
const juce::StringArray scrollingNames { "Continuous", "By Page" };
const juce::StringArray zoomLocationNames { "At Mouse", "At Cursor" };
const juce::StringArray orientationNames { "Horizontal", "Vertical" };
const juce::StringArray loudnessGraphNames { "Momentary", "Short-Term", "Both" };
// Runs parallel to loudnessGraphNames: index 2 is "Both" there and the text for both curves here,
// so the two lists change together.
const juce::StringArray loudnessGraphDescriptions { "Show momentary loudness.",
                                                    "Show short-term loudness.",
                                                    "Show momentary and short-term loudness." };

#if JUCE_WINDOWS
const juce::StringArray supportedAudioExtensions { ".wav", ".bwf", ".mp3", ".flac", ".ogg", ".wma", ".aiff" };
#elif JUCE_MAC
const juce::StringArray supportedAudioExtensions { ".wav", ".bwf", ".mp3", ".flac", ".ogg", ".aiff", ".aac" };
#else
// Windows Media files cannot be read here.
const juce::StringArray supportedAudioExtensions { ".wav", ".bwf", ".mp3", ".flac", ".ogg", ".aiff" };
#endif

} // namespace qrv
