/*
 * Works the running program from outside: clicks and keys go to its window, and the outcome is
 * read from screenshots, window events, the log and the server's port list. AudioPage::open() has
 * to succeed before the page's selectors and tick boxes are used, since it finds the tab row in a
 * screenshot and keeps its height, from which their positions are measured. Most waits poll
 * against a deadline, and log lines are counted before a key press so that an old message does not
 * pass for a new one. The ALSA helpers only write configuration text.
 */
#include "support/SettingsScreen.h"

#include "support/PixelProbes.h"

namespace qrvtest
{

namespace
{
// The selectors of the Audio page, below the centre of the tab row: the device type, then the
// output device (the page's layout does not depend on the window's size).
constexpr int deviceTypeBelowTabs = 74;
constexpr int outputBelowTabs = 128;
// The output channel list of a JACK device below the same centre, its rows 22 px high, and the
// tick boxes' centre from the window's left edge.
constexpr int outputListBelowTabs = 171;
constexpr int channelRowHeight = 22;
constexpr int tickBoxX = 34;
} // namespace

std::vector<juce::Point<int>> findSettingsTabs (const juce::Image& image)
{
    // A screenshot that could not be taken (a busy machine) has no pixels to look at.
    if (! image.isValid())
        return {};

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    // Tries the rows from the top down and takes the first that looks like the tab row; a row that
    // fails any check below is skipped.
    for (int y = 10; y < juce::jmin (150, image.getHeight()); ++y)
    {
        std::vector<juce::Range<int>> segments;
        int start = -1;

        // Runs one column past the image, where `lit` stays false, so that a segment reaching the
        // right edge is closed too.
        for (int x = 0; x <= image.getWidth(); ++x)
        {
            bool lit = false;

            if (x < image.getWidth())
            {
                const auto c = pixels.getPixelColour (x, y);
                lit = (c.getRed() + c.getGreen() + c.getBlue()) / 3 >= 36;
            }

            if (lit && start < 0)
                start = x;
            else if (! lit && start >= 0)
            {
                // The end is exclusive: lit columns 0 to 99 give { 0, 100 }, of length 100.
                segments.push_back ({ start, x });
                start = -1;
            }
        }

        // Further segments to the right are allowed; only the first six are checked.
        if (segments.size() < 6 || segments[0].getStart() > 3)
            continue;

        bool tabs = true;

        for (size_t i = 0; i < 6; ++i)
        {
            tabs = tabs && segments[i].getLength() >= 30 && segments[i].getLength() <= 200;

            if (i > 0)
                tabs = tabs && segments[i].getStart() - segments[i - 1].getEnd() <= 3;
        }

        if (! tabs)
            continue;

        std::vector<juce::Point<int>> centres;

        // Row y is the first that matched, so 8 pixels lower lies inside the buttons rather than
        // on their upper edge. Segments { 0, 100 } and { 101, 201 } give x 50 and 151.
        for (size_t i = 0; i < 6; ++i)
            centres.push_back ({ (segments[i].getStart() + segments[i].getEnd()) / 2, y + 8 });

        return centres;
    }

    return {};
}

std::vector<juce::Point<int>> showSettingsTab (SystemRun& run, int index, int timeoutMs)
{
    auto& app = run.app();
    // One more than the log holds already: after two earlier showings the wait is for the third
    // line.
    const int shown = app.countInLog ("Showing settings panel...") + 1;

    if (! run.window().pressKeys ({ "F9" }) || ! app.waitForLog ("Showing settings panel...", timeoutMs, shown))
        return {};

    // The tabs draw a moment after the screen shows.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    // The deadline starts afresh after the log wait, so the whole call may take about twice
    // timeoutMs.
    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto tabs = findSettingsTabs (juce::ImageFileFormat::loadFrom (run.window().screenshot ("SettingsScreen_tabs")));

        // `index` must be 0 to 5, as it is not checked here. A failed click ends the call with an
        // empty result instead of another try.
        if (tabs.size() == 6)
            return run.window().click (tabs[(size_t) index].x, tabs[(size_t) index].y) ? tabs : std::vector<juce::Point<int>>();
    }

