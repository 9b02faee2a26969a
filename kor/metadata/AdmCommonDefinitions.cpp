// The loudspeaker channels and layouts that the ADM common definitions give fixed IDs.

#include "kor/metadata/AdmCommonDefinitions.h"

#include "kor/metadata/NameTables.h"

namespace kor
{

namespace
{
// The DirectSpeakers channel formats, with the loudspeaker labels of their block formats.
const AdmCommonChannel commonChannels[] = {
    { 0x01, "FrontLeft", "M+030" },
    { 0x02, "FrontRight", "M-030" },
    { 0x03, "FrontCentre", "M+000" },
    { 0x04, "LowFrequencyEffects", "LFE1" },
    { 0x05, "SurroundLeft", "M+110" },
    { 0x06, "SurroundRight", "M-110" },
    { 0x07, "FrontLeftOfCentre", "M+022" },
    { 0x08, "FrontRightOfCentre", "M-022" },
    { 0x09, "BackCentre", "M+180" },
    { 0x0a, "SideLeft", "M+090" },
    { 0x0b, "SideRight", "M-090" },
    { 0x0c, "TopCentre", "T+000" },
    { 0x0d, "TopFrontLeft", "U+030" },
    { 0x0e, "TopFrontCentre", "U+000" },
    { 0x0f, "TopFrontRight", "U-030" },
    { 0x10, "TopSurroundLeft", "U+110" },
    { 0x11, "TopBackCentre", "U+180" },
    { 0x12, "TopSurroundRight", "U-110" },
    { 0x13, "TopSideLeft", "U+090" },
    { 0x14, "TopSideRight", "U-090" },
    { 0x15, "BottomFrontCentre", "B+000" },
    { 0x16, "BottomFrontLeftMid", "B+045" },
    { 0x17, "BottomFrontRightMid", "B-045" },
    { 0x18, "FrontLeftWide", "M+060" },
    { 0x19, "FrontRightWide", "M-060" },
    { 0x1a, "BackLeftMidDiffuse", "M+135_Diff" },
    { 0x1b, "BackRightMidDiffuse", "M-135_Diff" },
    { 0x1c, "BackLeft", "M+135" },
    { 0x1d, "BackRight", "M-135" },
    { 0x1e, "TopBackLeft", "U+135" },
    { 0x1f, "TopBackRight", "U-135" },
    { 0x20, "LowFrequencyEffectsL", "LFEL" },
    { 0x21, "LowFrequencyEffectsR", "LFER" },
    { 0x22, "TopFrontLeft", "U+045" },
    { 0x23, "TopFrontRight", "U-045" },
    { 0x24, "FrontLeftScreen", "M+SC" },
    { 0x25, "FrontRightScreen", "M-SC" },
    { 0x26, "FrontLeftMid", "M+045" },
    { 0x27, "FrontRightMid", "M-045" },
    { 0x28, "UpperTopBackCentre", "UH+180" },
};

// One row of the pack table. The numbers have gaps, such as 0x06, and a pack that falls in one
// gets no name.
struct CommonPack
{
    int number; // nnnn of AP_0001nnnn
    const char* name;
};

// The packs of the loudspeaker layouts, named by their layer counts (upper + middle + bottom;
// LFE channels not counted) or by their channel layout.
const CommonPack commonPacks[] = {
    { 0x01, "0+1+0" },
    { 0x02, "0+2+0" },
    { 0x03, "5.1" },
    { 0x04, "2+5+0" },
    { 0x05, "4+5+0" },
    { 0x07, "3+7+0" },
    { 0x08, "4+9+0" },
    { 0x09, "9+10+3" },
    { 0x0a, "3.0" },
    { 0x0b, "4.0" },
    { 0x0c, "0+5+0" },
    { 0x0d, "6.1" },
    { 0x0e, "7.1front" },
    { 0x0f, "0+7+0" },
    { 0x10, "4+5+1" },
    { 0x17, "4+7+0" },
};

// nnnn of "<prefix>0001nnnn" followed by `suffix`, or -1. Only the common range (below 0x1000)
// of the DirectSpeakers type (0001) counts.
int commonNumber (const juce::String& id, const char* prefix, const char* suffix)
{
    const auto text = id.trim();
    const juce::String tail (suffix);

    // Three characters of prefix and eight digits make 11, so "AT_0001000a_01" must be 14 long and
    // "AC_0001000a" exactly 11. The exact length rules out extra text between the digits and the
    // suffix.
    if (! text.startsWith (prefix) || text.length() != 11 + tail.length() || ! text.endsWithIgnoreCase (tail))
        return -1;

    // The fixed start at 3 relies on each caller passing a prefix of three characters.
    const auto digits = text.substring (3, 11);

    // The digits are checked before the conversion because getHexValue32 skips characters that are
    // not hexadecimal instead of failing.
    if (! digits.containsOnly ("0123456789abcdefABCDEF") || digits.substring (0, 4) != "0001")
        return -1;

    // For "AT_0001000a_01" the last four digits, "000a", give 10. Zero is refused along with
    // 0x1000 and above, so a valid result is always positive and -1 can safely mean no match.
    const auto number = digits.substring (4).getHexValue32();
    return number > 0 && number < 0x1000 ? number : -1;
}
} // namespace

// Tries the three kinds of ID in turn, since a track, stream and channel format of the same number
// share one table row. The result points into a static table: it stays valid while the program
// runs and must not be deleted.
const AdmCommonChannel* findAdmCommonChannel (const juce::String& id)
{
    auto number = commonNumber (id, "AT_", "_01");

    if (number < 0)
        number = commonNumber (id, "AS_", "");

    if (number < 0)
        number = commonNumber (id, "AC_", "");

    // A number still at -1 equals no row, so an ID that failed all three attempts ends at the null
    // below.
    for (const auto& channel : commonChannels)
        if (channel.number == number)
            return &channel;

    return nullptr;
}

juce::String findAdmCommonPackName (const juce::String& id)
{
    // An ID that is not a common pack gives -1, which no row has, and so an empty name.
    const auto number = commonNumber (id, "AP_", "");

    for (const auto& pack : commonPacks)
        if (pack.number == number)
            return pack.name;

    return {};
}

std::optional<AdmSpeakerPosition> findAdmSpeakerPosition (const juce::String& label)
{
    struct Layer
    {
        const char* name;
        double elevation;
    };

    // The longer name first: "UH" before "U".
    static const Layer layers[] = { { "UH", 45.0 }, { "M", 0.0 }, { "U", 30.0 }, { "T", 90.0 }, { "B", -30.0 } };

    auto text = getShortAdmSpeakerLabel (label);

    // A diffuse speaker stands where its plain counterpart does.
    if (text.endsWithIgnoreCase ("_Diff"))
        text = text.dropLastCharacters (5);

    // The first layer whose name fits decides; a bad remainder ends the search instead of trying
    // the next layer. With "U" ahead of "UH", the label "UH+180" would have "H" where the sign
    // belongs and be rejected. "LFE1" begins with no layer name and falls through to the end.
    for (const auto& layer : layers)
    {
        const juce::String name (layer.name);

        if (! text.startsWith (name))
            continue;

        // For a bare "M" this reads the terminating null, which is no sign, so the label is
        // rejected below.
        const auto sign = text[name.length()];
        const auto rest = text.substring (name.length() + 1);

        if ((sign != '+' && sign != '-') || rest.isEmpty())
            return std::nullopt;

        // Both "M+SC" and "M-SC" end here with the same result, so the side is not passed on.
        if (rest == "SC")
            return AdmSpeakerPosition { std::nullopt, layer.elevation };

        if (rest.length() != 3 || ! rest.containsOnly ("0123456789"))
            return std::nullopt;

        // "M-030" has the sign "-" and the digits "030", giving azimuth -30 and elevation 0.
        // "M+135_Diff" has lost its ending by now and gives 135.
        const auto degrees = (double) rest.getIntValue();
        return AdmSpeakerPosition { sign == '-' ? -degrees : degrees, layer.elevation };
    }

    return std::nullopt;
}

} // namespace kor
