#include "support/SystemRun.h"

#include "support/PixelProbes.h"
#include "support/SettingsFile.h"
#include "ui/main/MainComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace qrvtest
{

SystemRun::SystemRun (int recordedChannels, double recordedSeconds, SystemServerOptions server)
    : m_recordedChannels (recordedChannels), m_recordedSeconds (recordedSeconds), m_serverStartedFirst (server.startedFirst)
{
    if (m_display.isOpen())
        m_display.internWindowManagerAtoms();

    m_server = std::make_unique<JackServer> (48000, server.blockSize, server.playbackPorts, server.startedFirst, server.synchronous);

    if (m_server->isRunning())
        m_recorder = std::make_unique<JackRecorder> (*m_server, "qrv_recorder", recordedChannels, recordedSeconds);

    m_app.addEnvironment (m_server->environment());
}

void SystemRun::stopServer()
{
    m_server->stop();
    m_recorder.reset();
}

bool SystemRun::restartServer()
{
    // The recorder leaves the server by asking it: a paused server must answer.
    m_server->resume();
    m_recorder.reset();

    if (! m_server->start())
        return false;

    m_recorder = std::make_unique<JackRecorder> (*m_server, "qrv_recorder", m_recordedChannels, m_recordedSeconds);
    return m_recorder->isOpen();
}

SystemRun::~SystemRun()
{
    // A program still running at the end of a failed test must not outlive its server.
    if (m_process != nullptr && m_process->isRunning())
    {
        if (m_window != nullptr)
            m_display.sendCloseRequest (m_window->getId());

        m_process->wait (10000);
    }

    m_window.reset();
    m_process.reset();
    m_server->resume();
    m_recorder.reset();
    m_server.reset();
}

bool SystemRun::isReady() const
{
    if (! m_serverStartedFirst && ! m_server->isRunning())
        return m_display.isOpen();

    return m_display.isOpen() && m_server->isRunning() && m_recorder != nullptr && m_recorder->isOpen();
}

void SystemRun::writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    std::vector<std::pair<juce::String, juce::String>> all { { "audio_device_state", m_recorder != nullptr ? m_recorder->deviceSetupXml() : juce::String() },
                                                             { "show_welcome", "0" },
                                                             { "auto_play", "0" },
                                                             { "loop", "0" } };

    for (const auto& value : values)
    {
        bool replaced = false;

        for (auto& existing : all)
            if (existing.first == value.first)
            {
                existing.second = value.second;
                replaced = true;
            }

        if (! replaced)
            all.push_back (value);
    }

    writeSettingsFile (m_app.getAppDataFolder().getChildFile ("Quorvel.settings"), all);
    m_settingsWritten = true;
}

bool SystemRun::start (const std::vector<std::string>& arguments)
{
    if (! m_settingsWritten)
        writeSettings();

    m_process = m_app.start (arguments);
    const auto id = m_display.findWindow ("Quorvel", m_process->getPid(), 30000);

    if (id == 0)
        return false;

    m_window = std::make_unique<AppWindow> (m_app, id);
    return true;
}

bool SystemRun::showFileScreen (const std::string& key, int timeoutMs)
{
    // The key toggles: pressed on its file screen it goes back to the main screen. Each press is
    // answered by one of these lines, or by none while the command is inactive; a press the
    // program has not come to yet must not be taken for an inactive one, or the next press would
    // toggle the screen back once both are read.
    const juce::String fileLine ("Showing file panel..."), mainLine ("Showing main panel...");
    const auto fileShown = m_app.countInLog (fileLine) + 1;
    const auto answers = [&] { return m_app.countInLog (fileLine) + m_app.countInLog (mainLine); };
    const auto fileScreenLast = [&]
    {
        const auto log = m_app.readLog();
        return log.lastIndexOf (fileLine) > log.lastIndexOf (mainLine);
    };

    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    const auto answersBefore = answers();
    int presses = 0;
    int waitMs = 300;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto answered = answers();

        if (! m_window->pressKeys ({ key }))
            return false;

        ++presses;

        // Waits for this press's answer; a slow program gets longer waits from press to press.
        for (const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitMs);
             answers() == answered && juce::Time::getMillisecondCounter() < until;)
            juce::Thread::sleep (20);

        if (answers() == answered)
        {
            waitMs = juce::jmin (waitMs * 2, 2400);
            continue; // inactive, or not read yet
        }

        if (m_app.countInLog (fileLine) < fileShown || ! fileScreenLast())
            continue; // an earlier press toggled the screen back

        // Presses that have no answer yet were inactive, unless one still comes.
        if (answers() - answersBefore < presses)
            juce::Thread::sleep (waitMs);

        if (fileScreenLast())
            return waitForFileScreenSize (end);
    }

    return false;
}

