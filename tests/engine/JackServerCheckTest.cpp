#include "engine/JackServerCheck.h"

#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A look that found no device is taken again only while a server runs that shows ports; with no
// server, or after it ended, the look is right, and the server is said to be down.
TEST (JackServerCheck, OnlyARunningServerWithPortsMayHaveDevices)
{
    ::setenv ("JACK_DEFAULT_SERVER", "quorvel_test_no_such_server", 1);
    EXPECT_FALSE (qrv::jackServerMayHaveDevices()) << "no server runs";
    EXPECT_TRUE (qrv::jackServerIsDown()) << "no server runs";

    // The dummy driver's capture ports are there even without playback ports.
    qrvtest::JackServer server (48000, 512, 0);
    ASSERT_TRUE (server.isRunning()) << "jackd with the dummy driver did not start";
    EXPECT_TRUE (qrv::jackServerMayHaveDevices());
    EXPECT_FALSE (qrv::jackServerIsDown());

    server.stop();
    ::setenv ("JACK_DEFAULT_SERVER", server.getName().c_str(), 1);
    EXPECT_FALSE (qrv::jackServerMayHaveDevices()) << "the server ended";
    EXPECT_TRUE (qrv::jackServerIsDown()) << "the server ended";
    ::unsetenv ("JACK_DEFAULT_SERVER");
}
