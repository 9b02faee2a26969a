#include "app/SettingsGuard.h"

#include "support/Fixtures.h"
#include "support/LogCapture.h"
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using qrv::SettingsGuard;

juce::String nested (const char* name, int levels)
{
    return juce::String::repeatedString ("<" + juce::String (name) + ">", levels)
           + juce::String::repeatedString ("</" + juce::String (name) + ">", levels);
}

TEST (SettingsGuard, FilesTheParserMustNotReadAreToldApart)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("Quorvel.settings");

    // A file as the program writes it, with XML values, is read; so is one 64 levels deep.
    qrvtest::writeSettingsFile (file, { { "loop", "0" }, { "key_mapping", "<KEYMAPPINGS basedOnDefaults=\"1\"/>" } });
    const auto written = file.loadFileAsString()
                             .replace ("</PROPERTIES>", "<VALUE name=\"Folders\"><Folders><Folder Name=\"a &amp; b\">/x</Folder>"
                                                        "</Folders></VALUE></PROPERTIES>");

    struct Case { const char* name; juce::String text; bool safe; juce::String reason; };
    const Case cases[] = {
        { "as the program writes it", written, true, {} },
        { "64 levels", "<PROPERTIES>" + nested ("a", 63) + "</PROPERTIES>", true, {} },
        { "65 levels", "<PROPERTIES>" + nested ("a", 64) + "</PROPERTIES>", false, "nested deeper than 64 levels" },
        { "30,000 levels", nested ("VALUE", 30000), false, "nested deeper than 64 levels" },
        { "a document type", "<!DOCTYPE PROPERTIES [<!ENTITY a \"x\">]><PROPERTIES><VALUE name=\"loop\" val=\"&a;\"/></PROPERTIES>",
          false, "it declares a document type" },
        { "300 attributes", "<PROPERTIES><VALUE " + [] { juce::String a; for (int i = 0; i < 300; ++i) a << "a" << i << "=\"\" "; return a; }()
                                + "/></PROPERTIES>", false, "an element has more than 256 attributes" },
        // The framework reads a value's XML back by writing it on one line, which fails on an
        // element that follows text.
        { "text beside elements in a value", "<PROPERTIES><VALUE name=\"key_mapping\"><KEYMAPPINGS>x<MAPPING a=\"1\"><B/></MAPPING>"
                                             "</KEYMAPPINGS></VALUE></PROPERTIES>", false, "an element holds both text and elements" },
        { "text beside white space", "<PROPERTIES>\r\n  <VALUE name=\"a\"><B>\r\n <C/>\r\n</B></VALUE>\r\n</PROPERTIES>", true, {} },
        // Not XML at all, or cut short: unreadable, as always, with no reason of its own.
        { "not XML", "loop = 0\n", false, {} },
        { "cut short", "<PROPERTIES><VALUE name=\"loop\" val=\"0\"/><VALUE na", false, {} },
        { "another XML document", "<SETTINGS/>", true, {} },
        { "blanks", " \n ", true, {} },
        { "the framework's binary form", juce::String ("PROP") + "\x01", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        juce::String reason;
        EXPECT_EQ (SettingsGuard::isSafe (file, reason), c.safe);
        EXPECT_EQ (reason, c.reason);
    }

    juce::String reason;
    EXPECT_TRUE (SettingsGuard::isSafe (folder.file ("missing.settings"), reason));

    // The parser reads the bytes as they are: a character cut short at the end would take it past
    // them.
    const char cutShort[] = "<PROPERTIES><VALUE name=\"x\" val=\"\xc3";
    ASSERT_TRUE (file.replaceWithData (cutShort, sizeof (cutShort) - 1));
    EXPECT_FALSE (SettingsGuard::isSafe (file, reason));
    EXPECT_EQ (reason, "not UTF-8 text");
}

TEST (SettingsGuard, AnUnsafeFileIsSetAsideAndSaidSo)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("Quorvel.settings");
    const auto text = nested ("PROPERTIES", 30000);
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));

    qrvtest::LogCapture log;
    EXPECT_TRUE (SettingsGuard::setAsideIfUnsafe (file));
    const auto aside = folder.file ("Quorvel.settings.unreadable");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (aside.loadFileAsString(), text);
    EXPECT_TRUE (log.containsFault ("Settings file could not be read (nested deeper than 64 levels), using defaults; it was kept as ["
                                    + aside.getFullPathName() + "]"))
        << log.getLines().joinIntoString ("\n");

    // A safe file stays where it is, unmentioned.
    qrvtest::writeSettingsFile (file, { { "loop", "0" } });
    EXPECT_TRUE (SettingsGuard::setAsideIfUnsafe (file));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (log.getLines().size(), 1);
}

