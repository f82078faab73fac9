/*
 * Does the layout and index arithmetic that mesh buffers share, and keeps the CPU copy of vertex
 * data behind BufferedVBO. An upload is measured and packed stream by stream into one aligned
 * block; mapped streams and the channel queries then read that block through channels and
 * bufferStreams, not through the owner's layout. Stream modes and mapped flags sit in the base
 * class and start at zero, so a stream needs SetVertexStreamMode, and an upload, before
 * MapVertexStream accepts it.
 */
#include "Runtime/GfxDevice/VBO.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Bytes and component counts must agree with the format sizes below: 3 components of 4 bytes make
// 12, 2 make 8, 4 make 16, and 1 makes 4.
const int kDefaultChannelSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
const int kDefaultChannelDimensions[kShaderChannelCount] = {3, 3, 1, 2, 2, 4};
const int kChannelFormatSizes[kChannelFormatCount] = {4, 2, 4, 1};

UInt64 RoundUp16(UInt64 value)
{
    // Adding 15 carries into the next multiple of 16 unless the value already is one: 33 becomes
    // 48, 32 stays 32 and 0 stays 0.
    return (value + 15u) & ~UInt64(15);
}
} // namespace

int GetDefaultVertexChannelSize(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kDefaultChannelSizes[channel] : 0;
}

int GetDefaultChannelFormat(int channel)
{
    return channel == kShaderChannelColor ? kChannelFormatColor : kChannelFormatFloat;
}

int GetDefaultChannelDimension(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kDefaultChannelDimensions[channel] : 0;
}

int GetChannelFormatSize(int format)
{
    return format >= 0 && format < kChannelFormatCount ? kChannelFormatSizes[format] : 0;
}

UInt64 GetStreamDataSize(const VertexUploadData& data, int stream)
{
    // The cast comes first so that the product is formed in 64 bits; stride 32 with 200 million
    // vertices is 6.4 billion bytes, which would wrap in 32.
    return static_cast<UInt64>(data.streams[stream].stride) * data.vertexCount;
}

bool AreIndicesBelow(const UInt16* indices, UInt32 count, UInt32 vertexCount)
{
    if (count == 0)
        return true;
    if (indices == nullptr)
        return false;
    // A 16-bit index is at most 65535, so from 65536 vertices on no index can be out of range and
    // the scan is skipped.
    if (vertexCount > 0xFFFFu)
        return true;
    // Lane-wise maxima of eight indices at a time in a vector register, then the rest one by one.
    typedef UInt16 IndexLanes __attribute__((vector_size(16)));
    constexpr UInt32 kLanes = sizeof(IndexLanes) / sizeof(UInt16);
    IndexLanes lanes = {};
    UInt32 i = 0;
    // With 19 indices this takes two blocks of eight and leaves i at 16; the last three go through
    // the scalar loop.
    for (; i + kLanes <= count; i += kLanes)
    {
        IndexLanes block;
        // Copied rather than read in place, because the index pointer need not be aligned to 16
        // bytes.
        std::memcpy(&block, indices + i, sizeof(block));
        lanes = block > lanes ? block : lanes;
    }
    UInt16 highest = 0;
    for (UInt32 k = 0; k < kLanes; ++k)
        highest = lanes[k] > highest ? lanes[k] : highest;
    for (; i < count; ++i)
        highest = indices[i] > highest ? indices[i] : highest;
    return highest < vertexCount;
}

int QuadsToTriangles(UInt16* dest, size_t destBytes, const UInt16* quadIndices, int quadCount)
{
    // One quad becomes six 16-bit indices, 12 bytes, so 100 bytes hold 8 quads and the last 4
    // bytes stay unused.
    int count = static_cast<int>(destBytes / 12);
    if (quadCount < count)
        count = quadCount;
    // Six indices are written for four read, so dest must not overlap the quads still to be read.
    for (int q = 0; q < count; ++q)
    {
        const UInt16* quad = quadIndices + q * 4;
        UInt16* out = dest + q * 6;
        out[0] = quad[0];
        out[1] = quad[1];
        out[2] = quad[2];
        out[3] = quad[0];
        out[4] = quad[2];
        out[5] = quad[3];
    }
    // A negative quadCount passes through the minimum above; the loop then does nothing and the
    // answer is 0.
    return count > 0 ? count : 0;
}

void FillQuadIndices(UInt16* out, int quadCount)
{
    for (int quad = 0; quad < quadCount; ++quad, out += 6)
    {
        // Indices fit 16 bits up to 16384 quads, whose last vertex is 65535; beyond that they wrap
        // to 0.
        const UInt16 first = static_cast<UInt16>(quad * 4);
        out[0] = static_cast<UInt16>(first + 1);
        out[1] = static_cast<UInt16>(first + 2);
        out[2] = first;
        out[3] = static_cast<UInt16>(first + 2);
        out[4] = static_cast<UInt16>(first + 3);
        out[5] = first;
    }
}

int GetPrimitivesDrawnByIndices(GfxPrimitiveType primitive, int count)
{
    switch (primitive)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStripDeprecated: return count > 2 ? count - 2 : 0;
    // Six indices make one quad of two triangles. Dividing first drops a partial quad: 14 indices
    // give 4 primitives.
    case kPrimitiveQuads: return count / 6 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return count > 1 ? count - 1 : 0;
    case kPrimitivePoints: return count;
    default: return 0;
    }
}

