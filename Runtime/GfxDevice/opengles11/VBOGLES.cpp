/*
 * Draws geometry through GL client arrays, either from a vertex object's GL buffer or CPU copy, or
 * from a reusable memory block lent out chunk by chunk. Both paths describe each shader channel as
 * an address, stride, component count and type, let SetupClientArrays enable and point the arrays,
 * then issue the draw and count it in the frame statistics. A bit record shared by both spares
 * repeated enable calls, so it has to match GL's real state, also around vertex array objects. A
 * chunk is acquired, filled, released and only then drawn.
 */
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#ifndef GL_HALF_FLOAT_OES
#define GL_HALF_FLOAT_OES 0x8D61
#endif

namespace
{
// The shared record of enabled client arrays (bit = the vertex component of the target).
UInt32 gEnabledArrays = 0;

// Four vertices per quad make 65520 vertices, so the highest index is 65519 and still fits in 16
// bits.
const UInt32 kQuadIndexBufferQuads = 16380;
// Starting sizes of the chunk blocks. AcquireChunk replaces a block that is too small and never
// shrinks one.
const UInt32 kInitialVertexBlockBytes = 32768;
const UInt32 kInitialIndexBlockBytes = 8096;

// Where one channel's data lies, in the form the GL pointer calls take. Whether the address is a
// real pointer or an offset depends on the GL_ARRAY_BUFFER binding at the time of the pointer
// call, so that binding has to be set before SetupClientArrays runs.
struct ClientArraySource
{
    const UInt8* address = nullptr; // or the offset within the bound GL buffer
    UInt32 stride = 0;
    GLint components = 0;
    GLenum type = GL_FLOAT;
};

UInt64 VBONowTicks()
{
    // The steady clock never runs backwards, so the unsigned difference of two readings cannot
    // wrap to a huge duration.
    return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch()).count());
}

int UnitCount()
{
    // At least one unit and never more than kMaxSupportedTextureUnitsGLES, whatever the
    // capabilities report.
    return std::clamp(gGraphicsCaps.maxTexUnits, 1, static_cast<int>(kMaxSupportedTextureUnitsGLES));
}

GLenum ClientStateOf(int target)
{
    switch (target)
    {
    case kVertexCompVertex: return GL_VERTEX_ARRAY;
    case kVertexCompColor: return GL_COLOR_ARRAY;
    case kVertexCompNormal: return GL_NORMAL_ARRAY;
    // All texture coordinate targets share this one state; the unit it applies to is chosen
    // beforehand with ClientActiveTexture.
    default: return GL_TEXTURE_COORD_ARRAY;
    }
}

// Changes an array's state only when the record says it differs. If GL state is changed elsewhere
// without updating the record, a needed call would be skipped here.
void SetArrayEnabled(int target, bool enabled)
{
    const UInt32 bit = 1u << target;
    if (((gEnabledArrays & bit) != 0) == enabled)
        return;
    if (target >= kVertexCompTexCoord0)
        gGLES1.ClientActiveTexture(GL_TEXTURE0 + (target - kVertexCompTexCoord0));
    if (enabled)
        gGLES1.EnableClientState(ClientStateOf(target));
    else
        gGLES1.DisableClientState(ClientStateOf(target));
    // The bit is known to differ from the wanted state at this point, so flipping it sets the
    // right value.
    gEnabledArrays ^= bit;
}

// Points one array at its data. Normals take no component count because GL always reads three.
void PointArray(int target, const ClientArraySource& source, GLint components)
{
    switch (target)
    {
    case kVertexCompVertex: gGLES1.VertexPointer(components, source.type, GLsizei(source.stride), source.address); break;
    case kVertexCompColor: gGLES1.ColorPointer(components, source.type, GLsizei(source.stride), source.address); break;
    case kVertexCompNormal: gGLES1.NormalPointer(source.type, GLsizei(source.stride), source.address); break;
    default:
        // Selected again here because SetArrayEnabled returns before selecting the unit when the
        // array is already in the wanted state.
        gGLES1.ClientActiveTexture(GL_TEXTURE0 + (target - kVertexCompTexCoord0));
        gGLES1.TexCoordPointer(components, source.type, GLsizei(source.stride), source.address);
        break;
    }
}

