// The other fixtures opened one after another in one running program, each handed over by a
// later start as a file manager would: channel layouts reach the meters (the log) and channel
// counts, tags, the chunks as the files declare them and an ADM document whole reach the
// metadata (exported through the export screen and read back by Python).

#include "support/SystemFixtures.h"
#include "support/SystemRun.h"

#include <gtest/gtest.h>

using namespace qrvtest;

namespace
{
// sys.argv: the exported document, the source file, its channel count, and "tags" when the tag
// library's title, artist and album must be there. A WAV source's chunks are read from its bytes:
// the export lists each with the id the file writes and the size it declares, its iXML texts
// whole (however they are written), its ADM document whole, and a tag chunk only when the file
// has tags.
const char* const checkExport = R"PY(
import os, re, struct, sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
source = sys.argv[2]
problems = []
name = root.find("FileData").get("file_name") if root.find("FileData") is not None else None
if name != os.path.basename(source):
    problems.append("file name " + str(name))
fmt = root.find("MetaData/Chunks/fmt")
if fmt is None or fmt.get("num_channels") != sys.argv[3]:
    problems.append("channels " + (str(fmt.attrib) if fmt is not None else "no fmt"))
tags = root.find("MetaData/Chunks/tagl")
if sys.argv[4] == "tags":
    expected = {"TITLE": sys.argv[5], "ARTIST": sys.argv[6], "ALBUM": sys.argv[7]}
    found = {key: tags.get(key) for key in expected} if tags is not None else {}
    if found != expected:
        problems.append("tags " + str(found))
elif tags is not None:
    problems.append("a tag chunk in a file without tags: " + str(tags.attrib))
if source.endswith(".wav"):
    b = open(source, "rb").read()
    pos, declared, ixml, axml = 12, [], None, None
    while pos + 8 <= len(b):
        n = struct.unpack_from("<I", b, pos + 4)[0]
        declared.append((b[pos:pos + 4].decode("latin-1").strip(), str(n)))
        if b[pos:pos + 4] == b"iXML":
            ixml = ET.fromstring(b[pos + 8:pos + 8 + n].strip(b"\0 "))
        if b[pos:pos + 4] == b"axml":
            axml = ET.fromstring(b[pos + 8:pos + 8 + n].strip(b"\0 "))
        pos += 8 + n + (n & 1)
    shown = [(c.tag, c.get("chunk_size")) for c in root.find("MetaData/Chunks")][1:]
    if shown != declared:
        problems.append("chunks " + str(shown) + " where the file declares " + str(declared))
    if axml is not None:
        # The ADM document whole: every element and attribute, a text-only element that is the only
        # one of its tag and has no attributes as an attribute of its parent, any other as an
        # element of its own with its attributes and, under its tag's name, its text.
        local = lambda tag: tag.rsplit("}", 1)[-1]
        def name(key):
            key = key.replace("{http://www.w3.org/XML/1998/namespace}", "xml:")
            return re.sub(r"[^A-Za-z0-9_.-]", "_", key)
        def expected(element):
            attributes = {name(k): v for k, v in element.attrib.items()}
            children = []
            tags = [local(child.tag) for child in element]
            for child in element:
                text = child.text if len(child) == 0 and child.text and child.text.strip() else None
                if text is not None and tags.count(local(child.tag)) == 1 and not child.attrib:
                    attributes[name(local(child.tag))] = text
                elif text is not None:
                    own = {name(k): v for k, v in child.attrib.items()}
                    own[name(local(child.tag))] = text
                    children.append((local(child.tag), own, []))
                else:
                    children.append(expected(child))
            return (local(element.tag), attributes, children)
        def shown(element):
            return (local(element.tag), dict(element.attrib), [shown(child) for child in element])
        def differences(want, got, path):
            if want[0] != got[0] or want[1] != got[1]:
                return [path + ": " + str(want[:2]) + " exported as " + str(got[:2])]
            if len(want[2]) != len(got[2]):
                return [path + "/" + want[0] + ": " + str(len(want[2])) + " elements exported as " + str(len(got[2]))]
            return [d for w, g in zip(want[2], got[2]) for d in differences(w, g, path + "/" + want[0])]
        exported = root.find("MetaData/Chunks/axml")
        if exported is None or len(exported) != 1:
            problems.append("no ADM document in the export")
        else:
            problems += differences(expected(axml), shown(exported[0]), "axml")[:5]
    if ixml is not None:
        exported = root.find("MetaData/Chunks/iXML/BWFXML")
        for element in ixml:
            if len(element) == 0 and element.text and (exported is None or exported.get(element.tag) != element.text):
                problems.append("iXML " + element.tag + " " + repr(exported.get(element.tag) if exported is not None else None)
                                + " for " + repr(element.text))
if problems:
    print("; ".join(problems))
    sys.exit(1)
)PY";
} // namespace

