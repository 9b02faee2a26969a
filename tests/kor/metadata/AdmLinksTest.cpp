#include "kor/metadata/AdmLinks.h"

#include "support/CollidingTexts.h"
#include "support/MetadataModels.h"
#include "support/WorkTime.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The metadata tree of a file with one chna row (track 1, the UID ATU_00000001, a track format of
// the common definitions) and an ADM document of these elements.
juce::ValueTree metadataOf (const juce::String& admElements)
{
    juce::ValueTree chna ("chna");
    juce::ValueTree row ("ADM_Track_1");
    row.setProperty ("track_index", 1, nullptr);
    row.setProperty ("audiotrack_uid", "ATU_00000001", nullptr);
    row.setProperty ("audiotrack_format_id", "AT_00010001_01", nullptr);
    row.setProperty ("audiopack_format_id", "AP_00010002", nullptr);
    chna.appendChild (row, nullptr);

    juce::ValueTree axml ("axml");
    const auto document = juce::parseXML ("<ebuCoreMain><coreMetadata><format><audioFormatExtended>" + admElements
                                          + "</audioFormatExtended></format></coreMetadata></ebuCoreMain>");
    axml.appendChild (qrvtest::convertXmlElement (*document), nullptr);

    juce::ValueTree chunks ("Chunks");
    chunks.appendChild (chna, nullptr);
    chunks.appendChild (axml, nullptr);
    juce::ValueTree metadata ("MetaData");
    metadata.appendChild (chunks, nullptr);
    return metadata;
}
} // namespace

// Texts that the framework's string hash maps to one value, where a file names its tracks and
// packs: the links are made as fast as for as many texts of the same length that it maps apart.
// Under that hash each index entry would walk one chain of all the others: 8,192 track UIDs held
// the window for seconds, 32,768 for minutes.
TEST (AdmLinks, TextsOfOneFrameworkHashAreLinkedAsFastAsOthers)
{
    // Each object plays the track of a UID of its own; the first one is the track's.
    const auto objectsOfUids = [] (const std::vector<juce::String>& uids)
    {
        juce::StringArray elements;

        for (size_t i = 0; i < uids.size(); ++i)
            elements.add ("<audioObject audioObjectID=\"AO_" + juce::String ((int) i) + "\" audioObjectName=\"O" + juce::String ((int) i)
                          + "\"><audioTrackUIDRef>" + (i == 0 ? juce::String ("ATU_00000001") : uids[i]) + "</audioTrackUIDRef></audioObject>");

        return elements.joinIntoString ({});
    };

    // Packs of these IDs, and an object that plays the track through the last one.
    const auto packsOfIds = [] (const std::vector<juce::String>& ids)
    {
        juce::StringArray elements;

        for (const auto& id : ids)
            elements.add ("<audioPackFormat audioPackFormatID=\"" + id
                          + "\" audioPackFormatName=\"P\"><audioChannelFormatIDRef>AC_00010001</audioChannelFormatIDRef></audioPackFormat>");

        return elements.joinIntoString ({}) + "<audioObject audioObjectID=\"AO_1\" audioObjectName=\"Scene\"><audioPackFormatIDRef>" + ids.back()
               + "</audioPackFormatIDRef><audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>";
    };

    // One object that names all these packs, each listing a channel format of the same ID.
    const auto objectOfPacks = [] (const std::vector<juce::String>& ids)
    {
        juce::StringArray elements, references;

        for (const auto& id : ids)
        {
            elements.add ("<audioPackFormat audioPackFormatID=\"AP_" + id + "\"><audioChannelFormatIDRef>AC_" + id
                          + "</audioChannelFormatIDRef></audioPackFormat>");
            references.add ("<audioPackFormatIDRef>AP_" + id + "</audioPackFormatIDRef>");
        }

        return elements.joinIntoString ({}) + "<audioObject audioObjectID=\"AO_1\" audioObjectName=\"Scene\">" + references.joinIntoString ({})
               + "<audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>";
    };

    const auto link = [] (const juce::ValueTree& metadata)
    {
        const kor::AdmLinks links (metadata);
        kor::AudioTrackInfo track (0);
        links.fillTrack (track);
        return links.createObjectsTrees (1, 25.0, {});
    };

    struct Case
    {
        const char* name;
        std::function<juce::String (const std::vector<juce::String>&)> elements;
        int count;
        const char* prefix;
    };
    const Case cases[] = {
        { "8,192 track UIDs", objectsOfUids, 8192, "ATU_" },
        { "16,384 pack IDs", packsOfIds, 16384, "AP_" },
        { "8,192 pack references", objectOfPacks, 8192, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto colliding = metadataOf (c.elements (qrvtest::collidingTexts (c.count, c.prefix)));
        const auto twin = metadataOf (c.elements (qrvtest::collidingTextsTwin (c.count, c.prefix)));

        // Both link the track: its objects are found.
        const auto trees = link (colliding);
        ASSERT_TRUE (trees.channels.front().isValid());
        EXPECT_EQ (trees.channels.front().getNumChildren(), link (twin).channels.front().getNumChildren());

        // The work of the links, in CPU time, which a busy machine leaves as it is.
        const auto collidingMs = qrvtest::leastCpuMsOf (5, [&] { link (colliding); });
        const auto twinMs = qrvtest::leastCpuMsOf (5, [&] { link (twin); });
        RecordProperty (std::string ("ms_") + c.prefix + std::to_string (c.count), (int) collidingMs);
        EXPECT_LT (collidingMs, 3.0 * twinMs + 1.0) << "colliding " << collidingMs << " ms, twin " << twinMs << " ms";
    }
}
