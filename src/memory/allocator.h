#pragma once

namespace tuxelan {

// Sets up the C library's allocator for this program, before any thread starts:
// all threads share one heap instead of having an arena each.
void tuneAllocator();

// Hands the free pages the allocator still holds back to the system: what a closed
// screen's pictures and a closed device's decoder held. Takes a millisecond or two.
void releaseFreedMemory();

} // namespace tuxelan
