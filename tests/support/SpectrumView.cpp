/*
 * Finds the label band by counting bright pixels row by row, then walks the band's columns and
 * joins nearby dark ones into labels, whose centres it returns.
 */
#include "support/SpectrumView.h"

namespace qrvtest
{

SpectrumLabels findSpectrumLabels (const juce::Image& image)
{
    SpectrumLabels found;

    // A screenshot that could not be taken has no pixels to look at.
    if (! image.isValid())
        return found;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int right = found.right = image.getWidth() * 9 / 10;

    for (int y = 30; y < juce::jmin (150, image.getHeight()) && found.bandBottom < 0; ++y)
    {
        int bright = 0;

        for (int x = 0; x < right; ++x)
            bright += pixels.getPixelColour (x, y).getBrightness() > 0.5f ? 1 : 0;

        // The two limits differ so that dark text does not end the band early: in a picture 1000
        // wide, 900 columns are read, the band starts above 720 bright ones and ends below 450.
        if (found.bandTop < 0 && bright > right * 8 / 10)
            found.bandTop = y;
        else if (found.bandTop >= 0 && bright < right / 2)
            found.bandBottom = y;
    }

    if (found.bandTop < 0)
        return found;

    // The text rows: clear of the band's edges.
    const int textEnd = found.bandBottom >= 0 ? found.bandBottom - 3 : found.bandTop + 20;
    // Far enough left that a dark column at x 0 already starts a cluster.
    int clusterStart = -1, lastDark = -100;

    for (int x = 0; x <= right; ++x)
    {
        bool dark = false;

        for (int y = found.bandTop + 3; y < textEnd && x < right; ++y)
            dark = dark || pixels.getPixelColour (x, y).getBrightness() < 0.35f;

        if (dark)
        {
            // Dark columns 10 and 18 belong to one label, 10 and 19 to two.
            if (x - lastDark > 8)
            {
                if (clusterStart >= 0)
                    found.centres.push_back ((clusterStart + lastDark) / 2.0);

                clusterStart = x;
            }

            lastDark = x;
        }
    }

    // The last cluster has no later one to close it.
    if (clusterStart >= 0)
        found.centres.push_back ((clusterStart + lastDark) / 2.0);

    return found;
}

} // namespace qrvtest
