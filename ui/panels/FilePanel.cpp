/*
 * Places a title strip above a file browser dialog and carries the dialog's quick links to and
 * from the settings file as XML. The constructor builds the dialog and hooks its two outcomes:
 * both store the links and then pass the result to the owner's callback, and the destructor stores
 * them once more. The constructor loads nothing, so stored links reach the dialog only through a
 * call of loadFolders; a panel closed without one stores whatever links its dialog holds by then.
 */
#include "ui/panels/FilePanel.h"

#include "app/CommandTable.h"
#include "app/QuorvelApplication.h"
#include "app/SettingsGuard.h"
#include "kor/core/Logger.h"
#include "kor/gui/FileInfoComponent.h"
#include "kor/metadata/AudioFileInfo.h"

namespace qrv
{

namespace
{
constexpr int titleHeight = 40;
constexpr float titleFontHeight = 18.0f;
// Tested with a bitwise and, because browser flags come combined: 2 + 4 + 128 = 134 still counts
// as saving.
constexpr int saveModeFlag = juce::FileBrowserComponent::saveMode;

juce::PropertiesFile* applicationSettings()
{
    auto* app = QuorvelApplication::findApp();

    // Asking for the user settings before they have a name (or in a run without them) would
    // make a nameless file.
    if (app == nullptr || app->getApplicationProperties().getStorageParameters().applicationName.isEmpty())
        return nullptr;

    return app->getApplicationProperties().getUserSettings();
}
}

// The thirteen rows that name and describe the browser's parts.
kor::FileBrowserDialog::Attributes FilePanel::browserRows()
{
    kor::FileBrowserDialog::Attributes rows;
    rows.open = commandRow ("open_file");
    rows.save = commandRow ("save_file");
    rows.cancel = commandRow ("cancel_file");
    rows.browser = commandRow ("file_browser");
    rows.fileInfo = commandRow ("file_info_panel");
    rows.fileInfoDivider = commandRow ("file_info_resizer");
    rows.back = commandRow ("back_file");
    rows.forward = commandRow ("forward_file");
    rows.filter = commandRow ("file_filter");
    rows.localDrives = commandRow ("local_drive_list");
    rows.removableDrives = commandRow ("removable_drive_list");
    rows.quickLinks = commandRow ("quick_links");
    rows.networkLinks = commandRow ("network_links");
    return rows;
}

FilePanel::FilePanel (int browserFlags, const juce::File& initialFile, juce::FileFilter* filter, bool showFileInfo)
    : m_titleLabel ("file_browser"), m_browserFlags (browserFlags), m_initialFile (initialFile), m_filter (filter)
{
    // Opaque promises that paint covers the whole area, so nothing behind the panel is drawn;
    // paint keeps this by filling everything first.
    setOpaque (true);

    kor::setComponentInfo (m_titleLabel, commandRow ("file_browser"));
    const juce::String purpose = (browserFlags & saveModeFlag) != 0 ? "Save " : "Open ";
    // A filter described as "Audio files" gives "Open Audio files"; without a filter the title is
    // "Open file" or "Save file".
    m_titleLabel.setText (purpose + (filter != nullptr ? filter->getDescription() : juce::String ("file")),
                          juce::dontSendNotification);

    if (auto* look = kor::Look::of (*this))
        m_titleLabel.setFont (juce::Font (look->getBoldTypeface()).withHeight (titleFontHeight));
    else
        m_titleLabel.setFont (juce::Font (titleFontHeight, juce::Font::bold));

    m_titleLabel.setJustificationType (juce::Justification::centred);

    // Stays null without showFileInfo; otherwise its ownership moves into the dialog below.
    std::unique_ptr<juce::FilePreviewComponent> preview;

    if (showFileInfo)
        preview = std::make_unique<kor::FileInfoComponent<kor::AudioFileInfo>>();

    m_fileBrowser = std::make_unique<kor::FileBrowserDialog> (browserFlags, initialFile, filter, std::move (preview),
                                                              kor::FileBrowserDialog::Properties(), browserRows());

    m_fileBrowser->onCancel = [this]
    {
        saveFolders();

        if (onCancel)
            onCancel();
    };

    m_fileBrowser->onAccept = [this]
    {
        saveFolders();

        // Only the first selected file is handed over, even if several are selected. The owner
        // receives its own copy, and the panel is not used after the call.
        if (onFileChosen)
            onFileChosen (m_fileBrowser->m_browser.getSelectedFile (0));
    };

    addAndMakeVisible (m_titleLabel);
    addAndMakeVisible (*m_fileBrowser);
}

FilePanel::~FilePanel()
{
    // Must come before the reset: saveFolders returns at once when the browser is null, so the
    // other order would lose the last changes to the links.
    saveFolders();
    m_fileBrowser.reset();
}

void FilePanel::saveFolders()
{
    saveFolders (applicationSettings());
}

void FilePanel::loadFolders()
{
    loadFolders (applicationSettings());
}

std::unique_ptr<juce::XmlElement> FilePanel::makeFoldersXml (const kor::FolderEntries& links)
{
    // An empty list still gives a "Folders" element without children. parseFoldersXml reads that
    // back as an empty list, not as nothing, so removing the last link survives a restart.
    auto folders = std::make_unique<juce::XmlElement> ("Folders");

    for (const auto& [folder, name] : links)
    {
        auto* element = folders->createNewChildElement ("Folder");
        element->setAttribute ("Name", name);
        element->addTextElement (folder.getFullPathName());
    }

    return folders;
}

// The two empty-looking results differ for loadFolders: nothing leaves the dialog's present links
// alone, while an empty list replaces them and clears them.
std::optional<kor::FolderEntries> FilePanel::parseFoldersXml (const juce::String& text)
{
    // Hand-edited or damaged: parsed only when its shape is safe for the parser.
    const auto xml = SettingsGuard::parseXmlValue (text, foldersKey);

    // Element names are compared with their case.
    if (xml == nullptr || xml->getTagName() != "Folders")
        return std::nullopt;

    kor::FolderEntries links;

    // The framework's tag-name search ignores case; these names must match exactly.
    for (auto* element : xml->getChildIterator())
    {
        if (element->getTagName() != "Folder")
            continue;

        const auto path = element->getAllSubText();

        // A hand-edited entry can hold anything; only an absolute path names a folder.
        if (! juce::File::isAbsolutePath (path))
        {
            kor::logFault ("Skipping quick link without an absolute path [" + path + "]");
            continue;
        }

        const juce::File folder (path);
        // Only a missing "Name" falls back to the folder: "/music/live" is then shown as "live". A
        // "Name" that is present but empty is kept as it is.
        const auto name = element->hasAttribute ("Name") ? element->getStringAttribute ("Name") : folder.getFileName();
        links.emplace_back (folder, name);
    }

    return links;
}

void FilePanel::saveFolders (juce::PropertiesFile* settings)
{
    if (settings == nullptr || m_fileBrowser == nullptr)
        return;

    const auto folders = makeFoldersXml (m_fileBrowser->getFolderSelection().m_quickLinks);
    // The settings keep the element as text, so it stays owned here and is freed on return.
    settings->setValue (foldersKey, folders.get());

    // Written now rather than after the settings file's delay: the program may be about to go.
    QuorvelApplication::saveSettingsFileNow();
}

void FilePanel::loadFolders (juce::PropertiesFile* settings)
{
    if (m_fileBrowser == nullptr)
        return;

    if (settings != nullptr)
    {
        if (auto links = parseFoldersXml (settings->getValue (foldersKey)))
        {
            auto& selection = m_fileBrowser->getFolderSelection();
            selection.m_quickLinks = std::move (*links);
            // The member must hold the new links before this call, since that same member is what
            // setItems is given.
            selection.setItems (selection.m_quickLinkModel, selection.m_quickLinkList, selection.m_quickLinks);
        }
    }

    m_fileBrowser->m_browser.refresh();
}

void FilePanel::resized()
{
    // The strip gives way in a low panel so that the browser's height never goes negative: height
    // 300 splits into 40 and 260, height 30 into 30 and 0.
    const int t = juce::jmin (getHeight(), titleHeight);
    m_titleArea = { 0, 0, getWidth(), t };
    m_titleLabel.setBounds (m_titleArea);
    m_fileBrowser->setBounds (0, t, getWidth(), getHeight() - t);
}

void FilePanel::paint (juce::Graphics& g)
{
    const auto* look = kor::Look::of (*this);
    // A named local, because the palette reference may point to it until the end of paint.
    const kor::Look::Palette fallback;
    const auto& palette = look != nullptr ? look->getPalette() : fallback;

    g.fillAll (palette[kor::Look::Palette::shade1]);
    g.setColour (palette[kor::Look::Palette::shade2]);
    g.fillRect (m_titleArea);
}

} // namespace qrv
