/*
 * Maps blocks straight from the kernel on Linux and uses malloc elsewhere; Release must be given
 * the byte count Allocate got, since munmap unmaps by length.
 */
#include "sensor/LargeAllocator.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace LargeAllocation {

void* Allocate(std::size_t bytes)
{
#if defined(__linux__)
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
#else
    return std::malloc(bytes);
#endif
}

void Release(void* block, std::size_t bytes)
{
#if defined(__linux__)
    munmap(block, bytes);
#else
    (void)bytes;
    std::free(block);
#endif
}

void Discard(void* start, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_DONTNEED)
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    // The start rounds up and the end down, so a page shared with neighbouring data is kept: with
    // 4096-byte pages, 5000 bytes from address offset 100 give 4096 for both, and nothing is
    // discarded.
    const std::uintptr_t first = (from + page - 1) / page * page;
    const std::uintptr_t end = (from + bytes) / page * page;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace LargeAllocation
