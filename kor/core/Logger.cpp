#include "kor/core/Logger.h"

#include <iomanip>
#include <sstream>

namespace kor
{

namespace
{
constexpr int bannerWidth = 74;
constexpr int reportLabelWidth = 30;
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

    line << "| " << message.toStdString();
    return juce::String::fromUTF8 (line.str().c_str());
}

void Logger::logMessage (const juce::String& message)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double elapsed = now - m_lastMessageTime.load();
    m_lastMessageTime.store (now);

    const juce::String text = formatLine (message, elapsed, juce::Time::currentTimeMillis());

    const std::lock_guard<std::mutex> guard (m_lock);
    juce::FileOutputStream out (m_logFile, 256);

    if (out.openedOk())
    {
        out.writeText (text, false, false, nullptr);
        out.writeText ("\r\n", false, false, nullptr);
    }
    else
    {
        juce::Logger::outputDebugString ("Problem opening log file: ");
    }
}

void log (const juce::String& message, const juce::String& tag, int /*level*/)
{
    const juce::String text = tag + (tag.equalsIgnoreCase ("fault") ? "!|" : "| ") + message;

    // The current logger when there is one, the debug output otherwise.
    juce::Logger::writeToLog (text);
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
