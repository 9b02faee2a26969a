/*
 * Fills the about screen by hosting a kor::AboutComponent and handing it the product info, logo,
 * technology image, command entries, callbacks and credits. Nearly all of this happens once, in
 * the constructor, and the order matters there: the entries are replaced before the buttons are
 * made from them, and the layout is run again after the last addition. Later the panel just keeps
 * the hosted view at its own size.
 */
#include "ui/main/AboutPanel.h"

#include "app/CommandTable.h"
#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "EmbeddedResources.h"
#include "kor/core/Logger.h"
#include "look/ResourceCache.h"
#include "ui/main/MainComponent.h"

namespace qrv
{

namespace
{
// Ids of rows in the command table. An id that isn't found there raises no error: rowOr quietly
// keeps the default entry.
constexpr int logFolderRow = 16391;
constexpr int homepageRow = 4102;
constexpr int updateRow = 16390;
constexpr int dismissRow = 16393;
constexpr int closeRow = 16384;

kor::AboutComponent::Properties makeProperties()
{
    kor::AboutComponent::Properties properties;
    properties.logo = ResourceCache::getInstance()->getDrawable ("kor_logo_invert_svg", juce::Colours::silver);
    return properties;
}

// The row of the command table, or the About view's own default when the table lacks it.
kor::CommandEntry rowOr (int id, const kor::CommandEntry& fallback)
{
    // The row is returned by value, so the caller can assign the result to the very entry it
    // passed as the fallback.
    if (const auto* row = findCommandEntry (id))
        return *row;

    return fallback;
}

} // namespace

AboutPanel::AboutPanel()
    : m_about (getProductInfo(), makeProperties())
{
    setName ("about_panel");
    const auto product = getProductInfo();

    setTitle ("About");
    setDescription ("This panel contains additional information about " + juce::String (product.name) + ".");
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);

   #if ! JUCE_LINUX
    // The audio driver technology's image and notice; the Linux build has no such driver.
    if (int size = 0; const auto* data = lookupEmbeddedResource ("asio_png", size))
    {
        // The last argument tells the stream not to copy the data, so it reads the embedded bytes
        // in place.
        juce::MemoryInputStream stream (data, static_cast<size_t> (size), false);
        m_techImage.setImage (juce::ImageFileFormat::loadFrom (stream));
    }

    // The view gets a copy with its own alpha and name; m_techImage stays as loaded.
    auto image = m_techImage.createCopy();
    image->setAlpha (m_about.m_properties.imageAlpha);
    image->setName ("tech_logo");
    m_about.addAndMakeVisible (*image);
    // Just the ownership moves here. The drawable stays at its address, so the child added in the
    // line before remains valid. The resized() call then places it, as adding a child doesn't lay
    // out the view.
    m_about.m_image = std::move (image);
    m_about.resized();
    m_about.m_noticeText = "ASIO technology by Steinberg.";
    m_about.repaint();
   #endif

    // A reference, so the rows are written into the hosted view itself. This has to come before
    // setComponentInfo and addButton, which take their entries from here.
    auto& aboutProperties = m_about.m_properties;
    aboutProperties.logFolderEntry = rowOr (logFolderRow, aboutProperties.logFolderEntry);
    aboutProperties.webSiteEntry = rowOr (homepageRow, aboutProperties.webSiteEntry);
    aboutProperties.updateEntry = rowOr (updateRow, aboutProperties.updateEntry);
    aboutProperties.dismissEntry = rowOr (dismissRow, aboutProperties.dismissEntry);
    aboutProperties.closeEntry = rowOr (closeRow, aboutProperties.closeEntry);
    kor::setComponentInfo (m_about.m_updateButton, aboutProperties.updateEntry);
    kor::setComponentInfo (m_about.m_dismissButton, aboutProperties.dismissEntry);

    m_about.m_onOpenLogFolder = []
    {
        // Stays an empty file when there is no application or no logger; the Linux revealLogFile
        // returns at once in that case.
        juce::File logFile;

        if (QuorvelApplication::hasApp())
            if (auto* logger = QuorvelApplication::getApp().getLogger())
                logFile = logger->getLogFile();

        revealLogFile (logFile);
    };

    m_about.m_onClose = []
    {
        if (! QuorvelApplication::hasApp())
            return;

        // Closing doesn't delete this panel; the main component is asked to show its main screen
        // instead.
        if (auto* mainComponent = QuorvelApplication::getMainComponent())
            mainComponent->showFilePanel (MainComponent::Screen::main);
    };

    m_about.addButton (aboutProperties.closeEntry, kor::AboutComponent::ActionButton::close);
    m_about.addButton (aboutProperties.webSiteEntry, kor::AboutComponent::ActionButton::webLink, product.webAddress);
    m_about.addButton (aboutProperties.logFolderEntry, kor::AboutComponent::ActionButton::logFolder);

    addAndMakeVisible (m_about);

    m_about.m_credits.set ("Code", "The " + juce::String (product.name) + " developers of " + product.maker);
    // Laid out once more, because the buttons and credits were added after the earlier call, and
    // that one isn't compiled on Linux.
    m_about.resized();
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::resized()
{
    m_about.setBounds (0, 0, getWidth(), getHeight());
}

} // namespace qrv
