#include "Runtime/Animation/IlvarVorrantAllocator.h"

void* IlvarVorrantAllocator::Allocate(size_t size, size_t alignment)
{
    return MallocAlignedWithLabel(size, alignment, m_Label, 0, __FILE__, __LINE__);
}

void IlvarVorrantAllocator::Deallocate(void* address)
{
    if (address != nullptr)
        FreeWithLabel(address, m_Label);
}
