/*
 * Starts the log of a run: names a file after the start time, makes the folder, deletes the oldest
 * surplus logs, then writes a banner and a report on product, system and displays.
 * initialiseLogger does all of this and keeps its logger in m_logger for later use.
 * logStartFailure takes the same first steps with a local logger, but writes a single fault in
 * place of the report.
 */
#include "app/LogSetup.h"

#include "app/ProductIdentity.h"
#include "app/QuorvelApplication.h"
#include "kor/core/SystemReports.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qrv
{

namespace
{
// Both the file name and the search pattern for pruning begin with this; logs written under an
// earlier prefix would no longer be found or deleted.
const char* const logFilePrefix = "kor_log";

juce::String row (const juce::String& label, const juce::String& value)
{
    return kor::formatReportRow (label, { value }, ": ");
}

juce::String orientationName (juce::Desktop::DisplayOrientation orientation)
{
    if (orientation == juce::Desktop::upsideDown)
        return "Upside down";

    if (orientation == juce::Desktop::rotatedClockwise)
        return "Rotated clockwise";

    if (orientation == juce::Desktop::rotatedAntiClockwise)
        return "Rotated anti-clockwise";

    // Also the answer for any value not tested above.
    return "Upright";
}
} // namespace

juce::File chooseLogFile (const juce::File& folder, juce::int64 startMillis, int milliseconds)
{
    // The milliseconds are not padded: 7 and 42 end the name in "-7" and "-42", so sorting by name
    // is not chronological within one second. Pruning therefore goes by modification time.
    const juce::String name = logFilePrefix + juce::Time (startMillis).formatted ("_%Y-%m-%d_%H-%M-%S") + "-"
                            + juce::String (milliseconds);
    const juce::File file = folder.getChildFile (name).withFileExtension (".txt");

    // Two starts in the same millisecond.
    return file.exists() ? file.getNonexistentSibling (true) : file;
}

bool prepareLogFolder (const juce::File& folder)
{
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
        return true;

    // Goes to the debug output because the logger being set up is not yet the current one.
    juce::Logger::outputDebugString ("Logger::Logger | Creating folder: " + folder.getFullPathName() + "...");
    const juce::Result result = folder.createDirectory();

    if (result.failed())
    {
        juce::Logger::outputDebugString ("Logger::Logger | " + result.getErrorMessage() + "!");
        return false;
    }

    return true;
}

void pruneLogFiles (const juce::File& folder)
{
    juce::Array<juce::File> logs = folder.findChildFiles (juce::File::findFiles, false, juce::String (logFilePrefix) + "*.txt");

    // With two files more than keptEarlierLogs there are two passes, each taking the oldest one
    // left; at or below that number the loop does not run. The log about to be started comes on
    // top of those kept.
    for (int pass = logs.size() - keptEarlierLogs; pass > 0; --pass)
    {
        // A log dated in the future is never the oldest; a pass that finds nothing older than
        // now deletes nothing but still counts.
        juce::int64 bestTime = juce::Time::currentTimeMillis();
        juce::File best;

        for (const auto& log : logs)
        {
            const juce::int64 modified = log.getLastModificationTime().toMilliseconds();

            if (modified < bestTime)
            {
                bestTime = modified;
                best = log;
            }
        }

        // A log that cannot be deleted stays and counts as pruned all the same.
        if (best != juce::File())
            best.deleteFile();

        // Without this the next pass would choose the same file again, as the list is not read
        // from disk a second time.
        logs.removeAllInstancesOf (best);
    }
}

// Writes to the logger it is given rather than through kor::log, since both callers make that
// logger current only afterwards.
void writeStartBanner (kor::Logger& logger, const kor::ProductInfo& product)
{
    const juce::String rule = juce::String::repeatedString ("=", 74);
    logger.logMessage (rule);
    logger.logMessage ("|                        ---- START OF LOG ----                          |");
    logger.logMessage (rule);
    logger.logMessage ({});
    logger.logMessage (juce::String (product.maker) + " " + product.name + " Log");
    logger.logMessage ({});
}

// Only builds the lines and logs nothing; the displays and orientation are passed in, so it does
// not ask the desktop itself.
juce::StringArray getStartReport (const kor::ProductInfo& product, const juce::Array<juce::Displays::Display>& displays,
                                  juce::Desktop::DisplayOrientation orientation)
{
    juce::StringArray lines;
    lines.add (kor::formatReportHeading ("PRODUCT"));
    lines.add (row ("Name", product.name));
    lines.add (row ("Version", product.version));
    lines.add (row ("Build hash/date", juce::String (product.buildHash) + " - "
                                      + juce::Time::getCompilationDate().toString (true, true, true, true)));
    lines.add (row ("Host", juce::PluginHostType().getHostDescription()));
    lines.addArray (kor::getSystemReport());

    int number = 1;

    for (const auto& display : displays)
    {
        // With a one-digit number the line is 9 + 1 + 58 + 6 = 74 characters, as wide as the
        // banner's rule. The two endings have equal length to keep it so.
        lines.add ("==DISPLAY" + juce::String (number++) + juce::String::repeatedString ("=", 58)
                   + (display.isMain ? "MAIN==" : "======"));
        lines.add (row ("Total area", display.totalArea.toString()));
        lines.add (row ("DPI", juce::String (display.dpi) + " DPI"));
        lines.add (row ("Scale", juce::String (display.scale)));
    }

    lines.add (row ("Orientation", orientationName (orientation)));
    lines.add (kor::formatReportHeading ({}));
    return lines;
}

void logStartFailure (const juce::String& problem)
{
    const kor::ProductInfo product = getProductInfo();
    const juce::int64 start = juce::Time::currentTimeMillis();
    const juce::File folder = kor::getAppDataFolder (product, "log");

    // Without a folder the problem is not logged at all.
    if (! prepareLogFolder (folder))
        return;

    kor::Logger logger;
    logger.setLogFile (chooseLogFile (folder, start, (int) (start % 1000)));
    pruneLogFiles (folder);
    writeStartBanner (logger, product);
    // logFault takes no logger, so this one has to be current before the call.
    juce::Logger::setCurrentLogger (&logger);
    kor::logFault (problem);
    // The logger's end writes the end banner and takes it off as the current logger.
}

void QuorvelApplication::initialiseLogger()
{
    const kor::ProductInfo product = getProductInfo();

    const juce::int64 start = juce::Time::currentTimeMillis();
    const int milliseconds = (int) (juce::Time::currentTimeMillis() % 1000);

    // A folder that cannot be made skips only the pruning and the banner; the logger is installed
    // all the same.
    auto logger = std::make_unique<kor::Logger>();
    const juce::File folder = kor::getAppDataFolder (product, "log");
    logger->setLogFile (chooseLogFile (folder, start, milliseconds));

    // The new log does not exist before its first line, so pruning never takes it.
    if (prepareLogFolder (logger->getLogFile().getParentDirectory()))
    {
        pruneLogFiles (folder);
        writeStartBanner (*logger, product);
    }

    // A previous logger ends its own file with its end banner as it goes.
    m_logger = std::move (logger);
    // The framework keeps a plain pointer and does not own the logger, so m_logger must hold it
    // for as long as it is current.
    juce::Logger::setCurrentLogger (m_logger.get());

    auto& desktop = juce::Desktop::getInstance();

    for (const auto& line : getStartReport (product, desktop.getDisplays().displays, desktop.getCurrentOrientation()))
        kor::log (line, kor::logTagInfo, 1);

    kor::log ("Initialising " + juce::String (product.name) + "...", kor::logTagInfo, 1);
}

} // namespace qrv
