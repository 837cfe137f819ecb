#include "memory/allocator.h"

#include <malloc.h>

namespace tuxelan {

namespace {

// glibc gives each thread that allocates an arena of its own, up to eight per core,
// and memory freed in one stays with it. The program's threads (the user interface,
// one worker per open device, the sound server's, Qt's image scaling pool) allocate
// little and seldom at the same moment: they share the one heap. With two arenas
// the walk through the course left 1 to 3 MB more behind, for no gain in speed.
constexpr int kArenas = 1;

} // namespace

void tuneAllocator()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace tuxelan
