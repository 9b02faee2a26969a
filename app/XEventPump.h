#pragma once

namespace qrv
{

// Hands the X events that Xlib already holds in its own queue to the framework's handler of the
// display connection.
//
// The framework's message loop calls that handler only when poll() finds the connection's socket
// readable. But every X call that waits for a reply (a sync, a property or attribute read, as the
// framework makes when it brings a window to the front or asks whether it is minimised) reads all
// the events that came before the reply off the socket into Xlib's queue. The socket then looks
// quiet although events wait, and they stay unhandled until some other event arrives: on a quiet
// display for ever, a close request or a key press among them. So code that makes such calls
// outside the handler (start-up, the periodic refresh) calls dispatchQueued when it is done.
class XEventPump
{
public:
    // Runs the framework's handler when Xlib's queue holds events; reads nothing from the
    // connection otherwise. Message thread only; does nothing without a display.
    static void dispatchQueued();

    // The number of events waiting in Xlib's queue, 0 without a display.
    static int countQueued();
};

} // namespace qrv
