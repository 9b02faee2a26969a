#include "kor/wave/XmlShapeCheck.h"

#include <cstring>
#include <vector>

namespace kor
{

namespace
{
// The framework parser's name characters.
bool isNameChar (juce::juce_wchar c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';

    if (c < 160)
        return false;

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

// Characters an XML document may hold, for character references.
bool isXmlChar (juce::int64 c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

XmlShapeCheck::XmlShapeCheck (const juce::String& text, Rules rules)
    : m_text (text), m_rules (rules), m_p (text.getCharPointer())
{
}

XmlShapeCheck::Result XmlShapeCheck::check()
{
    if (! skipMisc())
        return Result::malformed;

    if (startsWith ("<!DOCTYPE") && ! skipDocumentType())
        return Result::malformed;

    if (! skipMisc() || *m_p != '<')
        return Result::malformed;

    return readRootElement();
}

juce::String XmlShapeCheck::getTextToParse() const
{
    if (! m_hasDocumentType)
        return m_text;

    return juce::String (m_text.getCharPointer(), m_docTypeStart) + juce::String (m_docTypeEnd);
}

std::unique_ptr<juce::XmlElement> XmlShapeCheck::parse (const juce::String& text, Result* result, Rules rules)
{
    XmlShapeCheck shape (text, rules);
    const auto checked = shape.check();

    if (result != nullptr)
        *result = checked;

    if (checked != Result::ok)
        return nullptr;

    return juce::parseXML (shape.getTextToParse());
}

juce::String XmlShapeCheck::describe (Result result, Rules rules)
{
    switch (result)
    {
        case Result::ok:                return {};
        case Result::malformed:         return "not well-formed XML";
        case Result::tooDeep:           return "nested deeper than " + juce::String (rules.depth) + " levels";
        case Result::tooManyAttributes: return "an element has more than " + juce::String (maxAttributes) + " attributes";
        case Result::mixedContent:      return "an element holds both text and elements";
        case Result::costlyAttribute:   return "attribute values hold too many references for their length";
    }

    return {};
}

bool XmlShapeCheck::startsWith (const char* ascii) const
{
    return juce::CharacterFunctions::compareUpTo (m_p, juce::CharPointer_ASCII (ascii), (int) std::strlen (ascii)) == 0;
}

// Moves behind the next occurrence of the terminator; false when there is none.
bool XmlShapeCheck::skipPast (const char* terminator)
{
    const auto index = m_p.indexOf (juce::CharPointer_ASCII (terminator));

    if (index < 0)
        return false;

    m_p += index + (int) std::strlen (terminator);
    return true;
}

void XmlShapeCheck::skipSpace()
{
    while (isSpace (*m_p))
        ++m_p;
}

// White space, comments and processing instructions, as the parser skips them between
// markup; false at an unterminated one.
bool XmlShapeCheck::skipMisc()
{
    for (;;)
    {
        skipSpace();

        if (startsWith ("<!--"))
        {
            m_p += 4;
            if (! skipPast ("-->"))
                return false;
        }
        else if (startsWith ("<?"))
        {
            m_p += 2;
            if (! skipPast ("?>"))
                return false;
        }
        else
        {
            return true;
        }
    }
}

// The parser finds the end of a document type by counting angle brackets.
bool XmlShapeCheck::skipDocumentType()
{
    m_docTypeStart = m_p;
    m_p += 9;

    for (int open = 1; open > 0;)
    {
        const auto c = m_p.getAndAdvance();

        if (c == 0)
            return false;

        if (c == '<')
            ++open;
        else if (c == '>')
            --open;
    }

    m_docTypeEnd = m_p;
    m_hasDocumentType = true;
    return true;
}

// A run of name characters; empty when there is none.
juce::String XmlShapeCheck::readName()
{
    const auto start = m_p;

    while (isNameChar (*m_p))
        ++m_p;

    return juce::String (start, m_p);
}

// "&" followed by a decimal or hexadecimal character reference of an XML character, or by a
// name and ";". The parser takes a named reference it does not know as text.
bool XmlShapeCheck::readReference()
{
    ++m_p; // '&'

    if (*m_p == '#')
    {
        ++m_p;
        const bool hex = *m_p == 'x' || *m_p == 'X';
        const int maxDigits = hex ? 6 : 7;

        if (hex)
            ++m_p;

        juce::int64 value = 0;
        int digits = 0;

        for (; *m_p != ';'; ++m_p)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*m_p)
                                   : (*m_p >= '0' && *m_p <= '9' ? (int) (*m_p - '0') : -1);

            if (digit < 0 || ++digits > maxDigits)
                return false;

            value = value * (hex ? 16 : 10) + digit;
        }

        ++m_p; // ';'
        return digits > 0 && (m_rules.anyCharacterReference || isXmlChar (value));
    }

    if (readName().isEmpty() || *m_p != ';')
        return false;

    ++m_p;
    return true;
}

// A start tag with its attributes; the stream stands at '<'.
XmlShapeCheck::Result XmlShapeCheck::readStartTag (juce::String& name, bool& isEmptyElement)
{
    ++m_p; // '<'
    name = readName();

    if (name.isEmpty())
        return Result::malformed;

    ++m_numElements;

    for (int numAttributes = 0;; ++numAttributes)
    {
        skipSpace();

        if (startsWith ("/>"))
        {
            m_p += 2;
            isEmptyElement = true;
            return Result::ok;
        }

        if (*m_p == '>')
        {
            ++m_p;
            isEmptyElement = false;
            return Result::ok;
        }

        if (numAttributes == maxAttributes)
            return Result::tooManyAttributes;

        if (readName().isEmpty())
            return Result::malformed;

        skipSpace();

        if (*m_p != '=')
            return Result::malformed;

        ++m_p;
        skipSpace();

        const auto quote = *m_p;

        if (quote != '"' && quote != '\'')
            return Result::malformed;

        const auto valueStart = ++m_p;
        juce::int64 references = 0;

        while (*m_p != quote)
        {
            if (*m_p == 0)
                return Result::malformed;

            if (*m_p == '&')
            {
                if (! readReference())
                    return Result::malformed;

                ++references;
            }
            else
            {
                ++m_p;
            }
        }

        m_attributeWork += references * (juce::int64) (m_p.getAddress() - valueStart.getAddress());

        if (m_attributeWork > maxAttributeWork)
            return Result::costlyAttribute;

        ++m_p; // the closing quote
    }
}

XmlShapeCheck::Result XmlShapeCheck::readRootElement()
{
    // Each open element with what it holds so far: text other than white space, and elements.
    struct Open
    {
        juce::String name;
        bool text = false;
        bool elements = false;
    };

    std::vector<Open> open;
    juce::String name;
    bool isEmptyElement = false;

    if (const auto result = readStartTag (name, isEmptyElement); result != Result::ok)
        return result;

    if (isEmptyElement)
        return Result::ok;

    open.push_back ({ name });

    // Text in the innermost open element; false when its content would be mixed and may not be.
    const auto holdText = [this, &open]
    {
        open.back().text = true;
        return m_rules.mixedContent || ! open.back().elements;
    };

    // Everything behind the root's end tag is left to the parser, which ignores it.
    while (! open.empty())
    {
        const auto c = *m_p;

        if (c == 0)
            return Result::malformed;

        if (c == '&')
        {
            if (! readReference())
                return Result::malformed;

            if (! holdText())
                return Result::mixedContent;
        }
        else if (c != '<')
        {
            ++m_p;

            if (! isSpace (c) && ! holdText())
                return Result::mixedContent;
        }
        else if (startsWith ("</"))
        {
            m_p += 2;

            if (readName() != open.back().name)
                return Result::malformed;

            skipSpace();

            if (*m_p != '>')
                return Result::malformed;

            ++m_p;
            open.pop_back();
        }
        else if (startsWith ("<!--"))
        {
            m_p += 4;

            if (! skipPast ("-->"))
                return Result::malformed;
        }
        else if (startsWith ("<?"))
        {
            // Inside an element the parser skips a processing instruction, then steps back before
            // it to read the text behind it: it never gets past one that text follows.
            return Result::malformed;
        }
        else if (startsWith ("<![CDATA["))
        {
            m_p += 9;

            if (! skipPast ("]]>"))
                return Result::malformed;

            if (! holdText())
                return Result::mixedContent;
        }
        else
        {
            if (const auto result = readStartTag (name, isEmptyElement); result != Result::ok)
                return result;

            open.back().elements = true;

            if (! m_rules.mixedContent && open.back().text)
                return Result::mixedContent;

            if (! isEmptyElement)
            {
                if ((int) open.size() >= m_rules.depth)
                    return Result::tooDeep;

                open.push_back ({ name });
            }
        }
    }

    return Result::ok;
}

} // namespace kor
