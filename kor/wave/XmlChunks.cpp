#include "kor/core/Logger.h"
#include "kor/wave/ChunkParsers.h"
#include "kor/wave/ChunkReading.h"
#include "kor/wave/PropertyList.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace kor
{

namespace
{
//==================================================================================================
// The XML of "axml", "_pmx" and "ixml" comes from the file, and the framework's parser recurses
// once per element level, expands entities declared in a document type, sizes a binary block by a
// number in the text and finds an element's attributes by walking a list. So a document is parsed
// only when it is at most this large, nests at most this deep (real iXML, ADM and XMP documents
// stay below ten levels) and has no element with more attributes than this; its document type
// declaration is left out, and a base-64 block is decoded only when its byte count fits its text.
constexpr juce::uint32 maxXmlChunkSize = 16 * 1024 * 1024;
constexpr int maxXmlDepth = 64;
constexpr int maxXmlAttributes = 256;

// "chna": two 16-bit counts, then 40-byte records.
constexpr juce::int64 chnaHeaderSize = 4;
constexpr int chnaRecordSize = 40;

// Text fields of a chna record: offset and width.
struct ChnaField { const char* key; int offset; int width; };
constexpr ChnaField chnaTextFields[] = {
    { "audiotrack_uid", 2, 12 },
    { "audiotrack_format_id", 14, 14 },
    { "audiopack_format_id", 28, 11 },
};

// Single-byte characters (Latin-1) up to the first zero byte, at most width of them.
juce::String latin1Field (const juce::uint8* data, int width)
{
    juce::String text;

    for (int i = 0; i < width && data[i] != 0; ++i)
        text += juce::String::charToString ((juce::juce_wchar) data[i]);

    return text;
}

//==================================================================================================
// A check of the document's shape made before the framework parses it. It walks the text the way
// the framework's parser tokenises it (the same name characters, white space, comments,
// processing instructions, CDATA sections and document type) and accepts only well-formed
// element structure: matching end tags, quoted attribute values, and character or entity
// references that cannot swallow markup. On a document it accepts, the framework's parser
// builds exactly the elements the check counted, so the check's depth is the parser's depth.
class XmlShapeCheck
{
public:
    enum class Result { ok, malformed, tooDeep, tooManyAttributes };

    explicit XmlShapeCheck (const juce::String& text) : m_text (text), m_p (text.getCharPointer()) {}

    // Checks the document; on success getTextToParse gives the text without its document type.
    Result check()
    {
        if (! skipMisc())
            return Result::malformed;

        if (startsWith ("<!DOCTYPE") && ! skipDocumentType())
            return Result::malformed;

        if (! skipMisc() || *m_p != '<')
            return Result::malformed;

        return readRootElement();
    }

    juce::String getTextToParse() const
    {
        if (! m_hasDocumentType)
            return m_text;

        return juce::String (m_text.getCharPointer(), m_docTypeStart) + juce::String (m_docTypeEnd);
    }

private:
    using CharPointer = juce::String::CharPointerType;

    // The framework parser's name characters.
    static bool isNameChar (juce::juce_wchar c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';

        if (c < 160)
            return false;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    // Characters an XML document may hold, for character references.
    static bool isXmlChar (juce::int64 c)
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    static bool isSpace (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool startsWith (const char* ascii) const
    {
        return juce::CharacterFunctions::compareUpTo (m_p, juce::CharPointer_ASCII (ascii), (int) std::strlen (ascii)) == 0;
    }

    // Moves behind the next occurrence of the terminator; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto index = m_p.indexOf (juce::CharPointer_ASCII (terminator));

        if (index < 0)
            return false;

        m_p += index + (int) std::strlen (terminator);
        return true;
    }

    void skipSpace()
    {
        while (isSpace (*m_p))
            ++m_p;
    }

    // White space, comments and processing instructions, as the parser skips them between
    // markup; false at an unterminated one.
    bool skipMisc()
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
    bool skipDocumentType()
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
    juce::String readName()
    {
        const auto start = m_p;

        while (isNameChar (*m_p))
            ++m_p;

        return juce::String (start, m_p);
    }

    // "&" followed by a decimal or hexadecimal character reference of an XML character, or by a
    // name and ";". The parser takes a named reference it does not know as text.
    bool readReference()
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
            return digits > 0 && isXmlChar (value);
        }

        if (readName().isEmpty() || *m_p != ';')
            return false;

        ++m_p;
        return true;
    }

    // A start tag with its attributes; the stream stands at '<'.
    Result readStartTag (juce::String& name, bool& isEmptyElement)
    {
        ++m_p; // '<'
        name = readName();

        if (name.isEmpty())
            return Result::malformed;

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

            if (numAttributes == maxXmlAttributes)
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

            for (++m_p; *m_p != quote;)
            {
                if (*m_p == 0)
                    return Result::malformed;

                if (*m_p == '&')
                {
                    if (! readReference())
                        return Result::malformed;
                }
                else
                {
                    ++m_p;
                }
            }

            ++m_p; // the closing quote
        }
    }

    Result readRootElement()
    {
        std::vector<juce::String> open;
        juce::String name;
        bool isEmptyElement = false;

        if (const auto result = readStartTag (name, isEmptyElement); result != Result::ok)
            return result;

        if (isEmptyElement)
            return Result::ok;

        open.push_back (name);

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
            }
            else if (c != '<')
            {
                ++m_p;
            }
            else if (startsWith ("</"))
            {
                m_p += 2;

                if (readName() != open.back())
                    return Result::malformed;

                skipSpace();

                if (*m_p != '>')
                    return Result::malformed;

                ++m_p;
                open.pop_back();
            }
            else if (startsWith ("<!--") || startsWith ("<?"))
            {
                const bool comment = startsWith ("<!--");
                m_p += comment ? 4 : 2;

                if (! skipPast (comment ? "-->" : "?>"))
                    return Result::malformed;
            }
            else if (startsWith ("<![CDATA["))
            {
                m_p += 9;

                if (! skipPast ("]]>"))
                    return Result::malformed;
            }
            else
            {
                if (const auto result = readStartTag (name, isEmptyElement); result != Result::ok)
                    return result;

                if (! isEmptyElement)
                {
                    if ((int) open.size() >= maxXmlDepth)
                        return Result::tooDeep;

                    open.push_back (name);
                }
            }
        }

        return Result::ok;
    }

    const juce::String& m_text;
    CharPointer m_p;
    bool m_hasDocumentType = false;
    CharPointer m_docTypeStart { nullptr };
    CharPointer m_docTypeEnd { nullptr };
};

