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
    Logger() = default;
    ~Logger() override;

    void logMessage (const juce::String& message) override;

    void writeEndBanner();

    void setLogFile (const juce::File& file) { m_logFile = file; }
    const juce::File& getLogFile() const noexcept { return m_logFile; }

    // The line as logMessage writes it, without its line end; elapsedMs is the time since the
    // previous line and wallMillis the wall clock in milliseconds since 1970.
    static juce::String formatLine (const juce::String& message, double elapsedMs, juce::int64 wallMillis);

private:
    juce::File m_logFile;
    std::mutex m_lock;
    std::atomic<double> m_lastMessageTime { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (Logger)
};

// Tagged lines through the framework's current logger, or the debug output when there is none.
void log (const juce::String& message, const juce::String& tag, int level);
void logDebug (const juce::String& message);
void logFault (const juce::String& message);

// Tag of informational lines: five characters, like "DEBUG" and "FAULT".
inline constexpr const char* logTagInfo = "LOG  ";

// The product's folder below the user's application-data folder; nothing is created on disk.
juce::File getAppDataFolder (const ProductInfo& product, const juce::String& subFolder);

// Line shapes of the diagnostic reports.
juce::String formatReportHeading (const juce::String& title);
juce::String formatReportRow (const juce::String& label, const juce::StringArray& values, const juce::String& separator);
juce::String formatSetBits (const juce::BigInteger& bits);

} // namespace kor
