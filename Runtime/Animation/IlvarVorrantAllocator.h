#pragma once
// The engine side of the animation runtime's allocator interface: records made through it come
// from the memory manager under the memory label of the object that embeds it (a clip, an
// animator), one allocation each, and are freed one by one. Each block keeps the memory manager's
// own pointer, whole, just below the address handed out. Main thread, like its owner.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/vorrant/memory/Allocator.h"

class IlvarVorrantAllocator final : public vorrant::memory::Allocator
{
public:
    explicit IlvarVorrantAllocator(MemLabelIdentifier label) : m_Label(label) {}

    // Null when the memory manager has none.
    void* Allocate(size_t size, size_t alignment) override;
    // Null is ignored.
    void Deallocate(void* address) override;
    // A running byte total.
    void RecordAllocation(size_t size, size_t, size_t, const char*, const char*, int) override { m_TrackedBytes += size; }

    MemLabelIdentifier GetLabel() const { return m_Label; }
    size_t GetTrackedBytes() const { return m_TrackedBytes; }
    // Blocks handed out and not freed yet.
    size_t GetLiveBlockCount() const { return m_LiveBlocks; }

private:
    MemLabelIdentifier m_Label;
    size_t m_TrackedBytes = 0;
    size_t m_LiveBlocks = 0;
};
