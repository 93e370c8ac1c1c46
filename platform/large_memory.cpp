#include "large_memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keep_large_blocks_returned()
{
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__GLIBC__)
        // A size set by hand is kept: the allocator no longer moves it (nor its trim size).
        mallopt(M_MMAP_THRESHOLD, int(large_block_bytes));
#endif
    });
}
