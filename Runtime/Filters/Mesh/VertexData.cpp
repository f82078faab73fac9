/*
 * Keeps a mesh's vertex channels in one aligned block of up to kMaxVertexStreams interleaved
 * streams, and copies, converts, serializes and transforms them. UpdateStreams is the one place
 * that derives offsets, strides and the data size; Resize and Read both go through it and then
 * bring the block in line with the new records. CopyChannels moves data between two such layouts
 * and widens packed formats to floats. The batching half knows nothing of the records: it takes
 * one pointer and stride per channel, picks a vector kernel or the strided loop, and writes
 * tightly packed vertices in channel order.
 */
#include "Runtime/Filters/Mesh/VertexData.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

// The records travel through files in their serialized field order (the stream record's is not
// its memory order).
template<>
struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
    static constexpr bool kIsBasicType = false;
    // The four fields take one byte each.
    static constexpr size_t kMinimumSerializedSize = 4;
};

template<>
struct SerializeTraits<StreamInfo>
{
    static const char* GetTypeString() { return "StreamInfo"; }
    template<class TransferFunction>
    static void Transfer(StreamInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.channelMask, "channelMask");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.stride, "stride");
        transfer.Transfer(data.dividerOp, "dividerOp");
        transfer.Transfer(data.frequency, "frequency");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 12;
};

const VertexStreamsLayout kVertexStreamsDefault = {{kShaderChannelsAll, 0, 0, 0}};
// Bits follow channel order. 0x23 is bits 0, 1 and 5, so position, normal and tangent share stream
// 0; 0x1C is bits 2, 3 and 4, so colour and both texture sets go to stream 1.
const VertexStreamsLayout kVertexStreamsSkin = {{0x23, 0x1C, 0, 0}};

namespace
{
// Bytes per component, by format code.
const UInt32 kFormatSizes[kChannelFormatCount] = {4, 2, 4, 1};

// Entries are {format, component count} in channel order. Each entry fills a multiple of four
// bytes, which keeps the channels behind it 4-byte aligned; that is why packed normals have four
// components. A vertex with all six channels takes 60, 40 and 32 bytes in the three tables.
const VertexChannelsLayout kFormatTables[kVertexFormatTableCount] = {
    {{{kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 1}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2},
      {kChannelFormatFloat, 4}}},
    {{{kChannelFormatFloat, 3}, {kChannelFormatFloat16, 4}, {kChannelFormatColor, 1}, {kChannelFormatFloat16, 2},
      {kChannelFormatFloat16, 2}, {kChannelFormatFloat16, 4}}},
    {{{kChannelFormatFloat, 3}, {kChannelFormatByte, 4}, {kChannelFormatColor, 1}, {kChannelFormatFloat16, 2},
      {kChannelFormatFloat16, 2}, {kChannelFormatByte, 4}}},
};

// Largest component count a channel record may name.
const UInt8 kMaxChannelDimension = 4;

// An unknown format code counts as 0 bytes, so it never indexes past the table.
UInt32 FormatSize(UInt8 format)
{
    return format < kChannelFormatCount ? kFormatSizes[format] : 0;
}

// May return null; the callers test for it. Even a data size of 0 asks for 16 bytes, so an empty
// layout still gets a block.
UInt8* AllocateBlock(UInt32 dataSize)
{
    // 16 spare bytes let vector code read and write a whole 16-byte lane at the last element.
    return static_cast<UInt8*>(ILVAR_MALLOC_ALIGNED(kMemVertexData, size_t(dataSize) + 16, 32));
}

// Stream offsets are part of the comparison. With two streams of which the first has stride 40,
// going from 10 to 20 vertices moves the second from 400 to 800, so the records differ although
// the formats do not.
bool SameRecords(const ChannelInfo* a, const StreamInfo* sa, const ChannelInfo* b, const StreamInfo* sb)
{
    return memcmp(a, b, sizeof(ChannelInfo) * kShaderChannelCount) == 0 && memcmp(sa, sb, sizeof(StreamInfo) * kMaxVertexStreams) == 0;
}
} // namespace

// An index outside the tables falls back to table 0, the all-float one.
const VertexChannelsLayout& GetVertexFormatTable(int table)
{
    return table >= 0 && table < kVertexFormatTableCount ? kFormatTables[table] : kFormatTables[0];
}