// Which arrays the draw wants, pointed at the channels the channel assignments name. A target
// whose source the buffer lacks is left off (GL would read whatever the pointer last held).
void SetupClientArrays(const ChannelAssigns& channels, const ClientArraySource (&sources)[kShaderChannelCount], UInt32 missingChannels)
{
    const int units = UnitCount();
    UInt32 wanted = 0;
    const UInt32 targets = channels.GetTargetMap();
    const int lastUnit = gGraphicsCaps.maxTexUnits > 2 ? units : std::min(units, 2);
    for (int target = kVertexCompVertex; target <= kVertexCompTexCoord0 + lastUnit - 1; ++target)
    {
        if (target == kVertexCompTexCoord)
            continue;
        bool want = (targets & (1u << target)) != 0;
        const ShaderChannel source = channels.GetSourceForTarget(static_cast<VertexComponent>(target));
        // The range is tested before the shift, since an unassigned target can have a source
        // outside the channel range and shifting by a negative amount is undefined.
        if (want && (source < 0 || source >= kShaderChannelCount || (missingChannels & (1u << source)) != 0))
            want = false;
        SetArrayEnabled(target, want);
        if (!want)
            continue;
        PointArray(target, sources[source], sources[source].components);
        wanted |= 1u << target;
    }
    // Arrays of targets beyond the loop (units the device lacks) stay as the record says.
    wanted |= gEnabledArrays & ~wanted & ~((1u << (kVertexCompTexCoord0 + lastUnit)) - 1);

    GfxDevice& device = GetRealGfxDevice();
    // Feeds positions or normals as three-component texture coordinates to each unit whose texture
    // generation needs them. It runs after the loop, so it overrides the array the loop set for
    // that unit, and a unit asking for both ends up with normals, which are fed last.
    auto feedTexGen = [&](ShaderChannel source, bool (GfxDevice::*required)(int) const) {
        for (int unit = 0; unit < units; ++unit)
        {
            if (!(device.*required)(unit))
                continue;
            const int target = kVertexCompTexCoord0 + unit;
            SetArrayEnabled(target, true);
            PointArray(target, sources[source], 3);
            wanted |= 1u << target;
        }
    };
    const UInt32 sourceMap = channels.GetSourceMap();
    // The channel must be both named in the source map and present in the buffer; otherwise the
    // unit keeps what the loop gave it.
    if (device.IsPositionRequiredForTexGenAny() && (sourceMap & (1u << kShaderChannelVertex)) &&
        !(missingChannels & (1u << kShaderChannelVertex)))
        feedTexGen(kShaderChannelVertex, &GfxDevice::IsPositionRequiredForTexGen);
    if (device.IsNormalRequiredForTexGenAny() && (sourceMap & (1u << kShaderChannelNormal)) &&
        !(missingChannels & (1u << kShaderChannelNormal)))
        feedTexGen(kShaderChannelNormal, &GfxDevice::IsNormalRequiredForTexGen);
    gEnabledArrays = wanted;
}

// An unknown format is reported only for a channel that has components, and is then treated as
// float.
GLenum GLTypeOf(int format, int dimension)
{
    switch (format)
    {
    case kChannelFormatFloat: return GL_FLOAT;
    case kChannelFormatFloat16: return GL_HALF_FLOAT_OES;
    case kChannelFormatColor: return GL_UNSIGNED_BYTE;
    case kChannelFormatByte: return GL_BYTE;
    default:
        if (dimension != 0)
            ErrorString("Vertex channel has invalid type for GLES");
        return GL_FLOAT;
    }
}

GLenum PrimitiveOf(GfxPrimitiveType primitive)
{
    switch (primitive)
    {
    case kPrimitiveTriangleStripDeprecated: return GL_TRIANGLE_STRIP;
    case kPrimitiveLines: return GL_LINES;
    case kPrimitiveLineStrip: return GL_LINE_STRIP;
    case kPrimitivePoints: return GL_POINTS;
    // Quads land here too, as OpenGL ES has no quad primitive; DrawIndexed rewrites their indices
    // as triangles first.
    default: return GL_TRIANGLES;
    }
}

