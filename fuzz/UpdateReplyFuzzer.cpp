// libFuzzer target over a reply of the update server, read as the update check reads it: the
// bytes as text, judged against the version 1.0.0 of this product. The reply is read on a thread
// with a small stack (256 KiB), so that a reply nested deep enough to exhaust the stack of the
// framework's recursive JSON parser crashes here at a length the fuzzer reaches; 16 levels need
// a small part of it. Besides the sanitizers' own checks (the parser's integer overflow on a long
// number is one), every outcome must be consistent: a version only with an up-to-date or newer
// outcome, and newer only when it is.

#include "kor/core/TextBytes.h"
#include "kor/gui/VersionReply.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <pthread.h>

namespace
{
constexpr std::size_t stackBytes = 256 * 1024;

struct Job
{
    const juce::String* text;
    std::optional<kor::VersionReply> reply;
};

void* evaluate (void* argument)
{
    auto& job = *static_cast<Job*> (argument);
    job.reply = kor::VersionReply::evaluate (*job.text, "Quorvel", { 1, 0, 0 });
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = kor::textFromBytes (data, size);
    const kor::VersionTriplet current { 1, 0, 0 };
    Job job { &text, {} };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;

    if (pthread_create (&thread, &attributes, evaluate, &job) != 0)
        __builtin_trap();

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);

    if (! job.reply.has_value())
        return 0;

    const auto& reply = *job.reply;

    switch (reply.state)
    {
        case kor::VersionChecker::newerAvailable:
            if (! (reply.version > current))
                __builtin_trap();
            break;

        case kor::VersionChecker::upToDate:
            if (reply.version > current || reply.version.isZero())
                __builtin_trap();
            break;

        case kor::VersionChecker::noReply:
        case kor::VersionChecker::invalidReply:
            if (! reply.version.isZero())
                __builtin_trap();
            break;

        case kor::VersionChecker::noResult:
            __builtin_trap();
    }

    // Refused for its shape exactly when the shape is one the parser must not read.
    if (reply.failure != (text.trim().isNotEmpty() ? kor::VersionReply::checkShape (text) : juce::String()))
        __builtin_trap();

    return 0;
}
