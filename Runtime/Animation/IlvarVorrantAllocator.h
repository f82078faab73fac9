#pragma once
// The engine side of the animation runtime's allocator interface: records made through it come
// from the engine heap under the memory label of the object that embeds it (a clip, an animator),
// one allocation each, and are freed one by one. Main thread, like its owner.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/vorrant/Allocator.h"

class IlvarVorrantAllocator final : public vorrant::memory::Allocator
{
public:
    explicit IlvarVorrantAllocator(MemLabelIdentifier label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override;
    // Null is ignored.
    void Deallocate(void* address) override;
    void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}

    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
};