float HalfToFloat(UInt16 half)
{
    const UInt32 sign = UInt32(half & 0x8000u) << 16;
    const UInt32 exponent = (half >> 10) & 0x1Fu;
    const UInt32 mantissa = half & 0x3FFu;
    UInt32 bits;
    if ((half & 0x7FFFu) == 0)
        bits = sign;
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else
    {
        // mantissa x 2^-24, exactly: the float 2^-14 x (1 + mantissa / 1024), less 2^-14.
        const UInt32 shifted = (mantissa << 13) + 0x38800000u;
        // For half 0x0001 the shifted bits are 0x38802000, that is 2^-14 + 2^-24, and the
        // subtraction leaves exactly 2^-24. The sign is put back afterwards because the arithmetic
        // ran on the magnitude.
        float value;
        memcpy(&value, &shifted, 4);
        value -= 1.0f / 16384.0f;
        memcpy(&bits, &value, 4);
        bits |= sign;
    }
    float result;
    memcpy(&result, &bits, 4);
    return result;
}

// ---- VertexData ----

VertexData::VertexData()
{
    ResetRecords();
}

VertexData::~VertexData()
{
    Deallocate();
}

// Clears the description only. m_Data is left alone, so Read frees the block before it calls this.
void VertexData::ResetRecords()
{
    std::fill(m_Channels, m_Channels + kShaderChannelCount, ChannelInfo());
    std::fill(m_Streams, m_Streams + kMaxVertexStreams, StreamInfo());
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
}

// Computes a complete layout in locals and commits it at the end, so a false return leaves the
// members as they were. It does not touch m_Data: until the caller has resized or replaced the
// block, the records and the data disagree.
bool VertexData::UpdateStreams(UInt32 channels, UInt32 vertexCount, const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    ChannelInfo newChannels[kShaderChannelCount] = {};
    StreamInfo newStreams[kMaxVertexStreams] = {};
    UInt32 current = 0;
    UInt32 vertexSize = 0;
    UInt64 offset = 0;
    // Bits beyond the known channels are dropped, so they never reach m_CurrentChannels.
    channels &= kShaderChannelsAll;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = newStreams[s];
        const UInt32 mask = channels & streams.channelMasks[s];
        if (mask == 0)
            continue;
        // A channel the layout names in two streams lives in the first.
        const UInt32 own = mask & ~current;
        current |= own;
        stream.channelMask = own;
        UInt32 stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((own & (1u << c)) == 0)
                continue;
            const VertexChannelsLayout::Channel& format = formats.channels[c];
            // The channel's offset is the stride summed so far. A sum above 255 would be cut by
            // the cast, but the final stride is then above 255 too and the check after the loop
            // rejects the layout.
            newChannels[c] = {UInt8(s), UInt8(stride), format.format, format.dimension};
            stride += UInt32(format.dimension) * FormatSize(format.format);
        }
        if (stride > 255)
            return false;
        // Each stream starts on a 16-byte boundary: five vertices of stride 12 end at 60, so the
        // next stream begins at 64. Rounding cannot leave the 32-bit range, because the check
        // below kept 16 bytes free after the previous stream.
        offset = (offset + 15) & ~UInt64(15);
        stream.offset = UInt32(std::min<UInt64>(offset, UINT32_MAX));
        stream.stride = UInt8(stride);
        vertexSize += stride;
        offset += UInt64(vertexCount) * stride;
        // The sum is held in 64 bits so that a huge vertex count is caught here instead of
        // wrapping. The margin of 16 covers the spare bytes that AllocateBlock adds.
        if (offset > UINT32_MAX - 16)
            return false;
    }
    memcpy(m_Channels, newChannels, sizeof(m_Channels));
    memcpy(m_Streams, newStreams, sizeof(m_Streams));
    m_CurrentChannels = current;
    m_VertexCount = vertexCount;
    m_VertexSize = vertexSize;
    m_DataSize = UInt32(offset);
    return true;
}

