#pragma once

#include "kor/gui/FileBrowserDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kor
{

// A file chooser in a window of its own, for where no platform dialog is at hand: the program's
// own open and save dialog under the chooser's title, where the framework would show its own
// browser, whose folder reading holds the window on a long folder. It answers as the framework's
// chooser does: the flags of juce::FileBrowserComponent, the patterns of its wildcard filter, one
// call back with the chosen file or juce::File() when cancelled or closed. Destroying it (or
// replacing it by another) closes its window, which then calls back no more.
class FileChooserWindow
{
public:
    // patterns: as juce::FileChooser takes them ("*.wav;*.aiff"); empty or "*" for any file.
    // attributes: the rows that name the dialog's buttons and parts.
    FileChooserWindow (const juce::String& title, const juce::File& initialFileOrDirectory, const juce::String& patterns,
                       FileBrowserDialog::Attributes attributes = {});
    ~FileChooserWindow();

    // Shows the window and returns at once; onChosen runs once the window is dismissed, on the
    // message thread, and may destroy this chooser. A second launch replaces a window still open
    // without calling it back.
    void launchAsync (int browserFlags, std::function<void (const juce::File&)> onChosen);

    // The file the owner writes for a chosen one, as FileBrowserDialog::setTargetNaming: the file
    // asked about before it is replaced. For the launches after this call.
    void setTargetNaming (std::function<juce::File (const juce::File&)> naming) { m_targetNaming = std::move (naming); }

    // Writes the chosen file before the window closes, for the launches after this call: a
    // failure is said on the window's notice line, naming the file and why, and the window stays
    // for another name. onChosen then hears of the file once it is written.
    void setWriter (std::function<juce::Result (const juce::File&)> write) { m_writer = std::move (write); }

    // The window while it is shown, or null.
    juce::DialogWindow* getWindow() const noexcept;
    FileBrowserDialog* getDialog() const noexcept;
    // The filter made of the patterns for the last launch, or null.
    const juce::FileFilter* getFilter() const noexcept { return m_filter.get(); }

    // Asks whether the file may be replaced ("File already exists", "Overwrite" or "Cancel"), in an
    // alert of the associated component's look with its icon whole, and returns at once;
    // onReplace runs on the message thread only when the answer is "Overwrite".
    static void askBeforeReplacing (const juce::File& file, juce::Component* associated, std::function<void()> onReplace);

    // The window's size before it is fitted to the screen, in pixels.
    static constexpr int defaultWidth = 800;
    static constexpr int defaultHeight = 560;

private:
    class Window;

    void finished (int result);

    const juce::String m_title;
    const juce::File m_initialFile;
    const juce::String m_patterns;
    const FileBrowserDialog::Attributes m_attributes;
    std::unique_ptr<juce::WildcardFileFilter> m_filter;
    std::unique_ptr<Window> m_window;
    std::function<void (const juce::File&)> m_onChosen;
    std::function<juce::File (const juce::File&)> m_targetNaming;
    std::function<juce::Result (const juce::File&)> m_writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileChooserWindow)
};

} // namespace kor
