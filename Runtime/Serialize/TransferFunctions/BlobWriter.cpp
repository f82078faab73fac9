/*
 * Lays out structures in one growing byte vector, with each pointer stored as the distance from
 * its own position to its target. A stack of blocks tracks the structures being written:
 * ReserveBlock appends space and makes it current, PopBlock returns to the enclosing structure.
 * Fields go either to a running offset in the target platform's layout or, in host layout, to the
 * offset they have in the source record. A pointer's target is predicted as the aligned end of the
 * blob, so the target's block must be the next one reserved, with the same alignment.
 */
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"

#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Selects the platforms whose relative pointers take 8 bytes; the others use 4.
bool HasSixtyFourBitOffsets(int targetPlatform)
{
    return targetPlatform == 19 || targetPlatform == 22 || targetPlatform == 24 || targetPlatform == 25;
}

UInt32 SwapBytes(UInt32 value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
} // namespace

BlobWriter::BlobWriter(std::vector<UInt8>& blob, UInt32 flags, int targetPlatform)
    : TransferBase(flags), m_Blob(blob), m_TargetPlatform(targetPlatform),
      m_Use64BitOffsets(HasSixtyFourBitOffsets(targetPlatform)), m_Swap((flags & TransferFlagSwapEndian) != 0)
{
}

// Host layout follows the running program: pointer width comes from the build and bytes are not
// swapped.
BlobWriter::BlobWriter(std::vector<UInt8>& blob, HostLayout)
    : TransferBase(0), m_Blob(blob), m_TargetPlatform(-2), m_Use64BitOffsets(sizeof(void*) == 8), m_Swap(false), m_HostLayout(true)
{
}

void BlobWriter::BeginHostBlock(const void* source, size_t size, size_t alignment)
{
    ReserveBlock(size, source, alignment);
}

bool BlobWriter::HostFieldPosition(const void* field, size_t size, size_t& position)
{
    if (m_HostLayout && !m_Blocks.empty())
    {
        const Block& block = m_Blocks.back();
        const UInt8* begin = static_cast<const UInt8*>(block.source);
        const UInt8* at = static_cast<const UInt8*>(field);
        // The order of the tests matters: the unsigned subtractions come after the checks that
        // keep them from wrapping. In a 16-byte block at 32, a 4-byte field at record offset 8
        // lands at 40, while one at offset 14 is refused because 14 exceeds 12.
        if (at >= begin && size <= block.size && size_t(at - begin) <= block.size - size)
        {
            position = block.start + size_t(at - begin);
            return true;
        }
    }
    AssertString("Blob field outside its record");
    return false;
}

void BlobWriter::WriteHostField(const void* field, size_t size, const char* name)
{
    LogFieldName(name);
    size_t position;
    if (HostFieldPosition(field, size, position))
        std::memcpy(m_Blob.data() + position, field, size);
}

void BlobWriter::WriteHostPointer(const void* field, bool nonNull, size_t targetAlignment, const char* name)
{
    LogFieldName(name);
    size_t position;
    if (!HostFieldPosition(field, sizeof(intptr_t), position))
        return;
    // With the pointer at 8, a blob of 20 bytes and alignment 8, the target is 24 and 16 is
    // stored. Zero can stand for null because a target lies behind the pointer's own block.
    const intptr_t distance = nonNull ? intptr_t(BlobLayout::RoundUp(m_Blob.size(), targetAlignment)) - intptr_t(position) : 0;
    std::memcpy(m_Blob.data() + position, &distance, sizeof(distance));
}

void BlobWriter::ReserveBlock(size_t size, const void* source, size_t alignment)
{
    const size_t start = BlobLayout::RoundUp(m_Blob.size(), alignment);
    // The block keeps a position instead of an address, since the resize below may move the blob's
    // memory. New bytes are zero, so padding and unwritten fields are zero too.
    m_Blocks.push_back({start, 0, source, size});
    m_Blob.resize(start + size, 0);
    m_ReserveNext = false;
}

