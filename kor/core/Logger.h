#pragma once

#include "kor/core/ProductInfo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace kor
{

// The process-wide log: one file per run, one line per message, each stamped with the date,
// the time with milliseconds and the time since the previous line.
class Logger : public juce::Logger
{
public:
    Logger();
    ~Logger() override;

    void logMessage (const juce::String& message) override;

    void writeEndBanner();

    void setLogFile (const juce::File& file);
    const juce::File& getLogFile() const noexcept { return m_logFile; }

    // True after a line could not be written to the file (the line went to the debug output),
    // until one is written there again.
    bool isFileFailing() const noexcept { return m_fileFailing.load(); }

    // The line as logMessage writes it, without its line end; elapsedMs is the time since the
    // previous line and wallMillis the wall clock in milliseconds since 1970. The message's
    // control characters are written escaped (escapeLogText).
    static juce::String formatLine (const juce::String& message, double elapsedMs, juce::int64 wallMillis);

    // A handler of a fatal signal may have interrupted any code, this logger's lock and the
    // allocator included, so it appends its lines to the file itself, with what these two give
    // without allocating or locking: the file's path as zero-terminated UTF-8 (empty when there
    // is no file or its path is too long), and the start of a new line as logMessage writes it
    // (date, time, elapsed time and the "| " before the text), which also counts as the previous
    // line for the next elapsed time. Returns the number of characters written into buffer.
    const char* getLogFilePathForSignalHandler() const noexcept { return m_logFilePath; }
    size_t stampLineForSignalHandler (char* buffer, size_t size) noexcept;

    // The start of a line as formatLine makes it, from the local wall-clock time (milliseconds
    // since 1970 shifted by the time zone's offset); allocates nothing. Returns the number of
    // characters written (at most size - 1; the buffer is zero-terminated).
    static size_t formatStamp (char* buffer, size_t size, juce::int64 localWallMillis, double elapsedMs) noexcept;

private:
    void updateUtcOffset (juce::int64 wallMillis);

    juce::File m_logFile;
    std::mutex m_lock;
    std::atomic<double> m_lastMessageTime { 0.0 };
    std::atomic<bool> m_fileFailing { false };

    // For the signal handler: a copy of the file's path, and the local time zone's offset from
    // UTC (read with the framework's time functions, which the handler may not call).
    char m_logFilePath[4096] = {};
    std::atomic<int> m_utcOffsetSeconds { 0 };
    std::atomic<juce::int64> m_utcOffsetCheckedAt { 0 };

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<juce::int64>::is_always_lock_free,
                   "the signal handler reads these without a lock");

    JUCE_DECLARE_NON_COPYABLE (Logger)
};

// The text with its control characters written as escapes (escapeControlCharacters), so that it
// stays on one line of the log.
juce::String escapeLogText (const juce::String& text);

// Tagged lines through the framework's current logger, or the debug output when there is none.
void log (const juce::String& message, const juce::String& tag, int level);
void logDebug (const juce::String& message);
void logFault (const juce::String& message);

// While one lives, the lines its thread writes through log are dropped: for a look at other files
// than the one being opened (a search of its folder), whose damage is no news of the open.
class ScopedQuietLog
{
public:
    ScopedQuietLog() noexcept;
    ~ScopedQuietLog();

    ScopedQuietLog (const ScopedQuietLog&) = delete;
    ScopedQuietLog& operator= (const ScopedQuietLog&) = delete;
};

// Tag of informational lines: five characters, like "DEBUG" and "FAULT".
inline constexpr const char* logTagInfo = "LOG  ";

// The product's folder below the user's application-data folder; nothing is created on disk.
juce::File getAppDataFolder (const ProductInfo& product, const juce::String& subFolder);

// Line shapes of the diagnostic reports.
juce::String formatReportHeading (const juce::String& title);
juce::String formatReportRow (const juce::String& label, const juce::StringArray& values, const juce::String& separator);
juce::String formatSetBits (const juce::BigInteger& bits);

} // namespace kor
