#pragma once

namespace qrv
{

// Hands the X events that wait unseen to the framework's handler of the display connection.
//
// The framework's message loop calls that handler only when poll() finds the connection's socket
// readable, and only when it gets back to poll(). Events wait unseen in two places:
// - Xlib's queue: every X call that waits for a reply (a sync, a property or attribute read, as
//   the framework makes when it brings a window to the front or asks whether it is minimised)
//   reads all the events that came before the reply off the socket into Xlib's queue. The socket
//   then looks quiet although events wait, and they stay unhandled until some other event
//   arrives: on a quiet display for ever, a close request or a key press among them.
// - the socket, while the loop does not get back to poll(): it hands out every posted message,
//   those posted meanwhile by other threads included, before it looks at the sockets again.
// So code that makes such calls outside the handler (start-up) and the periodic refresh, which
// runs between messages whatever the loop is doing, call dispatchQueued.
class XEventPump
{
public:
    // Runs the framework's handler when events wait in Xlib's queue or have reached the socket.
    // Reads the socket without waiting and sends nothing. Message thread only; does nothing
    // without a display.
    static void dispatchQueued();

    // The number of events waiting in Xlib's queue; when it holds none, those that have reached
    // the socket (read into the queue without waiting). 0 without a display.
    static int countQueued();
};

} // namespace qrv
