/*
 * Over-allocates each block so that the raw pointer fits just below the aligned address, where
 * freeing finds it again.
 */
#include "Runtime/Animation/IlvarVorrantAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>
#include <limits>

namespace
{
const size_t kHeader = sizeof(void*);
} // namespace

void* IlvarVorrantAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    // Keeps the padded size below from wrapping to a small one.
    if (size > std::numeric_limits<size_t>::max() - alignment - kHeader)
        return nullptr;
    // Room for the raw pointer below the result, and for rounding the result up to the alignment.
    void* raw = GetMemoryManager().Allocate(size + alignment + kHeader - 1, alignment, m_Label, kAllocateOptionNone, nullptr, 0);
    if (raw == nullptr)
        return nullptr;
    char* result = static_cast<char*>(Align(static_cast<char*>(raw) + kHeader, alignment));
    // Copied bytewise, since a small alignment may leave this slot misaligned for a pointer.
    std::memcpy(result - kHeader, &raw, kHeader);
    ++m_LiveBlocks;
    return result;
}

void IlvarVorrantAllocator::Deallocate(void* address)
{
    void* raw = nullptr;
    if (address != nullptr)
    {
        std::memcpy(&raw, static_cast<char*>(address) - kHeader, kHeader);
        // Null leaves the live count unchanged.
        --m_LiveBlocks;
    }
    GetMemoryManager().Deallocate(raw, m_Label);
}
