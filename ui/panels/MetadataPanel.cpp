#include "ui/panels/MetadataPanel.h"

namespace qrv
{

namespace
{
bool anyOpen (juce::TreeViewItem* parent)
{
    if (parent == nullptr)
        return false;

    for (int i = 0; i < parent->getNumSubItems(); ++i)
        if (parent->getSubItem (i)->isOpen())
            return true;

    return false;
}

void setOpenRecursively (juce::TreeViewItem* item, bool open)
{
    for (int i = 0; i < item->getNumSubItems(); ++i)
    {
        auto* child = item->getSubItem (i);
        child->setOpen (open);
        setOpenRecursively (child, open);
    }
}
}

bool isTreeCollapsed (juce::TreeViewItem* root, bool readable)
{
    if (root == nullptr)
        return true;

    if (! readable)
        return ! anyOpen (root);

    auto* sections = root->getNumSubItems() > 1 ? root->getSubItem (1) : nullptr;
    auto* firstSection = sections != nullptr && sections->getNumSubItems() > 0 ? sections->getSubItem (0) : nullptr;
    return ! anyOpen (firstSection);
}

MetadataPanel::MetadataPanel()
{
    setName ("metadata_panel");
    m_tree.setRootItemVisible (false);
    addAndMakeVisible (m_tree);
}

MetadataPanel::~MetadataPanel()
{
    m_tree.setRootItem (nullptr);
}

bool MetadataPanel::isCollapsed()
{
    return isTreeCollapsed (m_tree.getRootItem(), m_readable);
}

void MetadataPanel::toggleCollapse()
{
    auto* root = m_tree.getRootItem();

    if (root != nullptr)
    {
        if (isCollapsed())
        {
            setOpenRecursively (root, true);
        }
        else if (m_readable)
        {
            // The default expansion: the sections open, their contents closed.
            setOpenRecursively (root, false);

            for (int i = 0; i < root->getNumSubItems(); ++i)
                root->getSubItem (i)->setOpen (true);
        }
        else
        {
            for (int i = 0; i < root->getNumSubItems(); ++i)
                root->getSubItem (i)->setOpen (false);
        }
    }

    repaint();
}

void MetadataPanel::reset()
{
    RefreshingComponent::reset();
    m_tree.setRootItem (nullptr);
}

void MetadataPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

void MetadataPanel::resized()
{
    m_tree.setBounds (getLocalBounds());
}

} // namespace qrv