// Changes the vertex count, the channel set or the layout and keeps the data both layouts share.
// The new records are written first because the block size and the copy depend on them, so the old
// ones are saved for reading the old block and for undoing. On false the object still has its old
// records and block. Bytes of added vertices and added channels are not filled in here.
bool VertexData::Resize(UInt32 vertexCount, UInt32 channels, const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    memcpy(oldChannels, m_Channels, sizeof(m_Channels));
    memcpy(oldStreams, m_Streams, sizeof(m_Streams));
    const UInt32 oldMask = m_CurrentChannels;
    const UInt32 oldCount = m_VertexCount;
    const UInt32 oldSize = m_DataSize;
    const UInt32 oldVertexSize = m_VertexSize;
    UInt8* oldData = m_Data;

    // Puts back every member UpdateStreams writes; m_Data needs no undoing because it is assigned
    // only after an allocation succeeded.
    auto restore = [&]() {
        memcpy(m_Channels, oldChannels, sizeof(m_Channels));
        memcpy(m_Streams, oldStreams, sizeof(m_Streams));
        m_CurrentChannels = oldMask;
        m_VertexCount = oldCount;
        m_DataSize = oldSize;
        m_VertexSize = oldVertexSize;
    };
    if (!UpdateStreams(channels, vertexCount, streams, formats))
    {
        restore();
        return false;
    }

    // With equal records each existing vertex keeps its byte position, so resizing the block is
    // enough. That covers a single stream, whose offset stays 0 for any count; later streams
    // usually move when the count changes and take the copying path below.
    if (oldData != nullptr && SameRecords(oldChannels, oldStreams, m_Channels, m_Streams))
    {
        void* grown = ReallocWithLabel(oldData, size_t(m_DataSize) + 16, 32, kMemVertexData, 0, "", __LINE__);
        // Going back to the old records relies on the failed call having left the old block in
        // place, since m_Data still points to it.
        if (grown == nullptr)
        {
            restore();
            return false;
        }
        m_Data = static_cast<UInt8*>(grown);
        return true;
    }

    UInt8* newData = AllocateBlock(m_DataSize);
    if (newData == nullptr)
    {
        restore();
        return false;
    }
    if (oldData != nullptr)
    {
        // Only vertices and channels present on both sides are copied, each read through the old
        // records and written through the new ones, so a change from a packed format to float is
        // converted on the way.
        CopyChannels(std::min(vertexCount, oldCount), oldMask & m_CurrentChannels, oldChannels, oldStreams, oldData, m_Channels, m_Streams,
                     newData);
        ILVAR_FREE(kMemVertexData, oldData);
    }
    m_Data = newData;
    return true;
}

// The records survive: the vertex count and channel mask still describe the mesh after its block
// is gone. Code that needs the bytes must therefore test m_Data, as GetChannelDataPtr and Transfer
// do.
void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        ILVAR_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

// Exchanges blocks together with their records, so ownership moves without copying a vertex.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Together with GetStreamsLayout this gives Resize what it needs to keep the current arrangement.
// An entry with dimension 0 adds no bytes in UpdateStreams, so a caller that adds a channel has to
// fill in its format first.
VertexChannelsLayout VertexData::GetChannelsFormat() const
{
    VertexChannelsLayout formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return formats;
}

// A subset test: channels may be missing, but none may sit in a stream the layout does not give
// it. Against masks 0x23 and 0x1C, a stream 0 holding 0x01 conforms, while one holding 0x3F fails
// because 0x1C is left over.
bool VertexData::ConformsToStreamsLayout(const VertexStreamsLayout& streams) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if ((m_Streams[s].channelMask & ~streams.channelMasks[s]) != 0)
            return false;
    }
    return true;
}

bool VertexData::ConformsToChannelsFormat(const VertexChannelsLayout& formats) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        // Dimension 0 means the channel is absent, and absent channels cannot conflict with the
        // wanted formats.
        if (channel.dimension != 0 && (channel.format != formats.channels[c].format || channel.dimension != formats.channels[c].dimension))
            return false;
    }
    return true;
}

// Null when the block is gone or the channel is absent; otherwise the address of the channel's
// value in the first vertex, from which GetChannelStride leads to the next.
UInt8* VertexData::GetChannelDataPtr(int channel) const
{
    if (m_Data == nullptr || !HasChannel(channel))
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    return m_Data + m_Streams[info.stream].offset + info.offset;
}