// The time recorded is what the CPU spends inside the GL call, not the time the GPU takes to draw.
void DrawElementsCounted(GLenum mode, UInt32 count, const UInt16* indices, int primitives, UInt32 vertexCount)
{
    const UInt64 start = VBONowTicks();
    gGLES1.DrawElements(mode, GLsizei(count), GL_UNSIGNED_SHORT, indices);
    GetRealGfxDevice().GetFrameStats().AddDrawCall(primitives, int(vertexCount), VBONowTicks() - start);
}

// GL buffers are recorded with the graphics allocation registry under their name with the two top
// bits set (textures use their texture IDs, which stay below).
UInt32 BufferAllocationID(unsigned name)
{
    // Buffer 5 is recorded as 0xC0000005, so it cannot collide with texture 5.
    return UInt32(name) | 0xC0000000u;
}

UInt8* AllocateBlock(UInt32 bytes, int alignment)
{
    return static_cast<UInt8*>(MallocAlignedWithLabel(bytes, alignment, kMemDynamicGeometry, kAllocateOptionNone, "", __LINE__));
}
} // namespace

// Turns the arrays off without consulting the record, which brings GL and the record back into
// step whatever state GL was in.
void DisableAllClientArraysGLES()
{
    // The default object must be bound first, or the calls below would change the arrays stored in
    // whichever vertex array object is bound.
    if (gGraphicsCaps.gles1Flags.gles1HasVertexArrayObjects && gGLES1.BindVertexArrayOES != nullptr)
        gGLES1.BindVertexArrayOES(0);
    gGLES1.DisableClientState(GL_VERTEX_ARRAY);
    gGLES1.DisableClientState(GL_COLOR_ARRAY);
    gGLES1.DisableClientState(GL_NORMAL_ARRAY);
    const int units = UnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        gGLES1.ClientActiveTexture(GL_TEXTURE0 + unit);
        gGLES1.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    gEnabledArrays = 0;
}

UInt32 GetEnabledClientArraysGLES()
{
    return gEnabledArrays;
}

GLESVBO::GLESVBO() = default;

GLESVBO::~GLESVBO()
{
    ReleaseBuffers();
}

// Dynamic data is drawn from the CPU copy, except on Adreno, where it gets a GL buffer as well.
bool GLESVBO::WantsGLBuffer() const
{
    return !IsDynamic() || gGraphicsCaps.gles1Flags.gles1IsAdreno;
}

// Sends the whole CPU copy into the existing buffer, so bufferName must not be 0. Removing the old
// registry entry first keeps one entry per buffer with its current size.
void GLESVBO::UploadWholeCopy()
{
    gGLES1.BindBuffer(GL_ARRAY_BUFFER, bufferName);
    gGLES1.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(dataSize), data, GL_STATIC_DRAW);
    UntrackGpuAllocation(BufferAllocationID(bufferName), "", __LINE__);
    TrackGpuAllocation(BufferAllocationID(bufferName), dataSize, 0, "", __LINE__);
}

// Takes in new vertices and layout, then brings the GL buffer in line with WantsGLBuffer: deleted
// when no longer wanted, created when missing, and refilled under the same name otherwise. Nothing
// more happens if the base class fails to buffer the data.
void GLESVBO::SetVertexData(const VertexUploadData& upload)
{
    if (!BufferAllVertexData(upload))
        return;
    memcpy(streams, upload.streams, sizeof(streams));
    if (bufferName != 0 && !WantsGLBuffer())
    {
        UntrackGpuAllocation(BufferAllocationID(bufferName), "", __LINE__);
        gGLES1.DeleteBuffers(1, &bufferName);
        bufferName = 0;
    }
    if (bufferName == 0 && WantsGLBuffer())
        gGLES1.GenBuffers(1, &bufferName);
    if (bufferName != 0)
    {
        UploadWholeCopy();
        GfxDeviceStats::DrawStats& draw = GetRealGfxDevice().GetFrameStats().GetDrawStats();
        ++draw.vertexBufferUploads;
        draw.vertexBufferUploadBytes += int(dataSize);
    }
    // Stored vertex array objects hold offsets and strides of the previous layout, or a buffer
    // name that was just deleted, so they are rebuilt on the next draw.
    ClearVertexArrayObjects();
}

