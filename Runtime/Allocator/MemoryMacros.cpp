/*
 * Forwards labelled allocation calls to the process-wide memory manager, which picks the
 * allocator, rounds the alignment and reports failures. Only the zero-filling call adds real work:
 * it checks the product and clears the block. The name table here supplies the label text for the
 * out-of-memory report.
 */
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdint>
#include <cstring>

namespace
{
#define ILVAR_MEM_LABEL_NAME(name) #name,
#define ILVAR_MEM_LABEL_TEMP_NAME(name) #name "Temp",
// Entries must follow the enum's order, since the label is the index: 86 area names, the separator
// at 86, then the twins, so 87 gives "DefaultTemp".
const char* const kMemLabelNames[kMemLabelCount] = {
    ILVAR_AREA_MEM_LABELS(ILVAR_MEM_LABEL_NAME) "MemLabelSeperator",
    ILVAR_AREA_MEM_LABELS(ILVAR_MEM_LABEL_TEMP_NAME)};
#undef ILVAR_MEM_LABEL_NAME
#undef ILVAR_MEM_LABEL_TEMP_NAME
} // namespace

const char* GetMemLabelName(MemLabel label)
{
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemLabelNames[label];
}

void* MallocWithLabel(size_t size, MemLabel label, int flag, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, 16, label, kAllocateOptionNone, file, line);
}

void* MallocAlignedWithLabel(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* CallocWithLabel(size_t count, size_t elementSize, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    size_t size;
    // Unchecked, a count of 2^63 with 2-byte elements would wrap to 0 and yield a tiny block.
    if (__builtin_mul_overflow(count, elementSize, &size))
    {
        // No allocator could hold it: out of memory, reported with the largest size.
        if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            GetMemoryManager().ReportOutOfMemory(SIZE_MAX, alignment, label, line, file);
        return nullptr;
    }
    // Products above kMaxAllocationSize that did not overflow are refused and reported inside this
    // call.
    void* pointer = GetMemoryManager().Allocate(size, alignment, label, options, file, line);
    if (pointer != nullptr)
        memset(pointer, 0, size);
    return pointer;
}

void* ReallocWithLabel(void* pointer, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line)
{
    return GetMemoryManager().Reallocate(pointer, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* pointer, MemLabel label)
{
    // Testing here keeps a null free from constructing the manager.
    if (pointer != nullptr)
        GetMemoryManager().Deallocate(pointer, label);
}
