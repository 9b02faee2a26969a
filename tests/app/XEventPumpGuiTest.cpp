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

// Events wait where the message loop, which polls the socket, does not look: in Xlib's queue,
// where a call that waits for the display's reply reads the events that came before it, and in
// the socket itself while the loop is busy handing out posted messages. The pump hands both to
// the framework.
TEST (XEventPump, HandsOnWhatWaitsInXlibsQueueOrInTheSocket)
{
    qrvtest::XDisplay display;
    ASSERT_TRUE (display.isOpen()) << "no X display";

    NotingWindow window;
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto handle = reinterpret_cast<unsigned long> (peer->getNativeHandle());
    qrv::XEventPump::dispatchQueued();

    // Read into Xlib's queue by a round trip.
    ASSERT_TRUE (display.sendCloseRequest (handle));
    EXPECT_FALSE (window.isMinimised()); // reads a window property: a round trip
    EXPECT_GT (qrv::XEventPump::countQueued(), 0);
    EXPECT_EQ (window.closeRequests, 0);

    qrv::XEventPump::dispatchQueued();
    EXPECT_EQ (window.closeRequests, 1);
    EXPECT_EQ (qrv::XEventPump::countQueued(), 0);

    // Sent and synced by the other connection: the request waits in this one's socket, unread.
    ASSERT_TRUE (display.sendCloseRequest (handle));
    EXPECT_EQ (window.closeRequests, 1);

    qrv::XEventPump::dispatchQueued();
    EXPECT_EQ (window.closeRequests, 2);

    // Nothing waits: nothing happens.
    qrv::XEventPump::dispatchQueued();
    EXPECT_EQ (window.closeRequests, 2);
}