void GLESVBO::SetIndexData(const IndexUploadData& indices)
{
    // Only the pointer is kept: the owner's index array must stay alive and valid until it is
    // replaced here, since draws read it directly.
    clientIndices = indices.indices;
    indexCount = indices.count;
    indexPrimitiveMask = indices.primitiveMask;
}

// Draws a range of the owner's index array. Quads are first rewritten as triangles in a temporary
// block, which can be freed straight after the draw because GL reads client-side indices during
// the call.
void GLESVBO::DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 count, GfxPrimitiveType primitive,
                          UInt32, UInt32 vertexCount)
{
    if (clientIndices == nullptr)
        return;
    // The owner's array holds indexCount indices: a range past it is not drawn.
    if (firstIndexByte % 2 != 0 || UInt64(firstIndexByte / 2) + count > indexCount)
        return;
    // The offset is in bytes and indices are two bytes each: byte 12 is index 6.
    const UInt16* indices = clientIndices + firstIndexByte / 2;
    if (primitive != kPrimitiveQuads)
    {
        Draw(channels, indices, count, primitive, vertexCount);
        return;
    }
    // Leftover indices that do not fill a quad are dropped: 10 indices give 2 quads, hence 12
    // triangle indices in 24 bytes. The extra byte in the allocation keeps its size above zero
    // when there are no quads, and Draw then returns on the zero count.
    const int quads = int(count / 4);
    UInt16* triangles = static_cast<UInt16*>(MallocAlignedWithLabel(size_t(quads) * 12 + 1, 16, kMemDynamicGeometry, kAllocateOptionNone, "", __LINE__));
    if (triangles == nullptr)
        return;
    QuadsToTriangles(triangles, size_t(quads) * 12, indices, quads);
    Draw(channels, triangles, UInt32(quads) * 6, kPrimitiveQuads, vertexCount);
    FreeWithLabel(triangles, kMemDynamicGeometry);
}

// Takes the caller's own indices, so the range check against the owner's array does not apply.
// Quads are not converted here and would be read by GL as a triangle list.
void GLESVBO::DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 count, GfxPrimitiveType primitive,
                                UInt32, UInt32, UInt32 vertexCount)
{
    Draw(channels, indices, count, primitive, vertexCount);
}

