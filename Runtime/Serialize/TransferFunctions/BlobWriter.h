#pragma once
// The transfer that lays out a relocatable blob: a graph of plain structures in one contiguous byte
// array, where a pointer field holds the distance in bytes from the field itself to its target (0
// for null), so that the blob can be copied anywhere with one copy. Every structure reached through
// a pointer gets an aligned block of its own, appended right after the pointer's owner was laid out
// up to that pointer; plain fields are stored in the target's byte order; alignment gaps are zero.
//
// A structure describes itself with one template routine, run under BlobWriter and under
// BlobSizeCounter (which gives its size in the target layout):
//     template<class TransferFunction> void Transfer(TransferFunction& transfer)
//     {
//         transfer.Transfer(m_Count, "m_Count");               // a plain field or a nested structure
//         transfer.TransferPointer(m_Child, "m_Child");        // a pointer to one structure, or null
//         transfer.TransferArray(m_Items, m_Count, "m_Items"); // a pointer to m_Count elements
//     }
// Pointer fields sit at multiples of 4 inside their structure. Single thread; a writer lives for one
// blob, which the caller owns and copies out afterwards.

#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace BlobLayout
{
// Plain fields are copied byte for byte (swapped for the other byte order).
template<class T>
constexpr bool kIsPlain = std::is_arithmetic<T>::value || std::is_enum<T>::value;

inline size_t RoundUp(size_t value, size_t alignment)
{
    alignment = std::max<size_t>(alignment, 1);
    return (value + alignment - 1) / alignment * alignment;
}

// A value's place in the target layout: its byte size (a multiple of the alignment, so that array
// elements follow each other) and the multiple of bytes it starts at.
struct Extent
{
    size_t size;
    size_t alignment;
};
} // namespace BlobLayout

// Measures values in the target layout. Plain fields sit at multiples of their size; pointer fields
// take the target's pointer size at multiples of 4; a structure starts at a multiple of 4 (16 for
// structures that hold vector registers), or of its largest field alignment when that is larger.
// Host pointers and padding play no part.
class BlobSizeCounter : public TransferBase
{
public:
    explicit BlobSizeCounter(size_t pointerSize, size_t alignment) : m_PointerSize(pointerSize), m_Alignment(alignment) {}

    template<class T>
    static BlobLayout::Extent Measure(T& data, size_t pointerSize)
    {
        if constexpr (BlobLayout::kIsPlain<T>)
            return {sizeof(T), std::max<size_t>(sizeof(T), 4)};
        else
        {
            BlobSizeCounter counter(pointerSize, alignof(T) >= 16 ? 16 : 4);
            data.Transfer(counter);
            return {BlobLayout::RoundUp(counter.m_Size, counter.m_Alignment), counter.m_Alignment};
        }
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        if constexpr (BlobLayout::kIsPlain<T>)
            Add({sizeof(T), sizeof(T)});
        else
            Add(Measure(data, m_PointerSize));
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name);
    }
    // Layout comes from the fields' own alignments; the stream's align marks add nothing.
    void Align() {}
    template<class T>
    void TransferPointer(T*, const char*) { Add({m_PointerSize, 4}); }
    template<class T>
    void TransferArray(T*, UInt32, const char*) { Add({m_PointerSize, 4}); }

private:
    void Add(const BlobLayout::Extent& extent)
    {
        m_Size = BlobLayout::RoundUp(m_Size, extent.alignment) + extent.size;
        m_Alignment = std::max(m_Alignment, extent.alignment);
    }

    size_t m_PointerSize;
    size_t m_Alignment;
    size_t m_Size = 0;
};

class BlobWriter : public TransferBase
{
public:
    // Where a pointer's target went. Null pointers record kNoTarget in all three.
    struct FoldRecord
    {
        size_t pointerPosition;
        size_t target;
        // The blob size before the target's alignment gap and block.
        size_t blobSize;
    };
    enum : size_t { kNoTarget = 0xFFFFF };

    // The blob is not owned; it is appended to. TransferFlagSwapEndian means the target has the
    // other byte order. Target platforms 19, 22, 24 and 25 take 64-bit offsets; -2 (in-memory
    // blobs) adds a 4-byte debug word after every offset.
    BlobWriter(std::vector<UInt8>& blob, UInt32 flags, int targetPlatform);

    // Host layout: the blob holds this host's records as they lie in memory (their own sizes,
    // alignments and field offsets, no byte swapping), so that a copy placed at an address aligned
    // like the root is used in place. Records are written with the host operations below; a
    // pointer field holds the pointer-width distance from the field to its target, and whatever
    // follows it in the field (a cached address) stays zero.
    struct HostLayout
    {
    };
    BlobWriter(std::vector<UInt8>& blob, HostLayout);
    bool IsHostLayout() const { return m_HostLayout; }