void BlobWriter::PopBlock()
{
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

void BlobWriter::AlignCurrentOffset(size_t alignment)
{
    // Alignment counts from the start of the block, not of the blob.
    if (!m_Blocks.empty())
        m_Blocks.back().offset = BlobLayout::RoundUp(m_Blocks.back().offset, alignment);
}

bool BlobWriter::HasRoom(size_t size)
{
    if (!m_Blocks.empty() && m_Blocks.back().offset + size <= m_Blocks.back().size)
        return true;
    // The routine wrote more than its size in the target layout: the bytes would land in the
    // next structure's block.
    AssertString("Blob structure writes past its block");
    return false;
}

void BlobWriter::WritePlain(const void* data, size_t size)
{
    // A value is aligned to its own size, so size must be that of a single number: 4 bytes at
    // offset 5 move to 8 and leave the offset at 12.
    AlignCurrentOffset(size);
    if (!HasRoom(size))
        return;
    Block& block = m_Blocks.back();
    UInt8* out = m_Blob.data() + block.start + block.offset;
    const UInt8* in = static_cast<const UInt8*>(data);
    if (m_Swap)
    {
        for (size_t i = 0; i < size; ++i)
            out[i] = in[size - 1 - i];
    }
    else
        std::memcpy(out, in, size);
    block.offset += size;
}

bool BlobWriter::WriteRelativePointer(bool nonNull, FoldRecord* record, size_t alignment)
{
    m_ReserveNext = nonNull;
    AlignCurrentOffset(4);
    if (!HasRoom(GetPointerSize()))
    {
        // No pointer was written, so no target is expected, and the record is marked empty for the
        // caller.
        m_ReserveNext = false;
        if (record != nullptr)
            *record = {kNoTarget, kNoTarget, kNoTarget};
        return false;
    }
    Block& block = m_Blocks.back();
    const size_t position = block.start + block.offset;
    // A pointer at 4 in a blob of 16 bytes with target alignment 16 gets target 16 and value 12.
    // The record also keeps the blob's size before the target is added.
    const size_t target = BlobLayout::RoundUp(m_Blob.size(), alignment);
    const UInt32 value = nonNull ? UInt32(target - position) : 0;
    WritePointerValue(position, value, 0);
    if (record != nullptr)
        *record = nonNull ? FoldRecord{position, target, m_Blob.size()} : FoldRecord{kNoTarget, kNoTarget, kNoTarget};
    block.offset += GetPointerSize();
    return true;
}

void BlobWriter::StoreWord(size_t position, UInt32 value)
{
    if (m_Swap)
        value = SwapBytes(value);
    // Copied bytewise because the position need not be aligned for a word in memory.
    std::memcpy(m_Blob.data() + position, &value, sizeof(value));
}

void BlobWriter::WritePointerValue(size_t position, UInt32 low, UInt32 high)
{
    const size_t size = m_Use64BitOffsets ? 8 : 4;
    // Comparing the remaining bytes avoids the overflow that position plus size could have.
    if (position > m_Blob.size() || m_Blob.size() - position < size)
    {
        AssertString("Blob pointer position outside the blob");
        return;
    }
    if (!m_Use64BitOffsets)
        StoreWord(position, low);
    else if (m_Swap)
    {
        // Swapping a 64-bit value means exchanging its halves as well as the bytes in them: on a
        // little-endian host, 12 becomes seven zero bytes followed by 0x0C.
        StoreWord(position, high);
        StoreWord(position + 4, low);
    }
    else
    {
        StoreWord(position, low);
        StoreWord(position + 4, high);
    }
}

// Has no effect on the blob, so equal targets remain as separate copies.
void BlobWriter::FoldDuplicate(const FoldRecord&, size_t)
{
    // Folding stays off: a byte comparison cannot tell whether an offset inside the compared bytes
    // points outside them, and such an offset would land somewhere else from the earlier copy.
}
