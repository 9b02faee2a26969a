#pragma once

#include <juce_core/juce_core.h>

namespace kor
{

// True for an existing file that nobody may write: no write permission for its owner, group or
// others, or none for this process. The permission bits count even for the superuser, whom the
// framework's access test always lets through.
bool isReadOnlyFile (const juce::File& file);

} // namespace kor
