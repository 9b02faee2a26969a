#pragma once

#include <juce_core/juce_core.h>

namespace qrvtest
{

// Collects the lines written through the framework's logger (kor::log, kor::logDebug,
// kor::logFault) while it exists; the previous logger is restored afterwards.
class LogCapture : public juce::Logger
{
public:
    LogCapture() : m_previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (m_previous); }

    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock sl (m_lock);
        m_lines.add (message);
    }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl (m_lock);
        return m_lines;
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
    juce::CriticalSection m_lock;
    juce::StringArray m_lines;

    JUCE_DECLARE_NON_COPYABLE (LogCapture)
};

} // namespace qrvtest
