#pragma once

namespace qrv
{

// Whether the JACK server that the program's JACK devices sit behind (the one JACK_DEFAULT_SERVER
// names, else the default one) may have devices although a look at it found none: it runs and
// either turned a client of its own away (a JACK server does so for a moment while another
// server on the machine ends) or shows ports to it. False when no server runs, when it shows no
// port, or where there is no JACK library. Opens and closes a client of its own; any thread.
bool jackServerMayHaveDevices();

// Whether the JACK library is there but no JACK server runs to answer it (as above). Opens and
// closes a client of its own; any thread.
bool jackServerIsDown();

} // namespace qrv
