#pragma once

#include "kor/analysis/AudioWaveform.h"
#include "kor/core/ProductInfo.h"
#include "kor/core/RegularFile.h"
#include "kor/core/RefreshingComponent.h"
#include "kor/gui/ColourIds.h"
#include "kor/wave/WaveAudioFormat.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace kor
{

// The waveform view: the open file, or every file of a multi-mono set stacked top to bottom, as
// level pictures over the shown time range. Pictures still being read are drawn half transparent;
// channel names show for a few seconds after loading (or always, when asked). The pictures share
// one thumbnail cache, kept across runs in a cache file.
class WaveComponent : public RefreshingComponent,
                      public WaveComponentColourIds,
                      public juce::ChangeBroadcaster,
                      public juce::ChangeListener
{
public:
    static constexpr int samplesPerThumbSample = 256;
    static constexpr int maxCachedPictures = 150;

    // Rows taller than this many pixels show their channel's name.
    static constexpr int minLabelRowHeight = 40;
    static constexpr juce::uint32 labelShowMs = 2500;
    static constexpr juce::uint32 labelFadeEndMs = 5000;

    // The cache file in the product's application-data folder.
    static juce::File getCacheFileFor (const ProductInfo& product);

    // Reads the cache file (a missing or damaged one leaves the cache empty).
    WaveComponent (const juce::File& cacheFile, const juce::Font& labelFont);
    // Writes the cache file.
    ~WaveComponent() override;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void reset() override;
    void refresh (bool force) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Adds one file's picture (after reset; once per file of a set), read through the descriptor
    // kept for it in `opened`: the file is not opened by name. Without one the picture is empty.
    void loadAudio (const juce::File& file, const OpenedFiles& opened);

    // Draws no more than this many channels (of a file that has more than are played); until the
    // next reset.
    void setChannelLimit (int limit) noexcept { m_channelLimit = juce::jmax (0, limit); }

    void setAlwaysShowNames (bool always);
    void setRange (double start, double end);
    void setVerticalZoom (double zoom);
    void setChannelNames (std::vector<juce::String> names) { m_channelNames = std::move (names); }

    // Writes the cache to its file through a temporary file that then replaces the old one.
    bool saveCache();

    const juce::OwnedArray<AudioWaveform>& getWaveforms() const noexcept { return m_waveforms; }
    juce::AudioThumbnailCache& getThumbnailCache() noexcept { return m_thumbnailCache; }
    const juce::File& getCacheFile() const noexcept { return m_cacheFile; }
    bool isAllLoaded() const noexcept { return m_allLoaded; }
    bool isAlwaysShowingNames() const noexcept { return m_alwaysShowNames; }
    double getVerticalZoom() const noexcept { return m_verticalZoom; }
    juce::Range<double> getRange() const noexcept { return { m_range.first, m_range.second }; }
    double getLength() const noexcept { return m_length; }
    bool areChannelsTall() const noexcept { return m_channelsTall; }
    float getLabelAlpha() const noexcept { return m_labelAlpha; }
    bool isFadeRunning() const noexcept { return m_fadeRunning; }

    // Moves the start of the label display (tests of the fade use it instead of waiting).
    void setFadeStart (juce::uint32 millisecondCounter) noexcept { m_fadeStart = millisecondCounter; }

    std::function<void()> m_onAllLoaded;

private:
    int getTotalChannels() const;
    void readCacheFile();
    juce::Colour lookUpColour (int id, juce::Colour fallback) const;

    juce::OwnedArray<AudioWaveform> m_waveforms;
    juce::AudioThumbnailCache m_thumbnailCache { maxCachedPictures };
    juce::File m_cacheFile;
    WaveAudioFormat m_waveFormat;
    double m_length = 0.0;
    bool m_channelsTall = false;
    bool m_alwaysShowNames = false;
    bool m_allLoaded = false;
    std::pair<double, double> m_range { 0.0, 0.0 };
    std::pair<double, double> m_paintedRange { 0.0, 0.0 };
    double m_verticalZoom = 1.0;
    int m_channelLimit = std::numeric_limits<int>::max();
    std::vector<juce::String> m_channelNames;
    juce::uint32 m_fadeStart = 0;
    float m_labelAlpha = 0.0f;
    juce::Rectangle<int> m_area;
    juce::Font m_labelFont;
    bool m_fadeRunning = false;
    bool m_rangeChanged = false;
    juce::Colour m_backgroundColour, m_waveformColour, m_labelColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveComponent)
};

} // namespace kor
