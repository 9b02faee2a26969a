/*
 * Draws the waveforms of the loaded files as stacked bands with fading channel names, and keeps
 * the computed pictures in a cache file between runs. The constructor reads that file and the
 * destructor writes it back. loadAudio adds one waveform per file, and the waveforms' change
 * messages lead to changeListenerCallback, which works out whether loading has finished. refresh
 * has to be called repeatedly: it detects a moved range, advances the label fade and repaints only
 * the area concerned. paint records the range it has drawn for the next comparison.
 */
#include "kor/views/WaveComponent.h"

#include "kor/audio/AudioFormats.h"
#include "kor/core/Logger.h"
#include "kor/core/RegularFile.h"
#include "kor/gui/ComponentColours.h"

#include <cmath>

namespace kor
{

namespace
{
// The cache file: int32 magic "ThmC", int32 entry count, then per entry int64 hash, int64 size and
// that many bytes of one level stream (the framework's thumbnail-cache stream).
constexpr juce::int64 maxCacheEntryBytes = (juce::int64) 256 << 20;

int cacheFileMagic() noexcept
{
    // The stream's readInt and writeInt are little-endian, so the four letters stand in the file
    // in reading order on every platform.
    return (int) juce::ByteOrder::littleEndianInt ("ThmC");
}

constexpr int labelWidth = 80;
constexpr int labelHeight = 40;
constexpr float labelStrokeWidth = 2.5f;
constexpr float messageFontHeight = 16.0f;
constexpr float labelFontHeight = 14.0f;
constexpr double rangeTolerance = 0.0001; // seconds a range must move to be repainted
} // namespace

juce::File WaveComponent::getCacheFileFor (const ProductInfo& product)
{
    return getAppDataFolder (product, {}).getChildFile ("Quorvel.cache");
}

WaveComponent::WaveComponent (const juce::File& cacheFile, const juce::Font& labelFont)
    : m_cacheFile (cacheFile), m_labelFont (labelFont.withHeight (labelFontHeight).withHorizontalScale (1.0f))
{
    setName ("wave_panel");
    setTitle ("Waveform Panel");
    setDescription ("The waveform panel.");
    // An opaque component has to cover its whole bounds, which is why paint fills them before
    // anything else.
    setOpaque (true);
    // The drawn image is kept, so paint runs for areas that were invalidated with repaint and not
    // whenever something above the view moves.
    setBufferedToImage (true);

    logDebug ("Loading waveforms from cache file [" + m_cacheFile.getFullPathName() + "]...");
    // Read before any loadAudio call, since each waveform is given this cache when it is created.
    readCacheFile();

    lookAndFeelChanged();
}

WaveComponent::~WaveComponent()
{
    logDebug ("Saving waveforms to cache file [" + m_cacheFile.getFullPathName() + "]...");
    // Saved while the waveforms still exist; their listeners are then removed before clear, so no
    // change message reaches a component that is being destroyed.
    saveCache();

    for (auto* waveform : m_waveforms)
    {
        waveform->removeChangeListener (this);
        waveform->clear();
    }

    // The waveforms were given m_waveFormat and m_thumbnailCache, so they are deleted here, before
    // any member is destroyed.
    m_waveforms.clear();
}

void WaveComponent::readCacheFile()
{
    const auto path = " [" + m_cacheFile.getFullPathName() + "]";

    // Read at start-up on the message thread: a pipe in its place would hold the window, so it is
    // opened without waiting and read only when it is a regular file.
    OpenFailure failure;
    const auto opened = openRegularFile (m_cacheFile, &failure);

    if (opened == nullptr)
    {
        if (failure.notRegular)
            logFault ("Waveform cache is not a regular file, starting empty" + path);
        else
            logDebug ("Waveform cache missing: " + failure.message + path);

        return;
    }

    auto& in = *opened;

    // A different first number means another kind of file, which is ignored without logging a
    // fault.
    if (in.readInt() != cacheFileMagic())
    {
        logDebug ("Waveform cache not recognised, starting empty" + path);
        return;
    }

    // Every entry's size is checked against what the file holds before anything is read, and the
    // checked entries are handed on together: a damaged file is ignored as a whole.
    const int count = in.readInt();

    if (count < 0)
    {
        logDebug ("Waveform cache damaged, starting empty" + path);
        return;
    }

    juce::MemoryOutputStream checked;
    // The accepted entries are rebuilt into a stream of the same layout. The count is written as 0
    // for now and filled in once it is known.
    checked.writeInt (cacheFileMagic());
    checked.writeInt (0);
    int taken = 0;

    // Entries beyond maxCachedPictures are not read. A file that ends between two entries before
    // reaching its count is accepted with the entries it has.
    while (taken < juce::jmin (count, maxCachedPictures) && ! in.isExhausted())
    {
        const auto hash = in.readInt64();
        const auto size = in.readInt64();

        // The size is tested before memory is allocated for it. An entry that claims 1000 bytes
        // when 600 are left discards the entries accepted before it too, because checked is
        // dropped.
        if (in.getNumBytesRemaining() < 0 || size < 0 || size > maxCacheEntryBytes || size > in.getNumBytesRemaining())
        {
            logDebug ("Waveform cache damaged, starting empty" + path);
            return;
        }

        juce::MemoryBlock data;

        if (in.readIntoMemoryBlock (data, (ssize_t) size) != (size_t) size)
        {
            logDebug ("Waveform cache damaged, starting empty" + path);
            return;
        }

        checked.writeInt64 (hash);
        checked.writeInt64 (size);
        checked << data;
        ++taken;
    }

    // The magic takes bytes 0 to 3, so the count is at offset 4. The position then returns to the
    // end of the data.
    checked.setPosition (4);
    checked.writeInt (taken);
    checked.setPosition ((juce::int64) checked.getDataSize());

    // The false means the bytes are not copied, so checked must outlive this stream.
    juce::MemoryInputStream source (checked.getData(), checked.getDataSize(), false);
    m_thumbnailCache.readFromStream (source);
}

bool WaveComponent::saveCache()
{
    const auto path = " [" + m_cacheFile.getFullPathName() + "]";
    m_cacheFile.getParentDirectory().createDirectory();

    // Written beside the old file and moved over it, so a crash while writing leaves the old one.
    juce::TemporaryFile temporary (m_cacheFile);

    {
        // The inner scope closes the stream before the file is moved; some platforms refuse to
        // replace a file with one that is still open.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
        {
            logFault ("Problem saving waveform cache; " + out.getStatus().getErrorMessage() + path);
            return false;
        }

        m_thumbnailCache.writeToStream (out);
        // Flushed first so that errors from buffered writes show in the status. On an early return
        // the temporary file is deleted and the old cache stays.
        out.flush();

        if (out.getStatus().failed())
        {
            logFault ("Problem saving waveform cache; " + out.getStatus().getErrorMessage() + path);
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        logFault ("Problem saving waveform cache; cannot replace the file" + path);
        return false;
    }

    return true;
}

//==============================================================================
juce::Colour WaveComponent::lookUpColour (int id, juce::Colour fallback) const
{
    return kor::findColour (*this, id, fallback);
}

void WaveComponent::lookAndFeelChanged()
{
    m_backgroundColour = lookUpColour (backgroundColourId, juce::Colour (0xff000000));
    m_waveformColour = lookUpColour (waveformColourId, juce::Colour (0xffffff00));
    m_labelColour = lookUpColour (labelColourId, juce::Colour (0xff0000ff));
    refresh (true);
}

int WaveComponent::getTotalChannels() const
{
    int channels = 0;

    for (auto* waveform : m_waveforms)
        channels += waveform->getNumChannels();

    // Files with 2 and 4 channels under a limit of 5 count as 5.
    return juce::jmin (channels, m_channelLimit);
}

void WaveComponent::resized()
{
    m_area = { 0, 0, getWidth(), getHeight() };
    const int channels = getTotalChannels();

    if (channels > 0 && ! m_channelNames.empty())
    {
        const float row = (float) getHeight() / (float) channels;
        const bool tall = row > (float) minLabelRowHeight;

        // The fade starts only when the rows grow from low to tall, so resizing a view whose rows
        // are already tall does not bring the names back.
        if (tall && ! m_channelsTall && ! m_alwaysShowNames)
        {
            m_fadeStart = juce::Time::getMillisecondCounter();
            m_fadeRunning = true;
        }

        m_channelsTall = tall;
    }
}

void WaveComponent::reset()
{
    // Listeners are removed first, so deleting the waveforms cannot call back into this component.
    for (auto* waveform : m_waveforms)
        waveform->removeChangeListener (this);

    m_waveforms.clear();
    m_channelNames.clear();
    m_channelLimit = std::numeric_limits<int>::max();
    m_allLoaded = false;
    refresh (true);
    clearDirty();
}

void WaveComponent::loadAudio (const juce::File& file, const OpenedFiles& opened)
{
    logDebug ("Loading waveform [sample size: " + juce::String (samplesPerThumbSample) + "]...");

    auto waveform = std::make_unique<AudioWaveform> (samplesPerThumbSample, m_waveFormat, m_thumbnailCache);
    registerAudioFormats (waveform->getFormatManager());
    waveform->addChangeListener (this);

    // The picture keeps a descriptor of the file's open for all its reading (high-zoom drawing on
    // the message thread among them): the file is never opened by name here, so that a pipe
    // renamed over it, or a share that stops answering, cannot hold the window.
    if (auto source = RegularFileSource::open (opened, file))
    {
        waveform->clear();
        waveform->setIsWaveFile (file.getFileExtension().equalsIgnoreCase (".wav"));
        // The waveform takes over the source. If opening failed, it is still added below without
        // one, so the file keeps its band and paint writes the message there.
        waveform->setSource (source.release());
    }

    m_length = waveform->getTotalLength();

    if (juce::jmax (m_length, 0.0) != 0.0)
    {
        m_range = { 0.0, m_length };
        refresh (false);
    }

    // The new waveform is not in the list yet, so its channels are added by hand. With one stereo
    // file loaded, a second makes 4, and an area 600 high gives rows of 150. The minimum of 1
    // prevents a division by zero when no channel is known.
    const int channels = juce::jmax (1, juce::jmin (getTotalChannels() + waveform->getNumChannels(), m_channelLimit));
    m_channelsTall = m_area.getHeight() / channels > minLabelRowHeight;
    m_fadeStart = m_channelsTall ? juce::Time::getMillisecondCounter() : 0;

    m_waveforms.add (waveform.release());
}

void WaveComponent::setAlwaysShowNames (bool always)
{
    // Turning the option off starts a fresh fade, so the names do not vanish at once.
    if (! always && m_alwaysShowNames)
        m_fadeStart = juce::Time::getMillisecondCounter();

    m_alwaysShowNames = always;
    refresh (true);
}

void WaveComponent::setRange (double start, double end)
{
    const double length = juce::jmax (m_length, 0.0);
    const double width = end - start;

    // The range is moved into the file with its width kept. For a length of 10 s, -1 to 3 becomes
    // 0 to 4, and 8 to 12 becomes 6 to 10; a width of 10 or more shows the whole file.
    if (width >= length)
    {
        m_range = { 0.0, length };
    }
    else
    {
        if (start < 0.0)
            start = 0.0;
        else if (start + width > length)
            start = length - width;

        m_range = { start, start + width };
    }

    refresh (false);
}

void WaveComponent::setVerticalZoom (double zoom)
{
    if (zoom != m_verticalZoom)
    {
        m_verticalZoom = zoom;
        // Borrows the range flag so that the next refresh repaints the whole area; no repaint is
        // requested here.
        m_rangeChanged = true;
    }
}

void WaveComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    m_allLoaded = true;

    // One unfinished file is enough to keep this false, so with several files the callback waits
    // for the last of them.
    for (auto* waveform : m_waveforms)
        m_allLoaded = m_allLoaded && waveform->isFullyLoaded();

    if (m_allLoaded)
    {
        if (m_onAllLoaded)
            m_onAllLoaded();

        m_rangeChanged = true;
    }

    refresh (true);
}

//==============================================================================
void WaveComponent::refresh (bool force)
{
    // Once set, the flag stays until paint has drawn the range, so the comparison is skipped until
    // then.
    if (! m_waveforms.isEmpty() && m_waveforms.getFirst()->getTotalLength() > 0.0 && ! m_rangeChanged)
    {
        const double moved = juce::jmax (std::abs (m_range.first - m_paintedRange.first),
                                         std::abs (m_range.second - m_paintedRange.second));
        m_rangeChanged = moved > rangeTolerance;
    }

    if (! m_channelNames.empty())
    {
        const auto t = (float) (juce::Time::getMillisecondCounter() - m_fadeStart);
        m_fadeRunning = t < (float) labelFadeEndMs && ! m_alwaysShowNames;

        if (m_alwaysShowNames)
            m_labelAlpha = 1.0f;

        if (m_fadeRunning && m_channelsTall)
        {
            // Fully visible for the first half, then a linear fade to nothing.
            const float alpha = juce::jlimit (0.0f, 1.0f, 2.0f - 2.0f * t / (float) labelFadeEndMs);

            // During the first half the alpha stays at 1, so the flag is dropped and the label
            // strip is not repainted for nothing. The next refresh works the flag out again. Three
            // quarters of the way through, the alpha is 0.5.
            if (alpha == m_labelAlpha)
                m_fadeRunning = false;
            else
                m_labelAlpha = alpha;
        }
    }

    if (force)
    {
        markDirty (getLocalBounds().toFloat());
        repaint();
        return;
    }

    juce::Rectangle<int> dirty;

    // A moved range needs the whole area, while a fade alone needs only the strip at the left that
    // holds the names.
    if (m_rangeChanged && ! m_area.isEmpty())
        dirty = m_area;

    if (m_fadeRunning)
    {
        const juce::Rectangle<int> strip (m_area.getX(), m_area.getY(),
                                          m_area.getX() + (int) m_margin + labelWidth, m_area.getHeight());
        dirty = dirty.isEmpty() ? strip : dirty.getUnion (strip);
    }

    dirty = dirty.getIntersection (getLocalBounds());

    if (! dirty.isEmpty())
    {
        markDirty (dirty.toFloat());
        repaint (dirty);
    }
}

void WaveComponent::paint (juce::Graphics& g)
{
    // Must come before the drawing: the refresh (true) in the loop below marks the view dirty
    // again, and clearing at the end would lose that mark.
    clearDirty();
    g.setColour (lookUpColour (backgroundColourId, juce::Colour (0xff000000)));
    g.fillRect (getLocalBounds());

    if (m_waveforms.isEmpty())
        return;

    // A first file that no reader accepts leaves the view empty; one that is missing gets its message.
    auto* firstSource = m_waveforms.getFirst()->getSource();
    const bool firstMissing = firstSource == nullptr || firstSource->isReaderUnavailable();

    if (m_waveforms.getFirst()->getTotalLength() <= 0.0 && ! firstMissing)
        return;

    auto colour = m_waveformColour;

    // Drawn at about half opacity until the files have finished loading.
    if (! m_allLoaded)
        colour = colour.withAlpha ((juce::uint8) 0x80);

    g.setColour (colour);

    // Whole pixels per file: 401 pixels for two files give 200 each, and the last row stays
    // background.
    const int perFile = m_area.getHeight() / m_waveforms.size();
    int y = m_area.getY();
    bool anyDrawn = false;

    for (auto* waveform : m_waveforms)
    {
        const int height = juce::jmin (perFile, m_area.getBottom() - y);
        const juce::Rectangle<int> band (m_area.getX(), y, m_area.getWidth(), height);
        y += height;

        auto* source = waveform->getSource();

        if (source == nullptr || source->isReaderUnavailable())
        {
            g.setFont (m_labelFont.withHeight (messageFontHeight));
            g.drawText ("Cannot draw waveform (file not available)!", band, juce::Justification::centred, true);
            continue;
        }

        waveform->drawFirstChannels (g, band, m_range.first, m_range.second, (float) m_verticalZoom, m_channelLimit);

        anyDrawn = true;

        // Drawing may have found the file gone; the message shows from the next paint on.
        if (source->isReaderUnavailable())
            refresh (true);
    }

    if (m_rangeChanged)
    {
        // Movements within the tolerance do not update m_paintedRange, so several small ones add
        // up until refresh notices them.
        m_paintedRange = m_range;
        m_rangeChanged = false;
    }

    const int channels = getTotalChannels();

    // Names are drawn only when there is exactly one per counted channel; otherwise none is, so a
    // name cannot land on the wrong row.
    if (! anyDrawn || m_labelAlpha == 0.0f || ! m_channelsTall || channels == 0
        || (int) m_channelNames.size() != channels)
        return;

    juce::uint8 alphaByte = 0;

    if (m_labelAlpha >= 1.0f)
        alphaByte = 255;
    else if (m_labelAlpha > 0.0f)
        alphaByte = (juce::uint8) std::nearbyint (m_labelAlpha * 255.0f);

    // Names are spaced evenly over the whole area: with 400 pixels and 4 channels, the third name
    // starts at 200 plus the margin.
    const float rowHeight = (float) m_area.getHeight() / (float) channels;

    for (int i = 0; i < channels; ++i)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (m_labelFont.withHeight (labelFontHeight), m_channelNames[(size_t) i],
                              (float) m_area.getX() + m_margin, (float) m_area.getY() + m_margin + (float) i * rowHeight,
                              (float) labelWidth, (float) labelHeight, juce::Justification::left, 2, 0.0f);

        juce::Path outline;
        // The text is turned into a path because a halo needs an outline to stroke.
        glyphs.createPath (outline);

        // A halo in the background colour keeps the name readable over the waveform.
        g.setColour (m_backgroundColour.withAlpha (alphaByte));
        g.strokePath (outline, juce::PathStrokeType (labelStrokeWidth, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));
        g.setColour (m_labelColour.withAlpha (alphaByte));
        // Filled after the stroke, which is centred on the outline and would otherwise cover 1.25
        // pixels of the letters' inner edge.
        g.fillPath (outline);
    }
}

} // namespace kor
