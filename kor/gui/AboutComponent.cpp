/*
 * Shows a product's about page: a title strip with an update offer, a row of action buttons, two
 * tables, a notice, a footer and up to two images. The constructor sets colours, images and the
 * two update buttons, and addButton appends the action buttons. Changes to the content go through
 * update(), which refreshes the info rows, lays everything out and asks for a repaint. resized()
 * turns the size, the row counts and button visibility into rectangles kept in members, and
 * paint() draws only into those, so a change that affects the layout has to run resized() before
 * it shows correctly.
 */
#include "kor/gui/AboutComponent.h"

#include "kor/core/Logger.h"
#include "kor/gui/ComponentColours.h"
#include "kor/gui/DesktopOpener.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kor
{

namespace
{
// The processor architecture the program was built for, as the OS row names it.
const char* getArchitectureName()
{
   #if defined(__x86_64__) || defined(_M_X64)
    // Chosen when compiling, so an x86 build running on a 64-bit system still says "x86".
    return "x64";
   #elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
   #elif defined(__i386__) || defined(_M_IX86)
    return "x86";
   #elif defined(__arm__)
    return "arm";
   #else
    return "unknown";
   #endif
}

// The minimum horizontal scale of 1.0 keeps letters at their full width: text that is too long is
// shortened or wrapped, not squeezed.
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
               int maximumLines)
{
    g.drawFittedText (text, area, justification, maximumLines, 1.0f);
}
} // namespace

AboutComponent::AboutComponent (const ProductInfo& productInfo, const Properties& aboutProperties)
    : m_product (productInfo), m_properties (aboutProperties)
{
    // Without a Look the metrics handed in with the properties stay in use.
    if (auto* look = Look::of (*this))
    {
        m_properties.metrics = look->getMetrics();
        m_boldFont = juce::Font (look->getBoldTypeface()).withHeight (m_properties.metrics.fontHeight);
        m_italicFont = juce::Font (look->getItalicTypeface()).withHeight (m_properties.metrics.fontHeight);
    }

    // These defaults have to be set before the buttons below are coloured, because findColour
    // reads them there and setColour stores the result as a copy.
    setColourUnlessLookDefines (*this, backgroundColourId, juce::Colours::black);
    setColourUnlessLookDefines (*this, titleTextColourId, juce::Colours::silver);
    setColourUnlessLookDefines (*this, makerTextColourId, juce::Colours::silver.darker (0.4f));
    setColourUnlessLookDefines (*this, footerTextColourId, juce::Colours::grey);
    setColourUnlessLookDefines (*this, valueTextColourId, juce::Colours::silver);
    setColourUnlessLookDefines (*this, linkTextColourId, juce::Colours::blue);
    setColourUnlessLookDefines (*this, dismissTextColourId, juce::Colours::blue);
    setColourUnlessLookDefines (*this, buttonRowColourId, juce::Colours::transparentBlack);
    setColourUnlessLookDefines (*this, footerBackgroundColourId, juce::Colours::black);
    setColourUnlessLookDefines (*this, updateTextColourId, juce::Colours::yellow);

    // Gives the component a drawable of its own, so that the alpha, name and parent set here do
    // not touch the source. A null source gives a null pointer, which resized() checks for. The
    // child list does not own the copy; the returned pointer does.
    const auto addImage = [this] (const juce::Drawable* source, const char* name)
    {
        if (source == nullptr)
            return std::unique_ptr<juce::Drawable>();

        auto copy = source->createCopy();
        copy->setAlpha (m_properties.imageAlpha);
        copy->setName (name);
        addAndMakeVisible (*copy);
        return copy;
    };

    m_logo = addImage (m_properties.logo, "logo_image");
    m_image = addImage (m_properties.image, "vst_logo");

    setComponentInfo (m_updateButton, m_properties.updateEntry);
    m_updateButton.setColour (juce::TextButton::textColourOffId, findColour (updateTextColourId));
    m_updateButton.setColour (juce::TextButton::textColourOnId, findColour (updateTextColourId));
    m_updateButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    m_updateButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    m_updateButton.setButtonText ({});
    // Reads m_onUpdate at click time, so it can be assigned further down in this constructor.
    m_updateButton.onClick = [this]
    {
        if (m_onUpdate)
            m_onUpdate();
    };
    // Added hidden: setUpdateAvailable shows it once there is a version to offer, and resized()
    // gives title space only to visible buttons.
    addChildComponent (m_updateButton);

    setComponentInfo (m_dismissButton, m_properties.dismissEntry);
    m_dismissButton.setColour (juce::TextButton::textColourOffId, findColour (dismissTextColourId));
    m_dismissButton.setColour (juce::TextButton::textColourOnId, findColour (dismissTextColourId));
    m_dismissButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    m_dismissButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    m_dismissButton.setButtonText ("Dismiss");
    addChildComponent (m_dismissButton);

    // The product's page: the maker's web site with the product's name in lower case below it.
    m_onUpdate = [page = juce::URL (juce::String (m_product.webAddress))
                             .getChildURL (juce::String (m_product.name).toLowerCase())]
    {
        openWithDesktop (page);
    };

    // The component still has no size here, so this layout runs with zero width and height; the
    // clamps in resized() have to cope with that.
    update();
    updateInfo();
}

