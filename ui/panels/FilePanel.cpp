#include "ui/panels/FilePanel.h"

namespace qrv
{

FilePanel::FilePanel (int browserFlags, const juce::File& initialFile, juce::FileFilter* filter, bool openMode)
    : m_browserFlags (browserFlags), m_initialFile (initialFile), m_filter (filter), m_openMode (openMode)
{
    setName (openMode ? "open_file_panel" : "save_file_panel");
    setOpaque (true);
}

FilePanel::~FilePanel() = default;

void FilePanel::loadFolders()
{
}

void FilePanel::paint (juce::Graphics& g)
{
    clearDirty();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (16.0f);
    const juce::String purpose = m_openMode ? "Open" : "Save";
    const juce::String filter = m_filter != nullptr ? " (" + m_filter->getDescription() + ")" : juce::String();
    g.drawText (purpose + filter + ": " + m_initialFile.getFullPathName(), getLocalBounds().reduced (10),
                juce::Justification::centred, true);
}

void FilePanel::refresh (bool force)
{
    markDirtyIfForced (force);
    repaintDirtyArea();
}

} // namespace qrv
