#include "app/SettingsSaver.h"

#include "app/QuorvelApplication.h"
#include "kor/core/Logger.h"

namespace qrv
{

SettingsSaver::~SettingsSaver()
{
    watch (nullptr);
}

void SettingsSaver::watch (juce::PropertiesFile* settings)
{
    if (m_settings != nullptr)
        m_settings->removeChangeListener (this);

    stopTimer();
    m_settings = settings;

    if (m_settings != nullptr)
        m_settings->addChangeListener (this);
}

bool SettingsSaver::saveIfNeeded()
{
    stopTimer();

    if (m_settings == nullptr)
        return true;

    const juce::ScopedLock guard (m_settings->getLock());

    if (m_settings->saveIfNeeded())
    {
        m_failing = false;
        return true;
    }

    if (! m_failing)
    {
        m_failing = true;
        const auto text = "Problem saving settings [" + m_settings->getFile().getFullPathName() + ": "
                          + describeFailure (m_settings->getFile()) + "]";

        kor::logFault (text);
        QuorvelApplication::flashStatus (text + "!", false);
    }

    return false;
}

juce::String SettingsSaver::describeFailure (const juce::File& file)
{
    if (file.isDirectory())
        return "a folder has its name";

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made.getErrorMessage();

    // A file beside it shows what the system says to a write there.
    const juce::TemporaryFile probe (file);
    juce::FileOutputStream out (probe.getFile());

    if (out.failedToOpen())
        return out.getStatus().getErrorMessage();

    out.writeByte (0);
    out.flush();

    if (out.getStatus().failed())
        return out.getStatus().getErrorMessage();

    return "the file could not be written";
}

void SettingsSaver::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Every change starts the wait again.
    startTimer (m_delayMs);
}

void SettingsSaver::timerCallback()
{
    saveIfNeeded();
}

} // namespace qrv
