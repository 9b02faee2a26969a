#include "app/CrashHandler.h"

#include "kor/core/Logger.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// Everything below runs inside the handler of a fatal signal, which may have interrupted any
// code of any thread: the allocator, the logger while it holds its lock, the framework's string
// code. So the handler allocates nothing and takes no lock: it formats into fixed buffers and
// appends its lines to the log file with open(O_APPEND) and write(), as the logger would.

namespace qrv
{

namespace
{
constexpr int maxFrames = 128;
constexpr int fatalSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };

// The handler's own stack, so that a thread that crashed by running out of stack can still
// report it.
alignas (16) char alternateStack[128 * 1024];

// backtrace_symbols_fd ends every frame with a bare line feed; the frames are sent through
// this pipe so that the handler can end them with the log's carriage return and line feed.
int symbolPipe[2] = { -1, -1 };

// The thread whose crash is being reported (0 while none is).
std::atomic<long> reportingThread { 0 };

void writeAll (int fd, const char* data, size_t size) noexcept
{
    while (size > 0)
    {
        const ssize_t written = ::write (fd, data, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return;

        data += written;
        size -= (size_t) written;
    }
}

void writeText (int fd, const char* text) noexcept
{
    writeAll (fd, text, std::strlen (text));
}

// One line of the crash report: into the run's log file with date, time and elapsed time like
// any other line while a kor::Logger is the current logger, or to the debug output (stderr)
// without them before the logger is set up and after shut-down has removed it.
class CrashLine
{
public:
    explicit CrashLine (const char* tagAndSeparator) noexcept
    {
        auto* logger = dynamic_cast<kor::Logger*> (juce::Logger::getCurrentLogger());

        if (logger == nullptr)
        {
            m_fd = STDERR_FILENO;
        }
        else
        {
            const char* path = logger->getLogFilePathForSignalHandler();
            m_fd = path[0] != 0 ? ::open (path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
            m_toLogFile = m_fd >= 0;

            if (! m_toLogFile)
            {
                // Lost, like any line the logger cannot write.
                writeText (STDERR_FILENO, "Problem opening log file: \n");
                return;
            }

            char stamp[64];
            writeAll (m_fd, stamp, logger->stampLineForSignalHandler (stamp, sizeof (stamp)));
        }

        add (tagAndSeparator);
    }

    ~CrashLine()
    {
        if (m_fd < 0)
            return;

        add (m_toLogFile ? "\r\n" : "\n");

        if (m_toLogFile)
            ::close (m_fd);
    }

    void add (const char* text) noexcept
    {
        if (m_fd >= 0)
            writeText (m_fd, text);
    }

    // The system's text of one frame, ended with "\r\n".
    void addFrame (void* frame) noexcept
    {
        if (m_fd < 0)
            return;

        if (symbolPipe[1] < 0)
        {
            backtrace_symbols_fd (&frame, 1, m_fd);
            return;
        }

        backtrace_symbols_fd (&frame, 1, symbolPipe[1]);

        char buffer[512];
        ssize_t got;

        while ((got = ::read (symbolPipe[0], buffer, sizeof (buffer))) > 0 || (got < 0 && errno == EINTR))
        {
            ssize_t runStart = 0;

            for (ssize_t i = 0; i <= got; ++i)
            {
                if (i == got || buffer[i] == '\n')
                {
                    writeAll (m_fd, buffer + runStart, (size_t) (i - runStart));
                    runStart = i + 1;
                }
            }
        }

        add ("\r\n");
    }

private:
    int m_fd = -1;
    bool m_toLogFile = false;

    JUCE_DECLARE_NON_COPYABLE (CrashLine)
};
} // namespace

// Writes the fault line and the stack trace. Not static, so that the trace names it: it is the
// trace's first frame.
__attribute__ ((noinline)) void handleCrash (int signalNumber)
{
    void* frames[maxFrames];
    const int count = backtrace (frames, maxFrames);

    // sigdescr_np gives the same texts as strsignal without touching the locale or allocating.
    const char* description = sigdescr_np (signalNumber);

    {
        CrashLine fault ("FAULT!|");
        fault.add ("CRASHED! ");
        fault.add (description != nullptr ? description : "Unknown error type");
        fault.add ("!");
    }

    CrashLine trace ("DEBUG| ");
    trace.add ("Stack trace:\n");

    for (int i = 0; i < count; ++i)
        trace.addFrame (frames[i]);
}

namespace
{
[[noreturn]] void endProcess (int signalNumber)
{
    ::kill (::getpid(), SIGKILL);
    ::_exit (128 + signalNumber);
}
} // namespace

// The handler of the fatal signals; not static either, so that the trace names it.
void handleCrashSignal (int signalNumber)
{
    const long self = ::syscall (SYS_gettid);
    long expected = 0;

    if (! reportingThread.compare_exchange_strong (expected, self))
    {
        // This thread crashed again inside its own report: end at once. Another thread crashing
        // meanwhile waits for the first report, which ends the process, and ends it itself only
        // if that report never finishes.
        if (expected != self)
        {
            timespec pauseTime { 10, 0 };
            while (::nanosleep (&pauseTime, &pauseTime) != 0 && errno == EINTR)
            {
            }
        }

        endProcess (signalNumber);
    }

    handleCrash (signalNumber);
    endProcess (signalNumber);
}

namespace
{
// A signal handler runs on the stack of the thread the signal is for; a thread that crashed by
// running out of stack has none left for it, and the kernel ends the process without a word
// unless the thread has an alternate signal stack. That is a stack of the thread's own, so every
// thread the process starts gets one from the start to the end of its life (the message thread
// gets the static one above).
constexpr size_t threadSignalStackSize = 128 * 1024;

class ThreadSignalStack
{
public:
    ThreadSignalStack() noexcept
    {
        const auto page = (size_t) ::sysconf (_SC_PAGESIZE);
        m_size = threadSignalStackSize + page;
        // Only the pages a report touches are ever backed by memory.
        m_memory = ::mmap (nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);

        if (m_memory == MAP_FAILED)
        {
            m_memory = nullptr;
            return;
        }

        // A guard page below it: a handler that overran it would otherwise write into whatever
        // lies there.
        ::mprotect (m_memory, page, PROT_NONE);

        stack_t stack {};
        stack.ss_sp = static_cast<char*> (m_memory) + page;
        stack.ss_size = threadSignalStackSize;

        if (::sigaltstack (&stack, &m_previous) != 0)
        {
            ::munmap (m_memory, m_size);
            m_memory = nullptr;
        }
    }

    ~ThreadSignalStack()
    {
        if (m_memory == nullptr)
            return;

        // The stack the thread had before (none, or one a sanitizer's runtime gave it, which that
        // runtime then releases itself).
        ::sigaltstack (&m_previous, nullptr);
        ::munmap (m_memory, m_size);
    }

private:
    void* m_memory = nullptr;
    size_t m_size = 0;
    stack_t m_previous {};

    JUCE_DECLARE_NON_COPYABLE (ThreadSignalStack)
};

using ThreadRoutine = void* (*) (void*);

struct ThreadLaunch
{
    ThreadRoutine routine;
    void* argument;
};

void* runWithSignalStack (void* launchData)
{
    const auto launch = *static_cast<ThreadLaunch*> (launchData);
    delete static_cast<ThreadLaunch*> (launchData);

    // Released when the routine returns, and when the thread ends otherwise (pthread_exit and
    // cancellation unwind through here).
    const ThreadSignalStack stack;
    return launch.routine (launch.argument);
}
} // namespace

} // namespace qrv

// Every thread of the process starts here, whoever starts it: the framework's threads, those of
// the standard library, and those of libraries the program loads (the audio servers' clients).
// The program defines the function, so it comes before the C library's for every caller; the
// thread is made by the C library's (or a sanitizer's) own, and runs its routine with a signal
// stack of its own.
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*routine) (void*),
                               void* argument) noexcept
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, qrv::ThreadRoutine, void*);
    static const auto create = reinterpret_cast<Create> (::dlsym (RTLD_NEXT, "pthread_create"));

    if (create == nullptr)
        return EAGAIN;

    auto* launch = new (std::nothrow) qrv::ThreadLaunch { routine, argument };

    if (launch == nullptr)
        return create (thread, attributes, routine, argument);

    const int result = create (thread, attributes, qrv::runWithSignalStack, launch);

    if (result != 0)
        delete launch;

    return result;
}

namespace qrv
{

void installCrashHandler()
{
    // The first backtrace loads the unwinder's library, which the handler must not have to do.
    void* warmUp[1];
    backtrace (warmUp, 1);

    if (symbolPipe[0] < 0 && ::pipe2 (symbolPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        symbolPipe[0] = symbolPipe[1] = -1;

    // This alternate stack serves the calling thread, the message thread; every other thread gets
    // its own as it starts (pthread_create above).
    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof (alternateStack);
    ::sigaltstack (&stack, nullptr);

    for (const int signalNumber : fatalSignals)
    {
        struct sigaction action {};
        action.sa_handler = handleCrashSignal;
        sigemptyset (&action.sa_mask);
        // Without SA_RESTART, like the other platforms' handler.
        action.sa_flags = SA_ONSTACK;
        ::sigaction (signalNumber, &action, nullptr);
    }

    // A write to a pipe whose reader has gone (an ALSA output that writes into a pipe, a socket
    // closed by its peer) fails with an error the writer handles; by default the signal that
    // comes with it would end the process.
    ::signal (SIGPIPE, SIG_IGN);
}

} // namespace qrv
