#include "kor/audio/RelayDevice.h"

#include "support/HeadlessAudioDevice.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Hears of the stop as the device manager does: with a system call that a cancel acts on (the
// manager posts a message to the window thread); here a read of a pipe that the test feeds.
struct PipeStopCallback : public juce::AudioIODeviceCallback
{
    PipeStopCallback() { ok = ::pipe (fds) == 0; }
    ~PipeStopCallback() override
    {
        ::close (fds[0]);
        ::close (fds[1]);
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int, const juce::AudioIODeviceCallbackContext&) override {}
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}

    void audioDeviceStopped() override
    {
        entered.store (true);
        char byte = 0;
        [[maybe_unused]] const auto got = ::read (fds[0], &byte, 1);
        finished.store (true);
    }

    bool ok = false;
    int fds[2] { -1, -1 };
    std::atomic<bool> entered { false }, finished { false };
};
} // namespace

// A device whose server ends stops by itself on a thread of the sound library's, which the library
// may cancel meanwhile (a close of its client from another thread): the callback hears of the stop
// to its end, and the library's wait for its thread ends with it.
TEST (RelayDevice, AStopTheDeviceBringsIsHeardToItsEndWhenItsThreadIsCancelled)
{
    auto headless = std::make_unique<qrvtest::HeadlessAudioDevice> ("Headless Stereo", 2, false);
    auto* inner = headless.get();
    kor::RelayDevice device (std::move (headless));
    ASSERT_TRUE (device.open ({}, 3, 48000.0, 512).isEmpty());

    PipeStopCallback callback;
    ASSERT_TRUE (callback.ok);
    device.start (&callback);

    std::thread library ([inner]
    {
        // As the JACK library's own threads are: cancelled wherever they are.
        ::pthread_setcanceltype (PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        inner->stop();
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! callback.entered.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    const bool entered = callback.entered.load();

    if (entered)
        ::pthread_cancel (library.native_handle());

    const char byte = 1;
    EXPECT_EQ (::write (callback.fds[1], &byte, 1), 1);
    library.join();

    ASSERT_TRUE (entered) << "the stop never reached the callback";
    EXPECT_TRUE (callback.finished.load()) << "the thread was cancelled inside the callback";
}
