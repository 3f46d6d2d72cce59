#include "src/core/platform/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace process_memory {

void returnLargeBlocksToSystem()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the C library from moving it (and its trim threshold) later.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace process_memory
