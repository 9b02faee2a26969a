#pragma once

#include "support/AppRun.h"
#include "support/AppWindow.h"
#include "support/JackServer.h"
#include "support/XDisplay.h"

#include <memory>
#include <utility>
#include <vector>

namespace qrvtest
{

// The JACK server of a system test: its own playback ports (with none, the recorder is the only
// device the program's JACK device type lists for output) and its period in frames.
struct SystemServerOptions
{
    int playbackPorts = 2;
    int blockSize = 512;
    // False: the server and the recorder come up only when the test calls restartServer(), as a
    // user starts a server after the program.
    bool startedFirst = true;
    // False: the server does not wait for its clients' blocks (see JackServer).
    bool synchronous = true;
};

// One run of the real program for a system test: a home of its own, a JACK server with the dummy
// driver and a recorder in the test process that the program's stored device state names as its
// output, so everything it plays is kept. The settings file is written before the start: no
// welcome screen, no auto-play and no looping unless the test says otherwise.
class SystemRun
{
public:
    explicit SystemRun (int recordedChannels = 2, double recordedSeconds = 20.0, SystemServerOptions server = {});
    ~SystemRun();

    // The display, the server and the recorder are all there (the server and the recorder not
    // yet when the server starts later); a test asserts this first.
    bool isReady() const;

    AppRun& app() noexcept { return m_app; }
    JackServer& server() noexcept { return *m_server; }

    // Ends the JACK server under the running program, as when the sound server is shut down
    // (SIGTERM); the recorder, a client of it, is gone afterwards.
    void stopServer();

    // Starts the server (again) under its name, with a new recorder of the same name; false when
    // either did not come up.
    bool restartServer();
    JackRecorder& recorder() noexcept { return *m_recorder; }
    XDisplay& display() noexcept { return m_display; }

    // Writes the settings file: the defaults above, then `values` on top.
    void writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values = {});

    // Starts the program (writing the default settings when the test wrote none) and waits for its
    // window; false when it did not appear.
    bool start (const std::vector<std::string>& arguments = {});

    ChildProcess& process() { return *m_process; }
    AppWindow& window() { return *m_window; }

    // Shows one of the program's file screens (open "o", save image "shift+i", export "shift+s")
    // by its key, pressed again until the log tells that the screen shows: a command stays
    // inactive while what it needs is still being computed, as its greyed button tells a user.
    bool showFileScreen (const std::string& key, int timeoutMs = 15000);

    // Chooses a file on the file screen shown as a user would with the keyboard: a click into the
    // file box, select all, the full path and Return (the browser moves to the path's folder and
    // accepts the file). Waits for the main screen to come back.
    bool chooseOnFileScreen (const juce::File& file, int timeoutMs = 15000);

    // The same keys without the wait: an open that is refused leaves the screen as it is.
    bool enterOnFileScreen (const juce::File& file);

    // Accepts the file the file screen proposes: a click into the file box and Return. Waits for
    // the main screen to come back.
    bool acceptOnFileScreen (int timeoutMs = 15000);

    // A click into the file box of the program's chooser window (the mixer's state files, the
    // Ctrl-modified file commands): the row above the window's buttons.
    static bool clickIntoChooserFileBox (const AppWindow& chooser);

    // Asks the program to close as the window's close button would, and waits for it to end.
    ProcessResult close (int timeoutMs = 30000);

    // The program's in-window popup: its panel, in the middle of the window, at least 500 x 200
    // (taller for a longer text; the window less its margins where that is smaller) and outlined
    // in the look's teal over the darkened window, as a picture of the window shows it (empty when
    // it shows none); whether a picture shows it.
    static juce::Rectangle<int> popupPanel (const juce::Image& shot);
    static bool showsPopup (const juce::Image& shot);

    // Takes screenshots named `shot` until one shows a popup (or none); the last one, or an
    // invalid image after the time-out.
    juce::Image waitForPopup (bool shown, const juce::String& shot, int timeoutMs = 15000);

    // The log's FAULT lines that contain none of the expected texts. "Cannot lock audio thread" is
    // always expected: the audio thread logs it for each block that finds the engine locked by an
    // open, and whether a block falls into an open is a matter of timing. So is a start of the
    // device on a busy server that finds no outputs yet: "No output channels set" is expected,
    // and "Cannot open device for playback" when the log tells later that the failure is over.
    juce::StringArray unexpectedFaults (const juce::StringArray& expected = {}) const;

private:
    bool clickIntoFileBox();
    bool waitForFileScreenSize (juce::uint32 end);

    XDisplay m_display;
    AppRun m_app;
    std::unique_ptr<JackServer> m_server;
    std::unique_ptr<JackRecorder> m_recorder;
    std::unique_ptr<ChildProcess> m_process;
    std::unique_ptr<AppWindow> m_window;
    bool m_settingsWritten = false;
    int m_recordedChannels;
    double m_recordedSeconds;
    bool m_serverStartedFirst;
};

// Hands the file over as a later start does and waits until the running program has opened it
// (its view synchronised once more than `opened` times); the milliseconds from the hand-over,
// or -1 when it did not open.
juce::int64 handOverAndWait (SystemRun& run, const juce::File& file, int& opened, int timeoutMs = 15000);

// Hands the file over as a later start does and waits until its reading has begun: the log's
// "Opening audio file" line for it, one more than before. False when it did not begin in time.
bool handOverAndWaitForItsReading (SystemRun& run, const juce::File& file, int timeoutMs = 15000);

} // namespace qrvtest