// The common end of the vertex object's draws. It finds which channels the streams lack, sets up
// the arrays or binds a vertex array object that already holds them, and then draws with
// client-side indices.
void GLESVBO::Draw(const ChannelAssigns& channels, const UInt16* indices, UInt32 count, GfxPrimitiveType primitive, UInt32 vertexCount)
{
    if (indices == nullptr || count == 0)
        return;
    // Client arrays are read by index from the CPU copy: every index must name one of its vertices.
    if (bufferName == 0 && (data == nullptr || !AreIndicesBelow(indices, count, this->vertexCount)))
        return;
    UInt32 present = 0;
    for (const StreamInfo& stream : streams)
        present |= stream.channelMask;
    // Channels the draw asks for but no stream holds: sources 1011 with streams holding 0011 leave
    // 1000 missing.
    const UInt32 missing = channels.GetSourceMap() & ~present;

    GfxDevice& device = GetRealGfxDevice();
    // Vertex array objects are used only with a GL buffer, where the stored pointers are offsets
    // and do not depend on where the CPU copy lies.
    const bool useVAO = gGraphicsCaps.gles1Flags.gles1HasVertexArrayObjects && gGLES1.BindVertexArrayOES != nullptr && bufferName != 0;
    // Describes the arrays of the default object, to which the draw returns at the end.
    const UInt32 savedRecord = gEnabledArrays;
    bool vaoBound = false;
    bool arraysReady = false;
    if (useVAO)
    {
        // Objects are looked up by source map alone, so that map must determine the whole setup.
        // Texture generation depends on device state and indirect wiring on the target mapping,
        // neither of which is in the key; such draws use the default object.
        if (!device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny() && channels.IsDirectlyWired())
        {
            auto found = vertexArrays.find(channels.GetSourceMap());
            if (found != vertexArrays.end())
            {
                gGLES1.BindVertexArrayOES(found->second);
                // A stored object already carries its enabled arrays and pointers, so the whole
                // setup below is skipped.
                arraysReady = true;
            }
            else
            {
                gGLES1.BindVertexArrayOES(0);
                GLuint name = 0;
                gGLES1.GenVertexArraysOES(1, &name);
                vertexArrays[channels.GetSourceMap()] = name;
                // A new object starts with all arrays disabled. With the default object's bits
                // still in the record, SetArrayEnabled would skip enables that this object needs.
                gEnabledArrays = 0;
                gGLES1.BindVertexArrayOES(name);
            }
            vaoBound = true;
        }
        else
            gGLES1.BindVertexArrayOES(0);
    }
    if (!arraysReady)
    {
        // The pointer calls capture this binding. Name 0 makes GL treat the addresses as CPU
        // memory, any other name as offsets into that buffer.
        gGLES1.BindBuffer(GL_ARRAY_BUFFER, bufferName);
        ClientArraySource sources[kShaderChannelCount];
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const ChannelInfo& info = GetChannel(channel);
            ClientArraySource& source = sources[channel];
            if (info.dimension == 0)
                continue;
            source.address = bufferName != 0 ? reinterpret_cast<const UInt8*>(uintptr_t(GetChannelOffsetAndStride(channel, source.stride)))
                                             : GetChannelDataAndStride(channel, source.stride);
            // A packed colour is passed as four unsigned bytes, whatever dimension the channel
            // states.
            source.components = info.format == kChannelFormatColor ? 4 : info.dimension;
            source.type = GLTypeOf(info.format, info.dimension);
        }
        SetupClientArrays(channels, sources, missing);
    }
    device.BeforeDrawCall(false);
    DrawElementsCounted(PrimitiveOf(primitive), count, indices, GetPrimitivesDrawnByIndices(primitive, int(count)), vertexCount);
    if (vaoBound)
    {
        // Going back to the default object and its saved record together keeps the two in step for
        // the next draw and for DrawChunk, which sets up its arrays there.
        gGLES1.BindVertexArrayOES(0);
        gEnabledArrays = savedRecord;
    }
}

// Rebuilds the GL buffer from the CPU copy after the context is replaced. Old names are forgotten
// without delete calls, because in the new context the same numbers could belong to other objects.
void GLESVBO::RecreateBuffers()
{
    // The old context's names died with it.
    if (bufferName != 0)
        UntrackGpuAllocation(BufferAllocationID(bufferName), "", __LINE__);
    bufferName = 0;
    vertexArrays.clear();
    if (WantsGLBuffer() && data != nullptr)
    {
        gGLES1.GenBuffers(1, &bufferName);
        UploadWholeCopy();
    }
}

// Sends the edited copy to GL once the base class has finished the unmap. The whole buffer is sent
// even if one stream changed. Name and layout stay the same, so the vertex array objects remain
// usable.
void GLESVBO::UnmapVertexStream(unsigned stream)
{
    BufferedVBO::UnmapVertexStream(stream);
    if (bufferName != 0)
    {
        gGLES1.BindBuffer(GL_ARRAY_BUFFER, bufferName);
        gGLES1.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(dataSize), data, GL_STATIC_DRAW);
    }
}

bool GLESVBO::IsVertexBufferLost() const
{
    // A dynamic object without a GL buffer is normal, as it draws from its CPU copy, so only
    // static ones count as lost.
    return bufferName == 0 && !IsDynamic();
}

