#include "kor/gui/DefaultLook.h"
#include "kor/gui/FileChooserWindow.h"
#include "look/QuorvelLook.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

// What a chooser called back with, and how often.
struct Answers
{
    std::function<void (const juce::File&)> record()
    {
        return [this] (const juce::File& file)
        {
            ++count;
            last = file;
        };
    }

    int count = 0;
    juce::File last { "/never/called/back" };
};

bool isShown (const kor::FileChooserWindow& chooser)
{
    return qrvtest::runMessageLoopUntil ([&] { return chooser.getWindow() != nullptr && chooser.getWindow()->isShowing(); }, 5000);
}

bool answered (const Answers& answers, int count)
{
    return qrvtest::runMessageLoopUntil ([&] { return answers.count == count; }, 5000);
}
} // namespace

// In save mode an existing file is asked about (on the action button) only with the overwrite
// flag; Escape withdraws the question and then cancels. The window shows only the patterns' files.
TEST (FileChooserWindow, SaveModeAsksBeforeReplacingOnlyWhenWarned)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    qrvtest::FixtureFolder folder;
    const auto existing = folder.file ("take.mxs");
    ASSERT_TRUE (existing.replaceWithText ("1|0;0|1"));
    ASSERT_TRUE (folder.file ("take.wav").replaceWithText ("x"));

    struct Case { const char* name; int flags; bool asks; };
    const Case cases[] = {
        { "warned", saveFlags | juce::FileBrowserComponent::warnAboutOverwriting, true },
        { "not warned", saveFlags, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kor::FileChooserWindow chooser ("Save state", existing, "*.mxs");
        Answers answers;
        chooser.launchAsync (c.flags, answers.record());
        ASSERT_TRUE (isShown (chooser));
        EXPECT_EQ (chooser.getWindow()->getName(), "Save state");

        auto& dialog = *chooser.getDialog();
        ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return ! dialog.m_browser.getListing().isLoading(); }, 5000));
        ASSERT_EQ (dialog.m_browser.getListing().size(), 1);
        EXPECT_EQ (dialog.m_browser.getListing()[0].name, "take.mxs");

        dialog.accept();

        if (c.asks)
        {
            EXPECT_TRUE (dialog.isQuestionPending());
            EXPECT_TRUE (chooser.getDialog()->getActionButton().getButtonText().contains ("Overwrite"));
            chooser.getWindow()->escapeKeyPressed();
            EXPECT_FALSE (dialog.isQuestionPending());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            ASSERT_EQ (answers.count, 0) << "the question was answered for the user";
            ASSERT_NE (chooser.getWindow(), nullptr);

            chooser.getWindow()->escapeKeyPressed();
            ASSERT_TRUE (answered (answers, 1));
            EXPECT_EQ (answers.last, juce::File()) << "Escape with no question pending cancels";
            EXPECT_EQ (chooser.getWindow(), nullptr);

            chooser.launchAsync (c.flags, answers.record());
            ASSERT_TRUE (isShown (chooser));
            chooser.getDialog()->accept();
            chooser.getDialog()->accept();
            ASSERT_TRUE (answered (answers, 2));
        }
        else
        {
            ASSERT_TRUE (answered (answers, 1));
        }

        EXPECT_EQ (answers.last, existing);
        EXPECT_EQ (chooser.getWindow(), nullptr);
    }
}