VBO::VBO() : indicesDynamic(false)
{
    // Zero is kStreamModeNoAccess, the mode in which BufferedVBO refuses to map a stream.
    memset(streamModes, 0, sizeof(streamModes));
    memset(streamMapped, 0, sizeof(streamMapped));
}

VBO::~VBO() = default; // the list link unlinks itself

void VBO::SetVertexStreamMode(unsigned stream, StreamMode mode)
{
    if (stream < kMaxVertexStreams)
        streamModes[stream] = static_cast<UInt8>(mode);
}

bool VBO::HasStreamWithMode(StreamMode mode) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A mode set on a stream without channels does not count. The masks come from streams,
        // which BufferAllVertexData leaves untouched.
        if (streamModes[s] == mode && streams[s].channelMask != 0)
            return true;
    }
    return false;
}

BufferedVBO::BufferedVBO() : data(nullptr), dataSize(0), vertexCount(0), allocatedSize(0)
{
}

BufferedVBO::~BufferedVBO()
{
    UnbufferVertexData();
}

bool BufferedVBO::BufferAllVertexData(const VertexUploadData& upload)
{
    // The packed layout first: nothing changes until it is known to fit. A stream is at most
    // 255 x (2^32 - 1) bytes, so four of them cannot overflow 64 bits.
    StreamInfo packed[kMaxVertexStreams];
    UInt64 total = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& source = upload.streams[s];
        if (source.channelMask == 0)
            continue;
        // Unused streams keep an empty mask in the packed layout, which the copy loop below skips.
        packed[s] = source;
        packed[s].offset = static_cast<UInt32>(total); // kept only when the total fits
        // Five vertices of stride 12 take 60 bytes, so the next stream starts at offset 64.
        total += RoundUp16(GetStreamDataSize(upload, s));
    }
    if (total + 16 > kMaxBufferedVertexDataSize)
    {
        ErrorString(Format("Vertex data of %llu bytes (%u vertices) is larger than a vertex buffer can hold; the vertex data is refused",
                           static_cast<unsigned long long>(total), upload.vertexCount));
        return false;
    }

    const UInt32 needed = static_cast<UInt32>(total + 16);
    if (needed != allocatedSize)
    {
        UInt8* block = static_cast<UInt8*>(MallocAlignedWithLabel(needed, 32, kMemVertexData, kAllocateOptionNone, "", __LINE__));
        if (block == nullptr)
            return false;
        // The old block goes only after the new one is in hand, so a failed allocation leaves the
        // previous copy usable.
        UnbufferVertexData();
        data = block;
        allocatedSize = needed;
    }
    memcpy(channels, upload.channels, sizeof(channels));
    memcpy(bufferStreams, packed, sizeof(bufferStreams));
    dataSize = static_cast<UInt32>(total);
    vertexCount = upload.vertexCount;

    // For a layout alone the block exists but is not filled here; a mapped stream can supply the
    // contents.
    if (upload.buffer == nullptr)
        return true;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (bufferStreams[s].channelMask == 0)
            continue;
        const UInt64 size = GetStreamDataSize(upload, s);
        // The owner's block must hold the stream; a layout that points past it copies nothing.
        if (static_cast<UInt64>(upload.streams[s].offset) + size > upload.bufferSize)
            continue;
        memcpy(data + bufferStreams[s].offset, upload.buffer + upload.streams[s].offset, static_cast<size_t>(size));
    }
    return true;
}

void BufferedVBO::UnbufferVertexData()
{
    // dataSize and vertexCount keep their values; a null data pointer is what marks the copy as
    // gone.
    FreeWithLabel(data, kMemVertexData);
    data = nullptr;
    allocatedSize = 0;
}

bool BufferedVBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams || streamModes[stream] == kStreamModeNoAccess || data == nullptr)
        return false;
    // The pointer leads straight into the CPU copy, so it dies with UnbufferVertexData or with an
    // upload of another size.
    outData.buffer = data + bufferStreams[stream].offset;
    outData.channelMask = bufferStreams[stream].channelMask;
    outData.stride = bufferStreams[stream].stride;
    outData.vertexCount = vertexCount;
    streamMapped[stream] = true;
    return true;
}

void BufferedVBO::UnmapVertexStream(unsigned stream)
{
    if (stream < kMaxVertexStreams)
        streamMapped[stream] = false;
}

const UInt8* BufferedVBO::GetChannelDataAndStride(int channel, UInt32& outStride) const
{
    const ChannelInfo& info = channels[channel];
    if (info.dimension == 0 || data == nullptr || info.stream >= kMaxVertexStreams)
    {
        outStride = 0;
        return nullptr;
    }
    const StreamInfo& stream = bufferStreams[info.stream];
    outStride = stream.stride;
    return data + stream.offset + info.offset;
}

UInt32 BufferedVBO::GetChannelOffsetAndStride(int channel, UInt32& outStride) const
{
    const ChannelInfo& info = channels[channel];
    // A stream number out of range falls back to stream 0, and an absent channel still gets an
    // offset here, unlike in GetChannelDataAndStride, which answers null.
    const StreamInfo& stream = bufferStreams[info.stream < kMaxVertexStreams ? info.stream : 0];
    outStride = stream.stride;
    return stream.offset + info.offset;
}
