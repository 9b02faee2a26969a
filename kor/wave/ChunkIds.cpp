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

} // namespace kor
