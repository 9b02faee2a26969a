// Processing of the metadata model: the display tree in its fixed order of sections, and the
// flags the engine and the main window read afterwards.

#include "kor/metadata/AudioMetadata.h"

#include "kor/core/Logger.h"
#include "kor/metadata/FormatSection.h"

namespace kor
{

namespace
{
constexpr int formatPcm = 1;
constexpr int formatIeeeFloat = 3;
} // namespace

void AudioMetadata::process (const juce::File& file, int setSearchMode, bool detailed, const juce::StringPairArray& extra)
{
    logDebug ("Processing metadata...");

    // A model is processed once: a second run would only build the same sections again.
    if (m_display.isValid())
        return;

    const auto fileName = file.getFileName();

    // The file's name types the display tree and the re-rooted metadata tree.
    if (fileName.isEmpty())
    {
        logFault ("AudioMetadata::process: no file given");
        return;
    }

    m_tracks.clear();
    m_timeReferenceSeconds = -1.0;
    m_openFacts.reset();
    m_isValid = false;
    m_notPlainWave = true;

    m_display = juce::ValueTree (juce::Identifier (fileName));

    // First, so that the later steps look chunks up in the re-rooted tree and, for a multi-mono
    // set, count the set's files as channels.
    addFileData (file, setSearchMode);
    addFormatAndTimeInfo (*this);

    if (detailed)
    {
        addChunkInfo (extra);
        addCueList();
        addInstrumentInfo();
        addLibraryInfo();
        m_detailsBuilt = true;
    }

    m_isValid = (m_display.getNumChildren() > 0 || m_display.getNumProperties() > 0) && isValid();

    const auto formatTag = getFormatTag (m_metadata);
    m_notPlainWave = ! (m_isValid
                        && (formatTag == formatPcm || formatTag == formatIeeeFloat)
                        && file.getFileExtension().equalsIgnoreCase (".wav"));
}

} // namespace kor
