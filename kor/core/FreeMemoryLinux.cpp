#include "kor/core/FreeMemory.h"

#include <malloc.h>

namespace kor
{

bool releaseFreeMemory()
{
    // glibc gives back the top of its heaps and, since 2.8, every whole free page inside them.
    return ::malloc_trim (0) != 0;
}

} // namespace kor
