#include "kor/gui/DesktopOpener.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Puts a stand-in xdg-open first on the search path while it lives; the stand-in writes its
// argument count and arguments, one a line, into a file.
class FakeDesktopOpener
{
public:
    FakeDesktopOpener()
    {
        const auto script = m_folder.file ("xdg-open");
        const auto args = m_folder.file ("xdg-open.args").getFullPathName();
        script.replaceWithText ("#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" + args + ".tmp'\n"
                                "mv '" + args + ".tmp' '" + args + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        const char* path = std::getenv ("PATH");
        m_previousPath = path != nullptr ? path : "";
        setenv ("PATH", (m_folder.getFolder().getFullPathName().toStdString() + ":" + m_previousPath).c_str(), 1);
    }

    ~FakeDesktopOpener() { setenv ("PATH", m_previousPath.c_str(), 1); }

    // The lines the stand-in wrote, once it has run; empty after the time-out.
    juce::StringArray waitForArguments (int timeoutMs) const
    {
        const auto file = m_folder.file ("xdg-open.args");
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! file.existsAsFile() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString().trimEnd());
        return lines;
    }

    const qrvtest::FixtureFolder& folder() const { return m_folder; }

private:
    qrvtest::FixtureFolder m_folder;
    std::string m_previousPath;
};

TEST (DesktopOpenerTest, HandsTheAddressToXdgOpenAsOneArgumentWithoutAShell)
{
    FakeDesktopOpener fake;
    const auto marker = fake.folder().file ("ran");
    // Text that a shell would run as commands inside double quotes.
    const auto address = "file://" + fake.folder().getFolder().getFullPathName() + "/a \"b$(touch "
                         + marker.getFullPathName() + ")`touch " + marker.getFullPathName() + "`/";

    ASSERT_TRUE (kor::openWithPlatformOpener (juce::URL (address)));
    EXPECT_EQ (fake.waitForArguments (10000), juce::StringArray (juce::String ("1"), address));
    EXPECT_FALSE (marker.exists());
}

TEST (DesktopOpenerTest, OnlyAddressesReachTheOpener)
{
    FakeDesktopOpener fake;

    for (const auto* text : { "--help", "javascript:alert(1)", "/etc/passwd", "" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (kor::openWithPlatformOpener (juce::URL (text)));
    }

    // A replacement takes every call until it is removed again.
    juce::StringArray seen;
    const auto previous = kor::replaceDesktopOpener ([&seen] (const juce::URL& url) { seen.add (url.toString (false)); return false; });
    EXPECT_FALSE (kor::openWithDesktop (juce::URL ("https://www.maker.invalid/")));
    EXPECT_EQ (seen, juce::StringArray ({ "https://www.maker.invalid/" }));
    EXPECT_FALSE (kor::replaceDesktopOpener (previous) == nullptr);

    ASSERT_TRUE (kor::openWithDesktop (juce::URL ("https://www.maker.invalid/page")));
    EXPECT_EQ (fake.waitForArguments (10000), juce::StringArray ({ "1", "https://www.maker.invalid/page" }));
    EXPECT_EQ (seen.size(), 1);
}

} // namespace
