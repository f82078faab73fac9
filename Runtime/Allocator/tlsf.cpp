/*
 * Manages a caller-supplied pool as a chain of adjoining blocks, with the free ones also kept in
 * lists by size class. A request is rounded up, two bitmaps lead to a list whose blocks are large
 * enough, and the surplus is split off as a new free block. Release joins a block with its free
 * neighbours before listing it again, so that two free blocks don't lie side by side. The tlsf_
 * functions wrap the handle in a Pool, which works with offsets; tlsf_create must have set up the
 * memory first.
 */
#include "Runtime/Allocator/tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// Block sizes and user pointers are multiples of 4; 32 second-level lists per first-level class;
// 24 first-level classes up to 2^30; sizes below 128 are handled linearly in steps of 4.
constexpr uint32_t kAlignSize = 4;
constexpr int kSlIndexCountLog2 = 5;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexMax = 30;
// The 2 is the log of kAlignSize and must change with it. The shift is 7, the small limit 128 and
// the class count 30 - 7 + 1 = 24.
constexpr int kFlIndexShift = kSlIndexCountLog2 + 2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr uint32_t kSmallBlockSize = 1u << kFlIndexShift;

constexpr uint32_t kFreeBit = 1;
constexpr uint32_t kPrevFreeBit = 2;
constexpr uint32_t kFlagBits = kFreeBit | kPrevFreeBit;

// A used block costs its size word; its payload runs over the next block's previous-physical field.
constexpr uint32_t kBlockHeaderOverhead = 4;
constexpr uint32_t kBlockStartOffset = 8;
// A free block's payload must hold two links and the next block's prevPhysical, 3 * 4 = 12 bytes.
constexpr uint32_t kBlockSizeMin = 12;
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;

// The links are 32-bit offsets from the pool start rather than addresses: the 16-byte block header
// and the 3188-byte control record keep their 32-bit layout on a 64-bit host, and with pools of at
// most 2^30 + 3196 bytes every offset fits. Offset 0 is the null block at the start of the control
// record, the end marker of every free list.
struct BlockHeader
{
    uint32_t prevPhysical; // meaningful only while the previous block is free
    uint32_t size;         // payload size | kFreeBit | kPrevFreeBit
    uint32_t nextFree;     // only while free
    uint32_t prevFree;     // only while free
};
static_assert(sizeof(BlockHeader) == 16);

struct Control
{
    // List ends point at this block, so linking and unlinking can write to a neighbour without
    // testing for the end.
    BlockHeader nullBlock;
    // Bit fl is set while slBitmap[fl] is non-zero, and bit sl of that word while blocks[fl][sl]
    // has a head. Searches rely on the bits, so lists and bits must change together.
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    uint32_t blocks[kFlIndexCount][kSlIndexCount];
};
static_assert(sizeof(Control) == 3188);

constexpr uint32_t kNullBlock = 0;
constexpr size_t kPoolOverhead = 2 * kBlockHeaderOverhead;
// The first block's previous-physical field overlaps the control record's last word; never used.
constexpr uint32_t kFirstBlock = sizeof(Control) - kBlockHeaderOverhead;
constexpr size_t kMinPoolBytes = sizeof(Control) + kPoolOverhead + kBlockSizeMin;
constexpr size_t kMaxPoolBytes = sizeof(Control) + kPoolOverhead + kBlockSizeMax;
static_assert(kFirstBlock == 3184 && kMinPoolBytes == 3208 && kMaxPoolBytes == 1073745020);

int FindFirstSet(uint32_t word) { return __builtin_ctz(word); }
int FindLastSet(size_t word) { return 63 - __builtin_clzll(word); }

