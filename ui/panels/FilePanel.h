#pragma once

#include "kor/core/BaseComponent.h"
#include "kor/gui/FileBrowserDialog.h"

#include <functional>
#include <memory>
#include <optional>

namespace qrv
{

// The in-window file browser of the open-file, save-image and export-metadata screens: a title
// strip above the library's file browser dialog. It turns the browser's two outcomes into the
// owner's two callbacks, and keeps the browser's quick-link folders in the settings file (value
// "Folders"), stored before either callback runs and when the panel goes.
class FilePanel : public kor::BaseComponent
{
public:
    // browserFlags: those of juce::FileBrowserComponent (open 1, save 2, files 4, tree view 32,
    // overwrite warning 128). The filter is not owned and may be null. With showFileInfo the
    // browser shows the selected file's information table.
    FilePanel (int browserFlags, const juce::File& initialFile, juce::FileFilter* filter, bool showFileInfo);
    ~FilePanel() override;

    // Set by the owner: a file was chosen, or the user cancelled.
    std::function<void (juce::File)> onFileChosen;
    std::function<void()> onCancel;

    // Writes the browser's quick links to the application's settings file, and the file to disk.
    void saveFolders();
    // Replaces the browser's quick links with the stored ones and refreshes the directory list.
    void loadFolders();

    // The same against a given settings file (null: storing does nothing, loading only refreshes).
    void saveFolders (juce::PropertiesFile* settings);
    void loadFolders (juce::PropertiesFile* settings);

    // The "Folders" element of quick links: one "Folder" per link, its path as text, its display
    // name in "Name".
    static std::unique_ptr<juce::XmlElement> makeFoldersXml (const kor::FolderEntries& links);
    // The quick links of a stored value; nothing when it is not XML or its root is not "Folders".
    // A "Folder" without "Name" is named after its path's last component; one whose path is empty
    // or not absolute is skipped (logged).
    static std::optional<kor::FolderEntries> parseFoldersXml (const juce::String& text);

    // The command table's rows that name and describe the browser's parts, for every browser of
    // the program.
    static kor::FileBrowserDialog::Attributes browserRows();

    kor::FileBrowserDialog& getFileBrowser() noexcept { return *m_fileBrowser; }
    juce::Label& getTitleLabel() noexcept { return m_titleLabel; }
    int getBrowserFlags() const noexcept { return m_browserFlags; }
    const juce::File& getInitialFile() const noexcept { return m_initialFile; }
    juce::FileFilter* getFilter() const noexcept { return m_filter; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override {}

    // The settings key of the quick links.
    static constexpr const char* foldersKey = "Folders";

private:
    std::unique_ptr<kor::FileBrowserDialog> m_fileBrowser;
    juce::Label m_titleLabel;
    juce::Rectangle<int> m_titleArea;
    const int m_browserFlags;
    const juce::File m_initialFile;
    juce::FileFilter* const m_filter;

    JUCE_DECLARE_NON_COPYABLE (FilePanel)
};

} // namespace qrv
