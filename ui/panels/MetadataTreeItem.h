#pragma once

#include "kor/core/Formatting.h"
#include "kor/gui/IndexedTreeItem.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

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
    // What all items of one tree share: the colours, the fonts and the widths of the names
    // measured so far. The root item makes it; every item below takes the root's, so that the
    // hundreds of thousands of items a big document opens into make no fonts and measure each
    // name once.
    struct Style
    {
        Colours colours;
        juce::Font nameFont, valueFont, nodeFont;
        // Widths in nameFont, rounded up, by the name's text. The key holds its text, so no other
        // name can come to the same address while it is kept.
        std::unordered_map<const void*, int> nameWidths;
        // Names past this many different ones are measured each time: a document of a million
        // different names does not keep a million widths.
        static constexpr size_t maxNameWidths = 4096;
        std::vector<juce::String> measuredNames;

        int widthOfName (const juce::String& name);
    };

    // The item of a node below another, and a property item, in the parent's style.
    MetadataTreeItem (juce::ValueTree node, const MetadataTreeItem& parent);
    MetadataTreeItem (const juce::String& propertyName, const juce::String& valueText, const MetadataTreeItem& parent);

    juce::String getName() const;
    juce::ValueTree m_node;
    mutable int m_numLines = 1;
    std::shared_ptr<Style> m_style;
    bool m_isProperty = false;
    juce::String m_propertyName;
    int m_nameWidth = 0;
    juce::String m_valueText;
    juce::String m_shownText;
    // The width of m_shownText in the value font, rounded up.
    int m_shownWidth = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MetadataTreeItem)
    JUCE_DECLARE_NON_COPYABLE (MetadataTreeItem)
};

} // namespace qrv