// This is the start plus count strides, meant as the stop value for a pointer stepping by the
// stride. For a channel that is not first in its stream it lies beyond the stream's last byte by
// the channel's offset.
UInt8* VertexData::GetChannelDataEnd(int channel) const
{
    UInt8* begin = GetChannelDataPtr(channel);
    return begin != nullptr ? begin + size_t(m_VertexCount) * GetChannelStride(channel) : nullptr;
}

// Works on local copies of the records, so nothing transferred here can change them; loading has
// its own path in Read. The order of the calls is the file order and must match Read.
template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // A block given up after upload cannot be written: the record then describes no vertices.
    const bool gone = transfer.IsWriting() && m_Data == nullptr;
    std::vector<ChannelInfo> channels(kShaderChannelCount);
    std::vector<StreamInfo> streams(kMaxVertexStreams);
    UInt32 currentChannels = 0;
    UInt32 vertexCount = 0;
    UInt32 size = 0;
    if (!gone)
    {
        std::copy(m_Channels, m_Channels + kShaderChannelCount, channels.begin());
        std::copy(m_Streams, m_Streams + kMaxVertexStreams, streams.begin());
        currentChannels = m_CurrentChannels;
        vertexCount = m_VertexCount;
        size = m_DataSize;
    }
    transfer.Transfer(currentChannels, "m_CurrentChannels");
    transfer.Transfer(vertexCount, "m_VertexCount");
    transfer.Transfer(channels, "m_Channels");
    transfer.Transfer(streams, "m_Streams");
    transfer.TransferTypeless(&size, "m_DataSize");
    transfer.TransferTypelessData(size, m_Data);
}

template<>
void VertexData::Transfer<StreamReader>(StreamReader& transfer)
{
    Read(transfer);
}

// Loads in the field order of Transfer, then rebuilds the layout instead of adopting the stored
// one. Each way out hands storedSize to TransferTypelessData exactly once, with null where the
// bytes are not kept, so the sequence of calls stays the same whether or not the data is accepted.
void VertexData::Read(StreamReader& transfer)
{
    UInt32 storedChannels = 0;
    UInt32 vertexCount = 0;
    std::vector<ChannelInfo> channels;
    std::vector<StreamInfo> streams;
    UInt32 storedSize = 0;
    transfer.Transfer(storedChannels, "m_CurrentChannels");
    transfer.Transfer(vertexCount, "m_VertexCount");
    transfer.Transfer(channels, "m_Channels");
    transfer.Transfer(streams, "m_Streams");
    transfer.TransferTypeless(&storedSize, "m_DataSize");

    Deallocate();
    ResetRecords();
    ChannelInfo readChannels[kShaderChannelCount] = {};
    StreamInfo readStreams[kMaxVertexStreams] = {};
    // Arrays of any other length are ignored. The channels then count as absent, and the streams
    // name no channels.
    if (channels.size() == kShaderChannelCount)
        std::copy(channels.begin(), channels.end(), readChannels);
    if (streams.size() == kMaxVertexStreams)
        std::copy(streams.begin(), streams.end(), readStreams);

    // Outside input: only records that describe a layout this code can address are taken.
    bool valid = true;
    UInt32 present = 0;
    VertexChannelsLayout formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = readChannels[c];
        formats.channels[c] = {channel.format, channel.dimension};
        if (channel.dimension == 0)
            continue;
        // Collects the channels that have components. Below, a channel named by a stream mask is
        // kept only if it is also in this set.
        present |= 1u << c;
        if (channel.format >= kChannelFormatCount || channel.dimension > kMaxChannelDimension || channel.stream >= kMaxVertexStreams)
            valid = false;
    }
    VertexStreamsLayout layout;
    // When no stream names a channel, the stored channel mask is laid out instead, as a single
    // stream in the formats of table 0.
    UInt32 streamChannels = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        layout.channelMasks[s] = readStreams[s].channelMask;
        streamChannels |= readStreams[s].channelMask;
    }
    if (valid)
    {
        // Offsets and strides are always recomputed, never taken from the file.
        if (streamChannels != 0)
            valid = UpdateStreams(streamChannels & present, vertexCount, layout, formats);
        else
            valid = UpdateStreams(storedChannels, vertexCount, kVertexStreamsDefault, GetVertexFormatTable(0));
        // The recomputed layout must fit into the stored bytes, or vertex access would run past
        // the block. Ten vertices of 60 bytes need 600: a stored size of 596 is refused, 608 is
        // accepted.
        valid = valid && m_DataSize <= storedSize;
    }
    if (!valid)
    {
        ErrorString("Vertex data with an invalid layout (channel formats, dimensions, streams or a size beyond its data) was refused");
        // UpdateStreams may already have committed its records before the size check failed, so
        // they have to be cleared again.
        ResetRecords();
        transfer.TransferTypelessData(storedSize, nullptr);
        return;
    }
    // The stored size can exceed what the layout needs. It is kept as the data size so that the
    // block holds all the stored bytes and a later write puts out the same amount.
    m_DataSize = storedSize;
    m_Data = AllocateBlock(storedSize);
    if (m_Data == nullptr)
    {
        // Without a block the object goes back to describing no vertices.
        ResetRecords();
        transfer.TransferTypelessData(storedSize, nullptr);
        return;
    }
    transfer.TransferTypelessData(storedSize, m_Data);
}

