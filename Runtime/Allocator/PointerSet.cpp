/*
 * Splits an address into four indices and walks from the root to a leaf, where one bit records
 * membership. Adding makes the missing tables on the way down and, if one cannot be had, takes
 * back those it made; removing walks the same path and frees, from the leaf up, the tables whose
 * counts reach 0. Between calls a non-null slot therefore leads to at least one live entry, and a
 * null root means an empty set.
 */
#include "Runtime/Allocator/PointerSet.h"
#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdint>
#include <type_traits>

namespace
{
// Each shift is the sum of the widths below it: 4, 16, 27, 38. Address 0x7f0000012340 gives root
// index 508, level 2 index 0, level 3 index 1 and leaf bit 0x234 (564), which is bit 52 of word 8.
constexpr int kLeafShift = 4;
constexpr int kLeafBits = 12;
constexpr int kLevel3Shift = kLeafShift + kLeafBits;
constexpr int kLevel3Bits = 11;
constexpr int kLevel2Shift = kLevel3Shift + kLevel3Bits;
constexpr int kLevel2Bits = 11;
constexpr int kRootShift = kLevel2Shift + kLevel2Bits;
constexpr int kRootBits = 10;
// Must agree with the address >> 48 tests below: Index masks off higher bits, so an unchecked
// address would alias a lower one.
static_assert(kRootShift + kRootBits == 48);

// A leaf is its bits alone: the live count of each leaf is kept with its parent's, so that adding
// or removing an entry touches one line of the leaf (a block's own neighbourhood, rarely cached
// when blocks are freed in no particular order) and otherwise tables that stay cached.
struct Leaf
{
    uint64_t words[(1 << kLeafBits) / 64];
};

template <typename Child, int Bits>
struct Table
{
    // Live entries in the whole subtree, not the number of non-null children.
    size_t count;
    Child* children[1 << Bits];
};

struct Level3 : Table<Leaf, kLevel3Bits>
{
    // Live entries of each leaf: at most 4096.
    uint16_t leafCounts[1 << kLevel3Bits];
};
typedef Table<Level3, kLevel2Bits> Level2;

size_t Index(uintptr_t address, int shift, int bits) { return (address >> shift) & ((size_t(1) << bits) - 1); }

template <typename T>
T* MakeTable(size_t& overhead)
{
    // Zeroed memory is already a valid empty table: null children, zero counts, clear bits.
    T* table = static_cast<T*>(LowLevelAllocator::Calloc(1, sizeof(T)));
    if (table != nullptr)
        overhead += sizeof(T);
    return table;
}

// Frees this one table only; the caller clears the slot that pointed to it. T must be the type it
// was made with, or the overhead drifts.
template <typename T>
void FreeTable(T* table, size_t& overhead)
{
    LowLevelAllocator::Free(table);
    overhead -= sizeof(T);
}

template <typename T>
void FreeTree(T* table)
{
    // Leaf has no children member, so this branch must be dropped at compile time for it.
    if constexpr (!std::is_same_v<T, Leaf>)
        for (auto* child : table->children)
            if (child != nullptr)
                FreeTree(child);
    LowLevelAllocator::Free(table);
}
} // namespace

struct PointerSet::RootTable : Table<Level2, kRootBits>
{
};

PointerSet::~PointerSet()
{
    if (m_Root != nullptr)
        FreeTree(static_cast<Table<Level2, kRootBits>*>(m_Root));
}