// Deletes the stored objects after binding the default one, so none of them is current while it is
// deleted. They are created again on demand by Draw.
void GLESVBO::ClearVertexArrayObjects()
{
    if (vertexArrays.empty())
        return;
    if (gGLES1.BindVertexArrayOES != nullptr)
        gGLES1.BindVertexArrayOES(0);
    for (const auto& entry : vertexArrays)
    {
        if (gGLES1.DeleteVertexArraysOES != nullptr)
            gGLES1.DeleteVertexArraysOES(1, &entry.second);
    }
    vertexArrays.clear();
}

void GLESVBO::ReleaseBuffers()
{
    if (bufferName != 0)
    {
        UntrackGpuAllocation(BufferAllocationID(bufferName), "", __LINE__);
        gGLES1.DeleteBuffers(1, &bufferName);
        bufferName = 0;
    }
    ClearVertexArrayObjects();
}

DynamicGLESVBO::DynamicGLESVBO()
{
    vertexBlock = AllocateBlock(kInitialVertexBlockBytes, 32);
    // A failed allocation leaves capacity 0, so AcquireChunk sees the block as too small and tries
    // again.
    vertexCapacity = vertexBlock != nullptr ? kInitialVertexBlockBytes : 0;
    indexBlock = AllocateBlock(kInitialIndexBlockBytes, 4);
    indexCapacity = indexBlock != nullptr ? kInitialIndexBlockBytes : 0;
}

DynamicGLESVBO::~DynamicGLESVBO()
{
    FreeWithLabel(vertexBlock, kMemDynamicGeometry);
    FreeWithLabel(indexBlock, kMemDynamicGeometry);
    FreeWithLabel(quadIndices, kMemDynamicGeometry);
}

// Lends out the vertex block, and the index block for indexed modes, to be filled by the caller.
// Both are reused by the next chunk, so the pointers are good for one chunk only. Returns false
// when a size passes the 31-bit limit or memory runs out.
bool DynamicGLESVBO::AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode, void** outVertices,
                                  void** outIndices)
{
    lendedChunk = true;
    chunkMode = mode;
    chunkChannelMask = channelMask;
    UInt32 stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Vertices are interleaved: the stride is the sum of the default sizes of the channels in
        // the mask.
        if (channelMask & (1u << channel))
            stride += UInt32(GetDefaultVertexChannelSize(channel));
    }
    chunkStride = stride;
    // Rounded up to a multiple of 8, with 0 vertices counted as 8: a stride of 12 with 5 vertices
    // gives 60, rounded to 64. The 64-bit arithmetic keeps a large request from wrapping before
    // the limit is tested.
    const UInt64 bytes = (UInt64(stride) * (maxVertices != 0 ? maxVertices : 8) + 7) / 8 * 8;
    if (bytes > 0x7FFFFFFFu)
        return false;
    requestedVertexBytes = UInt32(bytes);
    if (vertexCapacity < bytes)
    {
        // The new block is obtained before the old one is freed, so after a failure the old block
        // and its capacity still match. Nothing is copied over, since the caller writes the chunk
        // afresh.
        UInt8* block = AllocateBlock(UInt32(bytes), 32);
        if (block == nullptr)
            return false;
        FreeWithLabel(vertexBlock, kMemDynamicGeometry);
        vertexBlock = block;
        vertexCapacity = UInt32(bytes);
    }
    *outVertices = vertexBlock;
    if ((mode == kDrawIndexedTriangles || mode == kDrawIndexedTriangleStrip) && maxIndices != 0)
    {
        const UInt64 indexBytes = UInt64(maxIndices) * 2;
        if (indexBytes > 0x7FFFFFFFu)
            return false;
        if (indexCapacity < indexBytes)
        {
            UInt8* block = AllocateBlock(UInt32(indexBytes), 4);
            if (block == nullptr)
                return false;
            FreeWithLabel(indexBlock, kMemDynamicGeometry);
            indexBlock = block;
            indexCapacity = UInt32(indexBytes);
        }
        if (outIndices != nullptr)
            *outIndices = indexBlock;
    }
    return true;
}

