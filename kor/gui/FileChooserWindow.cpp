#include "kor/gui/FileChooserWindow.h"

namespace kor
{
namespace
{
constexpr int selectFilesFlag = juce::FileBrowserComponent::canSelectFiles;
constexpr int selectDirectoriesFlag = juce::FileBrowserComponent::canSelectDirectories;
constexpr int warnFlag = juce::FileBrowserComponent::warnAboutOverwriting;

// The framework's chooser window: the header's inset and gap below it, and the least size.
constexpr int headerInset = 6;
constexpr int headerGap = 10;
constexpr int minimumWidth = 300;
constexpr int minimumHeight = 300;

// The framework's chooser shows itself above the other windows when one of them stays on top,
// or it would open hidden behind the program.
bool anyWindowOnTop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isAlwaysOnTop() && c->isShowing())
            return true;

    return false;
}
} // namespace

// The title as the look writes a chooser's header, over the dialog.
class FileChooserWindow::Window : public juce::DialogWindow
{
public:
    Window (const juce::String& title, std::unique_ptr<FileBrowserDialog> dialog)
        : juce::DialogWindow (title, juce::Colours::black, false, true), m_content (title, std::move (dialog))
    {
        setBackgroundColour (findColour (juce::AlertWindow::backgroundColourId));
        setContentNonOwned (&m_content, false);
        setResizable (true, true);
        setResizeLimits (minimumWidth, minimumHeight, 10000, 10000);
    }

    ~Window() override { clearContentComponent(); }

    FileBrowserDialog& getDialog() noexcept { return *m_content.dialog; }

    void closeButtonPressed() override { exitModalState (0); }

    // The window takes the keyboard itself when the desktop hands it the focus after it shows,
    // later than the launch's own grab, which finds it not yet focused: the keys go on to where
    // the user starts.
    void focusGained (FocusChangeType) override
    {
        if (hasKeyboardFocus (false))
            getDialog().takeKeyboardFocus();
    }

    // Escape first withdraws the overwrite question, as the dialog's cancel button does.
    bool escapeKeyPressed() override
    {
        m_content.dialog->cancel();
        return true;
    }

private:
    struct Content : public juce::Component
    {
        Content (const juce::String& title, std::unique_ptr<FileBrowserDialog> browserDialog)
            : juce::Component (title), dialog (std::move (browserDialog))
        {
            addAndMakeVisible (*dialog);
        }

        void paint (juce::Graphics& g) override
        {
            header.draw (g, getLocalBounds().reduced (headerInset).removeFromTop ((int) header.getHeight()).toFloat());
        }

        void resized() override
        {
            header.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), {}),
                                 (float) (getWidth() - 2 * headerInset));
            auto area = getLocalBounds();
            area.removeFromTop (juce::roundToInt (header.getHeight()) + headerGap);
            dialog->setBounds (area);
        }

        void lookAndFeelChanged() override { resized(); }

        std::unique_ptr<FileBrowserDialog> dialog;
        juce::TextLayout header;
    };

    Content m_content;
};

FileChooserWindow::FileChooserWindow (const juce::String& title, const juce::File& initialFileOrDirectory,
                                      const juce::String& patterns, FileBrowserDialog::Attributes attributes)
    : m_title (title),
      m_initialFile (initialFileOrDirectory),
      // As the framework's chooser: no patterns mean any file.
      m_patterns (patterns.containsNonWhitespaceChars() ? patterns : juce::String ("*")),
      m_attributes (std::move (attributes))
{
}

FileChooserWindow::~FileChooserWindow()
{
    // The window's modal state ends with it; its callback finds the window gone and stays quiet.
    m_window.reset();
}

void FileChooserWindow::launchAsync (int browserFlags, std::function<void (const juce::File&)> onChosen)
{
    m_window.reset();
    m_onChosen = std::move (onChosen);

    // As the framework's chooser builds its filter: the patterns for files where files may be
    // chosen, every folder where folders may.
    const auto selectsFiles = (browserFlags & selectFilesFlag) != 0;
    const auto selectsDirectories = (browserFlags & selectDirectoriesFlag) != 0;
    m_filter = std::make_unique<juce::WildcardFileFilter> (selectsFiles ? m_patterns : juce::String(),
                                                           selectsDirectories ? "*" : juce::String(), juce::String());

    auto dialog = std::make_unique<FileBrowserDialog> (browserFlags, m_initialFile, m_filter.get(), nullptr,
                                                       FileBrowserDialog::Properties(), m_attributes);
    dialog->setAsksBeforeOverwriting ((browserFlags & warnFlag) != 0);
    dialog->setTargetNaming (m_targetNaming);

    m_window = std::make_unique<Window> (m_title, std::move (dialog));
    auto& window = *m_window;
    // As the framework's chooser, whose action button stays disabled for a name it cannot take:
    // Return on a missing file in open mode leaves the window open.
    window.getDialog().onAccept = [&window, write = m_writer]
    {
        auto& browser = window.getDialog().m_browser;

        if (! browser.currentFileIsValid())
            return;

        // Written while the window shows, so that a failure is said where the name was given.
        if (write)
        {
            if (const auto written = write (browser.getSelectedFile (0)); written.failed())
            {
                browser.showNotice (written.getErrorMessage());
                return;
            }
        }

        window.exitModalState (1);
    };
    window.getDialog().onCancel = [&window] { window.exitModalState (0); };
    window.setAlwaysOnTop (anyWindowOnTop());
    window.centreAroundComponent (nullptr, defaultWidth, defaultHeight);
    window.setVisible (true);

    juce::Component::SafePointer<Window> shown (&window);
    window.enterModalState (true, juce::ModalCallbackFunction::create ([this, shown] (int result)
    {
        // A window that is gone was closed by its owner's destruction or by a later launch.
        if (shown != nullptr)
            finished (result);
    }), false);

    // Keys typed go to the chooser from the start: the list, or the name to save under.
    window.getDialog().takeKeyboardFocus();
}

void FileChooserWindow::askBeforeReplacing (const juce::File& file, juce::Component* associated, std::function<void()> onReplace)
{
    auto& look = associated != nullptr ? associated->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    std::unique_ptr<juce::AlertWindow> alert (look.createAlertWindow (
        "File already exists", "There's already a file called: " + file.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
        "Overwrite", "Cancel", {}, juce::MessageBoxIconType::WarningIcon, 2, associated));

    if (alert == nullptr)
        return;

    alert->getProperties().set (Look::iconInsideProperty, true);
    alert->setAlwaysOnTop (anyWindowOnTop());

    // The alert deletes itself once answered.
    alert.release()->enterModalState (true, juce::ModalCallbackFunction::create ([onReplace = std::move (onReplace)] (int answer)
    {
        if (answer != 0 && onReplace)
            onReplace();
    }), true);
}

juce::DialogWindow* FileChooserWindow::getWindow() const noexcept
{
    return m_window.get();
}

FileBrowserDialog* FileChooserWindow::getDialog() const noexcept
{
    return m_window != nullptr ? &m_window->getDialog() : nullptr;
}

void FileChooserWindow::finished (int result)
{
    const auto file = result != 0 ? m_window->getDialog().m_browser.getSelectedFile (0) : juce::File();
    auto onChosen = std::move (m_onChosen);
    m_onChosen = nullptr;
    m_window.reset();

    // Last: the callback may destroy this chooser.
    if (onChosen)
        onChosen (file);
}

} // namespace kor
