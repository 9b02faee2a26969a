/*
 * Checks how a slot owns one popup inside a host component: fill takes the popup over, show puts
 * it in front, and empty or another fill takes it out. Removal has two steps, since the popup
 * leaves the host first and is deleted later from the message queue. The tests therefore watch
 * popups through SafePointers, which turn null on deletion, and run the queue before expecting
 * that.
 */
#include "ui/main/PopupSlot.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using qrv::PopupSlot;

namespace
{

struct Host : public juce::Component
{
    // setSize calls resized() from within the constructor, before a test can set the slot, hence
    // the null check there.
    Host() { setSize (400, 300); }
    void resized() override
    {
        ++layouts;
        if (slot != nullptr)
            slot->layOut();
    }

    PopupSlot* slot = nullptr;
    int layouts = 0;
};

std::unique_ptr<kor::PopupWindow> makePopup (const juce::String& title)
{
    return std::make_unique<kor::PopupWindow> (title, "message", kor::PopupWindow::Properties {});
}

void runQueuedMessages()
{
    // Posted messages run in order, so once this flag is set, whatever was posted earlier has run
    // too, deferred deletions included.
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&reached] { return reached; }, 5000));
}

} // namespace

TEST (PopupSlotTest, ShowsThePopupOverTheWholeHostInFront)
{
    Host host;
    juce::Component other;
    // With a sibling already at index 0, the popup has to be at index 1, the last and so frontmost
    // child.
    host.addAndMakeVisible (other);
    PopupSlot slot (host);
    host.slot = &slot;

    auto& popup = slot.fill (makePopup ("first"));
    slot.show();

    EXPECT_EQ (popup.getParentComponent(), &host);
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (host.getIndexOfChildComponent (&popup), host.getNumChildComponents() - 1);
    EXPECT_EQ (popup.getBounds(), host.getLocalBounds());
    EXPECT_GE (host.layouts, 1);
}

TEST (PopupSlotTest, EmptyingInsideTheCallbackDeletesAfterItReturns)
{
    Host host;
    PopupSlot slot (host);
    host.slot = &slot;

    auto& popup = slot.fill (makePopup ("first"));
    juce::Component::SafePointer<kor::PopupWindow> watched (&popup);
    bool stillAliveAfterEmpty = false;

    popup.setOnClose ([&]
    {
        slot.empty();
        // Still inside the popup's callback: the popup must not be gone yet.
        stillAliveAfterEmpty = watched != nullptr;
    });
    slot.show();

    // triggerClick only posts the click, so the callback runs inside the loop below.
    popup.getCloseButton().triggerClick();
    ASSERT_TRUE (qrvtest::runMessageLoopUntil ([&] { return slot.isEmpty(); }, 5000));
    EXPECT_TRUE (stillAliveAfterEmpty);
    EXPECT_EQ (host.getNumChildComponents(), 0);

    runQueuedMessages();
    EXPECT_EQ (watched, nullptr);
}

TEST (PopupSlotTest, FillingReplacesAndRetiresTheShownPopup)
{
    Host host;
    PopupSlot slot (host);
    host.slot = &slot;

    // A plain reference would dangle once the second fill retires this popup.
    juce::Component::SafePointer<kor::PopupWindow> first (&slot.fill (makePopup ("first")));
    slot.show();
    auto& second = slot.fill (makePopup ("second"));
    slot.show();

    EXPECT_TRUE (slot.holds (&second));
    EXPECT_FALSE (slot.holds (first.getComponent()));
    EXPECT_EQ (host.getNumChildComponents(), 1);

    runQueuedMessages();
    EXPECT_EQ (first, nullptr);
}
