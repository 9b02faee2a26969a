#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// What an XML shape check (below) accepts.
struct XmlShapeRules
{
    // Element levels accepted; real iXML, ADM and XMP documents stay below ten.
    int depth = 64;
    // A character reference may name any character, not only one an XML document may hold:
    // the framework's writer writes control characters so, and its parser reads them back.
    bool anyCharacterReference = false;
    // An element may hold text (other than white space) beside elements. The framework's writer,
    // asked for one line, fails on an element that follows text (it writes a line break it does
    // not have).
    bool mixedContent = true;
};

// A check of an XML document's shape, made before the framework's parser (juce::XmlDocument)
// sees text that comes from a file. The parser recurses once per element level, expands entities
// declared in a document type, finds an element's attributes by walking a list and loops for
// ever on a processing instruction followed by text inside an element; a crafted document could
// exhaust the stack or hang the reader.
//
// The check walks the text the way the parser tokenises it (the same name characters, white
// space, comments, CDATA sections, document type, and processing instructions outside the
// document element, which is the only place the parser gets past them) and accepts only
// well-formed element structure: matching end tags, quoted attribute values, and character or
// entity references that cannot swallow markup. On a document it accepts, the parser builds
// exactly the elements the check counted, so the check's depth is the parser's depth.
class XmlShapeCheck
{
public:
    // Real iXML, ADM and XMP documents stay below ten levels and a few dozen attributes.
    static constexpr int maxDepth = XmlShapeRules {}.depth;
    static constexpr int maxAttributes = 256;
    // The parser builds an attribute value piece by piece, each reference and each run of text
    // between them copying the whole value read so far, so its work on a value grows with the
    // value's references times its length. Real values hold a few references in a few hundred
    // characters, and the largest the program writes itself (its key mappings) stays far below
    // this bound on the whole document's sum, which the parser gets through in well under 0.1 s.
    static constexpr juce::int64 maxAttributeWork = (juce::int64) 1 << 32;

    enum class Result { ok, malformed, tooDeep, tooManyAttributes, mixedContent, costlyAttribute };

    using Rules = XmlShapeRules;

    // The text must outlive the check.
    explicit XmlShapeCheck (const juce::String& text, Rules rules = {});

    Result check();

    // After a successful check: the text to parse, without its document type declaration, whose
    // entities are then never expanded.
    juce::String getTextToParse() const;

    // After the check: whether the document declares a document type.
    bool hasDocumentType() const noexcept { return m_hasDocumentType; }

    // After the check: the elements it met (all of them, on a document it accepts).
    juce::int64 getNumElements() const noexcept { return m_numElements; }

    // The document's element, parsed only when the check accepts its shape; null otherwise, or
    // when the parser refuses it. The check's result goes to `result` when given.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Result* result = nullptr, Rules rules = {});

    // Words on why a shape was refused under the rules, for the log; empty for ok.
    static juce::String describe (Result result, Rules rules = {});

private:
    using CharPointer = juce::String::CharPointerType;

    bool startsWith (const char* ascii) const;
    bool skipPast (const char* terminator);
    void skipSpace();
    bool skipMisc();
    bool skipDocumentType();
    juce::String readName();
    bool readReference();
    Result readStartTag (juce::String& name, bool& isEmptyElement);
    Result readRootElement();

    const juce::String& m_text;
    const Rules m_rules;
    CharPointer m_p;
    bool m_hasDocumentType = false;
    juce::int64 m_attributeWork = 0;
    juce::int64 m_numElements = 0;
    CharPointer m_docTypeStart { nullptr };
    CharPointer m_docTypeEnd { nullptr };

    JUCE_DECLARE_NON_COPYABLE (XmlShapeCheck)
};

} // namespace kor
