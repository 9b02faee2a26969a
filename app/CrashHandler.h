#pragma once

namespace qrv
{

// Installs the handler of the fatal signals (SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS):
// it writes a FAULT line naming the signal and a DEBUG line with the stack trace into the log
// (or the debug output while there is no logger), then kills the process. A broken pipe no
// longer ends the process: the write that meets it fails instead. Called first thing at start,
// on the message thread, which also gets the handler's own stack; every other thread of the
// process gets one of its own as it starts, so that a thread that ran out of stack is reported too.
void installCrashHandler();

} // namespace qrv
