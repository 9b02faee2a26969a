#include "app/CrashHandler.h"

#include "kor/core/Logger.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
struct ChildEnd
{
    bool timedOut = false;
    int signal = 0;   // the signal that ended the child, or 0
    int exitCode = -1;
};

// Runs body in a forked child with its standard error going to errorFile; a child still
// running after timeoutMs is killed and reported as timed out.
ChildEnd runInChild (const std::function<void()>& body, const juce::File& errorFile, int timeoutMs = 20000)
{
    const std::string errorPath = errorFile.getFullPathName().toStdString();
    const pid_t pid = ::fork();

    if (pid == 0)
    {
        const int fd = ::open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2 (fd, STDERR_FILENO);
        body();
        ::_exit (0);
    }

    ChildEnd end;
    int status = 0;

    for (int waited = 0;; waited += 10)
    {
        if (::waitpid (pid, &status, WNOHANG) == pid)
            break;

        if (waited >= timeoutMs)
        {
            end.timedOut = true;
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            break;
        }

        ::usleep (10000);
    }

    if (WIFSIGNALED (status))
        end.signal = WTERMSIG (status);
    else if (WIFEXITED (status))
        end.exitCode = WEXITSTATUS (status);

    return end;
}

// Zero that the compiler cannot see through, so the faults below are real ones.
volatile std::uintptr_t opaqueZero = 0;

void writeThroughNull()
{
    *reinterpret_cast<volatile int*> (opaqueZero) = 1;
}

__attribute__ ((noinline)) int recurseForever (int depth)
{
    volatile char frame[512];
    frame[0] = (char) depth;

    if (depth < 0)
        return 0;

    return recurseForever (depth + 1) + frame[0];
}

void divideByZero()
{
    // Not 1 / x, which the compiler may turn into a comparison.
    volatile int dividend = 7;
    volatile int zero = (int) opaqueZero;
    volatile int result = dividend / zero;
    (void) result;
}

// Runs the program's logger on a file, as the application does after its set-up.
struct ChildLog
{
    explicit ChildLog (const juce::File& file)
    {
        logger.setLogFile (file);
        juce::Logger::setCurrentLogger (&logger);
    }

    kor::Logger logger;
};

const char* const stampPattern = R"(\d\d-\d\d-\d\d\| \d\d:\d\d:\d\d\.\d{3}\| \(\+(\d{3,}ms\)|\d{3,}s \)|\.\.\.\. \))\| )";

// The crash record of a log: the fault line, the stack line with its frames, and nothing after.
void expectCrashRecord (const juce::File& log, const std::string& description)
{
    ASSERT_TRUE (log.existsAsFile());
    const std::string text = log.loadFileAsString().toStdString();
    const std::regex record (std::string ("(^|\r\n)") + stampPattern + "FAULT!\\|CRASHED! " + description + "!\r\n"
                             + stampPattern + "DEBUG\\| Stack trace:\n((.+\r\n){2,128})\r\n$");
    std::smatch match;
    ASSERT_TRUE (std::regex_search (text, match, record)) << text;

    // The first frame is the handler's own.
    const std::string frames = match[match.size() - 2];
    EXPECT_NE (frames.substr (0, frames.find ('\r')).find ("handleCrash"), std::string::npos) << frames;
    EXPECT_EQ (text.find ("END OF LOG"), std::string::npos);
}
} // namespace

