#include "ui/main/ToolbarPanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/core/PlaceholderCalls.h"

namespace qrv
{

namespace
{
// Stands in for the row's icon until the drawable cache exists.
std::unique_ptr<juce::Drawable> createPlaceholderImage (const kor::CommandEntry& entry, juce::Colour colour)
{
    auto text = std::make_unique<juce::DrawableText>();
    text->setText (entry.getName().substring (0, 2));
    text->setColour (colour);
    text->setJustification (juce::Justification::centred);
    text->setFontHeight (12.0f);
    text->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f)));
    return text;
}
}

ToolbarPanel::ToolbarPanel()
{
    setName ("toolbar_panel");
    m_toolbar.setName ("toolbar");
    m_toolbar.addDefaultItems (*this);
    addAndMakeVisible (m_toolbar);
}

ToolbarPanel::~ToolbarPanel()
{
    m_toolbar.clear();
}

void ToolbarPanel::editToolbar()
{
    kor::PlaceholderCalls::record ("ToolbarPanel::editToolbar");
}

void ToolbarPanel::getAllToolbarItemIds (juce::Array<int>& ids)
{
    for (const auto& entry : commandTable)
        if (entry.hasFlag (kor::CommandEntry::onToolbar))
            ids.add (entry.id);

    ids.add (separatorBarId);
    ids.add (spacerId);
    ids.add (flexibleSpacerId);
}

void ToolbarPanel::getDefaultItemSet (juce::Array<int>& ids)
{
    ids.addArray (std::initializer_list<int> { 32, separatorBarId, 36, 35, 38, 37, separatorBarId, 1536, 1545, 1537,
                                              flexibleSpacerId, 56, 57 });
}

juce::ToolbarItemComponent* ToolbarPanel::createItem (int itemId)
{
    const auto* entry = findCommandEntry (itemId);

    if (entry == nullptr || ! entry->hasFlag (kor::CommandEntry::onToolbar))
        return nullptr;

    const auto colour = findColour (juce::Toolbar::buttonMouseOverBackgroundColourId).contrasting();
    auto* button = new juce::ToolbarButton (itemId, entry->getName(), createPlaceholderImage (*entry, colour), nullptr);
    kor::setComponentInfo (*button, *entry);

    if (auto* app = dynamic_cast<QuorvelApplication*> (juce::JUCEApplicationBase::getInstance()))
        button->setCommandToTrigger (&app->getCommandManager().getApplicationCommandManager(), itemId, true);

    return button;
}

void ToolbarPanel::resized()
{
    m_toolbar.setBounds (getLocalBounds());
}

void ToolbarPanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

} // namespace qrv