bool SystemRun::waitForFileScreenSize (juce::uint32 end)
{
    // The screen says it shows before it gives the window its size: a click placed by the
    // window's size must wait for it.
    using qrv::MainComponent;

    while (juce::Time::getMillisecondCounter() < end)
    {
        const auto bounds = m_window->getBounds();

        if (bounds.getWidth() >= MainComponent::fileScreenWidth && bounds.getHeight() >= MainComponent::fileScreenHeight)
            return true;

        juce::Thread::sleep (20);
    }

    return false;
}

bool SystemRun::clickIntoFileBox()
{
    // The file box: right of its label, in the row above the buttons at the bottom of the screen,
    // left of the file information column (which widens to show a file's rows whole).
    const auto bounds = m_window->getBounds();
    return m_window->click (bounds.getWidth() * 2 / 5, bounds.getHeight() - 73);
}

bool SystemRun::clickIntoChooserFileBox (const AppWindow& chooser)
{
    // Right of the box's label, which sits below the folder selection column.
    const auto bounds = chooser.getBounds();
    return chooser.click (bounds.getWidth() / 2 + 100, bounds.getHeight() - 49);
}

bool SystemRun::chooseOnFileScreen (const juce::File& file, int timeoutMs)
{
    const auto closed = m_app.countInLog ("Showing main panel...") + 1;
    return enterOnFileScreen (file) && m_app.waitForLog ("Showing main panel...", timeoutMs, closed);
}

bool SystemRun::enterOnFileScreen (const juce::File& file)
{
    return clickIntoFileBox()
        && m_window->pressKeys ({ "ctrl+a" })
        && m_window->typeText (file.getFullPathName().toStdString())
        && m_window->pressKeys ({ "Return" });
}

bool SystemRun::acceptOnFileScreen (int timeoutMs)
{
    const auto closed = m_app.countInLog ("Showing main panel...") + 1;

    return clickIntoFileBox()
        && m_window->pressKeys ({ "Return" })
        && m_app.waitForLog ("Showing main panel...", timeoutMs, closed);
}

