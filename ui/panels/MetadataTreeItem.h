#pragma once

#include "kor/core/Formatting.h"
#include "kor/gui/IndexedTreeItem.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// One item of the metadata tree view. It shows any value tree without knowing its meaning: a node
// shows its type, each property of a node becomes a leaf that shows the property's name and value
// side by side. Sub-items exist only while an item is open: opening builds them from the node's
// current content, closing deletes them.
class MetadataTreeItem : public kor::IndexedTreeItem
{
public:
    // The six colours of the metadata panel, in record order.
    struct Colours
    {
        juce::Colour itemText;         // node names and values of unselected items
        juce::Colour highlight;        // selection bar
        juce::Colour extra1;           // carried, not drawn
        juce::Colour extra2;           // carried, not drawn
        juce::Colour selectedText;     // all text of a selected item
        juce::Colour label;            // property labels of unselected items
    };

    // Every row is this many pixels per line of its value.
    static constexpr int lineHeight = 20;

    // The most characters of a value that a row shows: measuring and laying out a text costs
    // with its length, and a tag can hold megabytes. The rest is left out of the row, which says
    // so before the value; a double click still copies the whole value.
    static constexpr int maxShownCharacters = kor::maxShownCharacters;

    // The item of a node.
    MetadataTreeItem (juce::ValueTree node, const Colours& colours);
    ~MetadataTreeItem() override;

    bool mightContainSubItems() override;
    // The name followed directly by the value text, with no separator; a node's type alone.
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    // One line, or as many as the value needs beside the name in the width the row gets.
    int getItemHeight (int width) const override;
    void paintItem (juce::Graphics& g, int width, int height) override;
    // Copies getCopiedText to the clipboard; never opens or closes the item.
    void itemDoubleClicked (const juce::MouseEvent& event) override;

    // What a double click copies: a property item's value (as one line), a node item's type.
    juce::String getCopiedText() const;

    bool isProperty() const noexcept { return m_isProperty; }
    const juce::ValueTree& getNode() const noexcept { return m_node; }
    const juce::String& getValueText() const noexcept { return m_valueText; }
    // The value as the row shows it: past maxShownCharacters, a note of the cut and the value's start.
    const juce::String& getShownText() const noexcept { return m_shownText; }
    int getNumLines() const noexcept { return m_numLines; }

    // The value of a property as one line: line feeds, carriage returns and tabs become spaces.
    static juce::String toOneLine (const juce::var& value);

private:
    // The item of a node below another, and a property item: the colours and the fonts are the
    // parent's, made once for the tree rather than for each of the thousands of items a big
    // document opens into.
    MetadataTreeItem (juce::ValueTree node, const MetadataTreeItem& parent);
    MetadataTreeItem (const juce::String& propertyName, const juce::String& valueText, const MetadataTreeItem& parent);

    juce::String getName() const;
    // The fonts of the look, or the parent's when there is one; then the name's width.
    void setUpFonts (const MetadataTreeItem* parent);
    juce::ValueTree m_node;
    mutable int m_numLines = 1;
    Colours m_colours;
    bool m_isProperty = false;
    juce::String m_propertyName;
    int m_nameWidth = 0;
    juce::Font m_nameFont;
    juce::String m_valueText;
    juce::String m_shownText;
    // The width of m_shownText in m_valueFont, rounded up; measured on the first height request.
    mutable int m_shownWidth = -1;
    juce::Font m_valueFont;
    juce::Font m_nodeFont;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MetadataTreeItem)
    JUCE_DECLARE_NON_COPYABLE (MetadataTreeItem)
};

} // namespace qrv
