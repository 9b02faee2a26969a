/*
 * Keeps a copy of the settings text that one thread replaces and another can write to disk. Two
 * locks split the work: m_lock covers the copy for moments only, while the file lock is held for a
 * whole write. A write takes the file lock, checks for a close, copies the text and then replaces
 * the file through a temporary one. Closing is final, as nothing resets the flag.
 */
#include "app/SettingsSnapshot.h"

#include <chrono>

namespace qrv
{

// Not recursive: a thread that already holds it would wait here for ever.
void SettingsSnapshot::FileLock::lock()
{
    std::unique_lock<std::mutex> guard (m_lock);
    m_freed.wait (guard, [this] { return ! m_held; });
    m_held = true;
}

bool SettingsSnapshot::FileLock::try_lock()
{
    // The condition is tested before any waiting, so a zero wait still takes a free lock.
    return try_lock_for (std::chrono::milliseconds (0));
}

bool SettingsSnapshot::FileLock::try_lock_for (std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> guard (m_lock);

    if (! m_freed.wait_for (guard, wait, [this] { return ! m_held; }))
        return false;

    m_held = true;
    return true;
}

void SettingsSnapshot::FileLock::unlock()
{
    {
        const std::lock_guard<std::mutex> guard (m_lock);
        m_held = false;
    }

    m_freed.notify_all();
}

void SettingsSnapshot::update (const juce::File& file, const juce::String& text)
{
    // Converted before locking, and the old text swapped into it is freed after unlocking, which
    // keeps the locked part short.
    auto bytes = text.toStdString();
    const std::lock_guard<std::mutex> guard (m_lock);
    m_file = file;
    m_text.swap (bytes);
    m_kept = true;
}

juce::File SettingsSnapshot::getFile()
{
    const std::lock_guard<std::mutex> guard (m_lock);
    return m_file;
}

juce::String SettingsSnapshot::makeFileText (const juce::StringPairArray& values)
{
    // As juce::PropertiesFile::saveAsXml writes them: a value that reads as XML is stored as an
    // element, any other as an attribute.
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        // A key gain with the value 3 becomes a VALUE element with name="gain" and val="3".
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);

        // The parent element takes ownership of the released one.
        if (auto element = juce::parseXML (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute ("val", values.getAllValues()[i]);
    }

    return document.toString();
}

SettingsSnapshot::Written SettingsSnapshot::write (int waitMs, juce::String& failure)
{
    failure.clear();
    std::unique_lock<FileLock> fileGuard (m_fileLock, std::defer_lock);

    if (! fileGuard.try_lock_for (std::chrono::milliseconds (juce::jmax (0, waitMs))))
        return Written::busy;

    // Checked only with the file lock held, so a close that finished during the wait is seen.
    if (m_closed.load())
        return Written::closed;

    juce::File file;
    std::string text;

    {
        // Copied out so that update() need not wait for the disk.
        const std::lock_guard<std::mutex> guard (m_lock);

        if (! m_kept)
            return Written::nothing;

        file = m_file;
        text = m_text;
    }

    // The framework's own save makes the folder too.
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory())
    {
        failure = "its folder cannot be made";
        return Written::failed;
    }

    // Deletes its file when it goes out of scope, so the failure returns below leave none behind.
    // The inner block closes the stream before the rename, which Windows needs.
    const juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
        {
            failure = out.getStatus().getErrorMessage();
            return Written::failed;
        }

        out.write (text.data(), text.size());
        // Flushed explicitly: that syncs it to the disk before the rename.
        out.flush();

        if (out.getStatus().failed())
        {
            failure = out.getStatus().getErrorMessage();
            return Written::failed;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        failure = "it could not be replaced";
        return Written::failed;
    }

    return Written::saved;
}

void SettingsSnapshot::close (int waitMs)
{
    // A write that holds the lock past the wait is the watchdog's, which ends the process.
    std::unique_lock<FileLock> fileGuard (m_fileLock, std::defer_lock);
    [[maybe_unused]] const bool locked = fileGuard.try_lock_for (std::chrono::milliseconds (juce::jmax (0, waitMs)));
    // Set even when the wait ran out: a write already past its check goes on, later ones return
    // closed.
    m_closed = true;
}

} // namespace qrv
