#include "app/XEventPump.h"
#include "support/XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
// A shown window that only notes the close requests it gets.
class NotingWindow : public juce::DocumentWindow
{
public:
    NotingWindow() : juce::DocumentWindow ("Pump", juce::Colours::black, juce::DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (200, 100);
        addToDesktop();
        setVisible (true);
    }

    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;
};
} // namespace

// A call that waits for the display's reply reads the events that came before it into Xlib's
// queue, where the message loop, which waits on the socket, does not look: the pump hands them
// to the framework.
TEST (XEventPump, HandsOnWhatAReplyLeftInXlibsQueue)
{
    qrvtest::XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";

    NotingWindow window;
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    qrv::XEventPump::dispatchQueued();

    ASSERT_TRUE (display.sendCloseRequest (reinterpret_cast<unsigned long> (peer->getNativeHandle())));
    EXPECT_FALSE (window.isMinimised()); // reads a window property: a round trip
    EXPECT_GT (qrv::XEventPump::countQueued(), 0);
    EXPECT_EQ (window.closeRequests, 0);

    qrv::XEventPump::dispatchQueued();
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (qrv::XEventPump::countQueued(), 0);

    // Nothing queued: nothing happens.
    qrv::XEventPump::dispatchQueued();
    EXPECT_EQ (window.closeRequests, 1);
}

// While the message loop hands out posted messages it does not look at the display's socket: a
// close request that has reached the socket meanwhile is handed on by the pump, which the
// periodic refresh runs between messages.
TEST (XEventPump, HandsOnWhatReachedTheSocketWhileTheLoopWasBusy)
{
    qrvtest::XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";

    NotingWindow window;
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    qrv::XEventPump::dispatchQueued();

    // Sent and synced by the other connection: the request waits in this one's socket, unread.
    ASSERT_TRUE (display.sendCloseRequest (reinterpret_cast<unsigned long> (peer->getNativeHandle())));
    EXPECT_EQ (window.closeRequests, 0);

    qrv::XEventPump::dispatchQueued();
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (qrv::XEventPump::countQueued(), 0);
}
