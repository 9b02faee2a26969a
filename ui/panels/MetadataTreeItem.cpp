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

const juce::Identifier chunksType { "Chunks" };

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

int MetadataTreeItem::Style::widthOfName (const juce::String& name)
{
    const void* key = name.getCharPointer().getAddress();

    if (const auto found = nameWidths.find (key); found != nameWidths.end())
        return found->second;

    const int width = widthOf (nameFont, name);

    if (nameWidths.size() < maxNameWidths)
    {
        measuredNames.push_back (name);
        nameWidths.emplace (key, width);
    }

    return width;
}

MetadataTreeItem::MetadataTreeItem (juce::ValueTree node, const Colours& colours)
    : m_node (std::move (node)), m_style (std::make_shared<Style>())
{
    const auto* look = sharedLook();
    m_style->colours = colours;
    m_style->nameFont = fontOf (look != nullptr ? look->getMonoBoldTypeface() : nullptr, nameFontHeight, juce::Font::bold);
    m_style->valueFont = fontOf (look != nullptr ? look->getItalicTypeface() : nullptr, valueFontHeight, juce::Font::italic);
    m_style->nodeFont = fontOf (look != nullptr ? look->getMonoBoldTypeface() : nullptr, nodeFontHeight, juce::Font::bold);
    m_nameWidth = m_style->widthOfName (getName());
}

MetadataTreeItem::MetadataTreeItem (juce::ValueTree node, const MetadataTreeItem& parent)
    : m_node (std::move (node)), m_style (parent.m_style)
{
    m_nameWidth = m_style->widthOfName (getName());
}

MetadataTreeItem::MetadataTreeItem (const juce::String& propertyName, const juce::String& valueText, const MetadataTreeItem& parent)
    : m_style (parent.m_style), m_isProperty (true), m_propertyName (propertyName), m_valueText (valueText),
      m_shownText (cutForDisplay (m_valueText))
{
    m_nameWidth = m_style->widthOfName (m_propertyName);
    // Measured now, while the items are made (an opening of everything does that in slices),
    // rather than all at once when the rows are next laid out.
    m_shownWidth = m_shownText.isEmpty() ? 0 : widthOf (m_style->valueFont, m_shownText);
}

MetadataTreeItem::~MetadataTreeItem() = default;

juce::String MetadataTreeItem::getName() const
{
    return m_isProperty ? m_propertyName : m_node.getType().toString();
}

juce::String MetadataTreeItem::toOneLine (const juce::var& value)
{
    // One character for another in a single pass: a replace of each occurrence in turn would
    // copy the text once per line of a value of millions of lines. Most values have none, and
    // keep their text as it is, uncopied.
    auto text = value.toString();
    return text.containsAnyOf ("\n\r\t") ? text.replaceCharacters ("\n\r\t", "   ") : text;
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

    // The contents of each chunk start closed.
    const auto* parent = dynamic_cast<const MetadataTreeItem*> (getParentItem());
    const bool underChunks = parent != nullptr && ! parent->m_isProperty && parent->m_node.hasType (chunksType);

    std::vector<std::unique_ptr<kor::IndexedTreeItem>> items;
    items.reserve ((size_t) (m_node.getNumProperties() + m_node.getNumChildren()));

    for (int i = 0; i < m_node.getNumProperties(); ++i)
    {
        const auto name = m_node.getPropertyName (i);
        items.push_back (std::unique_ptr<MetadataTreeItem> (new MetadataTreeItem (name.toString(), toOneLine (m_node.getProperty (name)), *this)));
    }

    for (const auto& child : m_node)
        items.push_back (std::unique_ptr<MetadataTreeItem> (new MetadataTreeItem (child, *this)));

    if (underChunks)
        for (auto& item : items)
            item->setOpenness (Openness::opennessClosed);

    // All in one change of the tree.
    addSubItems (std::move (items));
}

int MetadataTreeItem::getItemHeight (int width) const
{
    m_numLines = 1;

    if (m_shownText.isEmpty())
        return lineHeight;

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
        g.setGradientFill (juce::ColourGradient (m_style->colours.highlight, (float) width * 0.5f, 0.0f,
                                                 juce::Colour (0x00ffffff), (float) width, 0.0f, false));
        g.fillRect (0, 0, width, height);
    }

    const auto text = isItemSelected ? m_style->colours.selectedText : m_style->colours.itemText;

    if (! m_isProperty)
    {
        g.setColour (text);
        g.setFont (m_style->nodeFont);
        g.drawText (getName(), textInset, 0, width - textInset, height, juce::Justification::centredLeft, true);
        return;
    }

    const int labelWidth = juce::jmin (m_nameWidth + textInset, width - textInset);
    const juce::Rectangle<int> labelArea (textInset, 0, labelWidth, height);
    const juce::Rectangle<int> valueArea (labelWidth + textInset, 0, width - textInset - labelWidth, height);

    g.setColour (isItemSelected ? m_style->colours.selectedText : m_style->colours.label);
    g.setFont (m_style->nameFont);

    if (m_numLines <= 1)
    {
        g.drawText (m_propertyName, labelArea, juce::Justification::centredLeft, true);
        g.setColour (text);
        g.setFont (m_style->valueFont);
        g.drawText (m_shownText, valueArea, juce::Justification::centredLeft, true);
        return;
    }

    g.drawText (m_propertyName, labelArea, juce::Justification::topLeft, true);
    g.setColour (text);
    g.setFont (m_style->valueFont);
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
