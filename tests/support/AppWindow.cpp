/*
 * Drives one window of a started program from outside: each action runs xdotool or import as a
 * separate process in that program's environment. Keys, text and clicks set the focus first and
 * give up when that fails, while sizing, geometry and screenshots go by the window id alone. An
 * xdotool action that exits with an error both fails the test and returns false. The two waiting
 * screenshot methods call screenshot() again and again, overwriting one file, until a picture
 * satisfies them or the time is up.
 */
#include "support/AppWindow.h"

#include "support/PixelProbes.h"

#include <gtest/gtest.h>

namespace qrvtest
{

bool AppWindow::xdotool (std::vector<std::string> arguments) const
{
    // With the program name in front, arguments[1] is the subcommand, which the failure message
    // names. The list is a copy, so the caller's stays as it was.
    arguments.insert (arguments.begin(), "xdotool");
    const auto result = runProcess (arguments, m_run.environment(), 20000);
    EXPECT_EQ (result.exitCode, 0) << "xdotool " << arguments[1] << ": " << result.output;
    return result.exitCode == 0;
}

bool AppWindow::focus() const
{
    return xdotool ({ "windowfocus", "--sync", std::to_string (m_window) });
}

bool AppWindow::pressKeys (const std::vector<std::string>& keys) const
{
    if (! focus())
        return false;

    std::vector<std::string> arguments { "key", "--clearmodifiers", "--delay", "20" };
    // All keys go into one xdotool call, so the focus is set once for the whole sequence.
    arguments.insert (arguments.end(), keys.begin(), keys.end());
    return xdotool (arguments);
}

bool AppWindow::typeText (const std::string& text) const
{
    return focus() && xdotool ({ "type", "--clearmodifiers", "--delay", "1", text });
}

bool AppWindow::click (int x, int y, int button) const
{
    return focus() && xdotool ({ "mousemove", "--window", std::to_string (m_window), std::to_string (x), std::to_string (y),
                                 "click", std::to_string (button) });
}

bool AppWindow::resize (int width, int height) const
{
    if (! xdotool ({ "windowsize", std::to_string (m_window), std::to_string (width), std::to_string (height) }))
        return false;

    // The request can return before the new size is in force, so the size is read back every 20 ms
    // for up to 5 seconds. getBounds() has its origin at zero, so the window's position plays no
    // part in the comparison.
    for (const auto end = juce::Time::getMillisecondCounter() + 5000u; juce::Time::getMillisecondCounter() < end; juce::Thread::sleep (20))
        if (getBounds() == juce::Rectangle<int> (width, height))
            return true;

    return false;
}

juce::Rectangle<int> AppWindow::getBounds() const
{
    return getScreenBounds().withZeroOrigin();
}

juce::Rectangle<int> AppWindow::getScreenBounds() const
{
    // "X=0", "Y=0", "WIDTH=800" and "HEIGHT=380" among the shell-style lines.
    const auto result = runProcess ({ "xdotool", "getwindowgeometry", "--shell", std::to_string (m_window) }, m_run.environment(), 20000);
    juce::StringArray lines;
    lines.addLines (juce::String (result.output));
    int x = 0, y = 0, width = 0, height = 0;

    for (const auto& line : lines)
    {
        // A line without "=" gives 0, and lines with other names are ignored. When none of the
        // four names turns up, the zeros stay and the rectangle is empty.
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();

        if (line.startsWith ("X="))
            x = value;
        else if (line.startsWith ("Y="))
            y = value;
        else if (line.startsWith ("WIDTH="))
            width = value;
        else if (line.startsWith ("HEIGHT="))
            height = value;
    }

    return { x, y, width, height };
}

juce::File AppWindow::screenshot (const juce::String& name) const
{
    const auto file = screenshotFolder().getChildFile (name + ".png");
    // Without this, a picture from an earlier call could be taken for the new one.
    file.deleteFile();
    const auto result = runProcess ({ "import", "-window", std::to_string (m_window), file.getFullPathName().toStdString() },
                                    m_run.environment(), 20000);
    EXPECT_EQ (result.exitCode, 0) << "imagemagick's import: " << result.output;
    return result.exitCode == 0 ? file : juce::File();
}

juce::Image AppWindow::screenshotOnceSettled (const juce::String& name, int timeoutMs) const
{
    juce::Image previous;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto shot = juce::ImageFileFormat::loadFrom (screenshot (name));

        // Stopping takes two valid shots in a row, and an unreadable one starts the comparison
        // afresh. Both are alike here, so returning the earlier one is enough. A time limit of 0
        // takes no shot and gives a null image.
        if (previous.isValid() && shot.isValid() && sameImage (shot, previous))
            break;

        previous = shot;
    }

    return previous;
}

juce::Image AppWindow::screenshotUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& shows,
                                        int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::Image shot;

    // The time is checked after the shot, so even a limit of 0 takes one. `shows` is never handed
    // an unreadable image, but the caller can get one back when the time runs out.
    do
        shot = juce::ImageFileFormat::loadFrom (screenshot (name));
    while (! (shot.isValid() && shows (shot)) && juce::Time::getMillisecondCounter() < end);

    return shot;
}

} // namespace qrvtest
