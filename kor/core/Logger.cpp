#include "kor/core/Logger.h"

#include "kor/core/TextBytes.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace kor
{

namespace
{
constexpr int bannerWidth = 74;
constexpr int reportLabelWidth = 30;

// Appends to a fixed buffer, stopping quietly at its end; safe inside a signal handler.
class FixedText
{
public:
    FixedText (char* buffer, size_t size) noexcept : m_buffer (buffer), m_size (size)
    {
        if (m_size > 0)
            m_buffer[0] = 0;
    }

    void add (char c) noexcept
    {
        if (m_length + 1 < m_size)
        {
            m_buffer[m_length++] = c;
            m_buffer[m_length] = 0;
        }
    }

    void add (const char* text) noexcept
    {
        while (*text != 0)
            add (*text++);
    }

    // A whole number padded with "0" on the left to the width, as a text stream with fill "0"
    // and width set writes it: the fill goes before a minus sign, too.
    void addNumber (double roundedValue, int width) noexcept
    {
        char digits[24];
        int count = 0;
        auto magnitude = (unsigned long long) std::fmin (std::fabs (roundedValue), 1.0e18);

        do
        {
            digits[count++] = (char) ('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);

        const bool negative = std::signbit (roundedValue);

        for (int fill = width - count - (negative ? 1 : 0); fill > 0; --fill)
            add ('0');

        if (negative)
            add ('-');

        while (count > 0)
            add (digits[--count]);
    }

    size_t length() const noexcept { return m_length; }

private:
    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

// Milliseconds since 1970 as they are counted now, the way juce::Time::currentTimeMillis counts
// them, through the clock alone (no library state).
juce::int64 wallClockMillis() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace

Logger::Logger()
{
    updateUtcOffset (juce::Time::currentTimeMillis());
}

Logger::~Logger()
{
    try
    {
        writeEndBanner();
    }
    catch (const std::exception&)
    {
    }

    juce::Logger::setCurrentLogger (nullptr);
}

void Logger::writeEndBanner()
{
    const juce::String rule = juce::String::repeatedString ("=", bannerWidth);
    logMessage ({});
    logMessage (rule);
    logMessage ("|                        ---- END OF LOG ----                            |");
    logMessage (rule);
}

juce::String escapeLogText (const juce::String& text)
{
    return escapeControlCharacters (text);
}

juce::String Logger::formatLine (const juce::String& message, double elapsedMs, juce::int64 wallMillis)
{
    std::ostringstream line;
    line << std::fixed << std::setprecision (0);
    line << juce::Time (wallMillis).formatted ("%d-%m-%y| %H:%M:%S.").toStdString();
    line << std::setfill ('0') << std::setw (3) << (wallMillis % 1000) << "| (+";

    // A zero interval means two lines measured from the same moment: shown like a long pause.
    const double d = elapsedMs == 0.0 ? 1000000.0 : elapsedMs;

    if (d > 0.0 && d < 1000.0)
        line << std::setw (3) << d << "ms)";
    else if (d < 1000000.0)
        line << std::setw (3) << d / 1000.0 << "s )";
    else
        line << ".... )";

    // One message, one line: what a message carries from outside (a file's name, a tag) cannot
    // start a line that looks like the program's own.
    line << "| " << escapeLogText (message).toStdString();
    return juce::String::fromUTF8 (line.str().c_str());
}

void Logger::setLogFile (const juce::File& file)
{
    m_logFile = file;

    const char* path = file.getFullPathName().toRawUTF8();
    const size_t length = std::strlen (path);

    if (length < sizeof (m_logFilePath))
        std::memcpy (m_logFilePath, path, length + 1);
    else
        m_logFilePath[0] = 0;
}

void Logger::updateUtcOffset (juce::int64 wallMillis)
{
    // Checked once a minute, so that a change of daylight-saving time reaches the signal handler.
    const juce::int64 checkedAt = m_utcOffsetCheckedAt.load();

    if (checkedAt != 0 && wallMillis >= checkedAt && wallMillis - checkedAt < 60000)
        return;

    m_utcOffsetSeconds.store (juce::Time (wallMillis).getUTCOffsetSeconds());
    m_utcOffsetCheckedAt.store (wallMillis);
}

size_t Logger::formatStamp (char* buffer, size_t size, juce::int64 localWallMillis, double elapsedMs) noexcept
{
    FixedText text (buffer, size);

    constexpr juce::int64 millisPerDay = 86400000;
    juce::int64 days = localWallMillis / millisPerDay;
    juce::int64 millisOfDay = localWallMillis % millisPerDay;

    if (millisOfDay < 0)
    {
        millisOfDay += millisPerDay;
        --days;
    }

    // Days since 1970 to year, month and day of the proleptic Gregorian calendar.
    const juce::int64 z = days + 719468;
    const juce::int64 era = (z >= 0 ? z : z - 146096) / 146097;
    const juce::int64 dayOfEra = z - era * 146097;
    const juce::int64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const juce::int64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const juce::int64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const juce::int64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const juce::int64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const juce::int64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    const auto two = [&text] (juce::int64 value) { text.addNumber ((double) (((value % 100) + 100) % 100), 2); };
    two (day);
    text.add ('-');
    two (month);
    text.add ('-');
    two (year);
    text.add ("| ");
    two (millisOfDay / 3600000);
    text.add (':');
    two (millisOfDay / 60000 % 60);
    text.add (':');
    two (millisOfDay / 1000 % 60);
    text.add ('.');
    text.addNumber ((double) (millisOfDay % 1000), 3);
    text.add ("| (+");

    // The same choice as formatLine; nearbyint rounds as the stream's fixed notation does.
    const double d = elapsedMs == 0.0 ? 1000000.0 : elapsedMs;

    if (d > 0.0 && d < 1000.0)
    {
        text.addNumber (std::nearbyint (d), 3);
        text.add ("ms)");
    }
    else if (d < 1000000.0)
    {
        text.addNumber (std::nearbyint (d / 1000.0), 3);
        text.add ("s )");
    }
    else
    {
        text.add (".... )");
    }

    text.add ("| ");
    return text.length();
}

size_t Logger::stampLineForSignalHandler (char* buffer, size_t size) noexcept
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double elapsed = now - m_lastMessageTime.load();
    m_lastMessageTime.store (now);

    const juce::int64 localWall = wallClockMillis() + (juce::int64) m_utcOffsetSeconds.load() * 1000;
    return formatStamp (buffer, size, localWall, elapsed);
}

void Logger::logMessage (const juce::String& message)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double elapsed = now - m_lastMessageTime.load();
    m_lastMessageTime.store (now);

    const juce::int64 wall = juce::Time::currentTimeMillis();
    updateUtcOffset (wall);
    const juce::String text = formatLine (message, elapsed, wall);

    const std::lock_guard<std::mutex> guard (m_lock);
    juce::FileOutputStream out (m_logFile, 256);

    if (out.openedOk())
    {
        out.writeText (text, false, false, nullptr);
        out.writeText ("\r\n", false, false, nullptr);
        m_fileFailing.store (false);
        return;
    }

    // Said once, with the file and the reason, until the file opens again; meanwhile the lines go
    // to the debug output, so that the log is not lost.
    if (! m_fileFailing.exchange (true))
        juce::Logger::outputDebugString ("Problem opening log file: " + m_logFile.getFullPathName() + " ["
                                         + out.getStatus().getErrorMessage() + "]; the log goes to the debug output");

    juce::Logger::outputDebugString (text);
}

namespace
{
thread_local int quietLogDepth = 0;
} // namespace

ScopedQuietLog::ScopedQuietLog() noexcept
{
    ++quietLogDepth;
}

ScopedQuietLog::~ScopedQuietLog()
{
    --quietLogDepth;
}

void log (const juce::String& message, const juce::String& tag, int /*level*/)
{
    if (quietLogDepth > 0)
        return;

    const juce::String text = tag + (tag.equalsIgnoreCase ("fault") ? "!|" : "| ") + message;

    // The current logger when there is one, which writes control characters escaped; the debug
    // output otherwise (a later start's console), escaped here alike.
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (text);
    else
        juce::Logger::outputDebugString (escapeLogText (text));
}

void logDebug (const juce::String& message)
{
    log (message, "DEBUG", 2);
}

void logFault (const juce::String& message)
{
    log (message + "!", "FAULT", 4);
}

juce::File getAppDataFolder (const ProductInfo& product, const juce::String& subFolder)
{
    juce::String relative = juce::String (product.maker) + "/" + product.name;

    if (subFolder.isNotEmpty())
        relative << "/" << subFolder;

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (relative.replaceCharacter (' ', '_'));
}

juce::String formatReportHeading (const juce::String& title)
{
    const int fill = juce::jmax (0, bannerWidth - 2 - title.length());
    return "==" + title + juce::String::repeatedString ("=", fill);
}

juce::String formatReportRow (const juce::String& label, const juce::StringArray& values, const juce::String& separator)
{
    juce::String row = label.substring (0, reportLabelWidth - 1).paddedRight (' ', reportLabelWidth);
    row << separator;

    for (const auto& value : values)
        row << value;

    return row;
}

juce::String formatSetBits (const juce::BigInteger& bits)
{
    juce::StringArray indices;

    for (int i = 0; i <= bits.getHighestBit(); ++i)
        if (bits[i])
            indices.add (juce::String (i));

    return indices.joinIntoString (", ");
}

} // namespace kor
