#pragma once

#include "kor/core/RefreshingComponent.h"

namespace qrv
{

// True when there is no root, or when no item is open: of the root's top-level items, or, in
// the readable presentation (readable true), of the children of the first child of the second
// top-level item, where the sections sit.
bool isTreeCollapsed (juce::TreeViewItem* root, bool readable);

// The metadata of the open file as a tree, in raw or readable form.
class MetadataPanel : public kor::RefreshingComponent
{
public:
    MetadataPanel();
    ~MetadataPanel() override;

    bool isCollapsed();

    // Opens every item of a collapsed tree; otherwise restores the default expansion of the
    // readable presentation, or closes the top-level items of the raw one.
    void toggleCollapse();

    juce::TreeView& getTree() noexcept { return m_tree; }
    bool isReadable() const noexcept { return m_readable; }

    void reset() override;
    void refresh (bool force) override;
    void resized() override;

private:
    juce::TreeView m_tree;
    bool m_readable = true;

    JUCE_DECLARE_NON_COPYABLE (MetadataPanel)
};

} // namespace qrv
