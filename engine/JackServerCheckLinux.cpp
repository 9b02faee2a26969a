#include "engine/JackServerCheck.h"

#include <dlfcn.h>
#include <jack/jack.h>

namespace qrv
{

namespace
{
// The JACK library's functions, looked up once in the library the framework loads at run time
// for its JACK device type, so that the program still starts where JACK is not installed.
struct JackLibrary
{
    using Open = jack_client_t* (*) (const char*, jack_options_t, jack_status_t*, ...);
    using Close = int (*) (jack_client_t*);
    using GetPorts = const char** (*) (jack_client_t*, const char*, const char*, unsigned long);
    using Free = void (*) (void*);

    JackLibrary()
    {
        void* handle = ::dlopen ("libjack.so.0", RTLD_LAZY);

        if (handle == nullptr)
            handle = ::dlopen ("libjack.so", RTLD_LAZY);

        if (handle == nullptr)
            return;

        open = reinterpret_cast<Open> (::dlsym (handle, "jack_client_open"));
        close = reinterpret_cast<Close> (::dlsym (handle, "jack_client_close"));
        getPorts = reinterpret_cast<GetPorts> (::dlsym (handle, "jack_get_ports"));
        free = reinterpret_cast<Free> (::dlsym (handle, "jack_free"));
    }

    bool isLoaded() const noexcept { return open != nullptr && close != nullptr && getPorts != nullptr && free != nullptr; }

    Open open = nullptr;
    Close close = nullptr;
    GetPorts getPorts = nullptr;
    Free free = nullptr;
};

const JackLibrary& getJackLibrary()
{
    static const JackLibrary jack;
    return jack;
}
} // namespace

bool jackServerIsDown()
{
    const auto& jack = getJackLibrary();

    if (! jack.isLoaded())
        return false;

    jack_status_t status {};
    auto* client = jack.open ("Quorvel_check", JackNoStartServer, &status);

    if (client == nullptr)
        return (status & JackServerFailed) != 0;

    jack.close (client);
    return false;
}

bool jackServerMayHaveDevices()
{
    const auto& jack = getJackLibrary();

    if (! jack.isLoaded())
        return false;

    jack_status_t status {};
    auto* client = jack.open ("Quorvel_check", JackNoStartServer, &status);

    // Not reached at all: no server runs. Reached but not opened: the server turned the client
    // away.
    if (client == nullptr)
        return (status & JackServerFailed) == 0;

    const char** ports = jack.getPorts (client, nullptr, nullptr, 0);
    const bool hasPorts = ports != nullptr && ports[0] != nullptr;

    if (ports != nullptr)
        jack.free (ports);

    jack.close (client);
    return hasPorts;
}

} // namespace qrv
