#include "Runtime/Allocator/BaseAllocator.h"

#include <atomic>

namespace
{
// Unique per allocator object; per-thread stack allocators are made on their own threads.
std::atomic<int> gNextAllocatorIdentifier{16};
} // namespace

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(gNextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed))
{
}