// A link to a device gives bytes without end and a named pipe waits for a writer: neither is
// read, both are set aside (the link itself, not what it points to) and the start goes on.
TEST (SettingsGuard, AFileThatIsNotARegularFileIsSetAsideUnread)
{
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("Quorvel.settings");
    const auto aside = folder.file ("Quorvel.settings.unreadable");

    struct Case { const char* name; std::function<bool()> make; };
    const Case cases[] = {
        { "a link to /dev/zero", [&] { return juce::File ("/dev/zero").createSymbolicLink (file, true); } },
        { "a link to /dev/urandom", [&] { return juce::File ("/dev/urandom").createSymbolicLink (file, true); } },
        { "a named pipe", [&] { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.make());
        juce::String reason;
        EXPECT_FALSE (SettingsGuard::isSafe (file, reason));
        EXPECT_EQ (reason, "not a regular file");

        qrvtest::LogCapture log;
        EXPECT_TRUE (SettingsGuard::setAsideIfUnsafe (file));
        EXPECT_FALSE (file.exists() || file.isSymbolicLink());
        EXPECT_TRUE (aside.exists() || aside.isSymbolicLink());
        EXPECT_TRUE (log.containsFault ("Settings file could not be read (not a regular file), using defaults; it was kept as ["
                                        + aside.getFullPathName() + "]"))
            << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (juce::File ("/dev/zero").exists());
        ASSERT_EQ (::unlink (aside.getFullPathName().toRawUTF8()), 0);
    }
}

TEST (SettingsGuard, XmlValuesAreParsedOnlyWhenTheirShapeIsSafe)
{
    juce::PropertySet settings;
    settings.setValue ("key_mapping", "<KEYMAPPINGS basedOnDefaults=\"1\"><MAPPING commandId=\"3e9\" key=\"space\"/></KEYMAPPINGS>");
    settings.setValue ("deep", nested ("KEYMAPPINGS", 30000));
    settings.setValue ("text", "just text");

    qrvtest::LogCapture log;
    const auto mapping = SettingsGuard::readXmlValue (settings, "key_mapping");
    ASSERT_NE (mapping, nullptr);
    EXPECT_EQ (mapping->getChildByName ("MAPPING")->getStringAttribute ("key"), "space");

    EXPECT_EQ (SettingsGuard::readXmlValue (settings, "deep"), nullptr);
    EXPECT_TRUE (log.containsFault ("Setting deep not read: nested deeper than 62 levels")) << log.getLines().joinIntoString ("\n");

    // Plain text and a missing value are simply no XML.
    EXPECT_EQ (SettingsGuard::readXmlValue (settings, "text"), nullptr);
    EXPECT_EQ (SettingsGuard::readXmlValue (settings, "missing"), nullptr);
    EXPECT_EQ (log.getLines().size(), 1);
}

TEST (SettingsGuard, ValuesTheFrameworkWouldParseUnsafelyAreDropped)
{
    // Stored as text in the file, each is parsed as XML by the framework's next save.
    juce::PropertySet settings;
    settings.setValue ("loop", "0");
    settings.setValue ("last_file", "/music/a<b>c.wav");
    settings.setValue ("key_mapping", "<KEYMAPPINGS basedOnDefaults=\"1\"/>");
    settings.setValue ("62 levels", nested ("a", 62));
    settings.setValue ("63 levels", nested ("a", 63));
    settings.setValue ("document type", "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a>&x;</a>");
    settings.setValue ("processing instruction in an element", " <a><?x y?>text</a>");
    settings.setValue ("text beside elements", "<a>x<b><c/></b></a>");

    qrvtest::LogCapture log;
    SettingsGuard::dropUnsafeValues (settings);

    juce::StringArray kept (settings.getAllProperties().getAllKeys());
    kept.sort (false);
    EXPECT_EQ (kept.joinIntoString (","), "62 levels,key_mapping,last_file,loop");
    EXPECT_TRUE (log.containsFault ("Setting 63 levels not read: nested deeper than 62 levels"));
    EXPECT_TRUE (log.containsFault ("Setting document type not read: it declares a document type"));
    EXPECT_TRUE (log.containsFault ("Setting processing instruction in an element not read: not well-formed XML"));
    EXPECT_TRUE (log.containsFault ("Setting text beside elements not read: an element holds both text and elements"));
}

TEST (SettingsGuard, AFileTheFrameworkWroteIsRead)
{
    // Whatever the program stores, the framework writes a file the next start reads: control
    // characters and other characters outside ASCII are written as character references, and an
    // XML value as an element below its value element.
    qrvtest::FixtureFolder folder;
    const auto file = folder.file ("Quorvel.settings");
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("last_file", juce::String::fromUTF8 ("/music/take\x01 \xc3\xa9\xf0\x9f\x8e\xb5 <1>.wav"));
        settings.setValue ("deepest value", nested ("a", 62));
        settings.setValue ("key_mapping", "<KEYMAPPINGS basedOnDefaults=\"1\"><MAPPING commandId=\"3e9\" key=\"\x02\"/></KEYMAPPINGS>");
        ASSERT_TRUE (settings.save());
    }

    juce::String reason;
    EXPECT_TRUE (SettingsGuard::isSafe (file, reason)) << reason << "\n" << file.loadFileAsString();
}

} // namespace
