#pragma once

#include "kor/core/RefreshingComponent.h"

#include <functional>

namespace qrv
{

// A file screen: chooses a file to open or a file to write. Shows its purpose and its start
// folder until the file browser dialog is hosted here; it has no browser dialog yet.
class FilePanel : public kor::RefreshingComponent
{
public:
    // Browser flags of juce::FileBrowserComponent; the filter is not owned.
    FilePanel (int browserFlags, const juce::File& initialFile, juce::FileFilter* filter, bool openMode);
    ~FilePanel() override;

    // A file was chosen.
    std::function<void (juce::File)> onFileChosen;
    // The panel was cancelled or closed.
    std::function<void()> onClose;

    // Reads the stored quick links into the browser; nothing without a browser.
    void loadFolders();

    int getBrowserFlags() const noexcept { return m_browserFlags; }
    const juce::File& getInitialFile() const noexcept { return m_initialFile; }
    juce::FileFilter* getFilter() const noexcept { return m_filter; }

    void paint (juce::Graphics& g) override;
    void refresh (bool force) override;

private:
    int m_browserFlags;
    juce::File m_initialFile;
    juce::FileFilter* m_filter;
    bool m_openMode;

    JUCE_DECLARE_NON_COPYABLE (FilePanel)
};

} // namespace qrv