// A chooser replaced by a later launch, or destroyed while shown, never calls back; one whose
// callback destroys it (as an owner that launches the next chooser does) calls back once.
TEST (FileChooserWindow, ReplacedOrDestroyedChoosersCallBackNoMore)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    qrvtest::FixtureFolder folder;
    const auto state = folder.file ("state.mxs");
    ASSERT_TRUE (state.replaceWithText ("1|0;0|1"));
    const auto topLevelBefore = juce::TopLevelWindow::getNumTopLevelWindows();

    Answers first, second;
    auto chooser = std::make_unique<kor::FileChooserWindow> ("Load state", folder.getFolder(), "*.mxs");
    chooser->launchAsync (openFlags, first.record());
    ASSERT_TRUE (isShown (*chooser));
    chooser->launchAsync (openFlags, second.record());
    ASSERT_TRUE (isShown (*chooser));
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), topLevelBefore + 1) << "the replaced window stayed";

    // In open mode a name that is not there does not close the window.
    chooser->getDialog()->m_browser.setFileName ("missing.mxs");
    chooser->getDialog()->accept();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (second.count, 0);

    chooser->getDialog()->m_browser.setFileName ("state.mxs");
    chooser->getDialog()->accept();
    ASSERT_TRUE (answered (second, 1));
    EXPECT_EQ (second.last, state);

    // Destroyed while shown.
    chooser->launchAsync (openFlags, second.record());
    ASSERT_TRUE (isShown (*chooser));
    chooser.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (first.count, 0);
    EXPECT_EQ (second.count, 1);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), topLevelBefore);

    // Destroyed by its own callback; blank patterns offer every file, as the framework's chooser.
    chooser = std::make_unique<kor::FileChooserWindow> ("Load state", folder.getFolder(), " ");
    int calls = 0;
    chooser->launchAsync (openFlags, [&] (const juce::File& file)
    {
        ++calls;
        EXPECT_EQ (file, juce::File());
        chooser.reset();
    });
    ASSERT_TRUE (isShown (*chooser));
    EXPECT_TRUE (chooser->getFilter()->isFileSuitable (folder.file ("take.wav")));
    chooser->getWindow()->closeButtonPressed();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return calls == 1; }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (chooser, nullptr);
}

// The chooser takes the keys once it shows, with no click: a save's proposed name is selected and
// typed over, Return writes the file really written (through the owner's writer, before the
// window closes) and a write that fails keeps the window up with the reason on its line. Escape
// from the name box cancels.
TEST (FileChooserWindow, TheChooserTakesTheKeysAndWritesBeforeItCloses)
{
    auto holder = kor::DefaultLook<qrv::Look>::getInstance();
    qrvtest::FixtureFolder folder;
    kor::FileChooserWindow chooser ("Save state", folder.file ("mixer.mxs"), "*.mxs");
    chooser.setTargetNaming ([] (const juce::File& f) { return f.withFileExtension (".mxs"); });
    std::vector<juce::File> writes;
    bool failing = true;
    chooser.setWriter ([&] (const juce::File& chosen)
    {
        writes.push_back (chosen);
        return failing ? juce::Result::fail ("Cannot write mixer state [disk full]") : juce::Result::ok();
    });

    Answers answers;
    chooser.launchAsync (saveFlags | juce::FileBrowserComponent::warnAboutOverwriting, answers.record());
    ASSERT_TRUE (isShown (chooser));
    auto& box = chooser.getDialog()->m_browser.getFilenameBox();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return box.hasKeyboardFocus (false); }, 5000));
    EXPECT_EQ (box.getHighlightedText(), "mixer.mxs");

    auto* peer = chooser.getWindow()->getPeer();
    for (const auto c : juce::String ("state"))
        peer->handleKeyPress (juce::KeyPress (c, {}, c));
    EXPECT_EQ (box.getText(), "state");

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return writes.size() == 1; }, 5000));
    EXPECT_EQ (writes.front(), folder.file ("state"));
    EXPECT_EQ (chooser.getDialog()->m_browser.getNotice(), "Cannot write mixer state [disk full]");
    EXPECT_EQ (answers.count, 0);

    failing = false;
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (answered (answers, 1));
    EXPECT_EQ (answers.last, folder.file ("state"));
    EXPECT_EQ (writes.size(), 2u);

    chooser.launchAsync (saveFlags, answers.record());
    ASSERT_TRUE (isShown (chooser));
    auto& again = chooser.getDialog()->m_browser.getFilenameBox();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return again.hasKeyboardFocus (false); }, 5000));
    chooser.getWindow()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (answered (answers, 2));
    EXPECT_EQ (answers.last, juce::File());
}
