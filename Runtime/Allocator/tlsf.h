#pragma once
// Pool heap: Two-Level Segregated Fit over one contiguous pool. Allocation and release take
// constant time; free neighbours merge at once. All bookkeeping lives inside the pool (a
// 3188-byte control record at its start, 4 bytes per used block); it never calls the system heap.
// Not thread-safe: the owner serialises access.

#include <cstddef>

typedef void* tlsf_t;

// walker(user pointer, block size, 1 when used and 0 when free, user data)
typedef void (*tlsf_walker)(void* pointer, size_t size, int used, void* user);

// The handle is the memory itself; null (with a message on standard output) when bytes is outside
// 3208 .. 1073745020. The memory must be 4-byte aligned.
tlsf_t tlsf_create(void* memory, size_t bytes);
void tlsf_teardown(tlsf_t tlsf);

// Block sizes are multiples of 4, at least 12; requests of 0 or of 2^30 bytes and more give null.
void* tlsf_allocate(tlsf_t tlsf, size_t size);
void tlsf_release(tlsf_t tlsf, void* pointer);
// Size 0 releases and gives null; a null pointer allocates. When the block can grow neither in
// place nor by moving, null is returned and the block stays as it was.
void* tlsf_resize(tlsf_t tlsf, void* pointer, size_t size);

// Every physical block in address order; a null walker prints each block to standard output.
void tlsf_walk_blocks(tlsf_t tlsf, tlsf_walker walker, void* user);
// 0 when consistent, else minus the number of failed checks.
int tlsf_verify(tlsf_t tlsf);

// The payload size of a used block (a multiple of 4, at least the requested size).
size_t tlsf_block_size(const void* pointer);
