// A channel mask places a WAV file's channels whatever its iXML track names say; the model names
// the channels whose names disagree with the mask's speakers.

#include "kor/metadata/AudioMetadata.h"

#include "support/MetadataModels.h"

#include <gtest/gtest.h>

namespace
{
// A model with a "fmt" chunk of these channels and mask and an iXML track list of these tracks
// (name, function; nullptr for none).
kor::AudioMetadata modelWith (int channels, int mask, std::initializer_list<std::pair<const char*, const char*>> tracks)
{
    kor::AudioMetadata model;
    juce::ValueTree list ("Chunks");
    juce::ValueTree fmt ("fmt");
    fmt.setProperty ("num_channels", channels, nullptr);
    fmt.setProperty ("channel_mask", mask, nullptr);
    list.appendChild (fmt, nullptr);

    juce::String body ("<BWFXML><TRACK_LIST>");

    for (const auto& [name, function] : tracks)
    {
        body << "<TRACK>";

        if (name != nullptr)
            body << "<NAME>" << name << "</NAME>";

        if (function != nullptr)
            body << "<FUNCTION>" << function << "</FUNCTION>";

        body << "</TRACK>";
    }

    juce::ValueTree ixml ("ixml");
    ixml.appendChild (qrvtest::convertXmlElement (*juce::parseXML (body + "</TRACK_LIST></BWFXML>")), nullptr);
    list.appendChild (ixml, nullptr);
    model.m_metadata.appendChild (list, nullptr);
    return model;
}
} // namespace

TEST (AudioMetadataMaskNames, NamesThatDisagreeWithTheMaskAreNamed)
{
    struct Case
    {
        const char* name;
        int channels, mask;
        std::initializer_list<std::pair<const char*, const char*>> tracks;
        std::vector<int> types; // as the mask places them
        const char* said;
    };

    const Case cases[] = {
        // Film order named over the mask's 5.1 (L R C LFE Ls Rs): the mask stands.
        { "film order over a 5.1 mask", 6, 0x3F,
          { { "L", nullptr }, { "C", nullptr }, { "R", nullptr }, { "Ls", nullptr }, { "Rs", nullptr }, { "LFE", nullptr } },
          { 1, 2, 3, 4, 5, 6 },
          "channel 2 \"C\" plays as R, channel 3 \"R\" plays as C, channel 4 \"Ls\" plays as Lfe, channel 5 \"Rs\" plays as Ls, "
          "channel 6 \"LFE\" plays as Rs" },
        // A name that names no speaker says nothing; its function does.
        { "functions where names name none", 2, 0x3, { { "1", "R" }, { "2", "R" } }, { 1, 2 }, "channel 1 \"R\" plays as L" },
        { "names that agree", 2, 0x3, { { "Left", nullptr }, { "R", nullptr } }, { 1, 2 }, "" },
        { "names of no speaker", 2, 0x3, { { "Boom", nullptr }, { "Lav", nullptr } }, { 1, 2 }, "" },
        // Past the mask's speakers the names place the channels: nothing disagrees there.
        { "names past the mask", 3, 0x3, { { "L", nullptr }, { "R", nullptr }, { "C", nullptr } }, { 1, 2, 3 }, "" },
        // Many disagreeing channels: the first eight, then a count.
        { "ten disagreeing", 10, 0x3FF,
          { { "R", nullptr }, { "L", nullptr }, { "LFE", nullptr }, { "C", nullptr }, { "Rs", nullptr },
            { "Ls", nullptr }, { "Rc", nullptr }, { "Lc", nullptr }, { "Ls", nullptr }, { "Rs", nullptr } },
          { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 },
          "channel 1 \"R\" plays as L, channel 2 \"L\" plays as R, channel 3 \"LFE\" plays as C, channel 4 \"C\" plays as Lfe, "
          "channel 5 \"Rs\" plays as Ls, channel 6 \"Ls\" plays as Rs, channel 7 \"Rc\" plays as Lc, channel 8 \"Lc\" plays as Rc "
          "and 2 more" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = modelWith (c.channels, c.mask, c.tracks);

        for (int i = 0; i < c.channels; ++i)
            EXPECT_EQ (model.gatherAudioTracks (i).channelType, c.types[(size_t) i]) << "channel " << i + 1;

        EXPECT_EQ (model.describeMaskNameDisagreements(), c.said);
    }
}
