/*
 * Both ways of giving memory back share one loop that makes a system call per slice and counts it
 * in a process-wide counter. Mapping takes the whole block in one call. No sizes are recorded
 * here, so unmap() relies on the caller for the size it gave map().
 */
#include "cloud/memory_slices.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace cloud::memory_slices {

namespace {
std::atomic<qint64> givenBack = 0;

// Calls `give(start, length)` for each slice of the range.
template <typename Give>
void inSlices(char *start, std::size_t bytes, Give give)
{
    for (std::size_t at = 0; at < bytes; at += kSlice) {
        give(start + at, std::min(kSlice, bytes - at));
        givenBack.fetch_add(1, std::memory_order_relaxed);
    }
}
} // namespace

void *map(std::size_t bytes)
{
#ifdef Q_OS_LINUX
    // mmap refuses a length of zero, so that case is answered without a call.
    if (bytes == 0)
        return nullptr;
    void *memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
#else
    Q_UNUSED(bytes);
    return nullptr;
#endif
}

void unmap(void *start, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    if (start)
        inSlices(static_cast<char *>(start), bytes, [](char *slice, std::size_t length) { ::munmap(slice, length); });
#else
    Q_UNUSED(start);
    Q_UNUSED(bytes);
#endif
}

void discard(void *start, std::size_t bytes)
{
#ifdef Q_OS_LINUX
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Rounded inwards, so pages shared with neighbouring data stay untouched: with 4096-byte
    // pages, start 5000 and 10000 bytes give 8192 to 12288.
    const std::uintptr_t from = (std::uintptr_t(start) + page - 1) / page * page;
    const std::uintptr_t to = (std::uintptr_t(start) + bytes) / page * page;
    if (!start || to <= from)
        return;
    inSlices(reinterpret_cast<char *>(from), std::size_t(to - from),
             [](char *slice, std::size_t length) { ::madvise(slice, length, MADV_DONTNEED); });
#else
    Q_UNUSED(start);
    Q_UNUSED(bytes);
#endif
}

qint64 slicesGivenBack()
{
    return givenBack.load(std::memory_order_relaxed);
}

} // namespace cloud::memory_slices
