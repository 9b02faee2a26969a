/*
 * Draws a drawable into an image in memory and counts pixels in it, so tests can check what was
 * drawn without a display.
 */
#include "support/DrawablePixels.h"

namespace qrvtest
{

juce::Image renderDrawable (const juce::Drawable& drawable, int size)
{
    // The image is cleared first: leftover memory would otherwise count as visible pixels.
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawable.drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size),
                         juce::RectanglePlacement::centred, 1.0f);
    return image;
}

int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    // The match is exact, so blended pixels along antialiased edges do not count.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getARGB() == colour.getARGB() ? 1 : 0;

    return count;
}

int countVisiblePixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}

} // namespace qrvtest
