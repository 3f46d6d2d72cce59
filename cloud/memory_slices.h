#pragma once

// Memory handed back to the system a slice at a time. Unmapping a block of hundreds of megabytes
// in one call holds the process's memory map for as long as it takes (over 100 ms for 500 MB):
// every other thread that faults a page in or maps memory meanwhile waits, the window's among
// them. In slices of kSlice each such wait is a millisecond or so. Elsewhere than on Linux the
// functions do nothing and map() gives nothing.

#include <QtGlobal>

#include <cstddef>

namespace cloud::memory_slices {

inline constexpr std::size_t kSlice = std::size_t(4) << 20;

// `bytes` of zeroed memory of its own, or nullptr when the system gives none (or elsewhere than
// on Linux); unmap() gives it back.
void *map(std::size_t bytes);
// Gives back memory map() gave, a slice at a time.
void unmap(void *start, std::size_t bytes);
// Gives back the pages that lie wholly inside [start, start + bytes), a slice at a time, and keeps
// the range itself: what they held is gone (they read as zeros if touched again). For a block
// the allocator still owns and frees afterwards, whose contents are no longer needed: freeing it
// then hands back next to nothing.
void discard(void *start, std::size_t bytes);

// Slices handed back so far by unmap() and discard() (tests, benchmarks).
qint64 slicesGivenBack();

} // namespace cloud::memory_slices