ProcessResult SystemRun::close (int timeoutMs)
{
    if (m_window == nullptr || m_process == nullptr)
        return {};

    m_display.sendCloseRequest (m_window->getId());
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (m_process->isRunning() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (10);

    // A program that does not end is stuck somewhere: where each of its threads stands tells
    // where, in the failed test's output.
    if (m_process->isRunning())
        std::cerr << "The program did not end; its threads:\n"
                  << runProcess ({ "gdb", "-p", std::to_string (m_process->getPid()), "-batch", "-nx", "-ex", "thread apply all bt" }, {}, 60000).output
                  << "\nIts log:\n" << m_app.readLog() << std::endl;

    return m_process->wait (0);
}

juce::Rectangle<int> SystemRun::popupPanel (const juce::Image& shot)
{
    if (! shot.isValid())
        return {};

    const juce::Colour border (0xff55bcc9);
    const auto outlined = [&] (int x, int y) { return countNear (shot, { x, y, 1, 1 }, border, 16) > 0; };
    const int middleX = shot.getWidth() / 2, middleY = shot.getHeight() / 2;

    // Its left and right edges are the first outlined pixels of the middle row from either side;
    // its top and bottom the first ones up and down a column just inside its left edge, away
    // from its rounded corners and its buttons.
    int left = 0, right = shot.getWidth() - 1;

    while (left < middleX && ! outlined (left, middleY))
        ++left;

    while (right > middleX && ! outlined (right, middleY))
        --right;

    if (left >= middleX || right <= middleX)
        return {};

    int top = middleY, bottom = middleY;

    while (top > 0 && ! outlined (left + 20, top))
        --top;

    while (bottom < shot.getHeight() - 1 && ! outlined (left + 20, bottom))
        ++bottom;

    return { left, top, right - left + 1, bottom - top + 1 };
}

bool SystemRun::showsPopup (const juce::Image& shot)
{
    const auto panel = popupPanel (shot);

    // Centred, and at least its smallest size: 500 x 200, or the window less a margin of 10 on
    // each side where that is less.
    if (panel.getWidth() < juce::jmin (500, shot.getWidth() - 20) || panel.getHeight() < juce::jmin (200, shot.getHeight() - 20)
        || std::abs (panel.getCentreX() - shot.getWidth() / 2) > 1 || std::abs (panel.getCentreY() - shot.getHeight() / 2) > 1)
        return false;

    const juce::Colour border (0xff55bcc9);
    int rows = 0, outlined = 0;

    // The panel's left and right edges, away from its rounded corners.
    for (int y = panel.getY() + 20; y < panel.getBottom() - 20; y += 4, ++rows)
        for (const int x : { panel.getX(), panel.getRight() - 1 })
            outlined += countNear (shot, { x - 1, y, 3, 1 }, border, 16) > 0 ? 1 : 0;

    return outlined > rows * 2 * 9 / 10;
}

juce::Image SystemRun::waitForPopup (bool shown, const juce::String& shot, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    do
    {
        auto image = juce::ImageFileFormat::loadFrom (m_window->screenshot (shot));

        if (image.isValid() && showsPopup (image) == shown)
            return image;
    }
    while (juce::Time::getMillisecondCounter() < end);

    return {};
}

juce::StringArray SystemRun::unexpectedFaults (const juce::StringArray& expected) const
{
    juce::StringArray lines;
    lines.addLines (m_app.readLog());
    auto known = expected;
    known.add ("Cannot lock audio thread");

    // A busy JACK server can show the program's new connections late, so that a start of the
    // device finds no outputs and the device works a moment later; whether it does is a matter
    // of timing, like the busy lock. Such a failure is expected when the log tells it is over.
    const auto over = std::find_if (lines.begin(), lines.end(), [] (const juce::String& line)
    {
        return line.contains ("Audio device started: the device failure is over.");
    });

    if (over != lines.end())
    {
        const juce::StringArray early (lines.begin(), static_cast<int> (std::distance (lines.begin(), over)));
        lines.removeRange (0, early.size());
        lines.addArray (qrvtest::unexpectedFaults (early, { "No output channels set", "Cannot open device for playback" }), 0);
    }

    known.add ("No output channels set");
    return qrvtest::unexpectedFaults (lines, known);
}

juce::int64 handOverAndWait (SystemRun& run, const juce::File& file, int& opened, int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (later.exitCode, 0) << later.output;

    if (! run.app().waitForLog ("GUI synchronised.", 4 * timeoutMs, ++opened))
        return -1;

    return (juce::int64) (juce::Time::getMillisecondCounter() - started);
}

bool handOverAndWaitForItsReading (SystemRun& run, const juce::File& file, int timeoutMs)
{
    const juce::String opening ("Opening audio file [" + file.getFileName() + "]...");
    const auto before = run.app().countInLog (opening);
    const auto later = run.app().start ({ file.getFullPathName().toStdString() })->wait (timeoutMs);
    EXPECT_EQ (later.exitCode, 0) << later.output;
    return run.app().waitForLog (opening, timeoutMs, before + 1);
}

} // namespace qrvtest