//==================================================================================================
// The framework writes a binary block as its byte count, '.', and six bits per character. The
// block is decoded only when the count is a plain number that the characters can fill; the
// framework would otherwise allocate whatever the count says.
std::optional<juce::MemoryBlock> decodeBase64Block (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');

    if (dot < 1 || dot > 10)
        return std::nullopt;

    const auto count = value.substring (0, dot);

    if (! count.containsOnly ("0123456789"))
        return std::nullopt;

    const auto numBytes = count.getLargeIntValue();
    const auto numChars = (juce::int64) value.length() - dot - 1;

    if (numBytes * 8 > numChars * 6)
        return std::nullopt;

    juce::MemoryBlock block;
    block.fromBase64Encoding (value);
    return block;
}

constexpr const char* base64Prefix = "base64:";

juce::ValueTree convertElement (const juce::XmlElement& element, int depth)
{
    if (element.isTextElement())
        return {};

    juce::ValueTree tree { juce::Identifier (element.getTagName()) };

    // Attributes first, in document order, then the text-only child elements, each replacing an
    // earlier value of its name.
    PropertyList properties;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& name = element.getAttributeName (i);
        const auto& value = element.getAttributeValue (i);

        if (name.startsWith (base64Prefix) && name.length() > (int) std::strlen (base64Prefix) && value.containsChar ('.'))
        {
            if (auto block = decodeBase64Block (value))
            {
                properties.set (name.substring ((int) std::strlen (base64Prefix)), juce::var (std::move (*block)));
                continue;
            }
        }

        properties.set (name, value);
    }

    for (const auto* child : element.getChildIterator())
    {
        const auto* firstNode = child->getFirstChildElement();

        if (firstNode != nullptr && firstNode->getNextElement() == nullptr && firstNode->isTextElement())
        {
            // A text-only element is a property of its parent; its own attributes are not kept.
            if (const auto& text = firstNode->getText(); text.isNotEmpty())
                properties.set (child->getTagName(), text);
        }
        else if (depth < maxXmlDepth)
        {
            if (auto subtree = convertElement (*child, depth + 1); subtree.isValid())
                tree.appendChild (subtree, nullptr);
        }
    }

    properties.applyTo (tree);
    return tree;
}

