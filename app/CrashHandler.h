#pragma once

namespace qrv
{

// Installs the handler that writes a crash report into the log before the process ends.
void installCrashHandler();

} // namespace qrv
