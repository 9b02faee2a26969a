#include "support/ReadHolds.h"

#include "support/Fixtures.h"

#include <climits>
#include <cstdlib>

namespace qrvtest
{

ReadHolds::ReadHolds() : m_folder (createUniqueTempFolder ("quorvel-holds"))
{
}

ReadHolds::~ReadHolds()
{
    m_folder.deleteRecursively();
}

std::map<std::string, std::string> ReadHolds::environment() const
{
    return { { "LD_PRELOAD", QUORVEL_TEST_READ_HOLD_PATH }, { "QRVTEST_READ_HOLD", m_folder.getFullPathName().toStdString() } };
}

juce::File ReadHolds::holdFile (const juce::String& thread) const
{
    // As the library names it: a '/' would make a folder.
    return m_folder.getChildFile (thread.replaceCharacter ('/', '_'));
}

bool ReadHolds::hold (const juce::String& thread, const juce::File& pathStart)
{
    juce::String start;

    if (pathStart != juce::File())
    {
        // The library compares with the path the system gives for an open file: links resolved.
        char resolved[PATH_MAX];

        if (::realpath (pathStart.getParentDirectory().getFullPathName().toRawUTF8(), resolved) == nullptr)
            return false;

        start = juce::String (resolved) + "/" + pathStart.getFileName();
    }

    const auto file = holdFile (thread);
    file.getSiblingFile (file.getFileName() + ".held").deleteFile();

    // Put in place whole: a hold file read while still empty would hold every read.
    const auto part = file.getSiblingFile (file.getFileName() + ".part");
    return part.replaceWithText (start) && part.moveFileTo (file);
}

bool ReadHolds::waitUntilHeld (const juce::String& thread, int timeoutMs) const
{
    const auto held = holdFile (thread).getSiblingFile (holdFile (thread).getFileName() + ".held");

    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; ! held.existsAsFile();)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}

bool ReadHolds::release (const juce::String& thread)
{
    return holdFile (thread).deleteFile();
}

} // namespace qrvtest
