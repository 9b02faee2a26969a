/*
 * Maps a one-byte MIDI manufacturer code to a name by using the code directly as an index into a
 * constant table. The position of a row is therefore its code, and the numbers in the row comments
 * are only a reading aid. A row inserted or removed in the middle would shift the names of all
 * later codes, so a code without a name keeps its place with a null entry.
 */
#include "kor/metadata/NameTables.h"

#include <iterator>

namespace kor
{

namespace
{
// Indexed by the one-byte MMA manufacturer code; null where the code has no name.
const char* const midiManufacturerNames[] = {
    /*  0 */ nullptr,
    /*  1 */ "Sequential Circuits",
    /*  2 */ "IDP",
    /*  3 */ "Voyetra Turtle Beach, Inc.",
    /*  4 */ "Moog",
    /*  5 */ "Passport Designs",
    /*  6 */ "Lexicon Inc.",
    /*  7 */ "Kurzweil / Young Chang",
    /*  8 */ "Fender",
    /*  9 */ "MIDI9",
    /* 10 */ "AKG Acoustics",
    /* 11 */ "Voyce Music",
    /* 12 */ "WaveFrame (Timeline)",
    /* 13 */ "ADA Signal Processors, Inc.",
    /* 14 */ "Garfield Electronics",
    /* 15 */ "Ensoniq",
    /* 16 */ "Oberheim / Gibson Labs",
    /* 17 */ "Apple",
    /* 18 */ "Grey Matter Response",
    /* 19 */ "DigiDesign",
    /* 20 */ "Palmtree Instruments",
    /* 21 */ "JLCooper Electronics",
    /* 22 */ "Lowrey Organ Company",
    /* 23 */ "Adams-Smith",
    /* 24 */ "E-mu",
    /* 25 */ "Harmony Systems",
    /* 26 */ "ART",
    /* 27 */ "Baldwin",
    /* 28 */ "Eventide",
    /* 29 */ "Inventronics",
    /* 30 */ "Key Concepts",
    /* 31 */ "Clarity",
    /* 32 */ "Passac",
    /* 33 */ "Proel Labs( SIEL )",
    /* 34 */ "Synthaxe (UK)",
    /* 35 */ "Stepp",
    /* 36 */ "Hohner",
    /* 37 */ "Twister",
    /* 38 */ "Ketron s.r.l.",
    /* 39 */ "Jellinghaus Ms",
    /* 40 */ "Southworth Music Systems",
    /* 41 */ "PPG (Germany)",
    /* 42 */ "JEN",
    /* 43 */ "Solid State Logic Organ Systems",
    /* 44 */ "Audio Veritrieb-P. Struven",
    /* 45 */ "Neve",
    /* 46 */ "Soundtracs Ltd.",
    /* 47 */ "Elka",
    /* 48 */ "Dynacord",
    /* 49 */ "Viscount International Spa (Intercontinental Electronics)",
    /* 50 */ "Drawmer",
    /* 51 */ "Clavia Digital Instruments",
    /* 52 */ "Audio Architecture",
    /* 53 */ "Generalmusic Corp SpA",
    /* 54 */ "Cheetah Marketing",
    /* 55 */ "C.T.M.",
    /* 56 */ "Simmons UK",
    /* 57 */ "Soundcraft Electronics",
    /* 58 */ "Steinberg Media Technologies GmbH",
    /* 59 */ "Wersi Gmbh",
    /* 60 */ "AVAB Niethammer AB",
    /* 61 */ "Digigram",
    /* 62 */ "Waldorf Electronics GmbH",
    /* 63 */ "Quasimidi",
    /* 64 */ "Kawai",
    /* 65 */ "Roland",
    /* 66 */ "Korg",
    /* 67 */ "Yamaha",
    /* 68 */ "Casio",
    /* 69 */ nullptr,
    /* 70 */ "Kamiya Studio",
    /* 71 */ "Akai",
    /* 72 */ "Victor",
    /* 73 */ nullptr,
    /* 74 */ nullptr,
    /* 75 */ "Fujitsu",
    /* 76 */ "Sony",
    /* 77 */ nullptr,
    /* 78 */ "Teac",
    /* 79 */ nullptr,
    /* 80 */ "Matsushita",
    /* 81 */ "Fostex",
    /* 82 */ "Zoom",
    /* 83 */ nullptr,
    /* 84 */ "Matsushita",
    /* 85 */ "Suzuki",
    /* 86 */ "Fuji Sound",
    /* 87 */ "Acoustic Technical Laboratory",
};
} // namespace

// Returns a string of its own, so the caller does not depend on the table. The name does not
// identify the code: 80 and 84 give the same one.
std::string getMidiManufacturerName (juce::uint32 code)
{
    // The range test has to come first, because it keeps the second test from reading past the
    // table. The table has 88 entries, so 87 is the last code looked up and 88 fails the first
    // test. Code 69 passes it but holds null, from which a std::string must not be built.
    if (code < (juce::uint32) std::size (midiManufacturerNames) && midiManufacturerNames[code] != nullptr)
        return midiManufacturerNames[code];

    // Reached by codes past the end and by the gaps alike, code 0 included; the caller cannot tell
    // which it was.
    return "Unknown";
}

} // namespace kor
