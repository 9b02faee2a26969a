/*
 * Checks the scan that a reply's text goes through before it is parsed, and the refusal that
 * follows from it. checkShape() returns the reason for refusing a text, or an empty string;
 * evaluate() passes that reason on with the state and version it arrives at. The limits are tried
 * at their edges first, then with texts deep enough to show that the refusal comes before the
 * parser.
 */
#include "kor/gui/VersionReply.h"

#include <gtest/gtest.h>

namespace
{
using kor::VersionChecker;
using kor::VersionReply;

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

TEST (VersionReply, ShapesTheParserMustNotReadAreFoundAsItReadsTheText)
{
    const juce::String deep = "the reply is nested deeper than 16 levels";
    const juce::String longNumber = "the reply holds a number longer than 18 digits";
    const juce::String longExponent = "the reply holds a number with an exponent longer than 4 digits";
    const juce::String noNumber = "the reply holds a minus sign without a number";

    struct Case { const char* name; juce::String text; juce::String failure; };
    // Each limit appears with its last accepted and first refused value: 16 and 17 levels, 18 and
    // 19 digits, exponents of 4 and 5 digits. Leading zeros count, so 0308 has four digits. The
    // depth does not fall below zero: otherwise 50 closing brackets before 17 opening ones would
    // end at -33 and pass. After an escaped backslash the next quote does end the text, so the
    // brackets behind it count.
    const Case cases[] = {
        { "flat document", R"({ "product": "Quorvel", "version": "1.2.3" })", {} },
        { "16 levels", repeated ("[", 16) + repeated ("]", 16), {} },
        { "17 levels", repeated ("[", 17), deep },
        { "17 levels of objects", repeated ("{\"a\":", 17), deep },
        { "many levels one after another", repeated ("[[]]", 1000), {} },
        { "brackets in a text", "{ \"notes\": \"" + repeated ("[", 100) + "\" }", {} },
        { "brackets in a single-quoted text", "['" + repeated ("{", 100) + "']", {} },
        { "an escaped quote does not end the text", "[\"\\\"" + repeated ("[", 100) + "\"]", {} },
        { "brackets after a text ends", "[\"\\\\\"" + repeated ("[", 17), deep },
        { "closing brackets first do not make room", repeated ("]", 50) + repeated ("[", 17), deep },
        { "18 digits", "[123456789012345678, -999999999999999999.5]", {} },
        { "19 digits", "[1234567890123456789]", longNumber },
        { "19 digits before a fraction", "[1234567890123456789.5]", longNumber },
        { "digits in a text", "[\"12345678901234567890123\"]", {} },
        { "exponents of 4 digits", "[1e0308, 2.5E-0300, 3.e+1000]", {} },
        { "an exponent of 5 digits", "[1e10000]", longExponent },
        { "a signed exponent of 12 digits", "[55555555e-305555555055]", longExponent },
        { "an exponent after a fraction", "[1.5E+123456]", longExponent },
        { "a key that reads like an exponent", "{\"e12345\": 1, \"x\": 7e3}", {} },
        { "negative numbers", "[-1, - 2, -3.5e-4, \"-\"]", {} },
        { "a minus sign at the end", "[-", noNumber },
        { "a minus sign and blanks at the end", "[- \n", noNumber },
        { "a minus sign before a letter", "[-x]", noNumber },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (VersionReply::checkShape (c.text), c.failure);
    }
}

TEST (VersionReply, ADeepReplyIsRefusedWithoutBeingParsed)
{
    // Under the reply limit; parsed, it would exhaust the stack of the thread parsing it.
    for (const auto* opening : { "[", "{\"a\":", "[{\"b\":" })
    {
        SCOPED_TRACE (opening);
        // Repeats the opening to just under 65,000 characters: 65,000 levels for "[", 13,000 for
        // the five characters of the second, and 10,833 repeats of two levels each for the third.
        const auto text = repeated (opening, 65000 / (int) strlen (opening));
        const auto reply = VersionReply::evaluate (text, "Quorvel", { 1, 0, 0 });

        // Stops the test here if there is no result, because the lines below read through the
        // optional.
        ASSERT_TRUE (reply.has_value());
        EXPECT_EQ (reply->state, VersionChecker::invalidReply);
        EXPECT_TRUE (reply->version.isZero());
        EXPECT_EQ (reply->failure, "the reply is nested deeper than 16 levels");
    }

    // A document with a few nested keys of its own is read as before.
    const auto reply = VersionReply::evaluate (R"({ "product": "Quorvel", "version": "2.0.0", "notes": { "x": [[1]] } })",
                                               "Quorvel", { 1, 0, 0 });
    // The object, its notes and the two arrays make four levels, far below the limit of 16.
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->state, VersionChecker::newerAvailable);
    EXPECT_EQ (reply->version.toString(), "2.0.0");
    EXPECT_TRUE (reply->failure.isEmpty());
}

} // namespace
