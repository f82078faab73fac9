/*
 * Builds batch contents on the CPU in two independent paths, indices and vertices, and keeps no
 * state between calls. For indices the caller passes the number already written and adds each
 * returned count to it, because the joining of strips depends on that number. For vertices, a
 * prepare step resolves channel addresses and strides and picks a transform loop once; the result
 * can then serve many vertex ranges. A prepared source holds raw pointers into the vertex memory,
 * so it is usable only while that memory stays in place.
 */
#include "Runtime/Filters/Mesh/MeshBatching.h"

#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/GfxDevice/VBO.h"

#include <cstring>

UInt32 GetBatchIndexCount(UInt32 written, UInt32 count, bool triangleStrip)
{
    // An empty run adds nothing, not even joining indices. Strips keep the total even: a first
    // strip of 5 takes 5 + 0 + 1 = 6, and a second of 5 takes 5 + 2 + 1 = 8, giving 14.
    // CopyBatchIndicesWithOffset must add exactly these counts.
    if (!triangleStrip || count == 0)
        return count;
    return count + (written > 0 ? 2 : 0) + (count & 1);
}

UInt32 CopyBatchIndicesWithOffset(UInt16* dest, UInt32 written, const UInt16* source, UInt32 count, bool triangleStrip,
                                  UInt16 offset)
{
    if (count == 0)
        return 0;
    UInt16* out = dest + written;
    if (triangleStrip && written > 0)
    {
        // Read back from the batch, so `dest` must be readable. This index was shifted when it was
        // written and must not get this run's offset. With last index 8, source 0 1 2 3 4 and
        // offset 10, the run becomes 8 10 10 11 12 13 14 14.
        const UInt16 previousLast = dest[written - 1];
        *out++ = previousLast;
        *out++ = static_cast<UInt16>(source[0] + offset);
    }
    // Eight indices at a time in a vector register, then the rest one by one.
    typedef UInt16 IndexLanes __attribute__((vector_size(16)));
    constexpr UInt32 kLanes = sizeof(IndexLanes) / sizeof(UInt16);
    UInt32 i = 0;
    // 19 indices take two blocks of eight and three single steps.
    for (; i + kLanes <= count; i += kLanes, out += kLanes)
    {
        IndexLanes block;
        // memcpy because neither pointer need be 16-byte aligned; the joining indices alone move
        // `out` by four bytes.
        std::memcpy(&block, source + i, sizeof(block));
        // Each lane wraps on its own, so an offset of 65534 acts as -2: index 5 becomes 3.
        block += offset;
        std::memcpy(out, &block, sizeof(block));
    }
    for (; i < count; ++i)
        *out++ = static_cast<UInt16>(source[i] + offset);
    if (triangleStrip && (count & 1) != 0)
    {
        *out = out[-1];
        ++out;
    }
    return static_cast<UInt32>(out - (dest + written));
}

UInt32 AppendBatchIndices(UInt16* dest, UInt32 written, const UInt16* source, UInt32 count, bool triangleStrip)
{
    return CopyBatchIndicesWithOffset(dest, written, source, count, triangleStrip, 0);
}

UInt32 GetBatchSourceChannels(const VertexUploadData& vertices, UInt32 channelMask)
{
    // Dimension 0 marks a channel the data does not hold.
    UInt32 present = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((channelMask & (1u << channel)) != 0 && vertices.channels[channel].dimension != 0)
            present |= 1u << channel;
    return present;
}