TEST (CrashHandler, FaultsEndTheProcessWithTheirRecordInTheLog)
{
    struct Case { const char* name; std::function<void()> crash; const char* description; };
    const Case cases[] = {
        { "access through a null pointer", writeThroughNull, "Segmentation fault" },
        { "stack overflow, reported from the handler's own stack", [] { recurseForever (1); }, "Segmentation fault" },
        { "integer division by zero", divideByZero, "Floating point exception" },
        { "abort", [] { std::abort(); }, "Aborted" },
        { "bad system call", [] { ::raise (SIGSYS); }, "Bad system call" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        const auto log = folder.file ("run.txt");

        const auto end = runInChild ([&] {
            ChildLog childLog (log);
            qrv::installCrashHandler();
            kor::logDebug ("before the crash");
            c.crash();
        }, folder.file ("stderr.txt"));

        EXPECT_FALSE (end.timedOut);
        EXPECT_EQ (end.signal, SIGKILL);
        expectCrashRecord (log, c.description);
        EXPECT_TRUE (log.loadFileAsString().contains ("DEBUG| before the crash\r\n"));
    }
}

// A thread out of stack has no room for the handler but its alternate stack: every thread gets
// one, whoever starts it, and also a thread started before the handler was installed.
TEST (CrashHandler, AStackOverflowOnAnyThreadIsReported)
{
    struct Case { const char* name; std::function<void (std::function<void()>)> runOnThread; };

    const auto runOnPosixThread = [] (std::function<void()> body)
    {
        pthread_t thread;
        ASSERT_EQ (::pthread_create (&thread, nullptr, [] (void* job) -> void*
        {
            (*static_cast<std::function<void()>*> (job))();
            return nullptr;
        }, &body), 0);
        ::pthread_join (thread, nullptr);
    };

    struct FrameworkThread : juce::Thread
    {
        explicit FrameworkThread (std::function<void()> job) : juce::Thread ("crash_test_thread"), body (std::move (job)) {}
        void run() override { body(); }
        std::function<void()> body;
    };

    const Case cases[] = {
        { "a standard library thread", [] (std::function<void()> body) { std::thread (body).join(); } },
        { "a framework thread", [] (std::function<void()> body)
          {
              FrameworkThread thread (body);
              thread.startThread();
              thread.waitForThreadToExit (-1);
          } },
        { "a thread of the C library's interface", runOnPosixThread },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qrvtest::FixtureFolder folder;
        const auto log = folder.file ("run.txt");

        const auto end = runInChild ([&] {
            ChildLog childLog (log);
            qrv::installCrashHandler();
            c.runOnThread ([] { recurseForever (1); });
        }, folder.file ("stderr.txt"));

        EXPECT_FALSE (end.timedOut);
        EXPECT_EQ (end.signal, SIGKILL) << "the process ended without its report";
        expectCrashRecord (log, "Segmentation fault");
    }

    // Started before the handler is installed, crashing after.
    qrvtest::FixtureFolder folder;
    const auto log = folder.file ("run.txt");

    const auto end = runInChild ([&] {
        ChildLog childLog (log);
        std::atomic<bool> installed { false };
        std::thread early ([&installed] {
            while (! installed)
                std::this_thread::yield();

            recurseForever (1);
        });
        qrv::installCrashHandler();
        installed = true;
        early.join();
    }, folder.file ("stderr.txt"));

    EXPECT_EQ (end.signal, SIGKILL);
    expectCrashRecord (log, "Segmentation fault");
}

// A worker thread that logs without pause is stopped by a fatal signal wherever it is: inside
// the logger with its lock held, inside the allocator or the file stream. The report must
// still be written and the process must still end.
TEST (CrashHandler, CrashInsideTheLoggerDoesNotHang)
{
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        qrvtest::FixtureFolder folder;
        const auto log = folder.file ("run.txt");

        const auto end = runInChild ([&] {
            ChildLog childLog (log);
            qrv::installCrashHandler();

            std::atomic<int> written { 0 };
            std::thread worker ([&] {
                for (;;)
                    kor::logDebug ("busy line " + juce::String (written++));
            });

            while (written < 20 + round * 17)
                std::this_thread::yield();

            ::pthread_kill (worker.native_handle(), SIGSEGV);

            for (;;)
                ::pause();
        }, folder.file ("stderr.txt"), 10000);

        EXPECT_FALSE (end.timedOut);
        EXPECT_EQ (end.signal, SIGKILL);
        const juce::String text = log.loadFileAsString();
        EXPECT_TRUE (text.contains ("FAULT!|CRASHED! Segmentation fault!\r\n")) << text.getLastCharacters (2000);
        EXPECT_TRUE (text.contains ("DEBUG| Stack trace:\n")) << text.getLastCharacters (2000);
        EXPECT_TRUE (text.contains ("handleCrash"));
    }
}

TEST (CrashHandler, CrashBeforeTheLoggerGoesToTheDebugOutputOnly)
{
    qrvtest::FixtureFolder folder;
    const auto errors = folder.file ("stderr.txt");

    const auto end = runInChild ([] {
        qrv::installCrashHandler();
        writeThroughNull();
    }, errors);

    EXPECT_FALSE (end.timedOut);
    EXPECT_EQ (end.signal, SIGKILL);

    const juce::String text = errors.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("FAULT!|CRASHED! Segmentation fault!\nDEBUG| Stack trace:\n")) << text;
    EXPECT_TRUE (text.contains ("handleCrash"));
    EXPECT_TRUE (text.endsWith ("\r\n\n"));
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}