AboutComponent::~AboutComponent() = default;

// Buttons are held by pointer, so the returned reference stays valid when the vector grows. The
// order of the calls matters: apart from the close button, the first one added stands furthest to
// the right.
AboutComponent::ActionButton& AboutComponent::addButton (CommandEntry row, ActionButton::Action action, const juce::String& url)
{
    auto button = std::make_unique<ActionButton> (row.getKey(), action);
    setComponentInfo (*button, row);
    button->setButtonText (row.getName());
    button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button->setColour (juce::TextButton::textColourOffId, findColour (linkTextColourId));

    switch (action)
    {
        case ActionButton::webLink:
            // "User Guide" becomes "url_user_guide". This replaces the component name, so it has
            // to follow setComponentInfo.
            button->setName ("url_" + row.getName().toLowerCase().replaceCharacter (' ', '_'));
            // The url is captured by value, because the caller's string may be gone when the click
            // comes.
            button->onClick = [url]
            {
                if (! openWithDesktop (juce::URL (url)))
                    logFault ("Problem opening URL [" + url + "]");
            };
            break;

        case ActionButton::logFolder:
            // The function is looked up at click time: the owner may set it later.
            button->onClick = [this]
            {
                if (m_onOpenLogFolder)
                    m_onOpenLogFolder();
            };
            break;

        case ActionButton::close:
            // Replaces the row's name set as button text above.
            button->setButtonText ("X");
            button->onClick = [this]
            {
                if (m_onClose)
                    m_onClose();
            };
            break;
    }

    addAndMakeVisible (*button);
    m_actionButtons.push_back (std::move (button));
    // Runs after the button is stored, since resized() derives the shared button width from the
    // number of stored buttons. The local pointer is empty after the move, hence back() below.
    update();
    return *m_actionButtons.back();
}

void AboutComponent::update()
{
    for (auto& button : m_actionButtons)
        if (button->getAction() == ActionButton::close)
            button->setEnabled (true);

    // Has to come before resized(), which takes the height of the info table from the number of
    // rows.
    updateInfo();
    resized();
    repaint();
}

void AboutComponent::updateInfo()
{
    // The set keeps the order in which names are added, and drawTable draws in that order, so the
    // calls below fix the order of the table.
    m_infoRows.clear();

    // The flags ask for the date without the time of day.
    const auto buildDate = juce::Time::getCompilationDate().toString (true, false, false, true);
    m_infoRows.set ("Version", juce::String (m_product.version) + " alpha - " + buildDate);
    m_infoRows.set ("Host (DAW)", juce::PluginHostType().getHostDescription());
    m_infoRows.set ("OS", juce::SystemStats::getOperatingSystemName() + " " + getArchitectureName());
    m_infoRows.set ("CPU", juce::SystemStats::getCpuModel());
    m_infoRows.set ("Memory", juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " Mb");
}

// An empty versionText withdraws the offer. A dismissed offer loses only its Dismiss button; the
// update button stays visible.
void AboutComponent::setUpdateAvailable (const juce::String& versionText, bool dismissed)
{
    if (versionText.isNotEmpty())
    {
        m_updateButton.setButtonText ("Update to " + versionText + " available!");
        m_updateButton.setVisible (true);
        m_dismissButton.setVisible (! dismissed);
    }
    else
    {
        m_updateButton.setButtonText ({});
        m_updateButton.setVisible (false);
        m_dismissButton.setVisible (false);
    }

    // The new text and visibility must be in place first, because the layout measures the button's
    // text and skips hidden buttons.
    update();
}

