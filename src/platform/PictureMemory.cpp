#include "platform/PictureMemory.h"

#include <cstdlib> // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pravelo::platform {

void keepPictureMemoryInProcess()
{
#if defined(__GLIBC__)
    constexpr int kMiB = 1024 * 1024;
    // Setting either value fixes both (glibc stops adapting them), so both are set.
    mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
    mallopt(M_TRIM_THRESHOLD, 16 * kMiB);
    mallopt(M_ARENA_MAX, kPictureMemoryHeaps);
#endif
}

void releaseFreedPictureMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace pravelo::platform
