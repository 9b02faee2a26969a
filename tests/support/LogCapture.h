#pragma once

#include "app/ProductIdentity.h"
#include "kor/core/Logger.h"

#include <juce_core/juce_core.h>

namespace qrvtest
{

// Collects the lines written through the framework's logger (kor::log, kor::logDebug,
// kor::logFault) while it exists; the previous logger is restored afterwards. An application
// started meanwhile installs its own log file logger: the lines of log files written since the
// capture began count too, without their date and time.
class LogCapture : public juce::Logger
{
public:
    LogCapture() : m_previous (juce::Logger::getCurrentLogger())
    {
        for (const auto& file : logFiles())
            m_logSizesAtStart.set (file.getFullPathName(), juce::String (file.getSize()));

        juce::Logger::setCurrentLogger (this);
    }
    ~LogCapture() override { juce::Logger::setCurrentLogger (m_previous); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (m_lock);
        m_lines.add (message);
    }

    juce::StringArray getLines() const
    {
        juce::StringArray lines;
        {
            const juce::ScopedLock sl (m_lock);
            lines = m_lines;
        }

        for (const auto& file : logFiles())
        {
            // Only what was written after the capture began.
            juce::FileInputStream in (file);

            if (! in.openedOk())
                continue;

            in.setPosition (static_cast<juce::int64> (m_logSizesAtStart.getValue (file.getFullPathName(), "0").getLargeIntValue()));
            juce::StringArray fileLines;
            fileLines.addLines (in.readEntireStreamAsString());

            for (const auto& line : fileLines)
                if (line.contains (")| "))
                    lines.add (line.fromFirstOccurrenceOf (")| ", false, false));
        }

        return lines;
    }

    // True when a line holds the text.
    bool contains (const juce::String& text) const
    {
        for (const auto& line : getLines())
            if (line.contains (text))
                return true;

        return false;
    }

    // A FAULT line with this text (which the logger ends with "!").
    bool containsFault (const juce::String& text) const
    {
        for (const auto& line : getLines())
            if (line.startsWith ("FAULT") && line.endsWith (text + "!"))
                return true;

        return false;
    }

    // The number of lines equal to this one.

    int count (const juce::String& line) const
    {
        int n = 0;
        for (const auto& l : getLines())
            n += l == line ? 1 : 0;
        return n;
    }

private:
    juce::Logger* m_previous;
    juce::StringPairArray m_logSizesAtStart;

    static juce::Array<juce::File> logFiles()
    {
        return kor::getAppDataFolder (qrv::getProductInfo(), "log").findChildFiles (juce::File::findFiles, false, "kor_log*");
    }
    juce::CriticalSection m_lock;
    juce::StringArray m_lines;

    JUCE_DECLARE_NON_COPYABLE (LogCapture)
};

} // namespace qrvtest
