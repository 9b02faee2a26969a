#include "kor/wave/ChunkParsers.h"

namespace kor
{

// Searched in this order; the first entry that matches a sub-chunk's id names its property.
const std::array<const char*, 83> infoListIds {
    "IARL", "IART", "IBSU", "ICNM", "CMNT", "COMM", "ICMT", "ICMS", "ICOP", "ICDS", "ICNT", "ICRP",
    "ICRD", "IDIT", "ICAS", "IDIM", "DIRC", "IDST", "IDPI", "IEDT", "IAS8", "CODE", "TCDO", "IENG",
    "IAS5", "IAS1", "IAS4", "GENR", "IGNR", "IAUT", "IKEY", "LANG", "TLEN", "ILGT", "LOCA", "ILIU",
    "ILGU", "IMED", "IMBI", "IMBU", "IMIT", "IMIU", "IMUS", "IAS9", "PRT2", "TORG", "PRT1", "IPRO",
    "IPRD", "IPDS", "ISDT", "RATE", "AGES", "IRTD", "IRIP", "ISGN", "IAS2", "IAS7", "ISHP", "IAS6",
    "ISFT", "DISP", "ISRC", "ISRF", "ISTR", "STAR", "TCOD", "STAT", "ISBJ", "TAPE", "ITCH", "IAS3",
    "ISMP", "INAM", "IPRT", "TRCK", "TURL", "VMAJ", "VMIN", "TVER", "IWMU", "IWRI", "YEAR"
};

} // namespace kor