// The chunk's text (UTF-8 up to its first zero byte) parsed and converted as the node's child.
// maxBytes is what the chunk holds; the stream may end before.
bool parseXmlChunk (juce::InputStream& stream, juce::uint32 maxBytes, juce::ValueTree& node)
{
    if (maxBytes > maxXmlChunkSize)
    {
        logFault ("XML chunk of " + juce::String (maxBytes) + " bytes not parsed: larger than "
                  + juce::String (maxXmlChunkSize) + " bytes");
        return false;
    }

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxBytes);

    const auto text = utf8TextUpToZero (bytes.getData(), bytes.getSize());
    XmlShapeCheck shape (text);

    switch (shape.check())
    {
        case XmlShapeCheck::Result::malformed:
            return false;

        case XmlShapeCheck::Result::tooDeep:
            logFault ("XML chunk not parsed: nested deeper than " + juce::String (maxXmlDepth) + " levels");
            return false;

        case XmlShapeCheck::Result::tooManyAttributes:
            logFault ("XML chunk not parsed: an element has more than " + juce::String (maxXmlAttributes) + " attributes");
            return false;

        case XmlShapeCheck::Result::ok:
            break;
    }

    juce::XmlDocument document (shape.getTextToParse());
    document.setEmptyTextElementsIgnored (true);
    const auto root = document.getDocumentElement();

    if (root == nullptr)
        return false;

    const auto tree = xmlToValueTree (*root);

    if (! tree.isValid())
        return false;

    node.appendChild (tree, nullptr);
    return true;
}
} // namespace

bool readChnaChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    node.setProperty ("num_adm_tracks", (int) stream.readShort(), nullptr);
    const auto numRecords = (int) stream.readShort();
    node.setProperty ("num_adm_uids", numRecords, nullptr);

    auto bytesLeft = (juce::int64) size - chnaHeaderSize;
    int k = 0;

    for (; bytesLeft >= chnaRecordSize && k < numRecords; ++k)
    {
        juce::uint8 record[chnaRecordSize];

        if (stream.read (record, chnaRecordSize) < chnaRecordSize)
            return false;

        const auto trackIndex = (int) (juce::int16) juce::ByteOrder::littleEndianShort (record);
        juce::ValueTree track ("ADM_Track_" + juce::String (trackIndex));
        track.setProperty ("track_index", trackIndex, nullptr);

        for (const auto& field : chnaTextFields)
            track.setProperty (field.key, latin1Field (record + field.offset, field.width), nullptr);

        node.appendChild (track, nullptr);
        bytesLeft -= chnaRecordSize;
    }

    // Counts that disagree with the chunk's size are reported, though the records read stay.
    return k == numRecords && bytesLeft == 0;
}

bool readAxmlChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    if (! chunkPassesGate (stream, size, node))
        return false;

    return parseXmlChunk (stream, size, node);
}

void readIxmlChunk (juce::InputStream& stream, juce::uint32 size, juce::ValueTree& node)
{
    parseXmlChunk (stream, size, node);
}

juce::ValueTree xmlToValueTree (const juce::XmlElement& element)
{
    return convertElement (element, 1);
}

} // namespace kor
