#pragma once
// Small blocks of the system-heap layer, served from slabs of one block size each instead of the
// system heap's bins. A thread takes and gives back blocks through magazines of its own (an array
// of free blocks per size, no lock, no touch of the blocks themselves); full and empty magazines
// are traded with a depot per size under a short lock, a few dozen blocks at a time. Slabs are
// 64 KB stretches of 1 MB spans that the system heap hands out and that are kept for the process's
// life: a size's blocks stay with that size, at most kMaxHeapBytes in all, past which requests get
// null and go to the system heap. A table of the slabs answers whether any address is one of
// theirs without reading the block. Blocks are 16-byte aligned, as the system heap's are.
// Any thread. Off in address-sanitizer builds, whose heap checks every block (Allocate answers
// null and Owns false).

#include <cstddef>

namespace SmallBlockHeap
{
// The largest block served, in bytes; sizes are rounded up to a multiple of 16.
constexpr size_t kLargestBlock = 256;
constexpr size_t kMaxHeapBytes = size_t(1) << 30;

// A block of at least `size` bytes (1 to kLargestBlock), or null: the size is larger, the heap is
// at its ceiling or off, or the thread's clean-up has run. Its contents are undefined.
void* Allocate(size_t size);
// True for a block Allocate made (live or free), false for any other address, which is not read.
bool Owns(const void* pointer);
// Gives a block Allocate made back for reuse.
void Free(void* block);
// The usable bytes of a block Allocate made: its size class.
size_t BlockSize(const void* block);
// Registers the calling thread's clean-up now rather than at its first block (see
// MemoryManager::ThreadInitialize).
void EnlistThread();
} // namespace SmallBlockHeap