// The template body lives in this source file, so each transfer type used elsewhere needs a line
// here. StreamReader is covered by its specialization above.
template void VertexData::Transfer<StreamWriter>(StreamWriter&);
template void VertexData::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
template void VertexData::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);

// ---- Channel copies ----

namespace
{
// A size known at compile time lets each memcpy become a few plain moves instead of a library call
// per vertex.
template<size_t kBytes>
void CopyFixed(const UInt8* source, UInt32 sourceStride, UInt8* dest, UInt32 destStride, UInt32 count)
{
    for (UInt32 v = 0; v < count; ++v, source += sourceStride, dest += destStride)
        memcpy(dest, source, kBytes);
}

// Copies the shared components and zeroes those only the destination has: two floats into four
// means 8 bytes copied and 8 cleared. A narrower destination has zeroBytes 0 and just loses the
// surplus. Sizes 12, 8 and 4 take the fixed loops; others, such as 16-byte tangents, use the
// general one.
void CopySameFormat(const UInt8* source, UInt32 sourceStride, UInt8* dest, UInt32 destStride, UInt32 count, UInt32 copyBytes,
                    UInt32 zeroBytes)
{
    if (zeroBytes == 0)
    {
        switch (copyBytes)
        {
        case 12: CopyFixed<12>(source, sourceStride, dest, destStride, count); return;
        case 8: CopyFixed<8>(source, sourceStride, dest, destStride, count); return;
        case 4: CopyFixed<4>(source, sourceStride, dest, destStride, count); return;
        default: break;
        }
    }
    for (UInt32 v = 0; v < count; ++v, source += sourceStride, dest += destStride)
    {
        memcpy(dest, source, copyBytes);
        memset(dest + copyBytes, 0, zeroBytes);
    }
}

template<class Convert>
void ConvertToFloat(const UInt8* source, UInt32 sourceStride, UInt32 sourceSize, UInt8* dest, UInt32 destStride, UInt32 common,
                    UInt32 destDimension, UInt32 count, Convert convert)
{
    for (UInt32 v = 0; v < count; ++v, source += sourceStride, dest += destStride)
    {
        // Starting from zeros gives 0 to components the source lacks. destDimension may be at most
        // kMaxChannelDimension, since that many floats are all there is to copy from.
        float values[kMaxChannelDimension] = {};
        for (UInt32 k = 0; k < common; ++k)
            values[k] = convert(source + k * sourceSize);
        memcpy(dest, values, destDimension * 4);
    }
}
} // namespace

