#pragma once

#include "kor/core/CommandEntry.h"
#include "kor/core/ProductInfo.h"
#include "kor/gui/ColourIds.h"
#include "kor/gui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kor
{

// The library's About view: the product's title and maker, a table of information rows about the
// build and the machine, a table of credits, a notice line and a footer, with the product logo, a
// second image, the update offer (update and dismiss buttons) and a row of action buttons. Its
// owner sets the bounds, adds the action buttons and supplies what they do.
class AboutComponent : public juce::Component, public AboutComponentColourIds
{
public:
    struct Properties
    {
        int rowHeight = 25;                // one table row; also the gap between the tables and below the credits
        int sideMargin = 10;               // horizontal inset of title, tables and notice; right margin of the buttons
        int titleHeight = 50;
        float titleFontHeight = 35.0f;
        float subtitleFontHeight = 14.0f;  // "by" and the maker name
        int buttonRowHeight = 45;
        int buttonGap = 10;                // left of the close button
        float footerFontHeight = 12.0f;
        int footerHeight = 25;
        int columnWidth = 90;              // widest action or dismiss button; name column of the tables
        int logoMaxHeight = 370;
        float imageAlpha = 0.6f;           // opacity of the logo and the second image
        float imageHeight = 50.0f;         // largest size of the second image
        float imageWidth = 94.975f;
        const juce::Drawable* logo = nullptr;   // not owned: the component shows a copy
        const juce::Drawable* image = nullptr;  // not owned: the component shows a copy
        CommandEntry logFolderEntry { 92531045, "open_log_folder", "Log Folder", "0", CommandEntry::isElement,
                                      nullptr, nullptr, nullptr, "Open the folder containing the log files.", nullptr };
        CommandEntry webSiteEntry { 92531046, "url_web-site", "Homepage", "0", CommandEntry::isElement,
                                    nullptr, nullptr, nullptr, "Open the Ferrant Audio homepage...", nullptr };
        CommandEntry updateEntry { 92531047, "update", "Update", "0", CommandEntry::isElement,
                                   nullptr, nullptr, nullptr, "Download the latest version...", nullptr };
        CommandEntry dismissEntry { 92531050, "dismiss_update", "Dismiss", "0", CommandEntry::isElement,
                                    nullptr, nullptr, nullptr, "Don't notify me of this update again.", nullptr };
        CommandEntry closeEntry { 92531051, "close_about", "Close", "0", CommandEntry::isElement,
                                  nullptr, nullptr, nullptr, "Close the about screen.", nullptr };
        Look::Metrics metrics;             // replaced by the look's when the look is a kor::Look
    };

    class ActionButton : public juce::TextButton
    {
    public:
        enum Action : int
        {
            webLink = 7,    // opens its web address in the browser
            logFolder = 8,  // runs the owner's log-folder function
            close = 9       // runs the owner's close function
        };

        ActionButton (const juce::String& name, Action action) : juce::TextButton (name), m_action (action) {}

        Action getAction() const noexcept { return m_action; }

    private:
        const Action m_action;

        JUCE_DECLARE_NON_COPYABLE (ActionButton)
    };

    AboutComponent (const ProductInfo& productInfo, const Properties& aboutProperties);
    ~AboutComponent() override;

    // Adds an action button for the row; url is read by web links only.
    ActionButton& addButton (CommandEntry row, ActionButton::Action action, const juce::String& url = {});

    // Enables the close buttons, rebuilds the information rows, lays out and repaints.
    void update();

    // Rebuilds the information rows: version with build date, host, system, processor, memory.
    void updateInfo();

    // A non-empty version text shows "Update to <version> available!" and, unless dismissed,
    // the dismiss button; an empty one hides both.
    void setUpdateAvailable (const juce::String& versionText, bool dismissed);

    const juce::NamedValueSet& getInfoRows() const noexcept { return m_infoRows; }
    const std::vector<std::unique_ptr<ActionButton>>& getActionButtons() const noexcept { return m_actionButtons; }
    juce::Drawable* getLogo() const noexcept { return m_logo.get(); }

    // The computed areas, for owners and tests.
    juce::Rectangle<int> getTitleArea() const noexcept { return m_titleArea; }
    juce::Rectangle<int> getButtonArea() const noexcept { return m_buttonArea; }
    juce::Rectangle<int> getInfoArea() const noexcept { return m_infoArea; }
    juce::Rectangle<int> getCreditsArea() const noexcept { return m_creditsArea; }
    juce::Rectangle<int> getNoticeArea() const noexcept { return m_noticeArea; }
    juce::Rectangle<int> getFooterArea() const noexcept { return m_footerArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Public to the owner; an empty function does nothing.
    std::function<void()> m_onOpenLogFolder;
    std::function<void()> m_onUpdate;  // by default opens the product's page on the maker's web site
    std::function<void()> m_onClose;

    ProductInfo m_product;
    Properties m_properties;           // the owner may replace rows and re-apply them to the two buttons
    juce::NamedValueSet m_infoRows;
    juce::NamedValueSet m_credits;     // call resized after changing them
    std::vector<std::unique_ptr<ActionButton>> m_actionButtons;
    std::unique_ptr<juce::Drawable> m_logo;
    std::unique_ptr<juce::Drawable> m_image;  // the owner may replace it, then calls resized
    juce::String m_noticeText;                // repaint after changing it
    juce::TextButton m_updateButton;
    juce::TextButton m_dismissButton;         // its click is set by the owner

private:
    void drawTable (juce::Graphics& g, juce::Rectangle<int> area, const juce::NamedValueSet& rows) const;

    juce::Font m_boldFont;
    juce::Font m_italicFont;
    juce::Rectangle<int> m_titleArea, m_buttonArea, m_infoArea, m_creditsArea, m_noticeArea, m_footerArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

} // namespace kor