bool PointerSet::Add(const void* pointer, size_t& overhead)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    // The leaf index ignores the low four bits, so 0x1008 would otherwise set the bit of 0x1000.
    // Null passes both tests and counts as an ordinary entry.
    if ((address >> 48) != 0 || (address & 15) != 0)
        return false;
    // Tables made here are kept until their count drops, so a failure leaves no empty table: undo.
    bool madeRoot = false, made2 = false, made3 = false;
    if (m_Root == nullptr)
    {
        m_Root = MakeTable<RootTable>(overhead);
        if (m_Root == nullptr)
            return false;
        madeRoot = true;
    }
    Level2*& level2 = m_Root->children[Index(address, kRootShift, kRootBits)];
    if (level2 == nullptr)
    {
        level2 = MakeTable<Level2>(overhead);
        made2 = level2 != nullptr;
    }
    // A pointer to the slot, not a reference, since level 2 may be missing; null then carries the
    // failure down to the single undo below.
    Level3** level3 = level2 ? &level2->children[Index(address, kLevel2Shift, kLevel2Bits)] : nullptr;
    if (level3 != nullptr && *level3 == nullptr)
    {
        *level3 = MakeTable<Level3>(overhead);
        made3 = *level3 != nullptr;
    }
    Leaf** leaf = (level3 && *level3) ? &(*level3)->children[Index(address, kLevel3Shift, kLevel3Bits)] : nullptr;
    if (leaf != nullptr && *leaf == nullptr)
        *leaf = MakeTable<Leaf>(overhead);
    // The leaf is made last, so it never needs undoing itself.
    if (leaf == nullptr || *leaf == nullptr)
    {
        // Undone from the bottom up, because each slot being cleared lies inside the table freed
        // next.
        if (made3)
        {
            FreeTable(*level3, overhead);
            *level3 = nullptr;
        }
        if (made2)
        {
            FreeTable(level2, overhead);
            level2 = nullptr;
        }
        if (madeRoot)
        {
            FreeTable(m_Root, overhead);
            m_Root = nullptr;
        }
        return false;
    }
    const size_t bit = Index(address, kLeafShift, kLeafBits);
    uint64_t& word = (*leaf)->words[bit / 64];
    const uint64_t mask = uint64_t(1) << (bit % 64);
    // A repeated add succeeds without counting again; a second count would keep the tables from
    // ever reaching 0.
    if ((word & mask) == 0)
    {
        word |= mask;
        ++(*level3)->leafCounts[Index(address, kLevel3Shift, kLevel3Bits)];
        ++(*level3)->count;
        ++level2->count;
        ++m_Root->count;
    }
    return true;
}

bool PointerSet::Remove(const void* pointer, size_t& overhead)
{
    // One walk down: the test and the removal share it.
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (m_Root == nullptr || (address >> 48) != 0 || (address & 15) != 0)
        return false;
    Level2*& level2 = m_Root->children[Index(address, kRootShift, kRootBits)];
    if (level2 == nullptr)
        return false;
    Level3*& level3 = level2->children[Index(address, kLevel2Shift, kLevel2Bits)];
    if (level3 == nullptr)
        return false;
    const size_t leafIndex = Index(address, kLevel3Shift, kLevel3Bits);
    Leaf*& leaf = level3->children[leafIndex];
    if (leaf == nullptr)
        return false;
    const size_t bit = Index(address, kLeafShift, kLeafBits);
    uint64_t& word = leaf->words[bit / 64];
    const uint64_t mask = uint64_t(1) << (bit % 64);
    if ((word & mask) == 0)
        return false;
    word &= ~mask;
    // The leaf's count lives in level 3 and each slot in its parent, so parents must go last.
    // Removing the only entry frees all four tables.
    if (--level3->leafCounts[leafIndex] == 0)
    {
        FreeTable(leaf, overhead);
        leaf = nullptr;
    }
    if (--level3->count == 0)
    {
        FreeTable(level3, overhead);
        level3 = nullptr;
    }
    if (--level2->count == 0)
    {
        FreeTable(level2, overhead);
        level2 = nullptr;
    }
    if (--m_Root->count == 0)
    {
        FreeTable(m_Root, overhead);
        m_Root = nullptr;
    }
    return true;
}

bool PointerSet::Contains(const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (m_Root == nullptr || (address >> 48) != 0 || (address & 15) != 0)
        return false;
    const Level2* level2 = m_Root->children[Index(address, kRootShift, kRootBits)];
    if (level2 == nullptr)
        return false;
    const Level3* level3 = level2->children[Index(address, kLevel2Shift, kLevel2Bits)];
    if (level3 == nullptr)
        return false;
    const Leaf* leaf = level3->children[Index(address, kLevel3Shift, kLevel3Bits)];
    if (leaf == nullptr)
        return false;
    const size_t bit = Index(address, kLeafShift, kLeafBits);
    return (leaf->words[bit / 64] >> (bit % 64)) & 1;
}

void PointerSet::Prefetch(const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    // Alignment is not tested: a misaligned pointer merely fetches its granule's line.
    if (m_Root == nullptr || (address >> 48) != 0)
        return;
    const Level2* level2 = m_Root->children[Index(address, kRootShift, kRootBits)];
    const Level3* level3 = level2 != nullptr ? level2->children[Index(address, kLevel2Shift, kLevel2Bits)] : nullptr;
    const Leaf* leaf = level3 != nullptr ? level3->children[Index(address, kLevel3Shift, kLevel3Bits)] : nullptr;
    // The 1 asks for the line for writing, as Remove clears a bit in it.
    if (leaf != nullptr)
        __builtin_prefetch(&leaf->words[Index(address, kLeafShift, kLeafBits) / 64], 1);
}
