/*
 * Draws into images in memory and measures their pixels, so that a test can check a picture by
 * numbers. countWhere() clips the area to the image and walks it; the counts by colour or
 * visibility and maxAlpha() pass it their own test. Two images are compared either with a
 * tolerance and without alpha, by differingPixels(), or exactly, by sameImage(). The rest names
 * colours for messages and writes PNG files.
 */
#include "support/PixelProbes.h"

#include <set>

namespace qrvtest
{

juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The inner block ends the graphics context before the image is returned, so the drawing
        // is finished by then.
        juce::Graphics g (image);
        paint (g);
    }
    return image;
}

bool closeTo (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The tolerance is inclusive: with 2, channel values 100 and 102 are near, 100 and 103 are
    // not.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue());
}

int countWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    // Pixels outside the image are not read and not counted; an area wholly outside gives 0.
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return 0;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (pixels.getPixelColour (x, y)) ? 1 : 0;

    return count;
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countWhere (image, area, [&] (juce::Colour c) { return closeTo (c, colour, tolerance); });
}

int countNearOnOutline (const juce::Image& image, juce::Rectangle<int> area, int width, juce::Colour colour, int tolerance)
{
    juce::RectangleList<int> outline (area);
    // The list keeps its rectangles from overlapping, so the corner pixels are counted once. A 10
    // x 10 area with width 1 leaves 100 - 64 = 36 pixels.
    outline.subtract (area.reduced (width));
    int count = 0;

    for (const auto& part : outline)
        count += countNear (image, part, colour, tolerance);

    return count;
}

int outlinePixels (juce::Rectangle<int> area, int width)
{
    // reduced() stops at size zero: a 4 x 4 area with width 3 is all outline, 16 pixels. Nothing
    // is clipped to an image here, so an outline partly outside one has more pixels than
    // countNearOnOutline() can find.
    const auto inner = area.reduced (width);
    return area.getWidth() * area.getHeight() - inner.getWidth() * inner.getHeight();
}

int countVisible (const juce::Image& image, juce::Rectangle<int> area)
{
    return countWhere (image, area, [] (juce::Colour c) { return c.getAlpha() > 0; });
}

int distinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            colours.insert (pixels.getPixelColour (x, y).withAlpha (1.0f).getARGB());

    return static_cast<int> (colours.size());
}

int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int highest = 0;
    // countWhere() serves only as the loop here: the test notes the alpha, and the count is
    // ignored. An empty area gives 0.
    countWhere (image, area, [&] (juce::Colour c) { highest = juce::jmax (highest, (int) c.getAlpha()); return false; });
    return highest;
}

int firstVisibleColumn (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    // Tries strips one pixel wide from the left. The result is an x of the image, not an offset
    // into the area.
    for (int x = area.getX(); x < area.getRight(); ++x)
        if (countVisible (image, area.withX (x).withWidth (1)) > 0)
            return x;

    return -1;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    // One more than the area can hold, so that no limit up to the full area lets it pass: 10 x 10
    // gives 101.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return area.getWidth() * area.getHeight() + 1;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (a.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += closeTo (pa.getPixelColour (x, y).withAlpha (1.0f), pb.getPixelColour (x, y).withAlpha (1.0f), tolerance) ? 0 : 1;

    return count;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    // Two null images have empty bounds and give 0 + 1 = 1, so they count as different.
    return differingPixels (a, b, a.getBounds());
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Two null images pass as the same: their bounds are equal and there is no pixel to compare.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

std::string describe (juce::Colour colour)
{
    // Hex digits come without leading zeros; the padding keeps the alpha in place, so 0x00ff0000
    // reads "#00ff0000".
    return ("#" + juce::String::toHexString ((int) colour.getARGB()).paddedLeft ('0', 8)).toStdString();
}

juce::File screenshotFolder()
{
    // The test programs live in build/tests; screenshots go to build/screenshots.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("screenshots");
    folder.createDirectory();
    return folder;
}

bool saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name + ".png");
    // FileOutputStream appends to a file that exists, so an earlier picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool saveScreenshot (juce::Component& component, const juce::String& name)
{
    return saveScreenshot (component.createComponentSnapshot (component.getLocalBounds()), name);
}

} // namespace qrvtest