// Works channel by channel, with position and stride taken from each side's own records, so the
// two layouts may differ in streams, offsets and formats. Both blocks must hold at least
// vertexCount vertices; nothing here checks that. Channels absent on either side are skipped.
void CopyChannels(UInt32 vertexCount, UInt32 channels, const ChannelInfo* sourceChannels, const StreamInfo* sourceStreams,
                  const UInt8* sourceData, const ChannelInfo* destChannels, const StreamInfo* destStreams, UInt8* destData)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = sourceChannels[c];
        const ChannelInfo& to = destChannels[c];
        if (from.dimension == 0 || to.dimension == 0)
            continue;
        const UInt8* source = sourceData + sourceStreams[from.stream].offset + from.offset;
        const UInt32 sourceStride = sourceStreams[from.stream].stride;
        UInt8* dest = destData + destStreams[to.stream].offset + to.offset;
        const UInt32 destStride = destStreams[to.stream].stride;
        // Normals stored as four halves and going to three floats share three components, so the
        // fourth is dropped.
        const UInt32 common = std::min(from.dimension, to.dimension);
        if (from.format == to.format)
        {
            const UInt32 size = FormatSize(from.format);
            CopySameFormat(source, sourceStride, dest, destStride, vertexCount, common * size, (to.dimension - common) * size);
        }
        else if (from.format == kChannelFormatFloat16 && to.format == kChannelFormatFloat)
        {
            ConvertToFloat(source, sourceStride, 2, dest, destStride, common, to.dimension, vertexCount, [](const UInt8* p) {
                UInt16 half;
                memcpy(&half, p, 2);
                return HalfToFloat(half);
            });
        }
        else if (from.format == kChannelFormatByte && to.format == kChannelFormatFloat)
        {
            // Maps the byte range 0 to 255 onto -1 to 1: 0 gives -1, 255 gives 1, and 128 gives
            // about 0.004, so no byte yields exactly 0.
            ConvertToFloat(source, sourceStride, 1, dest, destStride, common, to.dimension, vertexCount,
                           [](const UInt8* p) { return float(*p) / 255.0f * 2.0f - 1.0f; });
        }
        else
        {
            // Only widening to float is converted. For other pairs the destination bytes of this
            // channel stay as they were, and the loop goes on with the next channel.
            ErrorString("Unsupported conversion of vertex formats");
        }
    }
}

// Does nothing when either side has no block.
void CopyChannels(UInt32 vertexCount, UInt32 channels, const VertexData& source, VertexData& destination)
{
    if (source.GetDataPtr() == nullptr || destination.GetDataPtr() == nullptr)
        return;
    CopyChannels(vertexCount, channels, source.GetChannels(), source.GetStreams(), source.GetDataPtr(), destination.GetChannels(),
                 destination.GetStreams(), destination.GetDataPtr());
}

// ---- Batching transform ----

namespace
{
// Packed output sizes in channel order: position, normal, colour, texture 0, texture 1, tangent.
const UInt32 kTransformedChannelSize[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};

// The upper three rows of a matrix. Sums run column by column, the order the vector kernels use,
// so that every path gives the same floats.
struct Affine
{
    // Named row then column. The matrix is stored column by column, so m[12] to m[14] hold the
    // translation; the bottom row is not read.
    float m00, m10, m20, m01, m11, m21, m02, m12, m22, m03, m13, m23;

    explicit Affine(const float* m)
        : m00(m[0]), m10(m[1]), m20(m[2]), m01(m[4]), m11(m[5]), m21(m[6]), m02(m[8]), m12(m[9]), m22(m[10]), m03(m[12]),
          m13(m[13]), m23(m[14])
    {
    }

    void Point(const UInt8* source, UInt8* out) const
    {
        float p[3];
        memcpy(p, source, 12);
        const float r[3] = {((m00 * p[0] + m01 * p[1]) + m02 * p[2]) + m03, ((m10 * p[0] + m11 * p[1]) + m12 * p[2]) + m13,
                            ((m20 * p[0] + m21 * p[1]) + m22 * p[2]) + m23};
        memcpy(out, r, 12);
    }

