#pragma once

#include "kor/metadata/CuePoint.h"
#include "kor/metadata/SampleLoop.h"
#include "kor/views/ZoomableOverlayBase.h"

#include <vector>

namespace kor
{

// The overlay the analyzer panel places over its views. It knows which view is shown (the
// display type, numbered like the setting "analyzer_mode"), carves the ruler strip, maps the
// mouse to times (seek below the ruler, pan on it, zoom around an anchor), limits zooming per
// view, and paints the time ruler or the LUFS scale, the play cursor and the cue and loop layers.
class ZoomableOverlayComponent : public ZoomableOverlayBase
{
public:
    enum DisplayType
    {
        waveform = 0,
        spectrogram = 1,
        mixed = 2,
        spectrum = 3,
        loudness = 4,
        distribution = 5,
        noDisplay = 6
    };

    enum MarkerColourIds
    {
        cueColourId = ZoomableOverlayColourIds::cueColourId,
        loopColourId = ZoomableOverlayColourIds::loopColourId
    };

    // Heights in pixels: the ruler strip, and the least overlay height that gets one.
    static constexpr int rulerHeight = 25;
    static constexpr int minimumHeightForRuler = 150;

    ZoomableOverlayComponent();
    ~ZoomableOverlayComponent() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override;

    void paintScale (juce::Graphics& g) override;
    void setHorizontalZoom (double amount) override;
    void zoomHorizontally (float step) override;
    void zoomVertically (double step) override;
    void setCursorMargins (int top, int bottom) override;

    virtual bool canZoomVertically() const;
    virtual bool canZoomHorizontally() const;

    //==============================================================================
    int getDisplayType() const noexcept { return m_displayType; }
    void setDisplayType (int type);

    // The layers, also used by paintOverlay.
    void paintRuler (juce::Graphics& g);
    void paintLufsScale (juce::Graphics& g);
    void paintCues (juce::Graphics& g);
    void paintLoops (juce::Graphics& g);

    // Paints cues, loops and the ruler or scale into an image of the current view (for the image
    // export); no play cursor, and cues and loops in every display type.
    void paintOverlay (juce::Image& image);

    // The triangle (x1, y), (x2, y + h / 2), (x1, y + h) in the current colour.
    static void fillArrow (juce::Graphics& g, float x1, float x2, float y, float h);

    // The ruler's label of the band that starts at a time, at the current ruler interval.
    juce::String getRulerLabel (double bandStart) const;

    int getLongLabelWidth() const noexcept { return m_longLabelWidth; }
    int getShortLabelWidth() const noexcept { return m_shortLabelWidth; }

    //==============================================================================
    // The open file's data, written by the open-file road.
    double m_timestamp = 0.0;  // seconds, added to ruler labels with the show-timestamp flag
    double m_frameRate = 100.0; // timecode frames per second; 100 for a file without one
    bool m_dropFrame = false;   // the file's timecode numbers its frames drop-frame
    double m_sampleRate = 0.0;
    std::vector<CuePoint> m_cuePoints;
    std::vector<SampleLoop> m_sampleLoops;

protected:
    // Not over the spectrum and the distribution, whose horizontal axes are not time.
    bool showsPlayCursor() const override;

private:
    // The finest ruler interval and the next coarser one; growing stops only where labels fit.
    double getFinestRulerInterval() const noexcept;
    static double nextRulerInterval (double interval) noexcept;

    juce::Colour markerColour (int colourId) const;

    // Shows the vertical scroll bar while only part of the spectrogram's rows is shown, hides it
    // otherwise; a change lays the overlay out again and is told to onLayoutChanged. True on a
    // change.
    bool updateVerticalScrollBar();

    // The widths of each cue's texts in the font, kept from one paint to the next: measuring the
    // labels of thousands of cues on every frame would hold the window while the file plays. An
    // entry is measured anew when its cue's label or identifier is no longer the one measured.
    struct CueTextWidths
    {
        juce::String label;
        juce::int32 identifier = -1;
        int labelBox = 0;   // pixels of the label, or of "xxx" for a cue without one, rounded up
        float text = 0.0f;  // pixels of the text shown: the label, else the identifier
        bool measured = false;
    };
    const CueTextWidths& cueTextWidths (size_t index);

    std::vector<CueTextWidths> m_cueTextWidths;
    int m_displayType = noDisplay;
    int m_longLabelWidth = 0;  // pixels of "00:00:00.00" in the font at construction
    int m_shortLabelWidth = 0; // pixels of "00:00:00"

    JUCE_DECLARE_NON_COPYABLE (ZoomableOverlayComponent)
};

} // namespace kor
