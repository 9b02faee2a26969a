#include "ui/panels/MetadataTreeItem.h"

#include "app/QuorvelApplication.h"
#include "kor/gui/Look.h"

#include <cmath>

namespace qrv
{

namespace
{
constexpr float nameFontHeight = 16.0f;
constexpr float valueFontHeight = 15.0f;
constexpr float nodeFontHeight = 17.0f;
constexpr int textInset = 5;
constexpr int valueGap = 10;

// The program's shared look is the default look-and-feel while the application runs.
const kor::Look* sharedLook()
{
    return dynamic_cast<const kor::Look*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

juce::Font fontOf (juce::Typeface::Ptr typeface, float height, int fallbackStyle)
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, fallbackStyle);
}

int widthOf (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

juce::String cutForDisplay (const juce::String& value)
{
    const int length = value.length();

    if (length <= MetadataTreeItem::maxShownCharacters)
        return value;

    // The note first: a row that has fewer lines than its text needs ends early.
    return "[the first " + juce::String (MetadataTreeItem::maxShownCharacters) + " of " + juce::String (length)
           + " characters; a double click copies them all] " + value.substring (0, MetadataTreeItem::maxShownCharacters) + " ...";
}
}

MetadataTreeItem::MetadataTreeItem (juce::ValueTree node, const Colours& colours)
    : m_node (std::move (node)), m_colours (colours)
{
    setUpFonts (nullptr);
}

MetadataTreeItem::MetadataTreeItem (juce::ValueTree node, const MetadataTreeItem& parent)
    : m_node (std::move (node)), m_colours (parent.m_colours)
{
    setUpFonts (&parent);
}

MetadataTreeItem::MetadataTreeItem (const juce::String& propertyName, const juce::String& valueText, const MetadataTreeItem& parent)
    : m_colours (parent.m_colours), m_isProperty (true), m_propertyName (propertyName), m_valueText (valueText),
      m_shownText (cutForDisplay (m_valueText))
{
    setUpFonts (&parent);
}

MetadataTreeItem::~MetadataTreeItem() = default;

void MetadataTreeItem::setUpFonts (const MetadataTreeItem* parent)
{
    if (parent != nullptr)
    {
        m_nameFont = parent->m_nameFont;
        m_valueFont = parent->m_valueFont;
        m_nodeFont = parent->m_nodeFont;
    }
    else
    {
        const auto* look = sharedLook();
        m_nameFont = fontOf (look != nullptr ? look->getMonoBoldTypeface() : nullptr, nameFontHeight, juce::Font::bold);
        m_valueFont = fontOf (look != nullptr ? look->getItalicTypeface() : nullptr, valueFontHeight, juce::Font::italic);
        m_nodeFont = fontOf (look != nullptr ? look->getMonoBoldTypeface() : nullptr, nodeFontHeight, juce::Font::bold);
    }

    m_nameWidth = widthOf (m_nameFont, getName());
}

juce::String MetadataTreeItem::getName() const
{
    return m_isProperty ? m_propertyName : m_node.getType().toString();
}

juce::String MetadataTreeItem::toOneLine (const juce::var& value)
{
    // One character for another in a single pass: a replace of each occurrence in turn would
    // copy the text once per line of a value of millions of lines.
    return value.toString().replaceCharacters ("\n\r\t", "   ");
}

bool MetadataTreeItem::mightContainSubItems()
{
    return m_node.isValid() && (m_node.getNumChildren() > 0 || m_node.getNumProperties() > 0);
}

juce::String MetadataTreeItem::getUniqueName() const
{
    return getName() + m_valueText;
}

void MetadataTreeItem::itemOpennessChanged (bool isNowOpen)
{
    const int previousCount = getNumSubItems();
    clearSubItems();

    if (! isNowOpen || previousCount != 0)
        return;

    auto* parent = getParentItem();
    // The contents of each chunk start closed.
    const bool underChunks = parent != nullptr && parent->getUniqueName() == "Chunks";

    const auto add = [this, underChunks] (MetadataTreeItem* item)
    {
        if (underChunks)
            item->setOpenness (Openness::opennessClosed);

        addSubItem (item);
    };

    for (int i = 0; i < m_node.getNumProperties(); ++i)
    {
        const auto name = m_node.getPropertyName (i);
        add (new MetadataTreeItem (name.toString(), toOneLine (m_node.getProperty (name)), *this));
    }

    for (const auto& child : m_node)
        add (new MetadataTreeItem (child, *this));
}

int MetadataTreeItem::getItemHeight (int width) const
{
    m_numLines = 1;

    if (m_shownText.isEmpty())
        return lineHeight;

    if (m_shownWidth < 0)
        m_shownWidth = widthOf (m_valueFont, m_shownText);

    const int valueWidth = m_shownWidth;
    const int room = width - m_nameWidth - valueGap;

    if (room >= valueWidth || room <= 0)
        return lineHeight;

    m_numLines = juce::jmax (1, (valueWidth + room - 1) / room);
    return lineHeight * m_numLines;
}

void MetadataTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    const bool isItemSelected = isSelected();

    if (isItemSelected)
    {
        g.setGradientFill (juce::ColourGradient (m_colours.highlight, (float) width * 0.5f, 0.0f,
                                                 juce::Colour (0x00ffffff), (float) width, 0.0f, false));
        g.fillRect (0, 0, width, height);
    }

    const auto text = isItemSelected ? m_colours.selectedText : m_colours.itemText;

    if (! m_isProperty)
    {
        g.setColour (text);
        g.setFont (m_nodeFont);
        g.drawText (getName(), textInset, 0, width - textInset, height, juce::Justification::centredLeft, true);
        return;
    }

    const int labelWidth = juce::jmin (m_nameWidth + textInset, width - textInset);
    const juce::Rectangle<int> labelArea (textInset, 0, labelWidth, height);
    const juce::Rectangle<int> valueArea (labelWidth + textInset, 0, width - textInset - labelWidth, height);

    g.setColour (isItemSelected ? m_colours.selectedText : m_colours.label);
    g.setFont (m_nameFont);

    if (m_numLines <= 1)
    {
        g.drawText (m_propertyName, labelArea, juce::Justification::centredLeft, true);
        g.setColour (text);
        g.setFont (m_valueFont);
        g.drawText (m_shownText, valueArea, juce::Justification::centredLeft, true);
        return;
    }

    g.drawText (m_propertyName, labelArea, juce::Justification::topLeft, true);
    g.setColour (text);
    g.setFont (m_valueFont);
    g.drawFittedText (m_shownText, valueArea, juce::Justification::topLeft, m_numLines, 1.0f);
}

juce::String MetadataTreeItem::getCopiedText() const
{
    // The value alone, as the message says: a label glued to its value ("ProjectNewcomer
    // Project") is no value to paste anywhere. A node item has no value: its type is copied.
    return m_isProperty ? m_valueText : getName();
}

void MetadataTreeItem::itemDoubleClicked (const juce::MouseEvent&)
{
    juce::SystemClipboard::copyTextToClipboard (getCopiedText());

    if (QuorvelApplication::hasApp())
        QuorvelApplication::flashStatus ("Value copied to clipboard.", false);
}

} // namespace qrv