// Ends the loan with the counts really written and works out where each channel starts. DrawChunk
// uses these counts and addresses, so it must come after this call.
void DynamicGLESVBO::ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices)
{
    lendedChunk = false;
    lastChunkVertices = actualVertices;
    lastChunkIndices = actualIndices;
    const bool indexed = chunkMode == kDrawIndexedTriangles || chunkMode == kDrawIndexedTriangleStrip;
    if (actualVertices == 0 || (indexed && actualIndices == 0))
    {
        // An empty mask marks the chunk as having nothing to draw, and DrawChunk returns on it.
        chunkChannelMask = 0;
        return;
    }
    const UInt8* address = vertexBlock;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (chunkChannelMask & (1u << channel))
        {
            channelAddresses[channel] = address;
            // Channels follow each other in index order within a vertex, using the same sizes that
            // made up the stride in AcquireChunk, so the caller has to write them in that order.
            address += GetDefaultVertexChannelSize(channel);
        }
        else
            channelAddresses[channel] = nullptr;
    }
}

void DynamicGLESVBO::DrawChunk(const ChannelAssigns& channels)
{
    if (chunkChannelMask == 0)
        return;
    const UInt16* indices = reinterpret_cast<const UInt16*>(indexBlock);
    const bool indexed = chunkMode == kDrawIndexedTriangles || chunkMode == kDrawIndexedTriangleStrip;
    // Client arrays are read by index: every index must name one of the chunk's vertices.
    if (indexed && !AreIndicesBelow(indices, lastChunkIndices, lastChunkVertices))
        return;
    // The channel addresses are CPU pointers; with a buffer still bound GL would take them as
    // offsets into it.
    gGLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Component counts by channel index. Colour is read as bytes and the rest as floats, so the
    // counts have to agree with the default channel sizes behind the stride.
    static const GLint kComponents[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
    ClientArraySource sources[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        sources[channel].address = channelAddresses[channel];
        sources[channel].stride = chunkStride;
        sources[channel].components = kComponents[channel];
        sources[channel].type = channel == kShaderChannelColor ? GL_UNSIGNED_BYTE : GL_FLOAT;
    }
    // Channels the draw wants but the chunk does not hold have a null address; passing them as
    // missing keeps their arrays switched off.
    SetupClientArrays(channels, sources, channels.GetSourceMap() & ~chunkChannelMask);
    GetRealGfxDevice().BeforeDrawCall(false);
    switch (chunkMode)
    {
    case kDrawIndexedTriangles:
        DrawElementsCounted(GL_TRIANGLES, lastChunkIndices, indices, int(lastChunkIndices / 3), lastChunkVertices);
        break;
    case kDrawTriangleStrip:
    {
        const UInt64 start = VBONowTicks();
        gGLES1.DrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(lastChunkVertices));
        // A strip of n vertices makes n - 2 triangles, and the max keeps 1 vertex from counting as
        // -1.
        GetRealGfxDevice().GetFrameStats().AddDrawCall(std::max(int(lastChunkVertices) - 2, 0), int(lastChunkVertices), VBONowTicks() - start);
        break;
    }
    case kDrawQuads:
    {
        // Built at the first quad chunk and then kept, since the index pattern of quads is the
        // same for every chunk.
        if (quadIndices == nullptr)
        {
            quadIndices = static_cast<UInt16*>(MallocAlignedWithLabel(kQuadIndexBufferQuads * 12, 16, kMemDynamicGeometry, kAllocateOptionNone, "", __LINE__));
            if (quadIndices == nullptr)
                return;
            FillQuadIndices(quadIndices, int(kQuadIndexBufferQuads));
        }
        // Never more quads than the index buffer holds.
        const UInt32 quads = std::min(lastChunkVertices / 4, kQuadIndexBufferQuads);
        // Vertices that do not fill a quad are left out: 10 vertices give 2 quads, drawn as 12
        // indices and counted as 4 triangles.
        DrawElementsCounted(GL_TRIANGLES, quads * 6, quadIndices, int(quads * 2), lastChunkVertices);
        break;
    }
    case kDrawIndexedTriangleStrip:
        DrawElementsCounted(GL_TRIANGLE_STRIP, lastChunkIndices, indices, std::max(int(lastChunkIndices) - 2, 0), lastChunkVertices);
        break;
    }
}
