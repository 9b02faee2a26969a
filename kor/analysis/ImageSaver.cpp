#include "kor/analysis/ImageSaver.h"

#include "kor/analysis/ReadOnlyFile.h"
#include "kor/core/Logger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kor
{

namespace
{
// The JPEG writer takes each pixel's colour without its alpha, so a translucent colour would be
// written at full strength and a transparent area black: the image is blended onto the
// background first.
juce::Image opaqueImage (const juce::Image& image, juce::Colour background)
{
    if (! image.hasAlphaChannel())
        return image;

    juce::Image opaque (juce::Image::RGB, image.getWidth(), image.getHeight(), false);
    juce::Graphics g (opaque);
    g.fillAll (background.withAlpha (1.0f));
    g.drawImageAt (image, 0, 0);
    return opaque;
}
} // namespace

ImageSaver::ImageSaver() : juce::Thread ("kor_image_saver_thread") {}

ImageSaver::~ImageSaver()
{
    try
    {
        stopThread (10000);
    }
    catch (...)
    {
    }
}

void ImageSaver::saveImage (std::unique_ptr<juce::Image> image, const juce::String& fileName, juce::Colour background,
                            std::function<void (const juce::Result&)> onDone)
{
    bool start = false;
    {
        const juce::ScopedLock sl (m_queueLock);
        m_queue.push_back ({ std::move (image), fileName, background, std::move (onDone) });
        start = ! m_working;
        m_working = true;
    }

    if (start)
    {
        // The previous run has handed the queue back and is returning: let it finish so that the
        // thread can be started again.
        waitForThreadToExit (-1);
        startThread (juce::Thread::Priority::normal);
    }
}

juce::String ImageSaver::getTargetName (const juce::String& fileName)
{
    const auto name = fileName.fromLastOccurrenceOf ("/", false, false);

    if (! name.containsChar ('.'))
        return fileName + ".jpg";

    if (name.fromLastOccurrenceOf (".", true, false).equalsIgnoreCase (".png"))
        return fileName;

    return fileName.upToLastOccurrenceOf (".", false, false) + ".jpg";
}

void ImageSaver::run()
{
    for (;;)
    {
        Request request;
        {
            const juce::ScopedLock sl (m_queueLock);

            if (m_queue.empty() || threadShouldExit())
            {
                m_queue.clear();
                m_working = false;
                return;
            }

            request = std::move (m_queue.front());
            m_queue.pop_front();
        }

        const auto result = write (request);

        if (request.onDone)
            juce::MessageManager::callAsync ([onDone = std::move (request.onDone), result] { onDone (result); });
    }
}

juce::Result ImageSaver::write (Request& request)
{
    if (request.image == nullptr || ! request.image->isValid() || threadShouldExit())
    {
        logFault ("Image supplied is not valid");
        return juce::Result::fail ("No image to save");
    }

    const auto targetName = getTargetName (request.fileName);
    const bool isPng = ! targetName.endsWith (".jpg"); // every other target is a PNG name
    const auto failure = [&targetName] (const juce::String& reason)
    {
        return juce::Result::fail ("Could not write image to " + targetName + " [" + reason + "]");
    };

    if (! juce::File::isAbsolutePath (targetName))
    {
        logFault ("Image file name not an absolute path [" + targetName + "]");
        return failure ("not an absolute path");
    }

    const juce::File target (targetName);

    if (const bool isFolder = target.isDirectory(); isFolder || (target.exists() && isReadOnlyFile (target)))
    {
        logFault ("Image file already exists. Not possible to overwrite [" + targetName + "]");
        return failure (isFolder ? "a folder of that name exists" : "a read-only file of that name exists");
    }

    // Written beside the target first, so that the target is only replaced by a complete file.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    juce::String reason;
    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (stream.failedToOpen())
        {
            logFault ("Problem open file stream [" + targetName + " - " + stream.getStatus().getErrorMessage() + "]");
            return failure (stream.getStatus().getErrorMessage());
        }

        juce::PNGImageFormat png;
        juce::JPEGImageFormat jpeg;

        if (isPng)
            written = png.writeImageToStream (*request.image, stream);
        else
            written = jpeg.writeImageToStream (opaqueImage (*request.image, request.background), stream);

        stream.flush();
        written = written && stream.getStatus().wasOk();

        if (! written)
            reason = stream.getStatus().failed() ? stream.getStatus().getErrorMessage() : juce::String ("the image could not be encoded");
    }

    request.image.reset();

    // rename() replaces the target in one step: readers see the old file or the new one.
    if (written && std::rename (temporary.getFile().getFullPathName().toRawUTF8(), targetName.toRawUTF8()) != 0)
    {
        written = false;
        reason = std::strerror (errno);
    }

    if (! written)
        logFault ("Problem writing image stream [" + targetName + "]");

    if (onSaved)
    {
        auto callback = onSaved;
        juce::MessageManager::callAsync ([callback, written] { callback (written); });
    }

    return written ? juce::Result::ok() : failure (reason);
}

} // namespace kor
