#include "kor/wave/ChunkIds.h"


namespace kor
{

const juce::StringArray handledChunkIds {
    "fmt ", "fact", "corrupt", "empty", "data", "bext", "smpl", "inst", "cue ", "_pmx", "chna", "axml",
    "ixml", "nmix", "disp", "umid", "sndm", "id3x", "id3 ", "list", "acid", "cart", "trkn", "strc"
};

const juce::StringArray skippedChunkIds {
    "smed", "ovwf", "afan", "afmd", "alia", "mark", "anal", "muma", "chrp", "fake", "str2", "bmrk",
    "dtbt", "cr8r", "oxml", "sf04", "cdif", "mudp", "peak", "ond1", "ond2", "ond3", "ond4", "ond5",
    "ond6", "ond7", "ond8", "ondc", "moov", "trak", "edts", "tref", "mdia", "hdlr", "zzzz", "aton",
    "film", "zfil", "afsp", "r64m", "bxml", "sxml", "sylp", "rlnd", "resu", "lgwv", "saur", "tlst"
};

// "zfil" stands here and in the skipped list.
const juce::StringArray fillerChunkIds { "pad ", "junk", "junq", "filr", "fllr", "fill", "zero", "zfil" };

const juce::StringArray avidChunkIds { "minf", "elmo", "elm1", "regn", "dgda", "digi", "omfi" };

bool isKnownChunkId (const juce::String& id)
{
    for (const auto* list : { &skippedChunkIds, &handledChunkIds, &avidChunkIds, &fillerChunkIds })
        for (const auto& known : *list)
            if (known == id)
                return true;

    return false;
}

namespace
{
// The four-character ids of the lists as codes, in an open-addressed table built once: a lookup is
// a multiplication and a probe or two, which a scan pays several times per chunk. The pseudo ids
// longer than four characters match no header and are left out; 0, which no id has (its bytes
// would all be zero), marks a free slot.
class KnownCodes
{
public:
    KnownCodes()
    {
        for (const auto* list : { &skippedChunkIds, &handledChunkIds, &avidChunkIds, &fillerChunkIds })
        {
            for (const auto& known : *list)
            {
                if (known.length() != 4)
                    continue;

                juce::uint32 code = 0;

                for (int i = 0; i < 4; ++i)
                    code |= (juce::uint32) (juce::uint8) known[i] << (8 * i);

                auto slot = slotOf (code);

                while (m_slots[slot] != 0 && m_slots[slot] != code)
                    slot = (slot + 1) & mask;

                m_slots[slot] = code;
            }
        }
    }

    bool contains (juce::uint32 code) const noexcept
    {
        if (code == 0)
            return false;

        for (auto slot = slotOf (code); m_slots[slot] != 0; slot = (slot + 1) & mask)
            if (m_slots[slot] == code)
                return true;

        return false;
    }

private:
    // Four times as many slots as ids, so that most lookups end at their first slot.
    static constexpr int bits = 9;
    static constexpr int mask = (1 << bits) - 1;

    static int slotOf (juce::uint32 code) noexcept { return (int) ((code * 2654435761u) >> (32 - bits)); }

    juce::uint32 m_slots[1 << bits] {};
};
} // namespace

bool isKnownChunkCode (juce::uint32 lowerCaseCode)
{
    static const KnownCodes knownCodes;
    return knownCodes.contains (lowerCaseCode);
}

} // namespace kor
