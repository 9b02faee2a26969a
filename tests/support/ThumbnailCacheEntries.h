#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace qrvtest
{

// True once the cache holds an entry with the hash.
bool thumbnailCacheHolds (juce::AudioThumbnailCache& cache, juce::int64 hash);

} // namespace qrvtest
