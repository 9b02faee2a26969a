// The "Folders" settings value of the file panels' quick links.

#include "ui/panels/FilePanel.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Leaves out the XML declaration and the line breaks, so the result can be compared with a literal
// and has the form used in the settings.
juce::String oneLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
}

TEST (FilePanelFolders, LinksRoundTripAsOneLineOfXml)
{
    // The second link has a space in its path and an ampersand in its name. The ampersand must be
    // written as "&amp;" and come back as "&".
    const kor::FolderEntries links { { juce::File ("/abs/path"), "disp" }, { juce::File ("/srv/sound fx"), "Effects & more" } };

    const auto xml = qrv::FilePanel::makeFoldersXml (links);
    EXPECT_EQ (oneLine (*xml),
               "<Folders><Folder Name=\"disp\">/abs/path</Folder><Folder Name=\"Effects &amp; more\">/srv/sound fx</Folder></Folders>");

    const auto parsed = qrv::FilePanel::parseFoldersXml (oneLine (*xml));
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (*parsed, links);

    EXPECT_EQ (oneLine (*qrv::FilePanel::makeFoldersXml ({})), "<Folders/>");
}

// Separates text that cannot be read, which gives no value, from a readable list that happens to
// be empty.
TEST (FilePanelFolders, StoredValuesAreReadStrictly)
{
    // When read is false, links is not looked at. Otherwise it lists path and name in the expected
    // order. A missing Name attribute gives the last path component, as "Takes" for
    // "/home/me/Takes", whereas an attribute that is present but empty stays empty.
    struct Case { const char* name; const char* text; bool read; std::vector<std::pair<const char*, const char*>> links; };
    const Case cases[] = {
        { "empty list", "<Folders/>", true, {} },
        { "no value", "", false, {} },
        { "not XML", "Folders: /abs", false, {} },
        { "root differs by case", "<folders><Folder Name=\"a\">/abs</Folder></folders>", false, {} },
        { "other root", "<Links><Folder Name=\"a\">/abs</Folder></Links>", false, {} },
        { "name falls back to the last component", "<Folders><Folder>/home/me/Takes</Folder></Folders>", true, { { "/home/me/Takes", "Takes" } } },
        { "other children and wrong-case children ignored",
          "<Folders><Link>/x</Link><folder Name=\"b\">/y</folder><Folder Name=\"c\">/z</Folder></Folders>", true, { { "/z", "c" } } },
        { "empty name kept", "<Folders><Folder Name=\"\">/z</Folder></Folders>", true, { { "/z", "" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = qrv::FilePanel::parseFoldersXml (c.text);
        ASSERT_EQ (parsed.has_value(), c.read);

        // A refused text leaves the optional empty, so there is nothing to dereference below.
        if (! c.read)
            continue;

        ASSERT_EQ (parsed->size(), c.links.size());

        for (size_t i = 0; i < c.links.size(); ++i)
        {
            EXPECT_EQ ((*parsed)[i].first.getFullPathName(), c.links[i].first);
            EXPECT_EQ ((*parsed)[i].second, c.links[i].second);
        }
    }
}

// Of five entries, the relative, empty and blank paths are dropped with one log line each, and
// "~/x" and "/abs" remain. One bad entry thus does not cost the user the other links.
TEST (FilePanelFolders, EntriesWithoutAnAbsolutePathAreSkippedAndLogged)
{
    // Has to exist before the parsing, which writes the lines counted at the end.
    qrvtest::LogCapture log;
    const auto parsed = qrv::FilePanel::parseFoldersXml (
        "<Folders><Folder Name=\"rel\">sounds/takes</Folder><Folder Name=\"empty\"></Folder>"
        "<Folder Name=\"blank\">   </Folder><Folder Name=\"home\">~/x</Folder><Folder Name=\"ok\">/abs</Folder></Folders>");

    ASSERT_TRUE (parsed.has_value());
    // "~" is the home folder, which the framework's paths expand.
    ASSERT_EQ (parsed->size(), 2u);
    EXPECT_EQ ((*parsed)[0].first, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x"));
    EXPECT_EQ ((*parsed)[1].first, juce::File ("/abs"));

    int skipped = 0;

    // Both the level and the message must match, so unrelated lines in the log do not change the
    // count.
    for (const auto& line : log.getLines())
        if (line.contains ("FAULT") && line.contains ("Skipping quick link without an absolute path"))
            ++skipped;

    EXPECT_EQ (skipped, 3);
}