void AboutComponent::resized()
{
    const auto& p = m_properties;
    const auto& metrics = p.metrics;
    const int W = getWidth();
    const int H = getHeight();

    const int count = static_cast<int> (m_actionButtons.size());
    // The width a button may have at most. With W = 600, a columnWidth of 200 and 5 buttons it is
    // 120; the count includes the close button and hidden ones. Counting at least 1 avoids a
    // division by zero when there are none.
    const int b = juce::jmin (p.columnWidth, W / (count < 2 ? 1 : count));

    // Title strip with the update offer at its right end.
    const int t = juce::jmin (H, p.titleHeight);
    m_titleArea = { 0, 0, W, t };
    // The right edge of the title space still free. Each visible button takes its width off it, so
    // the update button ends where the Dismiss button begins.
    int x = W - juce::jmin (W, p.sideMargin);

    if (m_dismissButton.isVisible())
    {
        const int w = juce::jmin (x, b);
        x -= w;
        m_dismissButton.setBounds (x, 0, w, t);
    }

    if (m_updateButton.isVisible() && x > 0 && t > 0)
    {
        const int w = juce::jmin (x, m_updateButton.getBestWidthForHeight (t));
        x -= w;
        m_updateButton.setBounds (x, 0, w, t);
    }

    // Action buttons, handed out from the right: the close button, a gap, then the others.
    const int r = juce::jmax (0, juce::jmin (H - t, p.buttonRowHeight));
    m_buttonArea = { 0, t, W, r };
    // The free width between the side margins. With W = 600, margins of 10, a close button 30
    // wide, a gap of 20 and b = 120, it goes 580, 550, 530, 410: the close button spans 560 to 590
    // and the next button 420 to 540.
    int f = juce::jmax (0, W - 2 * p.sideMargin);

    for (auto& button : m_actionButtons)
    {
        if (button->getAction() != ActionButton::close)
            continue;

        if (button->isVisible())
        {
            const int w = juce::jmin (f, button->getBestWidthForHeight (r));
            f -= w;
            button->setBounds (p.sideMargin + f, t, w, r);
            f -= juce::jmin (f, p.buttonGap);
        }

        // Only the first close button is placed; a hidden one takes neither width nor gap.
        break;
    }

    for (auto& button : m_actionButtons)
    {
        if (button->getAction() == ActionButton::close || ! button->isVisible())
            continue;

        const int w = juce::jmin (f, b);
        f -= w;
        button->setBounds (p.sideMargin + f, t, w, r);
    }

    // The tables and the notice below the button row.
    int y = t + r;
    int h = H - t - r;

    // Takes height from the top of what is left and never more than that. With 50 left and 100
    // wanted it returns 50, and later blocks get 0 instead of running past the bottom.
    const auto take = [&h, &y] (int wanted)
    {
        const int taken = juce::jmax (0, juce::jmin (h, wanted));
        y += taken;
        h -= taken;
        return taken;
    };

    take (metrics.spacing);

    // Keeps the top of the table, since take() moves y down by the table's height.
    const int infoY = y;
    m_infoArea = { 0, infoY, W, take (p.rowHeight * m_infoRows.size()) };
    take (p.rowHeight);

    const int creditsY = y;
    m_creditsArea = { 0, creditsY, W, take (p.rowHeight * m_credits.size()) };
    take (p.rowHeight);

    m_noticeArea = { 0, y, W, h };

    // Measured from the bottom edge, independent of y, so the notice area above may reach into it.
    const int ft = juce::jmin (H, p.footerHeight);
    m_footerArea = { 0, H - ft, W, ft };

    // The images stand above the footer, the second one in the bottom-right corner.
    const int imagesBottom = H - ft - metrics.spacing;
    const int freeHeight = H - ft - 2 * metrics.spacing;

    if (m_image != nullptr)
    {
        // The width left between the margins can be negative in a narrow window, hence the lower
        // bound of 0.
        const auto w = juce::jmax (0.0f, juce::jmin (static_cast<float> (W - 2 * metrics.margin), p.imageWidth));
        const auto ih = juce::jmax (0.0f, juce::jmin (static_cast<float> (freeHeight), p.imageHeight));
        const juce::Rectangle<float> box (static_cast<float> (W - metrics.margin) - w, static_cast<float> (imagesBottom) - ih, w, ih);

        // A box without area is skipped, and the image keeps its previous transform.
        if (! box.isEmpty())
            m_image->setTransformToFit (box, juce::RectanglePlacement::stretchToFit);
    }

    if (m_logo != nullptr)
    {
        const int w = juce::jmax (0, W - 2 * metrics.margin);
        const int lh = juce::jmax (0, juce::jmin (freeHeight, p.logoMaxHeight));
        const juce::Rectangle<int> box (metrics.margin, imagesBottom - lh, w, lh);

        if (! box.isEmpty())
            m_logo->setTransformToFit (box.toFloat(), juce::RectanglePlacement::xRight);
    }

    repaint();
}