// From 128 on, the top bit picks the class and the five bits below it the list: 200 has top bit 7,
// giving fl 1 and sl (200 >> 2) ^ 32 = 18, the list for 200 to 203. Below that, 100 lands in class
// 0, list 25.
void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = int(size) / int(kAlignSize);
    }
    else
    {
        const int b = FindLastSet(size);
        sl = int(size >> (b - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl = b - (kFlIndexShift - 1);
    }
}

// Rounds up to the next list so that every block of the list found is large enough.
void MappingSearch(size_t size, int& fl, int& sl)
{
    // For 1000 the lists are 16 bytes wide, so 15 is added: 1015 maps to list 31 of class 3, whose
    // blocks start at 1008. List 30, where 1000 itself belongs, may also hold blocks of 992.
    if (size >= (1u << kSlIndexCountLog2))
        size += (size_t(1) << (FindLastSet(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fl, sl);
}

size_t AdjustRequestSize(size_t size)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    // A request for 5 becomes 8 and then the minimum of 12; one for 13 becomes 16.
    const size_t aligned = (size + kAlignSize - 1) & ~size_t(kAlignSize - 1);
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

class Pool
{
public:
    explicit Pool(void* memory) : m_Base(static_cast<char*>(memory)) {}

    Control& C() { return *reinterpret_cast<Control*>(m_Base); }
    BlockHeader& B(uint32_t block) { return *reinterpret_cast<BlockHeader*>(m_Base + block); }

    uint32_t Size(uint32_t b) { return B(b).size & ~kFlagBits; }
    void SetSize(uint32_t b, uint32_t size) { B(b).size = size | (B(b).size & kFlagBits); }
    bool IsFree(uint32_t b) { return (B(b).size & kFreeBit) != 0; }
    bool IsPrevFree(uint32_t b) { return (B(b).size & kPrevFreeBit) != 0; }
    void SetFree(uint32_t b) { B(b).size |= kFreeBit; }
    void SetUsed(uint32_t b) { B(b).size &= ~kFreeBit; }
    void SetPrevFree(uint32_t b) { B(b).size |= kPrevFreeBit; }
    void SetPrevUsed(uint32_t b) { B(b).size &= ~kPrevFreeBit; }

    uint32_t FromPointer(const void* p) { return uint32_t(static_cast<const char*>(p) - m_Base - kBlockStartOffset); }
    void* ToPointer(uint32_t b) { return m_Base + b + kBlockStartOffset; }
    // The next header begins 4 bytes before this payload ends, so its prevPhysical shares the
    // payload's last word. A block at 3184 with size 40 is followed by one at 3228.
    uint32_t Next(uint32_t b) { return b + kBlockStartOffset + Size(b) - kBlockHeaderOverhead; }
    uint32_t LinkNext(uint32_t b)
    {
        const uint32_t next = Next(b);
        B(next).prevPhysical = b;
        return next;
    }
    // LinkNext writes over the last payload word, so the block's contents must no longer be
    // needed.
    void MarkAsFree(uint32_t b)
    {
        SetPrevFree(LinkNext(b));
        SetFree(b);
    }
    void MarkAsUsed(uint32_t b)
    {
        SetPrevUsed(Next(b));
        SetUsed(b);
    }

    // The caller must pass the list that matches the block's current size. When the last block
    // leaves, the list's bit is cleared, and the class bit follows once the class has no list
    // left.
    void RemoveFree(uint32_t b, int fl, int sl)
    {
        Control& c = C();
        const uint32_t prev = B(b).prevFree;
        const uint32_t next = B(b).nextFree;
        B(next).prevFree = prev;
        B(prev).nextFree = next;
        if (c.blocks[fl][sl] == b)
        {
            c.blocks[fl][sl] = next;
            if (next == kNullBlock)
            {
                c.slBitmap[fl] &= ~(1u << sl);
                if (c.slBitmap[fl] == 0)
                    c.flBitmap &= ~(1u << fl);
            }
        }
    }
    void InsertFree(uint32_t b, int fl, int sl)
    {
        Control& c = C();
        const uint32_t current = c.blocks[fl][sl];
        B(b).nextFree = current;
        B(b).prevFree = kNullBlock;
        B(current).prevFree = b;
        c.blocks[fl][sl] = b;
        c.flBitmap |= 1u << fl;
        c.slBitmap[fl] |= 1u << sl;
    }
    void Remove(uint32_t b)
    {
        int fl, sl;
        MappingInsert(Size(b), fl, sl);
        RemoveFree(b, fl, sl);
    }
    void Insert(uint32_t b)
    {
        int fl, sl;
        MappingInsert(Size(b), fl, sl);
        InsertFree(b, fl, sl);
    }

    // The remainder needs its own size word and at least 12 bytes of payload, together the 16
    // added here.
    bool CanSplit(uint32_t b, size_t size) { return Size(b) >= sizeof(BlockHeader) + size; }
    // The remainder becomes a free block after the block's first `size` payload bytes.
    uint32_t Split(uint32_t b, uint32_t size)
    {
        // Splitting a block of 100 at 40 puts the new header 44 bytes on, with size 100 - 44 = 56.
        // That size must be worked out before SetSize shrinks the block.
        const uint32_t remaining = b + kBlockStartOffset + size - kBlockHeaderOverhead;
        B(remaining).size = Size(b) - (size + kBlockHeaderOverhead);
        SetSize(b, size);
        MarkAsFree(remaining);
        return remaining;
    }
    uint32_t Absorb(uint32_t prev, uint32_t b)
    {
        B(prev).size += Size(b) + kBlockHeaderOverhead;
        LinkNext(prev);
        return prev;
    }
    uint32_t MergePrev(uint32_t b)
    {
        if (IsPrevFree(b))
        {
            const uint32_t prev = B(b).prevPhysical;
            // Must come before Absorb: Remove finds the list from the size, which Absorb changes.
            Remove(prev);
            b = Absorb(prev, b);
        }
        return b;
    }
    uint32_t MergeNext(uint32_t b)
    {
        const uint32_t next = Next(b);
        if (IsFree(next))
        {
            Remove(next);
            b = Absorb(b, next);
        }
        return b;
    }
    void TrimFree(uint32_t b, uint32_t size)
    {
        if (CanSplit(b, size))
        {
            const uint32_t remaining = Split(b, size);
            // The block is still marked free here, so the remainder gets the back link and the
            // flag; Allocate then clears the flag through MarkAsUsed.
            LinkNext(b);
            SetPrevFree(remaining);
            Insert(remaining);
        }
    }
    void TrimUsed(uint32_t b, uint32_t size)
    {
        if (CanSplit(b, size))
        {
            uint32_t remaining = Split(b, size);
            // Unlike TrimFree, there is no LinkNext for the block: the back link would overwrite
            // the last 4 bytes the user keeps.
            SetPrevUsed(remaining);
            // The block behind may be free already, and two free neighbours must become one.
            remaining = MergeNext(remaining);
            Insert(remaining);
        }
    }

    // The head of the first non-empty list at or above the size's class, left in its list; the
    // list is answered.
    uint32_t FindFree(size_t size, int& fl, int& sl)
    {
        MappingSearch(size, fl, sl);
        if (fl >= kFlIndexCount)
            return kNullBlock;
        Control& c = C();
        // Lists below sl are masked out. If none remain, a list of a higher class will do, since
        // its blocks are larger.
        uint32_t slMap = c.slBitmap[fl] & (~0u << sl);
        if (slMap == 0)
        {
            const uint32_t flMap = c.flBitmap & (~0u << (fl + 1));
            if (flMap == 0)
                return kNullBlock;
            fl = FindFirstSet(flMap);
            slMap = c.slBitmap[fl];
        }
        sl = FindFirstSet(slMap);
        return c.blocks[fl][sl];
    }

    void* Allocate(size_t size)
    {
        const size_t adjusted = AdjustRequestSize(size);
        if (adjusted == 0)
            return nullptr;
        int fl, sl;
        const uint32_t block = FindFree(adjusted, fl, sl);
        if (block == kNullBlock)
            return nullptr;
        // Cutting requests off a large free block mostly leaves a remainder of the same list. Taking
        // the block out and putting the remainder in at the head of that list then comes to the
        // remainder stepping into the block's place: the lists and bitmaps end as they would.
        if (CanSplit(block, adjusted))
        {
            int remainderFl, remainderSl;
            // Taking 100 bytes from a block of 100000 leaves 99896; both sizes belong to the list
            // for 98304 to 100351, so the shortcut applies.
            MappingInsert(Size(block) - (adjusted + kBlockHeaderOverhead), remainderFl, remainderSl);
            if (remainderFl == fl && remainderSl == sl)
            {
                const uint32_t next = B(block).nextFree;
                const uint32_t remaining = Split(block, uint32_t(adjusted));
                LinkNext(block);
                B(remaining).nextFree = next;
                B(remaining).prevFree = kNullBlock;
                B(next).prevFree = remaining;
                B(kNullBlock).nextFree = next;
                C().blocks[fl][sl] = remaining;
                MarkAsUsed(block);
                return ToPointer(block);
            }
        }
        RemoveFree(block, fl, sl);
        TrimFree(block, uint32_t(adjusted));
        MarkAsUsed(block);
        return ToPointer(block);
    }

    void Release(void* pointer)
    {
        uint32_t block = FromPointer(pointer);
        // Marking comes first so that the following block gets its flag and back link; insertion
        // comes last because the list depends on the merged size.
        MarkAsFree(block);
        block = MergePrev(block);
        block = MergeNext(block);
        Insert(block);
    }

private:
    char* m_Base;
};

void DefaultWalker(void* pointer, size_t size, int used, void*)
{
    printf("\t%p %s size: %x (%p)\n", pointer, used ? "used" : "free", unsigned(size),
           static_cast<void*>(static_cast<char*>(pointer) - kBlockStartOffset));
}

struct Integrity
{
    Pool* pool;
    int previousFree;
    int status;
    size_t blockCount;
};

void IntegrityWalker(void* pointer, size_t size, int, void* user)
{
    Integrity& integrity = *static_cast<Integrity*>(user);
    Pool& pool = *integrity.pool;
    const uint32_t block = pool.FromPointer(pointer);
    if (integrity.previousFree != (pool.IsPrevFree(block) ? 1 : 0))
        --integrity.status;
    if (size != pool.Size(block))
        --integrity.status;
    integrity.previousFree = pool.IsFree(block) ? 1 : 0;
    ++integrity.blockCount;
}
} // namespace

tlsf_t tlsf_create(void* memory, size_t bytes)
{
    // The first test keeps the subtraction from wrapping. Of 4096 bytes, 900 are usable once 3188
    // and 8 are taken off.
    const size_t usable = bytes < sizeof(Control) + kPoolOverhead ? 0 : (bytes - sizeof(Control) - kPoolOverhead) & ~size_t(kAlignSize - 1);
    if (memory == nullptr || usable < kBlockSizeMin || usable > kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be between %u and %u bytes.\n", unsigned(kMinPoolBytes), unsigned(kMaxPoolBytes));
        return nullptr;
    }
    memset(memory, 0, sizeof(Control));
    Pool pool(memory);
    pool.B(kFirstBlock).size = uint32_t(usable) | kFreeBit;
    pool.Insert(kFirstBlock);
    const uint32_t last = pool.LinkNext(kFirstBlock);
    // A used block of size 0 closes the pool, and merging stops at it. With 4096 bytes it starts
    // at 4088 and its size word fills the last four.
    pool.B(last).size = kPrevFreeBit;
    return memory;
}

void tlsf_teardown(tlsf_t) {}

void* tlsf_allocate(tlsf_t tlsf, size_t size) { return Pool(tlsf).Allocate(size); }

void tlsf_release(tlsf_t tlsf, void* pointer)
{
    if (pointer != nullptr)
        Pool(tlsf).Release(pointer);
}

void* tlsf_resize(tlsf_t tlsf, void* pointer, size_t size)
{
    Pool pool(tlsf);
    if (pointer != nullptr && size == 0)
    {
        pool.Release(pointer);
        return nullptr;
    }
    if (pointer == nullptr)
        return pool.Allocate(size);

    const size_t adjusted = AdjustRequestSize(size);
    // A size too large for any block: refused, the block stays (it must not be trimmed to 0).
    if (adjusted == 0)
        return nullptr;
    const uint32_t block = pool.FromPointer(pointer);
    const uint32_t next = pool.Next(block);
    const size_t current = pool.Size(block);
    const size_t combined = current + pool.Size(next) + kBlockHeaderOverhead;
    // The block moves only if it can't grow forwards; a free block before it is not used. With 40
    // bytes here and 56 free behind, up to 40 + 56 + 4 = 100 fit in place.
    if (adjusted > current && (!pool.IsFree(next) || adjusted > combined))
    {
        void* moved = pool.Allocate(size);
        if (moved != nullptr)
        {
            // Copies no more than the old payload holds, and does so before Release, which writes
            // links into the old block.
            memcpy(moved, pointer, current < size ? current : size);
            pool.Release(pointer);
        }
        return moved;
    }
    if (adjusted > current)
    {
        pool.MergeNext(block);
        pool.MarkAsUsed(block);
    }
    // Serves shrinking as well as growing: a surplus of at least 16 bytes goes back to the lists.
    pool.TrimUsed(block, uint32_t(adjusted));
    return pointer;
}

void tlsf_walk_blocks(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    if (walker == nullptr)
        walker = DefaultWalker;
    Pool pool(tlsf);
    // The closing block's size word holds flags at most, so it is below 4 and ends the walk.
    for (uint32_t block = kFirstBlock; pool.B(block).size >= 4; block = pool.Next(block))
        walker(pool.ToPointer(block), pool.Size(block), pool.IsFree(block) ? 0 : 1, user);
}

int tlsf_verify(tlsf_t tlsf)
{
    Pool pool(tlsf);
    Integrity integrity = {&pool, 0, 0, 0};
    tlsf_walk_blocks(tlsf, IntegrityWalker, &integrity);
    int status = integrity.status;

    Control& c = pool.C();
    for (int fl = 0; fl < kFlIndexCount; ++fl)
    {
        for (int sl = 0; sl < kSlIndexCount; ++sl)
        {
            const bool flSet = (c.flBitmap & (1u << fl)) != 0;
            const uint32_t slList = c.slBitmap[fl];
            const bool slSet = (slList & (1u << sl)) != 0;
            uint32_t block = c.blocks[fl][sl];
            if (!flSet && slSet)
                --status;
            if (!slSet)
            {
                if (block != kNullBlock)
                    --status;
                continue;
            }
            if (slList == 0)
                --status;
            if (block == kNullBlock)
                --status;
            // A corrupt list may be circular: it cannot hold more blocks than the pool has.
            for (size_t steps = 0; block != kNullBlock && steps <= integrity.blockCount; ++steps)
            {
                if (!pool.IsFree(block))
                    --status;
                if (pool.IsPrevFree(block))
                    --status;
                // A listed block must have used neighbours, and the one behind must be flagged as
                // following a free block; otherwise a merge was missed or a flag is stale.
                const uint32_t next = pool.Next(block);
                if (pool.IsFree(next))
                    --status;
                if (!pool.IsPrevFree(next))
                    --status;
                if (pool.Size(block) < kBlockSizeMin)
                    --status;
                int blockFl, blockSl;
                MappingInsert(pool.Size(block), blockFl, blockSl);
                if (blockFl != fl || blockSl != sl)
                    --status;
                block = pool.B(block).nextFree;
            }
            // The step limit ran out before the end marker was reached.
            if (block != kNullBlock)
                --status;
        }
    }
    return status;
}

size_t tlsf_block_size(const void* pointer)
{
    const BlockHeader* block = reinterpret_cast<const BlockHeader*>(static_cast<const char*>(pointer) - kBlockStartOffset);
    return block->size & ~kFlagBits;
}
