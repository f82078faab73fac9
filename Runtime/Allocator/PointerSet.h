#pragma once
// An exact set of block start addresses: one bit per 16-byte granule of a 48-bit address space,
// in a four-level table made on demand (root: address bits 38-47, then 27-37, 16-26, and a leaf
// of 4096 bits for bits 4-15). Each table counts the live entries below it (a leaf's count is kept
// in its parent, beside the others) and is given back when that count reaches 0. A test is four
// loads and a bit test. Not thread-safe: the owner locks.
// Table sizes are added to (and taken back from) the overhead counter the caller passes.

#include <cstddef>

class PointerSet
{
public:
    PointerSet() = default;
    PointerSet(const PointerSet&) = delete;
    PointerSet& operator=(const PointerSet&) = delete;
    ~PointerSet();

    // False when the address lies outside the 48-bit space, is not 16-byte aligned, or a table
    // could not be made; the set is then unchanged.
    bool Add(const void* pointer, size_t& overhead);
    // False when the pointer was not in the set (nothing changes).
    bool Remove(const void* pointer, size_t& overhead);
    bool Contains(const void* pointer) const;
    // Fetches the line of the pointer's bit into the cache ahead of a Remove or Contains; a hint only.
    void Prefetch(const void* pointer) const;
    bool IsEmpty() const { return m_Root == nullptr; }

private:
    struct RootTable;
    RootTable* m_Root = nullptr;
};
