/*
 * Assembles the settings screen from pages held as members, added as tabs, with a close button
 * laid over the tab bar. Each page and the button take their component info from a row of the
 * command table, so those ids must exist there. The audio and speakers pages work on the same
 * device manager.
 */
#include "ui/settings/SettingsPanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "kor/gui/ComponentColours.h"

namespace qrv
{

namespace
{
constexpr juce::int32 closeSettingsId = 4143;

const kor::CommandEntry& rowFor (juce::int32 id)
{
    const auto* entry = findCommandEntry (id);
    jassert (entry != nullptr);
    return *entry;
}
} // namespace

SettingsPanel::SettingsPanel()
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      m_audioPage (QuorvelApplication::getAudioProcessor().getDeviceManager()),
      m_speakersPage (QuorvelApplication::getAudioProcessor().getDeviceManager())
{
    setOutline (0);
    setTabBarDepth (tabBarDepth);
    setIndent (0);

    // Both defaults must be in place before findColour reads the tab colour, which is then handed
    // to each tab.
    kor::setColourUnlessLookDefines (*this, backgroundColourId, juce::Colours::darkslategrey);
    kor::setColourUnlessLookDefines (*this, tabColourId, juce::Colours::lightgrey);
    const auto tabColour = findColour (tabColourId);

    struct Tab
    {
        const char* caption;
        juce::Component& page;
        juce::int32 rowId;
    };

    // This order sets the order of the tabs; the declaration order of the members has no part in
    // it.
    const Tab pages[] = {
        { "Options", m_optionsPage, 4108 },  { "View", m_viewPage, 4109 },  { "Analysis", m_analysisPage, 4106 },
        { "Keyboard", m_keyboardPage, 4107 }, { "Audio", m_audioPage, 4105 }, { "Speakers", m_speakersPage, 4128 },
    };

    // The pages are members: the tabbed component must never delete them.
    for (const auto& tab : pages)
    {
        kor::setComponentInfo (tab.page, rowFor (tab.rowId));
        addTab (tab.caption, tabColour, &tab.page, false);
    }

    kor::setComponentInfo (m_closeButton, rowFor (closeSettingsId));

    if (m_closeButton.getButtonText() != "X")
    {
        m_closeButton.setButtonText ("X");
        m_closeButton.repaint();
    }

    m_closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    // Added after the base class has made its tab bar, so the button lies on top of it.
    addAndMakeVisible (m_closeButton);
}

SettingsPanel::~SettingsPanel()
{
    // The tabs hold pointers to the pages, which go before the tabbed component.
    clearTabs();
}

void SettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    juce::TabbedComponent::paint (g);
}

void SettingsPanel::resized()
{
    juce::TabbedComponent::resized();

    // At a width of 400 the button is 25 wide at x 375; at a width of 10 it shrinks to 10 at x 0,
    // so it never starts left of the panel.
    const int side = juce::jmin (getWidth(), tabBarDepth);
    m_closeButton.setBounds (getWidth() - side, 0, side, juce::jmin (getHeight(), tabBarDepth));
}

} // namespace qrv
