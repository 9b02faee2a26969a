#pragma once

#include "kor/core/BaseComponent.h"
#include "kor/core/CommandEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qrv
{

// A page of the settings panel generated from the command table: one section per category of
// its list, holding one editor per row that is marked for the options page, in table order.
class OptionsPanel : public kor::BaseComponent
{
public:
    // An empty list takes every category of the command table, in order of first appearance.
    explicit OptionsPanel (const juce::StringArray& categories);
    ~OptionsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override {}

    // Builds the sections and editors; called once, after the settings panel is made.
    virtual void buildProperties();

    // Appends a choice box for the row to the editors; nothing when there are no choices.
    static void createChoiceProperty (const kor::CommandEntry& entry, const juce::StringArray& choices,
                                      juce::Array<juce::PropertyComponent*>& editors);

    // The fill every settings page shares: entry 2 of the look's palette.
    static void paintPage (juce::Component& page, juce::Graphics& g);

    const juce::StringArray& getCategories() const noexcept { return m_categories; }
    // The panel holding the sections, once they are built; null before.
    juce::PropertyPanel* getPropertyPanel() const noexcept { return m_propertyPanel; }

private:
    juce::ConcertinaPanel m_concertina;
    juce::StringArray m_categories;
    juce::PropertyPanel* m_propertyPanel = nullptr; // owned by the concertina

    JUCE_DECLARE_NON_COPYABLE (OptionsPanel)
};

// The "Options" tab.
class MiscOptionsPanel : public OptionsPanel
{
public:
    MiscOptionsPanel();
};

// The "View" tab.
class ViewOptionsPanel : public OptionsPanel
{
public:
    ViewOptionsPanel();
};

// The "Analysis" tab.
class AnalysisOptionsPanel : public OptionsPanel
{
public:
    AnalysisOptionsPanel();
};

} // namespace qrv