    // A block for one record, or for an array of records (size = count × record size), taking its
    // fields' places from source; every field written until EndHostBlock lies inside source.
    void BeginHostBlock(const void* source, size_t size, size_t alignment);
    void EndHostBlock() { PopBlock(); }
    // A field of the current block's record, copied byte for byte to its place.
    void WriteHostField(const void* field, size_t size, const char* name);
    // A pointer field of the current block's record: the distance to the block that the next
    // BeginHostBlock of that alignment makes (0 when null).
    void WriteHostPointer(const void* field, bool nonNull, size_t targetAlignment, const char* name);
    // Every field name, in the order written ("data" for the target of a pointer); null for none.
    void SetFieldNameLog(std::vector<const char*>* log) { m_FieldNames = log; }
    void LogFieldName(const char* name)
    {
        if (m_FieldNames != nullptr)
            m_FieldNames->push_back(name);
    }

    // The root structure is transferred as "Base".
    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        WriteValue(data, BlobSizeCounter::Measure(data, GetPointerSize()));
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name);
    }
    void Align() {}

    template<class T>
    void TransferPointer(T* target, const char*)
    {
        NoOp();
        const BlobLayout::Extent extent = target != nullptr ? BlobSizeCounter::Measure(*target, GetPointerSize()) : BlobLayout::Extent{0, 4};
        FoldRecord record;
        if (!WriteRelativePointer(target != nullptr, &record, extent.alignment) || target == nullptr)
            return;
        WriteValue(*target, extent);
        FoldDuplicate(record, extent.alignment);
    }

    // The elements go one after another into one block of their own; an empty array is null.
    template<class T>
    void TransferArray(T* elements, UInt32 count, const char*)
    {
        NoOp();
        const bool nonNull = elements != nullptr && count > 0;
        const BlobLayout::Extent extent = nonNull ? BlobSizeCounter::Measure(elements[0], GetPointerSize()) : BlobLayout::Extent{0, 4};
        FoldRecord record;
        if (!WriteRelativePointer(nonNull, &record, extent.alignment) || !nonNull)
            return;
        ReserveBlock(extent.size * count, elements, extent.alignment);
        for (UInt32 i = 0; i < count; ++i)
            WriteValue(elements[i], extent);
        PopBlock();
        FoldDuplicate(record, extent.alignment);
    }

    // Appends a zero-filled block at the next multiple of alignment (the gap zero too) and makes it
    // the current one.
    void ReserveBlock(size_t size, const void* source, size_t alignment);
    void PopBlock();
    // The current structure's next pointer field: its distance to where a target of this alignment
    // will be reserved (0 when null). A non-null pointer makes the next structure reserve a block.
    // False when the structure has no room left for the field: its target is then not written.
    bool WriteRelativePointer(bool nonNull, FoldRecord* record, size_t alignment);
    // An offset at position: the low word, or with 64-bit offsets the low then the high word (the
    // high word first when swapping, so the whole is one big-endian 64-bit value).
    void WritePointerValue(size_t position, UInt32 low, UInt32 high);
    // Called after a pointer's target was written: the place where an identical earlier copy could
    // replace the target. Every target is kept (no duplicate folding).
    void FoldDuplicate(const FoldRecord& record, size_t alignment);
    // One plain field at the current offset, rounded up to its size.
    void WritePlain(const void* data, size_t size);

    bool HasPointerDebugField() const { return m_TargetPlatform == -2; }
    // Hook for each pointer or array field.
    void NoOp() {}

    bool Uses64BitOffsets() const { return m_Use64BitOffsets; }
    bool IsSwapping() const { return m_Swap; }
    // Bytes of one pointer field: 4 or 8, plus the debug word.
    size_t GetPointerSize() const { return (m_Use64BitOffsets ? 8 : 4) + (HasPointerDebugField() ? 4 : 0); }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    std::vector<UInt8>& GetBlob() const { return m_Blob; }

private:
    struct Block
    {
        size_t start;
        size_t offset;
        const void* source;
        size_t size;
    };

    // Into a block of its own when a pointer asked for one (or outside every block: the root);
    // otherwise at the next multiple of its alignment in the current block, taking its whole size.
    template<class T>
    void WriteValue(T& data, const BlobLayout::Extent& extent)
    {
        const bool reserve = m_ReserveNext || m_Blocks.empty();
        if (reserve)
            ReserveBlock(extent.size, &data, extent.alignment);
        if constexpr (BlobLayout::kIsPlain<T>)
            WritePlain(&data, sizeof(T));
        else
        {
            AlignCurrentOffset(extent.alignment);
            const size_t start = m_Blocks.back().offset;
            data.Transfer(*this);
            m_Blocks.back().offset = std::max(m_Blocks.back().offset, start + extent.size);
        }
        if (reserve)
            PopBlock();
    }
    void AlignCurrentOffset(size_t alignment);
    // Room for size more bytes in the current block; logs each fault of a structure's routine.
    bool HasRoom(size_t size);
    // Where a host field of size bytes goes in the blob; false (logged) when it lies outside the
    // current block's record.
    bool HostFieldPosition(const void* field, size_t size, size_t& position);
    void StoreWord(size_t position, UInt32 value);

    std::vector<UInt8>& m_Blob;
    int m_TargetPlatform;
    bool m_ReserveNext = true;
    bool m_Use64BitOffsets;
    bool m_Swap;
    bool m_HostLayout = false;
    std::vector<const char*>* m_FieldNames = nullptr;
    // The structures being written, innermost last.
    std::vector<Block> m_Blocks;
};
