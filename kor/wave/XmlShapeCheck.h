#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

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
    static constexpr int maxDepth = 64;
    static constexpr int maxAttributes = 256;

    enum class Result { ok, malformed, tooDeep, tooManyAttributes };

    // The text must outlive the check.
    explicit XmlShapeCheck (const juce::String& text);

    Result check();

    // After a successful check: the text to parse, without its document type declaration, whose
    // entities are then never expanded.
    juce::String getTextToParse() const;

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
    CharPointer m_p;
    bool m_hasDocumentType = false;
    CharPointer m_docTypeStart { nullptr };
    CharPointer m_docTypeEnd { nullptr };

    JUCE_DECLARE_NON_COPYABLE (XmlShapeCheck)
};

} // namespace kor