void AboutComponent::paint (juce::Graphics& g)
{
    const auto& p = m_properties;
    const auto& metrics = p.metrics;

    g.fillAll (findColour (backgroundColourId));

    // Title: name and version, then "by" over the maker's name.
    const auto title = m_titleArea.reduced (p.sideMargin, metrics.spacing);
    const auto titleFont = m_boldFont.withHeight (p.titleFontHeight);
    const auto titleText = juce::String (m_product.name) + " " + m_product.version;
    // Rounded up and widened by the spacing, so the title fits and a gap remains before "by": a
    // text 120.3 wide with a spacing of 5 gets 126, or the whole strip if that is narrower.
    const int titleWidth = juce::jmin (title.getWidth(),
                                       static_cast<int> (std::ceil (titleFont.getStringWidthFloat (titleText))) + metrics.spacing);
    const auto titleBox = title.withWidth (titleWidth);

    g.setColour (findColour (titleTextColourId));
    g.setFont (titleFont);
    drawText (g, titleText, titleBox, juce::Justification::centredLeft, 1);

    auto byColumn = title.withLeft (titleBox.getRight());
    byColumn = byColumn.withWidth (juce::jmin (150, byColumn.getWidth()));
    // removeFromTop also shrinks byColumn, which from here on is the lower half and holds the
    // maker's name.
    auto byBox = byColumn.removeFromTop (byColumn.getHeight() / 2);

    g.setColour (findColour (makerTextColourId));
    g.setFont (m_italicFont.withHeight (p.subtitleFontHeight));
    drawText (g, "by", byBox, juce::Justification::bottomLeft, 1);
    drawText (g, m_product.maker, byColumn, juce::Justification::topLeft, 1);

    // resized() reserves the strip even without buttons; it is just not filled then.
    if (! m_actionButtons.empty())
    {
        g.setColour (findColour (buttonRowColourId));
        g.fillRect (m_buttonArea);
    }

    drawTable (g, m_infoArea.reduced (p.sideMargin, 0), m_infoRows);
    drawTable (g, m_creditsArea.reduced (p.sideMargin, 0), m_credits);

    g.setColour (findColour (makerTextColourId));
    g.setFont (juce::Font (metrics.fontHeight));
    drawText (g, m_noticeText, m_noticeArea.reduced (p.sideMargin, 0), juce::Justification::topLeft, 0);

    // Painted after the notice, so the footer covers any notice text that reaches down into it.
    g.setColour (findColour (footerBackgroundColourId));
    g.fillRect (m_footerArea);
}

// The area is a copy that the loop uses up from the top. In an area cut to 50 with rows of 20, the
// third row gets 10 and later ones get no height.
void AboutComponent::drawTable (juce::Graphics& g, juce::Rectangle<int> area, const juce::NamedValueSet& rows) const
{
    const auto& p = m_properties;

    for (const auto& row : rows)
    {
        auto box = area.removeFromTop (juce::jmin (area.getHeight(), p.rowHeight));
        // The name column comes off the left first; the value gets what remains of the row, which
        // may be nothing in a narrow window.
        const auto nameBox = box.removeFromLeft (juce::jmin (box.getWidth(), p.columnWidth));

        g.setColour (findColour (titleTextColourId));
        g.setFont (m_boldFont.withHeight (p.metrics.fontHeight));
        drawText (g, row.name.toString(), nameBox, juce::Justification::centredLeft, 0);

        g.setColour (findColour (valueTextColourId));
        g.setFont (juce::Font (p.metrics.fontHeight));
        drawText (g, row.value.toString(), box, juce::Justification::centredLeft, 0);
    }
}

} // namespace kor