    // Leaves out the translation, since directions do not move with the object. The scale is
    // applied after the sum, as the kernels do it; scaling the matrix entries beforehand could
    // round differently.
    void Direction(const UInt8* source, float scale, UInt8* out) const
    {
        float d[3];
        memcpy(d, source, 12);
        const float r[3] = {((m00 * d[0] + m01 * d[1]) + m02 * d[2]) * scale, ((m10 * d[0] + m11 * d[1]) + m12 * d[2]) * scale,
                            ((m20 * d[0] + m21 * d[1]) + m22 * d[2]) * scale};
        memcpy(out, r, 12);
    }
};

// Normals keep the length the matrix's uniform scale would give them back at unit length.
float NormalScale(const float* m)
{
    // The first column's length stands for the scale of all three axes. A uniform scale of 2 gives
    // length 2 and a factor of 0.5, which returns a unit normal to length 1. A column of almost no
    // length gives 1 instead of a division by zero.
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    return columnLength > 0.000001f ? 1.0f / columnLength : 1.0f;
}

// The vector kernels read one interleaved stream: the normal right after the position, the copied
// channels (colour, texture 0, texture 1, whichever are present) as one run in that order, the
// tangent anywhere. No kernel when the sources do not have that shape.
VertexTransformLoop ChooseKernel(const StridedVertexChannel sources[kShaderChannelCount])
{
    VertexTransformLoop loop;
    const UInt8* position = static_cast<const UInt8*>(sources[kShaderChannelVertex].data);
    const UInt32 stride = sources[kShaderChannelVertex].stride;
    // The kernels take the stride as an int, and a zero stride would make their begin and end
    // pointers equal.
    if (stride == 0 || stride > UInt32(INT_MAX))
        return loop;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (sources[channel].data != nullptr && sources[channel].stride != stride)
            return loop;
    }
    const UInt8* normal = static_cast<const UInt8*>(sources[kShaderChannelNormal].data);
    const UInt8* tangent = static_cast<const UInt8*>(sources[kShaderChannelTangent].data);
    if (normal != nullptr && normal != position + 12)
        return loop;
    // The groups below have no case for a tangent without a normal.
    if (tangent != nullptr && normal == nullptr)
        return loop;
    // Group 0 is position only, 1 adds the normal, 2 adds normal and tangent.
    const int group = tangent != nullptr ? 2 : normal != nullptr ? 1 : 0;

    static const int kCopied[] = {kShaderChannelColor, kShaderChannelTexCoord0, kShaderChannelTexCoord1};
    int copyChannel = -1;
    const UInt8* runEnd = nullptr;
    int copyFloats = 0;
    for (int channel : kCopied)
    {
        const UInt8* source = static_cast<const UInt8*>(sources[channel].data);
        if (source == nullptr)
            continue;
        if (copyChannel < 0)
        {
            copyChannel = channel;
            runEnd = source;
        }
        else if (source != runEnd)
            return loop;
        // Moves to where the next present channel must start. With colour at byte 24, texture 0
        // has to be at 28 and texture 1 at 36, and the run counts 1 + 2 + 2 = 5 floats. A gap or
        // another order ends the search without a kernel.
        runEnd += kTransformedChannelSize[channel];
        copyFloats += int(kTransformedChannelSize[channel] / 4);
    }
    loop.kernel = GetStridedTransformKernel(group, copyFloats);
    loop.copyChannel = loop.kernel != nullptr ? copyChannel : -1;
    return loop;
}
} // namespace

// Bytes per vertex that the transform writes; the output buffer needs vertexCount times this.
// Position, normal and texture 0 give 12 + 12 + 8 = 32.
UInt32 GetTransformedVertexSize(const StridedVertexChannel sources[kShaderChannelCount])
{
    UInt32 size = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (sources[channel].data != nullptr)
            size += kTransformedChannelSize[channel];
    return size;
}

// ChooseKernel sees only pointers and strides, so it cannot tell a tangent in another stream that
// happens to have the same stride; the caller has to report that through the flag. Colour with
// texture 1 but no texture 0 also goes to the strided loop, even when the two are adjacent.
VertexTransformLoop ChooseVertexTransformLoop(const StridedVertexChannel sources[kShaderChannelCount], bool channelsOutsideStream0)
{
    const bool colourWithoutFirstSet = sources[kShaderChannelColor].data != nullptr && sources[kShaderChannelTexCoord1].data != nullptr &&
                                       sources[kShaderChannelTexCoord0].data == nullptr;
    if (channelsOutsideStream0 || colourWithoutFirstSet)
        return VertexTransformLoop();
    return ChooseKernel(sources);
}

// Needs a loop with a kernel; TransformVertices tests for that before it calls.
void RunVertexTransformKernel(const VertexTransformLoop& loop, const void* position, const void* copy, const void* tangent, UInt32 stride,
                              void* output, const Matrix4x4f& matrix, UInt32 vertexCount)
{
    const UInt8* begin = static_cast<const UInt8*>(position);
    // The kernels scale directions after the matrix, in the loop's order.
    loop.kernel(begin, begin + size_t(vertexCount) * stride, copy, matrix.GetPtr(), output, int(stride), tangent, NormalScale(matrix.GetPtr()));
}

