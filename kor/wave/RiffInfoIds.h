#pragma once

namespace kor
{

// The 83 RIFF INFO ids the WAV writer puts into its "LIST" "INFO" chunk, in the order it writes
// them. Each id is also the metadata key of its text.
extern const char* const riffInfoIds[83];

} // namespace kor
