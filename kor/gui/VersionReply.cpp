#include "kor/gui/VersionReply.h"

namespace kor
{

juce::String VersionReply::checkShape (const juce::String& text)
{
    int depth = 0;
    int digits = 0;
    int exponentDigits = -1; // -1 outside an exponent
    bool minusWithoutDigit = false; // a minus sign whose number has not begun yet
    juce::juce_wchar previous = 0;
    juce::juce_wchar quote = 0;
    const juce::String noNumber = "the reply holds a minus sign without a number";

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            // An escape takes at least the character after the backslash with it; whatever more it
            // takes (the digits of \u) holds no quote and no bracket.
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        const bool isDigit = c >= '0' && c <= '9';

        // The parser takes the character after a minus sign (and blanks) as a digit unread: at the
        // end of the text that is the terminating zero, and the parser reads on past it.
        if (minusWithoutDigit)
        {
            if (juce::CharacterFunctions::isWhitespace (c))
                continue;

            if (! isDigit)
                return noNumber;

            minusWithoutDigit = false;
        }

        digits = isDigit ? digits + 1 : 0;

        if (digits > maxDigits)
            return "the reply holds a number longer than " + juce::String (maxDigits) + " digits";

        // The exponent of "1.5e+300": its sign, then its digits.
        if (exponentDigits >= 0 && isDigit)
        {
            if (++exponentDigits > maxExponentDigits)
                return "the reply holds a number with an exponent longer than " + juce::String (maxExponentDigits) + " digits";
        }
        else if (! (exponentDigits == 0 && (c == '+' || c == '-') && (previous == 'e' || previous == 'E')))
        {
            exponentDigits = ((c == 'e' || c == 'E') && ((previous >= '0' && previous <= '9') || previous == '.')) ? 0 : -1;
            minusWithoutDigit = c == '-';
        }

        previous = c;

        if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return "the reply is nested deeper than " + juce::String (maxDepth) + " levels";
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return minusWithoutDigit ? noNumber : juce::String();
}

std::optional<VersionReply> VersionReply::evaluate (const juce::String& text, const juce::String& productName,
                                                    const VersionTriplet& currentVersion)
{
    // A body of blanks only holds no document either.
    if (text.trim().isEmpty())
        return VersionReply { VersionChecker::noReply, {}, {} };

    if (auto failure = checkShape (text); failure.isNotEmpty())
        return VersionReply { VersionChecker::invalidReply, {}, std::move (failure) };

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed())
        return std::nullopt;

    // Valid JSON of another shape (an array) is a reply, just not a usable one.
    auto* object = parsed.getDynamicObject();

    if (object == nullptr || parsed.isArray())
        return VersionReply { VersionChecker::invalidReply, {}, {} };

    if (object->getProperty ("product").toString() != productName)
        return VersionReply { VersionChecker::invalidReply, {}, {} };

    const VersionTriplet offered (object->getProperty ("version").toString());

    if (offered.isZero() || offered.major < 0 || offered.minor < 0 || offered.patch < 0)
        return VersionReply { VersionChecker::invalidReply, {}, {} };

    if (VersionTriplet::compare (offered, currentVersion) > 0)
        return VersionReply { VersionChecker::newerAvailable, offered, {} };

    return VersionReply { VersionChecker::upToDate, offered, {} };
}

} // namespace kor