// The loop stores a channel index and no pointers, so one choice can serve many calls as long as
// the sources keep the same channels, strides and relative positions.
void TransformVertices(const VertexTransformLoop& loop, const StridedVertexChannel sources[kShaderChannelCount], void* output,
                       const Matrix4x4f& matrix, UInt32 vertexCount)
{
    if (loop.kernel == nullptr)
    {
        TransformVerticesStrided(sources, output, matrix, vertexCount);
        return;
    }
    const void* copy = loop.copyChannel >= 0 ? sources[loop.copyChannel].data : nullptr;
    RunVertexTransformKernel(loop, sources[kShaderChannelVertex].data, copy, sources[kShaderChannelTangent].data,
                             sources[kShaderChannelVertex].stride, output, matrix, vertexCount);
}

void TransformVertices(const StridedVertexChannel sources[kShaderChannelCount], void* output, const Matrix4x4f& matrix,
                       UInt32 vertexCount, bool channelsOutsideStream0)
{
    TransformVertices(ChooseVertexTransformLoop(sources, channelsOutsideStream0), sources, output, matrix, vertexCount);
}

// The fallback for any arrangement: each channel advances by its own stride, while the output is
// packed without gaps. The position must be present, as it is read without a test; the others are
// left out when null. The channel order has to match the kernels and GetTransformedVertexSize.
void TransformVerticesStrided(const StridedVertexChannel sources[kShaderChannelCount], void* output, const Matrix4x4f& matrix,
                              UInt32 vertexCount)
{
    const float* m = matrix.GetPtr();
    const Affine affine(m);
    const float normalScale = NormalScale(m);

    const UInt8* position = static_cast<const UInt8*>(sources[kShaderChannelVertex].data);
    const UInt8* normal = static_cast<const UInt8*>(sources[kShaderChannelNormal].data);
    const UInt8* color = static_cast<const UInt8*>(sources[kShaderChannelColor].data);
    const UInt8* uv0 = static_cast<const UInt8*>(sources[kShaderChannelTexCoord0].data);
    const UInt8* uv1 = static_cast<const UInt8*>(sources[kShaderChannelTexCoord1].data);
    const UInt8* tangent = static_cast<const UInt8*>(sources[kShaderChannelTangent].data);
    UInt8* out = static_cast<UInt8*>(output);
    // Sources need 4-byte alignment only: every value goes through memcpy.
    for (UInt32 vertex = 0; vertex < vertexCount; ++vertex)
    {
        affine.Point(position, out);
        out += 12;
        position += sources[kShaderChannelVertex].stride;
        if (normal != nullptr)
        {
            affine.Direction(normal, normalScale, out);
            out += 12;
            normal += sources[kShaderChannelNormal].stride;
        }
        if (color != nullptr)
        {
            memcpy(out, color, 4);
            out += 4;
            color += sources[kShaderChannelColor].stride;
        }
        if (uv0 != nullptr)
        {
            memcpy(out, uv0, 8);
            out += 8;
            uv0 += sources[kShaderChannelTexCoord0].stride;
        }
        if (uv1 != nullptr)
        {
            memcpy(out, uv1, 8);
            out += 8;
            uv1 += sources[kShaderChannelTexCoord1].stride;
        }
        if (tangent != nullptr)
        {
            affine.Direction(tangent, normalScale, out);
            // The tangent's fourth float is copied as it is: it is not part of the direction, so
            // neither matrix nor scale applies.
            memcpy(out + 12, tangent + 12, 4);
            out += 16;
            tangent += sources[kShaderChannelTangent].stride;
        }
    }
}

// Rebuilds the source as one stream of table 0 formats, expanding halves and bytes to floats. The
// two must be different objects, because dest is emptied before source is read. dest stays empty
// when the source has no block or no vertices, or when memory runs out.
void CopyToFloatLayout(const VertexData& source, VertexData& dest)
{
    VertexData empty;
    // The old contents of dest move into the local and are freed when it goes out of scope, so
    // Resize finds nothing to preserve.
    dest.Swap(empty);
    const UInt32 count = source.GetDataPtr() != nullptr ? source.GetVertexCount() : 0;
    if (count == 0 || !dest.Resize(count, source.GetChannelMask(), kVertexStreamsDefault, GetVertexFormatTable(0)))
        return;
    CopyChannels(count, source.GetChannelMask(), source, dest);
}
