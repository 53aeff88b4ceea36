#pragma once

// The allocator of the record table's arrays, which reach hundreds of megabytes on a file of
// millions of records. Blocks of 4 MiB and more are taken straight from the system and, where
// the system offers it, marked for huge pages: filling a new table then costs a few hundred
// page faults instead of tens of thousands. Smaller blocks come from the usual allocator.

#include <cstddef>
#include <memory>
#include <new>

namespace LargeAllocation {
// Returns nullptr when the system has no such block.
void* Allocate(std::size_t bytes);
void Release(void* block, std::size_t bytes);
// Gives the memory of the whole pages inside Bytes from Start, part of a block from Allocate,
// back to the system while the block stays: they read as zeros afterwards. Where the system
// cannot, nothing happens.
void Discard(void* start, std::size_t bytes);
constexpr std::size_t kThreshold = std::size_t(4) << 20;
}  // namespace LargeAllocation

template <class T>
class LargeAllocator {
public:
    using value_type = T;
    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < LargeAllocation::kThreshold)
            return std::allocator<T>().allocate(n);
        void* block = LargeAllocation::Allocate(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < LargeAllocation::kThreshold)
            std::allocator<T>().deallocate(p, n);
        else
            LargeAllocation::Release(p, bytes);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};
