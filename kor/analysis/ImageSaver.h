#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <memory>

namespace kor
{

// Writes images to files on a worker thread of its own, as PNG (".png", any case) or else as JPEG
// under the name with the extension ".jpg", so that saving never blocks the interface.
//
// Requests are queued: a save asked for while another is being written is written after it.
// The target is only replaced once the new image has been written completely to a temporary file
// beside it, so a failed save leaves an existing file as it was.
class ImageSaver : public juce::Thread
{
public:
    ImageSaver();
    ~ImageSaver() override;

    // Message thread. Queues the image for the file and starts the thread when it is idle.
    // JPEG has no transparency: an image with an alpha channel is written to a JPEG file as
    // drawn over the background colour (on screen, whatever lies behind the view), while a PNG
    // file keeps its transparency.
    // onDone, when given, is called on the message thread once the request is done, with whether
    // the file now holds the image or else why not (also for a request refused before writing).
    void saveImage (std::unique_ptr<juce::Image> image, const juce::String& fileName,
                    juce::Colour background = juce::Colours::black, std::function<void (const juce::Result&)> onDone = {});

    // Called on the message thread after each attempt to write an image, with whether the file
    // now holds it. Not called for requests refused before writing (they are logged). Set it
    // while no save is running.
    std::function<void (bool saved)> onSaved;

    // The name actually written for a requested name: the name itself when its extension is
    // ".png" in any case, else the name with its extension replaced by (or given) ".jpg".
    static juce::String getTargetName (const juce::String& fileName);
    static juce::File getTargetFile (const juce::File& file) { return juce::File (getTargetName (file.getFullPathName())); }

    void run() override;

private:
    struct Request
    {
        std::unique_ptr<juce::Image> image;
        juce::String fileName;
        juce::Colour background;
        std::function<void (const juce::Result&)> onDone;
    };

    // Writes the request's image; the failure, with the system's reason where there is one.
    juce::Result write (Request& request);

    juce::CriticalSection m_queueLock;
    std::deque<Request> m_queue; // guarded by m_queueLock
    bool m_working = false;      // guarded by m_queueLock: run owns the queue until it clears this

    JUCE_DECLARE_NON_COPYABLE (ImageSaver)
};

} // namespace kor
