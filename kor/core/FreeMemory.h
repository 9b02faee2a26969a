#pragma once

namespace kor
{

// Gives the memory that the program has freed but the allocator keeps back to the system: after
// a great many small objects go (the rows of a huge tree closed), the allocator holds their pages
// for later use, and the process stays as large as it was at its largest. Costs a walk of the
// allocator's free lists (milliseconds); called after such a release, not routinely. True when
// some memory was given back.
bool releaseFreeMemory();

} // namespace kor
