/*
 * Holds the XML shape check against JUCE's own parser. Texts go in by two routes: check() gives a
 * verdict and getTextToParse() then supplies the text for juce::XmlDocument, or the static parse()
 * does both and reports the verdict through a pointer. Fixed tables cover well-formedness,
 * nesting, attribute counts and the cost of references, while random texts test that what the
 * check accepts really parses within its depth limit.
 */
#include "kor/wave/XmlShapeCheck.h"

#include "support/WorkTime.h"

#include <gtest/gtest.h>

using Result = kor::XmlShapeCheck::Result;

namespace
{
Result check (const juce::String& text)
{
    kor::XmlShapeCheck shape (text);
    return shape.check();
}

// Counts nested elements, the root being 1. JUCE stores text as child elements, so a text node
// adds no level: in <a>t<c/></a> the text gives 0, c gives 1 and a gives 2. The recursion is as
// deep as the document, so it is called after the check has bounded that.
int depthOf (const juce::XmlElement& element)
{
    int depth = 0;
    for (const auto* child : element.getChildIterator())
        depth = juce::jmax (depth, depthOf (*child));
    return element.isTextElement() ? depth : depth + 1;
}
} // namespace

TEST (XmlShapeCheck, Documents)
{
    struct Case { const char* text; Result result; };
    const Case cases[] = {
        { "<r/>", Result::ok },
        { " <?xml version=\"1.0\"?>\n<!-- c --><r a='1' b = \"2\"><a>t &amp; &#65;&#x42; &nbsp;</a><![CDATA[<x>]]></r> trailing <", Result::ok },
        { "<r><?p?>text</r>", Result::malformed },   // the parser would loop for ever
        { "<!DOCTYPE r [<!ENTITY e \"<x>\">]><r>&e;</r>", Result::ok },
        { "<r>", Result::malformed },
        { "<r></s>", Result::malformed },
        { "<r a=1/>", Result::malformed },
        { "<r a/>", Result::malformed },
        { "<r>&</r>", Result::malformed },
        { "<r>&a b;</r>", Result::malformed },       // the parser would skip to the ';' across markup
        { "<r>&#xD800;</r>", Result::malformed },
        { "<r><!-- </r>", Result::malformed },
        { "<r><!DOCTYPE x></r>", Result::malformed },
        { "< r/>", Result::malformed },
        { "<!doctype r><r/>", Result::malformed },
        { "text", Result::malformed },
        { "", Result::malformed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (check (juce::String::fromUTF8 (c.text)), c.result);
    }

    // The DOCTYPE is cut out of the text to parse, while the comment before it, the space after it
    // and the reference &e; stay as they were.
    const juce::String withType ("<!-- a --><!DOCTYPE r [<!ENTITY e \"x\">]> <r>&e;</r>");
    kor::XmlShapeCheck shape (withType);
    ASSERT_EQ (shape.check(), Result::ok);
    EXPECT_EQ (shape.getTextToParse(), "<!-- a --> <r>&e;</r>");
}

TEST (XmlShapeCheck, AcceptedDocumentsParseToTheCheckedDepth)
{
    // Random texts from XML fragments: whatever the check accepts, the framework's parser reads,
    // and no deeper than the check allows.
    const char* const fragments[] = { "<a>", "</a>", "<b x='1'>", "</b>", "<c/>", "t", "&amp;", "&e;", "&#65;", "<!--c-->",
                                      "<![CDATA[z]]>", "<?p?>", "&", "<", ">", "'", "\"", "/>", " ", "<!DOCTYPE a>" };
    // The fixed seed repeats the same 20,000 texts on every run, so a failure can be reproduced.
    juce::Random random (17);
    int accepted = 0;

    for (int i = 0; i < 20000; ++i)
    {
        // Opening and closing <a> tags are each added half of the time, since loose fragments
        // alone would seldom form a document with a closed root.
        juce::String text = random.nextBool() ? "<a>" : "";
        const auto numFragments = random.nextInt (40);

        for (int f = 0; f < numFragments; ++f)
            text += fragments[random.nextInt ((int) std::size (fragments))];

        if (random.nextBool())
            text += "</a>";

        kor::XmlShapeCheck shape (text);

        if (shape.check() != Result::ok)
            continue;

        ++accepted;
        juce::XmlDocument document (shape.getTextToParse());
        const auto root = document.getDocumentElement();
        ASSERT_NE (root, nullptr) << text;
        EXPECT_LE (depthOf (*root), kor::XmlShapeCheck::maxDepth) << text;
    }

    // Refused texts are skipped above, so without this count the test would pass even if the check
    // refused everything.
    EXPECT_GT (accepted, 100);
}

TEST (XmlShapeCheck, Limits)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("<e>", depth) + juce::String::repeatedString ("</e>", depth); };
    EXPECT_EQ (check (nested (64)), Result::ok);
    EXPECT_EQ (check (nested (65)), Result::tooDeep);
    // None of these tags is closed, yet the verdict is tooDeep and not malformed: the depth limit
    // has to stop the scan before the missing end tags matter.
    EXPECT_EQ (check (juce::String::repeatedString ("<e>", 1000000)), Result::tooDeep);

    const auto withAttributes = [] (int count)
    {
        juce::String text ("<r");
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"\"";
        return text + "/>";
    };
    EXPECT_EQ (check (withAttributes (256)), Result::ok);
    EXPECT_EQ (check (withAttributes (257)), Result::tooManyAttributes);
}

