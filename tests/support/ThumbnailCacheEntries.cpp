#include "support/ThumbnailCacheEntries.h"

namespace qrvtest
{

bool thumbnailCacheHolds (juce::AudioThumbnailCache& cache, juce::int64 hash)
{
    // The cache's stream: a magic number, the count of entries, then each entry's hash, its size
    // in bytes and its data.
    juce::MemoryOutputStream out;
    cache.writeToStream (out);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    in.readInt();

    for (int count = in.readInt(); count > 0; --count)
    {
        if (in.readInt64() == hash)
            return true;

        in.skipNextBytes (in.readInt64());
    }

    return false;
}

} // namespace qrvtest