    return {};
}

unsigned long waitForDialog (SystemRun& run, int timeoutMs)
{
    auto& display = run.display();
    const auto main = run.window().getId();
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < end)
    {
        // The main window's own mapping and windows of other programs are passed over.
        for (const auto& event : display.takeWindowEvents())
            if (event.change == XDisplay::Change::mapped && event.window != main && display.sameProgram (event.window, main))
                return event.window;

        juce::Thread::sleep (20);
    }

    return 0;
}

bool AudioPage::open (int timeoutMs)
{
    const auto tabs = showSettingsTab (m_run, 4, timeoutMs);

    if (tabs.empty())
        return false;

    // The six centres share one y, so any tab would do. A value above 0 also marks the page as
    // opened, which showList() and tickOutputPair() check.
    m_tabsY = tabs[4].y;
    return true;
}

bool AudioPage::showList (int selectorY, int timeoutMs)
{
    auto& window = m_run.window();
    auto& display = m_run.display();

    if (m_tabsY <= 0)
        return false;

    // Has to come before the click, or a list that is mapped at once could be missed.
    display.watchTopLevelWindows();

    if (! window.click (window.getBounds().getWidth() / 2, selectorY))
        return false;

    // The list opens as a window of its own; the keys reach it through the main window.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < end)
    {
        for (const auto& event : display.takeWindowEvents())
            if (event.change == XDisplay::Change::mapped && event.window != window.getId()
                && display.sameProgram (event.window, window.getId()))
                return true;

        juce::Thread::sleep (20);
    }

    return false;
}

bool AudioPage::choose (int selectorY, int steps)
{
    if (! showList (selectorY, 10000))
        return false;

    // Steps of -2 give Up, Up, Return; 0 gives Return alone, which takes the item the list opened
    // on.
    std::vector<std::string> keys (static_cast<size_t> (std::abs (steps)), steps < 0 ? "Up" : "Down");
    keys.push_back ("Return");
    return m_run.window().pressKeys (keys);
}

bool AudioPage::openAndLeaveOutputList (int timeoutMs)
{
    return showList (m_tabsY + outputBelowTabs, timeoutMs) && m_run.window().pressKeys ({ "Escape" });
}

juce::Rectangle<int> AudioPage::getOutputBoxText() const
{
    // The box's left part, where its text starts, clear of the "Test" button at its right.
    return { 17, m_tabsY + outputBelowTabs - 8, 280, 16 };
}

bool AudioPage::chooseDeviceType (int steps)
{
    return choose (m_tabsY + deviceTypeBelowTabs, steps);
}

bool AudioPage::chooseOutput (int steps)
{
    return choose (m_tabsY + outputBelowTabs, steps);
}

bool AudioPage::tickOutputPair (int row)
{
    // The list offset is the top of row 0, and half a row leads to the box's centre: with the tabs
    // at y 60, row 0 is clicked at 242 and row 1 at 264.
    return m_tabsY > 0
        && m_run.window().click (tickBoxX, m_tabsY + outputListBelowTabs + row * channelRowHeight + channelRowHeight / 2);
}

bool AudioPage::close (int timeoutMs)
{
    auto& app = m_run.app();
    const int shown = app.countInLog ("Showing main panel...") + 1;
    return m_run.window().pressKeys ({ "F9" }) && app.waitForLog ("Showing main panel...", timeoutMs, shown);
}

std::pair<juce::StringArray, juce::StringArray> outputConnections (SystemRun& run)
{
    std::pair<juce::StringArray, juce::StringArray> connections;
    juce::StringArray* current = nullptr;

    for (const auto& line : juce::StringArray::fromLines (juce::String (run.server().listPorts())))
    {
        // A line without indent names a port, and the indented lines after it are its connections.
        // Any other port sets `current` to null, so that its connections are not added to an
        // output's list.
        if (! line.startsWithChar (' '))
            current = line == "Quorvel:out_1" ? &connections.first : line == "Quorvel:out_2" ? &connections.second : nullptr;
        else if (current != nullptr && line.trim().isNotEmpty())
            current->add (line.trim());
    }

    return connections;
}