// The parser's work on an attribute value grows with its references times its length: a document
// whose values add up past the bound is refused before the parser sees it, and the costliest
// document accepted parses at once. Long values without references, or with a few, stay accepted.
TEST (XmlShapeCheck, AttributeValuesTheParserWouldBuildTooSlowly)
{
    const auto references = [] (int count, const char* reference = "&lt;") { return juce::String::repeatedString (reference, count); };
    const auto withValues = [] (const juce::String& value, int count)
    {
        juce::String text ("<r");
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << value << "\"";
        return text + "/>";
    };

    struct Case { const char* name; juce::String text; Result result; };
    // The bound is on references times characters, added up over the document. 32,768 "&lt;" make
    // 131,072 characters and a product of 4,294,967,296; one more reference passes it. The
    // nine-character reference fits 21,845 times, 21,845 x 196,605 being 4,294,836,225. 256 values
    // of 4,096 references give 67,108,864 each but 17,179,869,184 together, the same sum as the
    // 1,024 elements in the last row.
    const Case cases[] = {
        { "16 MiB of text", withValues (juce::String::repeatedString ("x", 16 * 1024 * 1024), 1), Result::ok },
        { "a key mapping's references", withValues (references (4000) + juce::String::repeatedString ("x", 30000), 1), Result::ok },
        { "4 MiB of text with one reference", withValues ("&amp;" + juce::String::repeatedString ("x", 4 * 1024 * 1024), 1), Result::ok },
        { "at the bound", withValues (references (32768), 1), Result::ok }, // 32,768 x 131,072
        { "just past it", withValues (references (32769), 1), Result::costlyAttribute },
        { "wide characters at the bound", withValues (references (21845, "&#x1F600;"), 1), Result::ok },
        { "1 MiB of references", withValues (references (256 * 1024), 1), Result::costlyAttribute }, // seconds for the parser
        { "values each below the bound, past it together", withValues (references (4096), 256), Result::costlyAttribute },
        { "in elements throughout", "<r>" + juce::String::repeatedString ("<e a=\"" + references (2048) + "\"/>", 1024) + "</r>",
          Result::costlyAttribute },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // In this thread's CPU time, which a busy machine leaves as it is.
        const auto started = qrvtest::threadCpuMs();
        // No row expects malformed, so a parse() that left the result unwritten would fail every
        // row.
        Result result = Result::malformed;
        const auto xml = kor::XmlShapeCheck::parse (c.text, &result);
        const auto elapsedMs = qrvtest::threadCpuMs() - started;

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (xml != nullptr, c.result == Result::ok);
        EXPECT_LT (elapsedMs, 1000.0);
    }

    EXPECT_EQ (kor::XmlShapeCheck::describe (Result::costlyAttribute), "attribute values hold too many references for their length");
}
