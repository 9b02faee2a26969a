// Preloaded into the started program by the tests that look at what the window shows while an
// analysis or a search is at work: the file reads of a thread the test names wait for as long as
// the test says, so that whether a picture of the passing state can be taken no longer depends on
// whether the screen or the work is quicker.
//
// QRVTEST_READ_HOLD names a folder; without it every call is only passed on. A thread is known by
// the name the program gives it (pthread_setname_np), whether or not the system keeps that name:
// the kernel keeps 15 characters at most and refuses a longer name outright, so that the threads
// "kor_loudness_thread" and "Ferrant Audio Spectrogram Thread" keep the name of the thread that
// started them, as prctl (PR_GET_NAME) shows. While "<folder>/<name>" exists, each read of that
// thread (read, pread) waits; when that file holds text, only the reads of files whose full path
// begins with the text. The first read held makes "<folder>/<name>.held", by which the test knows
// that the thread has come to the hold. A held read goes on once the hold file is gone, or once
// the juce::Thread it runs on is asked to stop, so that a program told to close, or to drop the
// work for other work, never waits on a hold.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
using ReadFunction = ssize_t (*) (int, void*, size_t);
using PreadFunction = ssize_t (*) (int, void*, size_t, off_t);
using SetNameFunction = int (*) (pthread_t, const char*);
using ShouldExitFunction = bool (*)();

// juce::Thread::currentThreadShouldExit(), which the program exports.
constexpr const char* shouldExitSymbol = "_ZN4juce6Thread23currentThreadShouldExitEv";

const char* holdFolder = nullptr;
ReadFunction nextRead = nullptr;
PreadFunction nextPread = nullptr;
PreadFunction nextPread64 = nullptr;
SetNameFunction nextSetName = nullptr;
ShouldExitFunction shouldExit = nullptr;

// The name this thread was given, '/' made '_' so that it names a file of the folder; empty for
// a thread that was given none. Initial-exec: read on every call, which must not allocate.
__attribute__ ((tls_model ("initial-exec"))) __thread char threadName[64];

template <typename Function>
Function next (Function& kept, const char* name)
{
    // Calls can come before the constructor below has run (other libraries' constructors).
    if (kept == nullptr)
        kept = reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));

    return kept;
}

// The text of the hold file (its first line), or false when there is no hold file.
bool readHold (const char* path, char* text, size_t size)
{
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    // Through the next read: this library's own would come back here.
    const auto got = next (nextRead, "read") (fd, text, size - 1);
    ::close (fd);
    text[got > 0 ? got : 0] = 0;
    text[std::strcspn (text, "\r\n")] = 0;
    return true;
}

bool readsFromPathStartingWith (int fd, const char* start)
{
    char link[64], path[PATH_MAX];
    std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
    const auto length = ::readlink (link, path, sizeof (path) - 1);

    if (length < 0)
        return false;

    path[length] = 0;
    return std::strncmp (path, start, std::strlen (start)) == 0;
}

void waitWhileHeld (int fd)
{
    if (holdFolder == nullptr || threadName[0] == 0)
        return;

    const int savedErrno = errno;
    char hold[PATH_MAX], held[PATH_MAX], text[PATH_MAX];
    std::snprintf (hold, sizeof (hold), "%s/%s", holdFolder, threadName);
    std::snprintf (held, sizeof (held), "%s.held", hold);
    bool marked = false;

    while (! (shouldExit != nullptr && shouldExit()) && readHold (hold, text, sizeof (text)))
    {
        if (text[0] != 0 && ! readsFromPathStartingWith (fd, text))
            break;

        if (! marked)
        {
            const int mark = ::open (held, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);

            if (mark >= 0)
                ::close (mark);

            marked = true;
        }

        const timespec pause { 0, 10 * 1000 * 1000 };
        ::nanosleep (&pause, nullptr);
    }

    errno = savedErrno;
}

__attribute__ ((constructor)) void readTheFolder()
{
    next (nextRead, "read");
    next (nextPread, "pread");
    next (nextPread64, "pread64");
    next (nextSetName, "pthread_setname_np");

    const char* folder = std::getenv ("QRVTEST_READ_HOLD");

    if (folder == nullptr || *folder == 0)
        return;

    shouldExit = reinterpret_cast<ShouldExitFunction> (::dlsym (RTLD_DEFAULT, shouldExitSymbol));
    holdFolder = ::strdup (folder);
}
} // namespace

extern "C" int pthread_setname_np (pthread_t thread, const char* name)
{
    if (holdFolder != nullptr && name != nullptr && ::pthread_equal (thread, ::pthread_self()))
    {
        size_t i = 0;

        for (; name[i] != 0 && i + 1 < sizeof (threadName); ++i)
            threadName[i] = name[i] == '/' ? '_' : name[i];

        threadName[i] = 0;
    }

    const auto setName = next (nextSetName, "pthread_setname_np");
    return setName != nullptr ? setName (thread, name) : ENOSYS;
}

extern "C" ssize_t read (int fd, void* buffer, size_t count)
{
    waitWhileHeld (fd);
    return next (nextRead, "read") (fd, buffer, count);
}

extern "C" ssize_t pread (int fd, void* buffer, size_t count, off_t offset)
{
    waitWhileHeld (fd);
    return next (nextPread, "pread") (fd, buffer, count, offset);
}

extern "C" ssize_t pread64 (int fd, void* buffer, size_t count, off_t offset)
{
    waitWhileHeld (fd);
    return next (nextPread64, "pread64") (fd, buffer, count, offset);
}