TEST (FormatsRun, EachFormatReachesTheMetersAndTheMetadata)
{
    SystemFixtures fixtures;
    ASSERT_TRUE (fixtures.isMade());
    SystemRun run;
    ASSERT_TRUE (run.isReady()) << "no display, jackd or recorder";
    ASSERT_TRUE (run.start());
    ASSERT_TRUE (run.app().waitForLog ("Starting GUI updater...", 15000));

    const struct
    {
        const char* file;
        const char* meters;   // the layout the meters are made for
        int fileChannels;     // the opened file's own channel count in the export
        bool tagged;
    } cases[] = {
        // A broadcast file with iXML (named tracks without speakers), cues and labels, and a plain
        // one without tags.
        { "bwf.wav", "Discrete #2 - 2 channels", 2, false },
        { "tone.wav", "Stereo - 2 channels", 2, false },
        { "surround.wav", "5.1 Surround - 6 channels", 6, false },
        // A 5.1.4 ADM file, with a plain and with an extensible format chunk: the speakers its
        // ADM description names, and the document whole in the export.
        { "adm514_pcm.wav", "5.1.4 Surround - 10 channels", 10, false },
        { "adm514_ext.wav", "5.1.4 Surround - 10 channels", 10, false },
        // A member of a multi-mono set opens the whole set, one channel per member.
        { "set/Scene_L.wav", "LCR - 3 channels", 1, false },
        { "tagged.flac", "Stereo - 2 channels", 2, true },
        { "tagged.ogg", "Stereo - 2 channels", 2, true },
        { "tagged.mp3", "Stereo - 2 channels", 2, true },
        { "tagged.aiff", "Stereo - 2 channels", 2, true },
    };

    int opened = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = fixtures.file (c.file);
        const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (15000);
        EXPECT_EQ (later.exitCode, 0) << later.output;
        ASSERT_TRUE (run.app().waitForLog ("GUI synchronised.", 15000, ++opened)) << run.app().readLog();

        const auto log = run.app().readLog();
        const auto sinceOpen = log.fromLastOccurrenceOf ("Opening audio file [" + file.getFileName() + "]...", true, false);
        EXPECT_TRUE (sinceOpen.isNotEmpty()) << log;
        EXPECT_TRUE (sinceOpen.contains (juce::String ("Creating input meters [") + c.meters + "]")) << sinceOpen;

        const auto xml = fixtures.file ("exported").getChildFile (file.getFileNameWithoutExtension() + "-" + file.getFileExtension().substring (1) + ".xml");
        ASSERT_TRUE (xml.getParentDirectory().createDirectory());
        ASSERT_TRUE (run.showFileScreen ("shift+s"));
        ASSERT_TRUE (run.chooseOnFileScreen (xml));
        EXPECT_TRUE (fixtures.getFolder().python (checkExport, { xml.getFullPathName().toStdString(), file.getFullPathName().toStdString(),
                                                                 std::to_string (c.fileChannels), c.tagged ? "tags" : "-",
                                                                 SystemFixtures::title, SystemFixtures::artist, SystemFixtures::album }))
            << xml.loadFileAsString();
    }

    run.window().screenshot ("FormatsRun_aiff");
    const auto result = run.close();
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (run.unexpectedFaults().isEmpty()) << run.unexpectedFaults().joinIntoString ("\n");
}
