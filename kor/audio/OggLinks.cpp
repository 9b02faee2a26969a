#include "kor/audio/OggLinks.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kor
{

namespace
{
// Bytes handed to the page sync at a time. A page is at most 65,307 bytes (a 27-byte header, 255
// lacing values and 255 segments of 255 bytes), so the sync never holds more than two of these.
constexpr int syncBytes = 65536;
// The decoder looks for the first page within this many bytes of the start, and for the last
// page within this many of the end.
constexpr juce::int64 firstPageWithin = 65536;
constexpr juce::int64 lastPageWithin = 2 * 65536;
// Streams multiplexed into the first link whose serial numbers the last page is compared with.
constexpr size_t maxFirstSerials = 64;

// The pages of a range of a stream, in order, as the decoder's own sync finds them: each whole,
// with a checksum that holds; bytes between them are passed over.
class PageSync
{
public:
    PageSync (juce::InputStream& stream, juce::int64 from, juce::int64 to)
        : m_stream (stream), m_nextRead (from), m_end (to), m_consumed (from)
    {
        ogg_sync_init (&m_sync);
    }

    ~PageSync() { ogg_sync_clear (&m_sync); }

    // The next page and the byte at which it begins; false at the end of the range.
    bool next (ogg_page& page, juce::int64& start)
    {
        for (;;)
        {
            if (const auto bytes = ogg_sync_pageseek (&m_sync, &page); bytes != 0)
            {
                // Negative: bytes passed over before a page could begin.
                start = m_consumed;
                m_consumed += std::abs (bytes);

                if (bytes > 0)
                    return true;

                continue;
            }

            const auto wanted = (int) std::min ((juce::int64) syncBytes, m_end - m_nextRead);
            char* buffer = wanted > 0 ? ogg_sync_buffer (&m_sync, wanted) : nullptr;

            // The stream is read by someone else between two calls (the check of the last page).
            if (buffer == nullptr || ! m_stream.setPosition (m_nextRead))
                return false;

            const auto got = m_stream.read (buffer, wanted);

            if (got <= 0)
                return false;

            ogg_sync_wrote (&m_sync, got);
            m_nextRead += got;
        }
    }

private:
    juce::InputStream& m_stream;
    juce::int64 m_nextRead, m_end, m_consumed;
    ogg_sync_state m_sync;

    JUCE_DECLARE_NON_COPYABLE (PageSync)
};

struct VorbisLayout
{
    int channels = 0;
    juce::int64 sampleRate = 0;
};

// The layout a link's first page gives when that page opens a Vorbis stream: its identification
// header (packet type 1, "vorbis", a 32-bit version, the channel count in a byte, the rate in 32
// bits, all little-endian) stands alone at the start of the page. A header the decoder refuses (a
// version other than 0, no channels, a rate of 0) gives no channels.
std::optional<VorbisLayout> vorbisLayout (const ogg_page& page)
{
    constexpr long headerBytes = 16;
    const auto* body = page.body;

    if (page.body_len < headerBytes || body[0] != 1 || std::memcmp (body + 1, "vorbis", 6) != 0)
        return std::nullopt;

    const auto little32 = [body] (int at)
    {
        return (juce::uint32) body[at] | ((juce::uint32) body[at + 1] << 8) | ((juce::uint32) body[at + 2] << 16)
               | ((juce::uint32) body[at + 3] << 24);
    };

    if (little32 (7) != 0 || body[11] == 0 || little32 (12) == 0)
        return VorbisLayout {};

    return VorbisLayout { body[11], (juce::int64) little32 (12) };
}

// Whether the stream's last page belongs to one of the first link's streams: then the decoder
// takes the whole stream for one link, whatever lies between.
bool lastPageIsOfFirstLink (juce::InputStream& stream, juce::int64 total, const std::vector<long>& firstSerials)
{
    PageSync pages (stream, std::max ((juce::int64) 0, total - lastPageWithin), total);
    ogg_page page;
    juce::int64 start = 0;
    std::optional<long> lastSerial;

    while (pages.next (page, start))
        lastSerial = ogg_page_serialno (&page);

    return lastSerial.has_value() && std::find (firstSerials.begin(), firstSerials.end(), *lastSerial) != firstSerials.end();
}

std::optional<OggLayoutChange> scanLinks (juce::InputStream& stream, juce::int64 total)
{
    PageSync pages (stream, 0, total);
    ogg_page page;
    juce::int64 start = 0, linkStart = 0;
    int links = 0;
    // Whether the pages read last open streams (the first pages of a link), and the layout of the
    // link's first Vorbis stream among them.
    bool inLinkHeaders = false;
    std::optional<VorbisLayout> linkLayout;
    std::vector<long> firstSerials;
    bool allFirstSerials = true;
    OggLayoutChange change;

    // After a link's first pages: whether the link plays as the first one does.
    const auto linkPlaysAsFirst = [&]
    {
        return linkLayout.has_value() && linkLayout->channels == change.channels && linkLayout->sampleRate == change.sampleRate;
    };

    const auto changeAtLink = [&]
    {
        change.offset = linkStart;
        change.nextChannels = linkLayout.has_value() ? linkLayout->channels : 0;
        change.nextSampleRate = linkLayout.has_value() ? linkLayout->sampleRate : 0;
        return change;
    };

    while (pages.next (page, start))
    {
        if (links == 0 && start >= firstPageWithin)
            return std::nullopt;

        if (ogg_page_bos (&page) != 0)
        {
            if (! inLinkHeaders)
            {
                inLinkHeaders = true;
                linkStart = start;
                linkLayout.reset();

                if (++links > maxOggLinks)
                {
                    change.offset = start;
                    change.tooManyLinks = true;
                    return change;
                }
            }

            if (links == 1)
            {
                if (firstSerials.size() < maxFirstSerials)
                    firstSerials.push_back (ogg_page_serialno (&page));
                else
                    allFirstSerials = false;
            }

            if (! linkLayout.has_value())
                linkLayout = vorbisLayout (page);

            continue;
        }

        if (! inLinkHeaders)
            continue;

        inLinkHeaders = false;

        if (links > 1)
        {
            if (! linkPlaysAsFirst())
                return changeAtLink();

            continue;
        }

        // The first link: a stream the decoder cannot play is the format's to refuse.
        if (! linkLayout.has_value() || linkLayout->channels == 0)
            return std::nullopt;

        change.channels = linkLayout->channels;
        change.sampleRate = linkLayout->sampleRate;

        if (allFirstSerials && lastPageIsOfFirstLink (stream, total, firstSerials))
            return std::nullopt;
    }

    // A stream that ends within a link's first pages.
    if (inLinkHeaders && links > 1 && ! linkPlaysAsFirst())
        return changeAtLink();

    return std::nullopt;
}
} // namespace

std::optional<OggLayoutChange> findOggLayoutChange (juce::InputStream& stream)
{
    const auto position = stream.getPosition();
    const auto total = stream.getTotalLength();

    if (total <= 0)
        return std::nullopt;

    const auto change = scanLinks (stream, total);
    stream.setPosition (position);
    return change;
}

} // namespace kor