bool waitForOutputsOn (SystemRun& run, const juce::String& client, int timeoutMs)
{
    const auto first = client == "system" ? juce::String ("system:playback_1") : client + ":in_1";
    const auto second = client == "system" ? juce::String ("system:playback_2") : client + ":in_2";

    for (const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
         juce::Time::getMillisecondCounter() < end;)
    {
        const auto connections = outputConnections (run);

        // Compared with a list of exactly one port, so an additional connection fails as much as a
        // missing one.
        if (connections.first == juce::StringArray (first) && connections.second == juce::StringArray (second))
            return true;

        juce::Thread::sleep (100);
    }

    return false;
}

bool clickPopupButton (SystemRun& run, int index, int count)
{
    // The panel's inner width (its width less 10 on either side) shared by the buttons, 10
    // pixels apart; the buttons 40 pixels high, 10 above the panel's bottom edge.
    const auto panel = SystemRun::popupPanel (juce::ImageFileFormat::loadFrom (run.window().screenshot ("PopupButtons")));

    if (panel.isEmpty())
        return false;

    // With a panel 320 wide and two buttons, a slot is (320 - 20 - 10) / 2 = 145, and the clicks
    // go 82 and 237 from the panel's left edge. The height, 25 above the bottom, is within the
    // buttons' rows. `count` must not be 0.
    const int slot = (panel.getWidth() - 20 - (count - 1) * 10) / count;
    return run.window().click (panel.getX() + 10 + index * (slot + 10) + slot / 2, panel.getBottom() - 25);
}

bool showsStatusAlert (const juce::Image& shot)
{
    const juce::Rectangle<int> status (0, shot.getHeight() - 25, shot.getWidth() * 3 / 4, 25);
    // More than 40 matching pixels are asked for, so a few stray reddish ones do not count as an
    // alert.
    return countNear (shot, status, juce::Colour (0xfffc4445), 40) > 40;
}

bool waitForStatusAlert (SystemRun& run, bool shown, const juce::String& shot, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    do
    {
        const auto image = juce::ImageFileFormat::loadFrom (run.window().screenshot (shot));

        // A screenshot that failed must not pass for a line without an alert, so it is never a
        // match. The do loop takes at least one picture even with a time-out of 0.
        if (image.isValid() && showsStatusAlert (image) == shown)
            return true;
    }
    while (juce::Time::getMillisecondCounter() < end);

    return false;
}

bool waitForDeviceOnServer (SystemRun& run, int times, int timeoutMs)
{
    // The time-out bounds the wait for the log line; the recorder is asked only once that line has
    // come.
    return run.app().waitForLog ("Output channel format set to: Stereo", timeoutMs, times) && run.recorder().isConnected();
}

bool defineFilePcm (const AppRun& app, const juce::String& description, const juce::File& target)
{
    return defineFilePcms (app, { { description, target } });
}

bool defineFilePcms (const AppRun& app, const std::vector<std::pair<juce::String, juce::File>>& outputs)
{
    juce::String text;

    // The first output is named quorvel_out, the next quorvel_out_2, then quorvel_out_3.
    // Descriptions and paths are put between quotes as they are, so they must not contain a double
    // quote.
    for (size_t i = 0; i < outputs.size(); ++i)
        text << "pcm.quorvel_out" << (i > 0 ? "_" + juce::String ((int) i + 1) : juce::String()) << " {\n    type file\n    slave.pcm \"null\"\n"
             << "    file \"" << outputs[i].second.getFullPathName() << "\"\n"
             << "    format \"raw\"\n    hint.description \"" << outputs[i].first << "\"\n}\n";

    // Replaces the whole file: outputs defined by an earlier call are gone, so those needed
    // together go into one call.
    return app.getHome().getChildFile (".asoundrc").replaceWithText (text);
}

juce::String alsaDeviceState (const juce::String& description)
{
    return "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"" + description
           + "\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"512\"/>";
}

} // namespace qrvtest