void PrepareBatchVertexSource(const VertexUploadData& vertices, UInt32 channelMask, BatchVertexSource& source)
{
    source = BatchVertexSource();
    source.present = GetBatchSourceChannels(vertices, channelMask);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((source.present & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = vertices.channels[channel];
        const StreamInfo& stream = vertices.streams[info.stream];
        if (vertices.buffer != nullptr)
            source.data[channel] = vertices.buffer + stream.offset + info.offset;
        // Recorded even without vertex memory; the address then stays null, and
        // TransformBatchVertices answers 0 for such a source.
        source.stride[channel] = stream.stride;
        source.outsideStream0 = source.outsideStream0 || info.stream != 0;
    }
    StridedVertexChannel sources[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        sources[channel].data = source.data[channel];
        sources[channel].stride = source.stride[channel];
    }
    source.vertexSize = GetTransformedVertexSize(sources);
    const VertexTransformLoop loop = ChooseVertexTransformLoop(sources, source.outsideStream0);
    source.kernel = loop.kernel;
    source.kernelCopyChannel = loop.copyChannel;
}

namespace
{
UInt64 Word(const void* base, size_t offset)
{
    UInt64 word;
    std::memcpy(&word, static_cast<const UInt8*>(base) + offset, sizeof(word));
    return word;
}
} // namespace

bool IsSameBatchVertexLayout(const VertexUploadData& a, const VertexUploadData& b)
{
    // The channels (24 bytes) and streams (48 bytes) compared as 64-bit words: they hold no padding.
    static_assert(sizeof(a.channels) == 24 && sizeof(a.streams) == 48, "layout words");
    // XOR leaves a bit wherever two words differ and OR gathers them, so zero means all words
    // match. Channels outside a caller's mask count too, but the mask itself is not compared:
    // sharing a prepared source also requires the same mask.
    const UInt64 channels = (Word(a.channels, 0) ^ Word(b.channels, 0)) | (Word(a.channels, 8) ^ Word(b.channels, 8)) |
                            (Word(a.channels, 16) ^ Word(b.channels, 16));
    const UInt64 streams = (Word(a.streams, 0) ^ Word(b.streams, 0)) | (Word(a.streams, 8) ^ Word(b.streams, 8)) |
                           (Word(a.streams, 16) ^ Word(b.streams, 16)) | (Word(a.streams, 24) ^ Word(b.streams, 24)) |
                           (Word(a.streams, 32) ^ Word(b.streams, 32)) | (Word(a.streams, 40) ^ Word(b.streams, 40));
    return a.buffer == b.buffer && (channels | streams) == 0;
}

UInt32 TransformBatchVertices(const BatchVertexSource& source, UInt32 firstVertex, UInt32 vertexCount, const Matrix4x4f& matrix,
                              void* output)
{
    if (source.data[kShaderChannelVertex] == nullptr)
        return 0;
    if (source.kernel != nullptr)
    {
        // Every channel the kernel reads has the position's stride.
        const UInt32 stride = source.stride[kShaderChannelVertex];
        // Widened before multiplying, so a large product does not wrap at 32 bits.
        const size_t offset = static_cast<size_t>(firstVertex) * stride;
        // The offset is added only to channels in use; an absent one must reach the kernel as
        // null, not as a small bogus address.
        const UInt8* copy = source.kernelCopyChannel >= 0 ? source.data[source.kernelCopyChannel] + offset : nullptr;
        const UInt8* tangent = source.data[kShaderChannelTangent] != nullptr ? source.data[kShaderChannelTangent] + offset : nullptr;
        VertexTransformLoop loop;
        loop.kernel = source.kernel;
        loop.copyChannel = source.kernelCopyChannel;
        RunVertexTransformKernel(loop, source.data[kShaderChannelVertex] + offset, copy, tangent, stride, output, matrix, vertexCount);
        return source.vertexSize;
    }
    // Without a kernel each channel advances by its own stride, so channels may lie in different
    // streams. Absent ones keep their default entry.
    StridedVertexChannel sources[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (source.data[channel] == nullptr)
            continue;
        sources[channel].data = source.data[channel] + static_cast<size_t>(firstVertex) * source.stride[channel];
        sources[channel].stride = source.stride[channel];
    }
    VertexTransformLoop loop;
    loop.kernel = source.kernel;
    loop.copyChannel = source.kernelCopyChannel;
    TransformVertices(loop, sources, output, matrix, vertexCount);
    return source.vertexSize;
}

UInt32 TransformBatchVertices(const VertexUploadData& vertices, UInt32 channelMask, UInt32 firstVertex, UInt32 vertexCount,
                              const Matrix4x4f& matrix, void* output)
{
    // Prepares anew on each call; for several ranges of one block, preparing once and using the
    // other overload saves that work. A mask without the position channel yields 0.
    BatchVertexSource source;
    PrepareBatchVertexSource(vertices, channelMask, source);
    return TransformBatchVertices(source, firstVertex, vertexCount, matrix, output);
}
