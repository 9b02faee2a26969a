// The "Instrument" section of the metadata model: what a file says about itself as an instrument
// sample, from the "inst", "smpl" and "acid" chunks and the musical key of an XMP packet.

#include "kor/metadata/AudioMetadata.h"

#include "kor/metadata/ChunkLookup.h"
#include "kor/metadata/DisplayRows.h"
#include "kor/metadata/PropertyReaders.h"
#include "kor/metadata/SampleLoopSections.h"
#include "kor/metadata/SamplerInfo.h"

namespace kor
{

namespace
{
void addInstrumentChunkRows (const juce::ValueTree& inst, juce::String& summary, juce::ValueTree& section)
{
    const juce::String prefix ("Instrument");
    const auto has = [&inst] (const char* name) { return inst.hasProperty (name); };
    const auto number = [&inst] (const char* name) { return (int) inst.getProperty (name); };

    // "midi_unitiy_note" is the key the reader writes (unlike the sampler's "midi_unity_note").
    if (has ("midi_unitiy_note"))
        addInfoRowWithSummary ("Root Note", getNoteName (number ("midi_unitiy_note")), summary, prefix, section);

    if (has ("detune"))
        addInfoRow ("Detune", juce::String (number ("detune")) + " cents", prefix, section);

    if (has ("low_note") && has ("high_note"))
        addInfoRow ("Key Range", getNoteName (number ("low_note")) + " - " + getNoteName (number ("high_note")), prefix, section);

    if (has ("gain"))
        addInfoRow ("Gain", juce::String (number ("gain")) + " dB", prefix, section);

    if (has ("low_velocity") && has ("high_velocity"))
        addInfoRow ("Velocity Range", juce::String (number ("low_velocity")) + " - " + juce::String (number ("high_velocity")), prefix, section);
}
} // namespace

void AudioMetadata::addInstrumentInfo()
{
    if (! m_display.isValid())
        return;

    auto section = getSection ("Instrument");

    if (const auto inst = findChunk (m_metadata, "inst"))
        addInstrumentChunkRows (*inst, m_infoSummary, section);

    if (const auto smpl = findChunk (m_metadata, "smpl"))
        addSamplerInfo (*smpl, m_infoSummary, section);

    // The loop sections follow the instrument section, which has been placed by now.
    addSampleLoopSections (m_metadata, m_display);

    if (const auto acid = findChunk (m_metadata, "acid"))
        if ((bool) acid->getProperty ("root_set") && acid->hasProperty ("root_note"))
            addInfoRowWithSummary ("Root Note", getNoteName ((int) acid->getProperty ("root_note")), m_infoSummary, "Acid", section);

    if (const auto rdf = findChildOfTypeRecursive (m_metadata, "rdf:RDF", 0))
    {
        if (const auto description = findChildOfTypeRecursive (*rdf, "rdf:Description", 0))
        {
            if (const auto key = getTextProperty (*description, "xmpDM:key"))
                addInfoRow ("Root Note", *key, "XMP (Extensible Metadata Platform)", section);

            if (const auto scale = getTextProperty (*description, "xmpDM:scaleType"))
                section.setProperty ("Key Scale Type", *scale, nullptr);
        }
    }

    if (section.getNumProperties() == 0 && section.getNumChildren() == 0)
        m_display.removeChild (section, nullptr);
}

} // namespace kor
