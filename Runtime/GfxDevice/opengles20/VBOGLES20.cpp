/*
 * Draws vertex data through OpenGL ES 2.0, both from long-lived vertex buffers and from geometry
 * rebuilt for a single draw. GLES2VBO uploads vertices and indices, then its draw methods meet in
 * Draw, which binds the buffers, sets the attributes or reuses a vertex array object, and issues
 * the call. DynamicGLES2VBO lends memory from client blocks or from StreamBufferRing; a chunk must
 * go through AcquireChunk, ReleaseChunk and DrawChunk in that order. Quads and custom indices of
 * GLES2VBO borrow index memory from the same rings. Both classes share gEnabledTargets, the record
 * of enabled attribute arrays, so code that changes those arrays must keep it in step.
 */
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The targets whose attribute arrays are enabled (bit t for target t), shared by every buffer.
UInt32 gEnabledTargets = 0;

// Indexed by ChannelInfo::format, so the entries must stay in the order of the channel format
// enumeration.
const GLenum kChannelFormatTypes[kChannelFormatCount] = {GL_FLOAT, GL_HALF_FLOAT_OES, GL_UNSIGNED_BYTE, GL_BYTE};

// A quads chunk holds at most this many quads: the quad index buffer's 16-bit indices run out.
const int kMaxChunkQuads = 16380;

// The cast is unchecked: the real device has to be the OpenGL ES 2.0 one whenever code here runs.
GfxDeviceGLES20& GetGLES20Device()
{
    return static_cast<GfxDeviceGLES20&>(GetRealGfxDevice());
}

// Integer division drops the remainder after step - 1 was added: 13 with step 8 gives 20 / 8 * 8 =
// 16, and 16 stays 16. The step need not be a power of two, but value + step - 1 must fit in 32
// bits.
UInt32 RoundUp(UInt32 value, UInt32 step)
{
    return (value + step - 1) / step * step;
}

// Memory for geometry rebuilt every draw: the staging blocks of the rings and the client-side
// blocks. Null (reported by the memory manager) when it cannot be had.
void* AllocateDynamicGeometry(UInt32 bytes)
{
    // A request for 0 bytes still takes 1, so a null result means failure and not an empty block.
    return MallocAlignedWithLabel(bytes > 0 ? bytes : 1, 32, kMemDynamicGeometry, kAllocateOptionNone, "", __LINE__);
}

void FreeDynamicGeometry(void* block)
{
    FreeWithLabel(block, kMemDynamicGeometry);
}

// Nanoseconds from the steady clock, which does not run backwards, so the unsigned difference of
// two readings cannot wrap below zero.
UInt64 NowTicks()
{
    return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The fixed attribute numbers: position 0, color 1, normal 2, texture coordinates 3 to 10.
// SetupVertexAttributes skips a target that gives -1. DisableAllVertexAttributes and the texture
// generation code spell out the same numbers, so a change here must be made there too.
int AttributeForTarget(int target)
{
    if (target == kVertexCompVertex)
        return 0;
    if (target == kVertexCompColor)
        return 1;
    if (target == kVertexCompNormal)
        return 2;
    if (target >= kVertexCompTexCoord0 && target <= kVertexCompTexCoord7)
        return 3 + (target - kVertexCompTexCoord0);
    return -1;
}

GLenum PrimitiveMode(GfxPrimitiveType primitive)
{
    switch (primitive)
    {
    case kPrimitiveTriangles: return GL_TRIANGLES;
    case kPrimitiveTriangleStripDeprecated: return GL_TRIANGLE_STRIP;
    // Quads are drawn as triangles because the callers have already turned each four indices into
    // six.
    case kPrimitiveQuads: return GL_TRIANGLES;
    case kPrimitiveLines: return GL_LINES;
    case kPrimitiveLineStrip: return GL_LINE_STRIP;
    case kPrimitivePoints: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

// Where one channel's data is for glVertexAttribPointer.
struct ChannelPointer
{
    // A byte offset when a library buffer is bound to GL_ARRAY_BUFFER, a real memory address when
    // none is. glVertexAttribPointer tells them apart by that binding alone.
    const void* pointer = nullptr;
    GLsizei stride = 0;
    GLint components = 0;
    GLenum type = GL_FLOAT;
};

void PointAttribute(GLuint attribute, const ChannelPointer& channel, GLboolean normalized)
{
    gGL.VertexAttribPointer(attribute, channel.components, channel.type, normalized, channel.stride, channel.pointer);
}

// Enables, points and disables the attributes of the bound targets against the shared record.
void SetupVertexAttributes(const ChannelAssigns& channels, const ChannelPointer pointers[kShaderChannelCount], UInt32 missingSources)
{
    // Starts from the targets the assignment feeds and drops those whose source channel has no
    // data. An attribute left out here is disabled below, so the shader reads its constant value
    // instead of stale memory.
    UInt32 targets = channels.GetTargetMap();
    for (int source = 0; source < kShaderChannelCount; ++source)
    {
        if (missingSources & (1u << source))
            targets &= ~(1u << ChannelAssigns::GetStandardTarget(static_cast<ShaderChannel>(source)));
    }

    // Rebuilt from nothing in the loop, then stored as the new shared record. Comparing against
    // the old record lets the loop skip enable and disable calls that would change nothing.
    UInt32 enabled = 0;
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        int attribute = AttributeForTarget(target);
        UInt32 bit = 1u << target;
        // Targets without an attribute number, or past what the device offers, get no library call
        // at all.
        if (attribute < 0 || attribute >= gGraphicsCaps.maxVertexAttribs)
            continue;
        if (targets & bit)
        {
            ShaderChannel source = channels.GetSourceForTarget(static_cast<VertexComponent>(target));
            if (source < 0 || source >= kShaderChannelCount)
                continue;
            const ChannelPointer& channel = pointers[source];
            // Colors are scaled to the 0 to 1 range, so a byte of 255 reads as 1.0. Signed bytes
            // are scaled too, except for positions, which keep their plain integer values.
            GLboolean normalized = target == kVertexCompColor || (target != kVertexCompVertex && channel.type == GL_BYTE);
            if (!(gEnabledTargets & bit))
                gGL.EnableVertexAttribArray(static_cast<GLuint>(attribute));
            // The pointer is set again on each call even if the array was enabled already, since
            // the buffer, offset or stride may differ from the last draw.
            PointAttribute(static_cast<GLuint>(attribute), channel, normalized);
            enabled |= bit;
        }
        else if (gEnabledTargets & bit)
        {
            gGL.DisableVertexAttribArray(static_cast<GLuint>(attribute));
        }
    }
    gEnabledTargets = enabled;

    const GfxDeviceGLES20& device = GetGLES20Device();
    UInt32 sources = channels.GetSourceMap();
    int units = std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGLES));
    // Sends positions or normals into the texture coordinate attribute of each unit that generates
    // its coordinates from them. It runs after the main loop so that it overrides what that loop
    // set for the unit, and it adds the bit to the shared record so a later draw can disable the
    // array again.
    auto feedTexGen = [&](ShaderChannel source, bool (GfxDeviceGLES20::*required)(int) const) {
        for (int unit = 0; unit < units; ++unit)
        {
            if (!(device.*required)(unit))
                continue;
            int target = kVertexCompTexCoord0 + unit;
            if (!(gEnabledTargets & (1u << target)))
                gGL.EnableVertexAttribArray(static_cast<GLuint>(3 + unit));
            PointAttribute(static_cast<GLuint>(3 + unit), pointers[source], GL_FALSE);
            gEnabledTargets |= 1u << target;
        }
    };
    // Skipped when the assignment does not use the position channel as a source.
    if (device.IsPositionRequiredForTexGenAny() && (sources & (1u << kShaderChannelVertex)))
        feedTexGen(kShaderChannelVertex, &GfxDeviceGLES20::IsPositionRequiredForTexGen);
    if (device.IsNormalRequiredForTexGenAny() && (sources & (1u << kShaderChannelNormal)))
        feedTexGen(kShaderChannelNormal, &GfxDeviceGLES20::IsNormalRequiredForTexGen);
}

// True only if the color attribute is fed by the color channel itself; a color target fed from
// another channel does not count.
bool ColorFedFromColorChannel(const ChannelAssigns& channels)
{
    return (channels.GetTargetMap() & (1u << kVertexCompColor)) && channels.GetSourceForTarget(kVertexCompColor) == kShaderChannelColor;
}

// Library buffers are recorded with the graphics allocation registry under their name with the two
// top bits set (textures use their texture IDs, which stay below).
UInt32 BufferAllocationID(unsigned name)
{
    // Buffer name 5 becomes 0xC0000005, for example.
    return UInt32(name) | 0xC0000000u;
}

// Removes the earlier record first, so a buffer whose storage is given anew counts once, with its
// latest size. Name 0 stands for no buffer and is ignored.
void RecordBufferAllocation(unsigned name, size_t bytes)
{
    if (name == 0)
        return;
    UntrackGpuAllocation(BufferAllocationID(name), "", __LINE__);
    TrackGpuAllocation(BufferAllocationID(name), bytes, 0, "", __LINE__);
}

void ForgetBufferAllocation(unsigned name)
{
    if (name != 0)
        UntrackGpuAllocation(BufferAllocationID(name), "", __LINE__);
}

void GenerateBuffer(unsigned& name)
{
    GLuint generated = 0;
    gGL.GenBuffers(1, &generated);
    name = generated;
}

// Takes the name by reference and sets it to 0, so a second call returns at once and later code
// sees that there is no buffer.
void DeleteBuffer(unsigned& name)
{
    if (name == 0)
        return;
    GLuint deleted = name;
    gGL.DeleteBuffers(1, &deleted);
    ForgetBufferAllocation(name);
    name = 0;
}
} // namespace

// A set of library buffers used in turn for streamed data (ring mode), or one orphaned, mapped
// buffer (map mode).
class StreamBufferRing
{
public:
    // The staging block is left out only when the library can map the buffer, because the writer
    // then gets the driver's memory. In every other case writers fill the staging block and Commit
    // copies it out.
    StreamBufferRing(GLenum target, UInt32 size, int count, bool mapMode)
        : target(target), mapMode(mapMode)
    {
        size = RoundUp(size, 8);
        if (!(gGraphicsCaps.hasMapBuffer && mapMode))
        {
            staging = static_cast<UInt8*>(AllocateDynamicGeometry(size));
            if (staging != nullptr)
            {
                // CreateBuffers uploads this block as the first contents of each ring buffer, so
                // it must hold defined bytes.
                memset(staging, 0, size);
                stagingCapacity = size;
            }
        }
        names.assign(count, 0);
        sizes.assign(count, size);
        CreateBuffers();
    }

    ~StreamBufferRing()
    {
        DeleteBuffers();
        FreeDynamicGeometry(staging);
    }

    // Also after a context loss: the old names are gone with their records.
    void CreateBuffers()
    {
        // A no-op on first use, when the names are still 0. After a context loss it drops the old
        // records without deleting names the new context does not know.
        for (GLuint name : names)
            ForgetBufferAllocation(name);
        gGL.GenBuffers(static_cast<GLsizei>(names.size()), names.data());
        if (!mapMode)
        {
            for (size_t i = 0; i < names.size(); ++i)
            {
                gGL.BindBuffer(target, names[i]);
                // Reads sizes[i] bytes from staging. That stays inside the block: both start at
                // the same size, Commit never raises a size above stagingCapacity, and the
                // capacity only grows.
                gGL.BufferData(target, sizes[i], staging, GL_STREAM_DRAW);
                RecordBufferAllocation(names[i], sizes[i]);
            }
        }
        gGL.BindBuffer(target, 0);
    }

    void DeleteBuffers()
    {
        gGL.DeleteBuffers(static_cast<GLsizei>(names.size()), names.data());
        for (GLuint name : names)
            ForgetBufferAllocation(name);
        std::fill(names.begin(), names.end(), 0u);
    }

    // Lends memory for at least the given number of bytes; the writer fills it and then calls
    // Commit. Returns null when the memory cannot be had or the buffer cannot be mapped. In map
    // mode the buffer stays bound to the target until Commit.
    void* Acquire(UInt32 bytes)
    {
        requested = bytes;
        if (staging != nullptr && stagingCapacity < bytes)
        {
            UInt32 capacity = RoundUp(bytes, 8);
            UInt8* grown = static_cast<UInt8*>(AllocateDynamicGeometry(capacity));
            // The old block and its capacity are still in place here, so a failed growth leaves
            // the ring usable for smaller requests.
            if (grown == nullptr)
                return nullptr;
            memcpy(grown, staging, stagingCapacity);
            FreeDynamicGeometry(staging);
            staging = grown;
            stagingCapacity = capacity;
        }
        if (mapMode)
        {
            gGL.BindBuffer(target, names[0]);
            if (gGraphicsCaps.hasMapBuffer)
            {
                // Giving the buffer new storage before mapping lets the driver detach the old one,
                // which the GPU may still be reading, instead of waiting for it.
                gGL.BufferData(target, bytes, nullptr, GL_STREAM_DRAW);
                RecordBufferAllocation(names[0], bytes);
                return gGL.MapBufferOES(target, GL_WRITE_ONLY_OES);
            }
            // Without mapping, the old storage is dropped here and Commit supplies the new
            // contents from staging.
            gGL.BufferData(target, 0, nullptr, GL_STREAM_DRAW);
        }
        return staging;
    }

    // Makes the written bytes available to the library and chooses the buffer GetCurrentName
    // returns. A count of 0 means everything the last Acquire asked for, which lets callers commit
    // without repeating the size.
    void Commit(UInt32 bytes)
    {
        if (bytes == 0)
            bytes = requested;
        // Keeps the upload from reading past the end of the staging block.
        if (staging != nullptr && bytes > stagingCapacity)
            bytes = stagingCapacity;
        if (mapMode)
        {
            gGL.BindBuffer(target, names[0]);
            // A mapped buffer must be unmapped before it can be drawn from. The data is already in
            // place, so the byte count plays no part on this path.
            if (gGraphicsCaps.hasMapBuffer)
                gGL.UnmapBufferOES(target);
            else
            {
                gGL.BufferData(target, bytes, staging, GL_STREAM_DRAW);
                RecordBufferAllocation(names[0], bytes);
            }
            gGL.BindBuffer(target, 0);
            next = 0;
            current = 0;
        }
        else
        {
            // Moves on to the next buffer at each commit, so draws issued earlier keep reading
            // buffers that are not being overwritten. With 32 buffers, index 31 is followed by 0
            // and a buffer is reused only after 31 others.
            current = next;
            next = (next + 1) % static_cast<int>(names.size());
            gGL.BindBuffer(target, names[current]);
            // Only the buffer whose turn it is grows; the others keep their size until a large
            // commit reaches them. If the data fits, the existing storage is overwritten from its
            // start and keeps its size.
            if (sizes[current] < bytes)
            {
                gGL.BufferData(target, bytes, staging, GL_STREAM_DRAW);
                sizes[current] = bytes;
                RecordBufferAllocation(names[current], bytes);
            }
            else
            {
                gGL.BufferSubData(target, 0, bytes, staging);
            }
            gGL.BindBuffer(target, 0);
        }
        requested = 0;
    }

    // Gives 0 until the first Commit, as current starts at -1.
    unsigned GetCurrentName() const
    {
        return current >= 0 && current < static_cast<int>(names.size()) ? names[current] : 0;
    }

    // The storage size of the buffer the next Commit will fill, which ChooseRing uses to pick a
    // ring.
    UInt32 GetNextSize() const { return sizes[next]; }

private:
    GLenum target;
    std::vector<GLuint> names;
    // Storage size for each name, kept up to date in ring mode only. Map mode gives its buffer new
    // storage each time and leaves this value as constructed.
    std::vector<UInt32> sizes;
    bool mapMode;
    int next = 0;
    int current = -1;
    UInt8* staging = nullptr;
    UInt32 stagingCapacity = 0;
    // Bytes asked for by the last Acquire, cleared by Commit.
    UInt32 requested = 0;
};

void DisableAllVertexAttributes()
{
    // Enabled arrays belong to the bound vertex array object. The default one has to be bound
    // first, or the calls below would change a cached object and the record would no longer match.
    if (gGraphicsCaps.hasVertexArrayObjects)
        gGL.BindVertexArrayOES(0);
    gGL.DisableVertexAttribArray(0);
    gGL.DisableVertexAttribArray(2);
    gGL.DisableVertexAttribArray(1);
    for (int unit = 0; unit < gGraphicsCaps.maxTexUnits && 3 + unit < gGraphicsCaps.maxVertexAttribs; ++unit)
        gGL.DisableVertexAttribArray(static_cast<GLuint>(3 + unit));
    gEnabledTargets = 0;
}

void* GetDynamicBufferMemory(unsigned target, UInt32 bytes, bool forceLibraryBuffer)
{
    // The cast is unchecked: the device's dynamic buffer has to be a DynamicGLES2VBO.
    return static_cast<DynamicGLES2VBO&>(GetGLES20Device().GetDynamicVBO()).GetDynamicBufferMemory(target, bytes, forceLibraryBuffer);
}

unsigned CommitDynamicBufferMemory(UInt32 bytes, bool forceLibraryBuffer)
{
    return static_cast<DynamicGLES2VBO&>(GetGLES20Device().GetDynamicVBO()).CommitDynamicBufferMemory(bytes, forceLibraryBuffer);
}

// ---------------------------------------------------------------------------------------------
// GLES2VBO

GLES2VBO::GLES2VBO() : vertexBufferUsage(GL_STATIC_DRAW)
{
}

GLES2VBO::~GLES2VBO()
{
    ReleaseBuffers();
}

bool GLES2VBO::IsDynamic() const
{
    return HasStreamWithMode(kStreamModeDynamic);
}

void GLES2VBO::DeleteVertexBuffers()
{
    for (unsigned& name : vertexBufferNames)
        DeleteBuffer(name);
}

// Fills the first count buffers with the same CPU copy. A full upload allocates storage of
// dataSize; otherwise the storage must already have that size. The statistics count each copy, so
// a dynamic buffer with three copies adds three uploads.
void GLES2VBO::UploadVertexBuffers(int count, bool fullUpload)
{
    GfxDeviceStats::DrawStats& stats = GetGLES20Device().GetFrameStats().GetDrawStats();
    for (int i = 0; i < count; ++i)
    {
        gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBufferNames[i]);
        if (fullUpload)
        {
            gGL.BufferData(GL_ARRAY_BUFFER, dataSize, data, vertexBufferUsage);
            RecordBufferAllocation(vertexBufferNames[i], dataSize);
        }
        else
            gGL.BufferSubData(GL_ARRAY_BUFFER, 0, dataSize, data);
        stats.vertexBufferUploads++;
        stats.vertexBufferUploadBytes += static_cast<int>(dataSize);
        gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void GLES2VBO::UploadIndexBuffer(const UInt16* indices, UInt32 bytes)
{
    // An existing name is kept and only its storage is replaced. With null indices and 0 bytes the
    // buffer ends up empty but still has a name.
    if (indexBufferName == 0)
        GenerateBuffer(indexBufferName);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferName);
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, indices, GL_STATIC_DRAW);
    RecordBufferAllocation(indexBufferName, bytes);
    GfxDeviceStats::DrawStats& stats = GetGLES20Device().GetFrameStats().GetDrawStats();
    stats.indexBufferUploads++;
    stats.indexBufferUploadBytes += static_cast<int>(bytes);
    indexBufferSize = bytes;
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLES2VBO::SetVertexData(const VertexUploadData& upload)
{
    // Read before the new data is buffered, since the comparison below decides whether the library
    // storage can be reused.
    UInt32 previousSize = dataSize;
    // A refused layout leaves the buffer as it was.
    if (!BufferAllVertexData(upload))
        return;
    memcpy(streams, upload.streams, sizeof(streams));

    bool dynamic = IsDynamic();
    vertexBufferUsage = dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;

    // With client-side dynamic buffers the vertices are drawn straight from the CPU copy, and a
    // vertex buffer name of 0 is what tells Draw to do so.
    if (dynamic && gGraphicsCaps.hasClientSideDynamicBuffers)
    {
        DeleteVertexBuffers();
    }
    else
    {
        // Dynamic data gets three copies, which MapVertexStream uses in turn; static data gets
        // one.
        int count = dynamic ? 3 : 1;
        bool fullUpload = dataSize != previousSize;
        if (vertexBufferNames[0] == 0)
        {
            for (int i = 0; i < count; ++i)
                GenerateBuffer(vertexBufferNames[i]);
            fullUpload = true;
        }
        else if (dynamic && vertexBufferNames[1] == 0)
        {
            // The buffer was static before and has only its first copy. The two new names have no
            // storage yet, so a partial upload would fail even when the size is unchanged.
            GenerateBuffer(vertexBufferNames[1]);
            GenerateBuffer(vertexBufferNames[2]);
            fullUpload = true;
        }
        else if (!dynamic && vertexBufferNames[1] != 0)
        {
            // The buffer was dynamic before, so the two extra copies are no longer needed.
            DeleteBuffer(vertexBufferNames[1]);
            DeleteBuffer(vertexBufferNames[2]);
        }
        UploadVertexBuffers(count, fullUpload);
    }
    currentVertexBuffer = 0;
    // Cached vertex array objects hold the old buffer names, offsets and strides, so they must not
    // outlive a change of layout or data.
    ClearVAOCache(vaoWithIndexBuffer);
    ClearVAOCache(vaoWithClientIndices);
}

void GLES2VBO::SetIndexData(const IndexUploadData& upload)
{
    if (indicesDynamic && gGraphicsCaps.hasClientSideDynamicBuffers)
    {
        DeleteBuffer(indexBufferName);
        indexBufferSize = 0;
        // Only the pointer is kept. DrawIndexed hands this memory to the library, so the owner
        // must keep it alive and unchanged in place until new indices are set.
        clientIndices = upload.indices;
    }
    else
    {
        UploadIndexBuffer(upload.indices, upload.indices != nullptr ? upload.count * 2 : 0);
        clientIndices = nullptr;
    }
    indexCount = upload.indices != nullptr ? upload.count : 0;
    // Kept even when the indices were uploaded: DrawIndexed reads it to convert quads and check
    // ranges, and RecreateBuffers uploads from it again. The owner's array must therefore outlive
    // its use here.
    sourceIndices = upload.indices;
}

// The start is a byte offset into 16-bit indices, so it must be even. With 36 indices, a start of
// 12 bytes is index 6 and leaves room for a count of up to 30. The sum is taken in 64 bits so that
// a huge count cannot wrap round and pass.
void GLES2VBO::DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 count, GfxPrimitiveType primitive,
                           UInt32, UInt32 vertexCount)
{
    // Without index data there is nothing to draw (nor quads to convert).
    if (sourceIndices == nullptr)
        return;
    // The range must lie inside the indices the owner gave.
    if (firstIndexByte % 2 != 0 || static_cast<UInt64>(firstIndexByte / 2) + count > indexCount)
    {
        if (count != 0)
            ErrorString("Index range is outside the vertex buffer's indices");
        return;
    }

    if (primitive == kPrimitiveQuads)
    {
        // Each quad of four indices becomes two triangles, six indices or 12 bytes. A count of 10
        // gives 2 quads, 24 bytes and 12 indices, and the last two indices are dropped.
        int quads = static_cast<int>(count / 4);
        UInt32 bytes = static_cast<UInt32>(quads) * 12;
        if (quads <= 0)
            return;
        const UInt16* source = sourceIndices + firstIndexByte / 2;
        if (gGraphicsCaps.hasClientSideDynamicBuffers)
        {
            // A temporary array is enough because the library reads client-side indices during the
            // draw call itself, and the array lives until Draw returns.
            std::unique_ptr<UInt16[]> triangles(new UInt16[static_cast<size_t>(quads) * 6]);
            QuadsToTriangles(triangles.get(), bytes, source, quads);
            Draw(vertexBufferNames[currentVertexBuffer], 0, channels, triangles.get(), source, static_cast<UInt32>(quads) * 4, quads * 6,
                 primitive, vertexCount, vaoAllowed ? &vaoWithClientIndices : nullptr);
            return;
        }
        // The leading :: selects the free function at the top, which asks the device's dynamic
        // buffer for the memory.
        UInt16* triangles = static_cast<UInt16*>(::GetDynamicBufferMemory(GL_ELEMENT_ARRAY_BUFFER, bytes, false));
        if (triangles == nullptr)
            return;
        QuadsToTriangles(triangles, bytes, source, quads);
        // The commit must come before the draw: it unmaps or uploads the indices and yields the
        // buffer name. The 0 commits all the bytes requested above.
        unsigned indexBuffer = ::CommitDynamicBufferMemory(0, false);
        Draw(vertexBufferNames[currentVertexBuffer], indexBuffer, channels, nullptr, source, static_cast<UInt32>(quads) * 4, quads * 6,
             primitive, vertexCount, vaoAllowed ? (indexBuffer != 0 ? &vaoWithIndexBuffer : &vaoWithClientIndices) : nullptr);
        return;
    }

    // A real address for client-side indices, or a byte offset into the bound index buffer carried
    // in a pointer type.
    const void* indexPointer = clientIndices != nullptr ? static_cast<const void*>(reinterpret_cast<const UInt8*>(clientIndices) + firstIndexByte)
                                                        : reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndexByte));
    // Draws with an index buffer and draws from client memory use separate caches of vertex array
    // objects.
    VAOCache* cache = vaoAllowed ? (indexBufferName != 0 ? &vaoWithIndexBuffer : &vaoWithClientIndices) : nullptr;
    Draw(vertexBufferNames[currentVertexBuffer], indexBufferName, channels, indexPointer, sourceIndices + firstIndexByte / 2, count, count,
         primitive, vertexCount, cache);
}

// Draws with indices the caller supplies for this call alone. Outside the isMaliVBO case they are
// copied into a ring buffer, with the last argument forcing a library buffer even where client
// blocks are in use. The caller's array is also passed on for the CPU check in Draw.
void GLES2VBO::DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 count, GfxPrimitiveType primitive,
                                 UInt32, UInt32, UInt32 vertexCount)
{
    if (indices == nullptr || count == 0)
        return;
    unsigned indexBuffer = 0;
    const void* indexPointer = indices;
    if (!gGraphicsCaps.isMaliVBO)
    {
        void* memory = ::GetDynamicBufferMemory(GL_ELEMENT_ARRAY_BUFFER, count * 2, true);
        if (memory == nullptr)
            return;
        memcpy(memory, indices, count * 2);
        indexBuffer = ::CommitDynamicBufferMemory(0, true);
        // The indices start at offset 0 of the committed buffer.
        indexPointer = nullptr;
    }
    Draw(vertexBufferNames[currentVertexBuffer], indexBuffer, channels, indexPointer, indices, count, count, primitive, vertexCount,
         vaoAllowed ? &vaoWithClientIndices : nullptr);
}

void GLES2VBO::Draw(unsigned vertexBuffer, unsigned indexBuffer, const ChannelAssigns& channels, const void* indexPointer,
                    const UInt16* cpuIndices, UInt32 cpuIndexCount, UInt32 count, GfxPrimitiveType primitive, UInt32 vertexCount,
                    VAOCache* cache)
{
    // From client arrays GL reads the CPU copy itself: every index must name one of its vertices.
    if (vertexBuffer == 0 && (data == nullptr || !AreIndicesBelow(cpuIndices, cpuIndexCount, this->vertexCount)))
    {
        ErrorString(Format("Indices reach past the vertex buffer's %u vertices; the draw is skipped", this->vertexCount));
        return;
    }
    GfxDeviceGLES20& device = GetGLES20Device();
    UInt32 present = 0;
    for (const StreamInfo& stream : streams)
        present |= stream.channelMask;
    // Channels the assignment reads but no stream provides. If it reads bits 1011 and the streams
    // hold 0011, bit 1000 is missing and its target is disabled.
    UInt32 missing = channels.GetSourceMap() & ~present;

    bool vaoBound = false;
    bool attributesReady = false;
    // The record describes the default vertex array object. It is saved because filling a new
    // object replaces it with that object's state.
    UInt32 savedTargets = gEnabledTargets;
    if (gGraphicsCaps.hasVertexArrayObjects && cache != nullptr && vertexBuffer != 0)
    {
        // The cache key is the source map alone. Generated texture coordinates or a rewired
        // assignment would give different attributes under the same key, so those draws set
        // everything up on the default object.
        if (!device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny() && channels.IsDirectlyWired())
        {
            auto found = cache->find(channels.GetSourceMap());
            if (found != cache->end())
            {
                gGL.BindVertexArrayOES(found->second);
                device.SetVertexColorsInUse(ColorFedFromColorChannel(channels));
                // The index buffer binding is part of the vertex array object, and ring buffers
                // change from draw to draw, so it is set again even on a cache hit.
                gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
                attributesReady = true;
            }
            else
            {
                gGL.BindVertexArrayOES(0);
                GLuint vao = 0;
                gGL.GenVertexArraysOES(1, &vao);
                (*cache)[channels.GetSourceMap()] = vao;
                // A new vertex array object starts with all arrays disabled. Clearing the record
                // makes SetupVertexAttributes enable each one it needs.
                gEnabledTargets = 0;
                gGL.BindVertexArrayOES(vao);
            }
            vaoBound = true;
        }
        else
        {
            gGL.BindVertexArrayOES(0);
        }
    }

    if (!attributesReady)
    {
        device.SetVertexColorsInUse(ColorFedFromColorChannel(channels));
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        // Must precede SetupVertexAttributes: glVertexAttribPointer captures the buffer bound at
        // that moment, and with none bound it takes the pointer as a client address.
        gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);

        ChannelPointer pointers[kShaderChannelCount];
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const ChannelInfo& info = this->channels[channel];
            ChannelPointer& pointer = pointers[channel];
            UInt32 stride = 0;
            if (vertexBuffer != 0)
                pointer.pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(GetChannelOffsetAndStride(channel, stride)));
            else
                pointer.pointer = GetChannelDataAndStride(channel, stride);
            pointer.stride = static_cast<GLsizei>(stride);
            if (info.format < kChannelFormatCount)
            {
                pointer.type = kChannelFormatTypes[info.format];
            }
            else
            {
                // An unknown format is reported only for a channel that has components. An absent
                // channel, with dimension 0, passes quietly with GL_FLOAT as a placeholder.
                if (info.dimension != 0)
                    ErrorString("Vertex channel has invalid type for GLES");
                pointer.type = GL_FLOAT;
            }
            // A color format is four bytes packed as one unit, so its component count is 4
            // whatever the dimension says.
            pointer.components = info.format == kChannelFormatColor ? 4 : info.dimension;
        }
        SetupVertexAttributes(channels, pointers, missing);
    }

    device.BeforeDrawCall(false);
    // Measures only the CPU time of the library call, leaving out the state setup above.
    UInt64 start = NowTicks();
    gGL.DrawElements(PrimitiveMode(primitive), static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, indexPointer);
    UInt64 ticks = NowTicks() - start;
    device.GetFrameStats().AddDrawCall(GetPrimitivesDrawnByIndices(primitive, static_cast<int>(count)), static_cast<int>(vertexCount), ticks);

    if (vaoBound)
    {
        // Binding the default object again keeps later attribute and index buffer calls from
        // changing the cached one. The saved record then matches the bound state once more.
        gGL.BindVertexArrayOES(0);
        gEnabledTargets = savedTargets;
    }
}

// Gives write access to one stream, to be ended by UnmapVertexStream. It maps the library buffer
// if there is one and the device can, and otherwise lends the CPU copy through BufferedVBO.
// Returns false for a stream out of range, one without access, or a failed mapping.
bool GLES2VBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams || streamModes[stream] == kStreamModeNoAccess)
        return false;
    if (IsDynamic() && !gGraphicsCaps.hasClientSideDynamicBuffers)
    {
        // Goes through the three copies as 0, 1, 2, 0, so the writer does not wait for a draw
        // still reading the previous one. Cached vertex array objects name a particular copy, so
        // they are turned off for this buffer from here on.
        currentVertexBuffer = (currentVertexBuffer + 1) % 3;
        vaoAllowed = false;
    }
    else
    {
        currentVertexBuffer = 0;
    }
    unsigned name = vertexBufferNames[currentVertexBuffer];
    gGL.BindBuffer(GL_ARRAY_BUFFER, name);
    if (name != 0 && gGraphicsCaps.hasMapBuffer)
    {
        UInt8* mapped = static_cast<UInt8*>(gGL.MapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES));
        if (mapped == nullptr)
        {
            gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
            return false;
        }
        // The whole buffer is mapped, so the stream's own offset is added to reach its first
        // vertex.
        outData.buffer = mapped + bufferStreams[stream].offset;
        outData.channelMask = bufferStreams[stream].channelMask;
        outData.stride = bufferStreams[stream].stride;
        outData.vertexCount = vertexCount;
        // The library buffer is now the only copy.
        UnbufferVertexData();
        streamMapped[stream] = true;
        return true;
    }
    return BufferedVBO::MapVertexStream(outData, stream);
}

// Finishes on the copy that MapVertexStream selected. Where the device cannot map, the whole CPU
// copy is uploaded, not just the changed stream.
void GLES2VBO::UnmapVertexStream(unsigned stream)
{
    if (stream >= kMaxVertexStreams)
        return;
    streamMapped[stream] = false;
    unsigned name = vertexBufferNames[currentVertexBuffer];
    if (name == 0)
        return;
    gGL.BindBuffer(GL_ARRAY_BUFFER, name);
    if (gGraphicsCaps.hasMapBuffer)
        gGL.UnmapBufferOES(GL_ARRAY_BUFFER);
    else if (data != nullptr)
        gGL.BufferSubData(GL_ARRAY_BUFFER, 0, dataSize, data);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// A name of 0 is normal for dynamic data drawn from client memory, so that case does not count as
// lost.
bool GLES2VBO::IsVertexBufferLost() const
{
    return vertexBufferNames[currentVertexBuffer] == 0 && !(IsDynamic() && gGraphicsCaps.hasClientSideDynamicBuffers);
}

// Rebuilds after a context loss. The old names are forgotten rather than deleted, because in the
// new context they could be absent or belong to something else.
void GLES2VBO::RecreateBuffers()
{
    if (dataSize > 0)
    {
        bool dynamic = IsDynamic();
        for (unsigned& name : vertexBufferNames)
        {
            ForgetBufferAllocation(name);
            name = 0;
        }
        currentVertexBuffer = 0;
        // Without its CPU copy the buffer cannot rebuild itself: it stays lost until the owner
        // gives the data again.
        if (!(dynamic && gGraphicsCaps.hasClientSideDynamicBuffers) && data != nullptr)
        {
            int count = dynamic ? 3 : 1;
            for (int i = 0; i < count; ++i)
                GenerateBuffer(vertexBufferNames[i]);
            UploadVertexBuffers(count, true);
        }
    }
    if (indexBufferSize > 0)
    {
        ForgetBufferAllocation(indexBufferName);
        indexBufferName = 0;
        // The name was just set to 0, so this generates a new one. The indices come from the
        // owner's array, which must still be valid.
        UploadIndexBuffer(sourceIndices, indexBufferSize);
    }
    // Only the entries are dropped. The vertex array objects went with the old context, so
    // ClearVAOCache, which binds and deletes them, is not used.
    vaoWithIndexBuffer.clear();
    vaoWithClientIndices.clear();
}

void GLES2VBO::ClearVAOCache(VAOCache& cache)
{
    if (gGraphicsCaps.hasVertexArrayObjects)
    {
        for (const auto& entry : cache)
        {
            GLuint vao = entry.second;
            // The index buffer binding is stored in the vertex array object, so the object is
            // bound while that binding is cleared. The default object is then bound again before
            // the deletion.
            gGL.BindVertexArrayOES(vao);
            gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            gGL.BindVertexArrayOES(0);
            gGL.DeleteVertexArraysOES(1, &vao);
        }
    }
    cache.clear();
}

// Vertex array objects go first, while the buffers they refer to still exist. DeleteBuffer zeroes
// the names, so a repeated call finds nothing more to delete.
void GLES2VBO::ReleaseBuffers()
{
    ClearVAOCache(vaoWithIndexBuffer);
    ClearVAOCache(vaoWithClientIndices);
    DeleteVertexBuffers();
    DeleteBuffer(indexBufferName);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---------------------------------------------------------------------------------------------
// DynamicGLES2VBO

DynamicGLES2VBO::DynamicGLES2VBO()
{
    // The client blocks come in addition to the rings below, which are still needed for requests
    // that force a library buffer.
    if (gGraphicsCaps.hasClientSideDynamicBuffers)
    {
        clientVertexCapacity = 8096;
        clientVertexBlock = static_cast<UInt8*>(AllocateDynamicGeometry(clientVertexCapacity));
        clientIndexCapacity = 4096;
        clientIndexBlock = static_cast<UInt8*>(AllocateDynamicGeometry(clientIndexCapacity));
    }
    if (gGraphicsCaps.hasSingleMappedDynamicBuffer)
    {
        // Only one ring per kind is made here. The large rings stay null, which ChooseRing takes
        // as a sign to use the small one.
        smallVertexRing.reset(new StreamBufferRing(GL_ARRAY_BUFFER, 32768, 1, true));
        smallIndexRing.reset(new StreamBufferRing(GL_ELEMENT_ARRAY_BUFFER, 8096, 1, true));
    }
    else
    {
        smallVertexRing.reset(new StreamBufferRing(GL_ARRAY_BUFFER, 8096, 32, false));
        smallIndexRing.reset(new StreamBufferRing(GL_ELEMENT_ARRAY_BUFFER, 4096, 16, false));
        largeVertexRing.reset(new StreamBufferRing(GL_ARRAY_BUFFER, 32768, 32, false));
        largeIndexRing.reset(new StreamBufferRing(GL_ELEMENT_ARRAY_BUFFER, 16384, 32, false));
    }
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    DeleteBuffer(quadIndexBuffer);
    FreeDynamicGeometry(clientVertexBlock);
    FreeDynamicGeometry(clientIndexBlock);
}

// Picks the large ring when the request is over twice the small ring's next buffer, or when that
// buffer has grown to a quarter of the large one's size or more. With vertex buffers of 8096 and
// 32768 bytes, requests up to 16192 go to the small ring. Once the small buffer reaches 8192,
// 16384 >= 16384 holds and the large ring is taken.
StreamBufferRing* DynamicGLES2VBO::ChooseRing(StreamBufferRing* small, StreamBufferRing* large, UInt32 bytes) const
{
    if (large == nullptr)
        return small;
    UInt64 smallSize = small->GetNextSize();
    UInt64 largeSize = large->GetNextSize();
    return 2 * smallSize < bytes || 2 * smallSize >= largeSize / 2 ? large : small;
}

void* DynamicGLES2VBO::GrowClientBlock(UInt8*& block, UInt32& capacity, UInt32 bytes)
{
    if (capacity < bytes)
    {
        // The old contents are not needed: a chunk is written anew every time.
        FreeDynamicGeometry(block);
        block = static_cast<UInt8*>(AllocateDynamicGeometry(bytes));
        // After a failure the block is null with capacity 0, so the next request for memory tries
        // again.
        capacity = block != nullptr ? bytes : 0;
    }
    return block;
}

// Reserves memory for a chunk of interleaved vertices and, in the indexed modes, its indices. The
// caller writes them, then calls ReleaseChunk with the counts really used. On false the chunk must
// not be written, even if one of the pointers was set.
bool DynamicGLES2VBO::AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode,
                                   void** outVertices, void** outIndices)
{
    lendedChunk = true;
    chunkMode = mode;
    chunkChannelMask = channelMask;
    chunkStride = 0;
    // The stride is the sum of the default sizes of the channels in the mask, without padding
    // between them.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (channelMask & (1u << channel))
            chunkStride += GetDefaultVertexChannelSize(channel);
    }
    vertexRingInUse = nullptr;
    indexRingInUse = nullptr;
    reservedVertices = maxVertices != 0 ? maxVertices : 8;
    reservedIndices = 0;
    *outVertices = nullptr;
    *outIndices = nullptr;

    // A chunk larger than 2 GB cannot be addressed by the library's sizes.
    UInt64 vertexBytes = (static_cast<UInt64>(chunkStride) * reservedVertices + 1023) / 1024 * 1024;
    // The size was worked out in 64 bits and rounded up to whole kilobytes: 100 vertices with a
    // stride of 24 take 2400 bytes and reserve 3072.
    if (vertexBytes > 0x7FFFFFFFu)
        return false;
    reservedVertexBytes = static_cast<UInt32>(vertexBytes);
    if (clientVertexBlock != nullptr)
    {
        *outVertices = GrowClientBlock(clientVertexBlock, clientVertexCapacity, reservedVertexBytes);
    }
    else
    {
        vertexRingInUse = ChooseRing(smallVertexRing.get(), largeVertexRing.get(), reservedVertexBytes);
        *outVertices = vertexRingInUse->Acquire(reservedVertexBytes);
    }
    if (*outVertices == nullptr)
        return false;

    // Quads need no index memory from the caller because DrawChunk uses a shared index buffer, and
    // plain strips are drawn without indices.
    if (maxIndices != 0 && (mode == kDrawIndexedTriangles || mode == kDrawIndexedTriangleStrip))
    {
        UInt64 indexBytes = (static_cast<UInt64>(maxIndices) * 2 + 1023) / 1024 * 1024;
        if (indexBytes > 0x7FFFFFFFu)
            return false;
        reservedIndices = maxIndices;
        if (clientIndexBlock != nullptr)
        {
            *outIndices = GrowClientBlock(clientIndexBlock, clientIndexCapacity, static_cast<UInt32>(indexBytes));
        }
        else
        {
            indexRingInUse = ChooseRing(smallIndexRing.get(), largeIndexRing.get(), static_cast<UInt32>(indexBytes));
            *outIndices = indexRingInUse->Acquire(static_cast<UInt32>(indexBytes));
        }
        if (*outIndices == nullptr)
            return false;
    }
    return true;
}

// Ends the writing begun by AcquireChunk, commits the rings and works out where each channel
// starts, ready for DrawChunk.
void DynamicGLES2VBO::ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices)
{
    lendedChunk = false;
    // Never more than was reserved: the library would read past the written memory.
    actualVertices = std::min(actualVertices, reservedVertices);
    actualIndices = std::min(actualIndices, reservedIndices);
    lastChunkVertices = actualVertices;
    lastChunkIndices = actualIndices;
    // The commit happens even for an empty chunk, because a mapped buffer has to be unmapped in
    // any case.
    if (vertexRingInUse != nullptr)
        vertexRingInUse->Commit(chunkStride * actualVertices);
    if (indexRingInUse != nullptr)
        indexRingInUse->Commit(actualIndices * 2);

    bool indexed = chunkMode == kDrawIndexedTriangles || chunkMode == kDrawIndexedTriangleStrip;
    if (actualVertices == 0 || (indexed && actualIndices == 0))
    {
        // An empty mask makes DrawChunk return at once, so callers may still call it after an
        // empty chunk.
        chunkChannelMask = 0;
        return;
    }
    // Offsets count from 0 inside a ring buffer, or from the block's address in client memory. For
    // channels of 12, 4 and 8 bytes they are 0, 12 and 16 past that base.
    UInt64 running = vertexRingInUse == nullptr ? reinterpret_cast<uintptr_t>(clientVertexBlock) : 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (chunkChannelMask & (1u << channel))
        {
            channelOffsets[channel] = running;
            running += GetDefaultVertexChannelSize(channel);
        }
        else
        {
            channelOffsets[channel] = 0;
        }
    }
}

// Made on the first quads chunk and then shared by all of them. The CPU array is kept, so after a
// context loss only the upload is repeated. At 16380 quads it holds 98280 indices, and the highest
// vertex is 65519, which still fits in 16 bits.
void DynamicGLES2VBO::EnsureQuadIndexBuffer()
{
    if (quadIndexBuffer != 0)
        return;
    if (!quadIndices)
    {
        quadIndices.reset(new UInt16[kMaxChunkQuads * 6]);
        FillQuadIndices(quadIndices.get(), kMaxChunkQuads);
    }
    GenerateBuffer(quadIndexBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, kMaxChunkQuads * 6 * sizeof(UInt16), quadIndices.get(), GL_STATIC_DRAW);
    RecordBufferAllocation(quadIndexBuffer, kMaxChunkQuads * 6 * sizeof(UInt16));
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Draws the chunk last passed to ReleaseChunk. Its offsets and counts are read but not changed
// here.
void DynamicGLES2VBO::DrawChunk(const ChannelAssigns& channels)
{
    if (chunkChannelMask == 0)
        return;
    // Vertices in the client block are read by index from client memory: the indices must stay
    // among the vertices written (and be where the CPU can check them).
    if (vertexRingInUse == nullptr && (chunkMode == kDrawIndexedTriangles || chunkMode == kDrawIndexedTriangleStrip))
    {
        const UInt16* indices = indexRingInUse == nullptr ? reinterpret_cast<const UInt16*>(clientIndexBlock) : nullptr;
        if (!AreIndicesBelow(indices, lastChunkIndices, lastChunkVertices))
        {
            ErrorString(Format("Indices reach past the chunk's %u vertices; the draw is skipped", lastChunkVertices));
            return;
        }
    }
    GfxDeviceGLES20& device = GetGLES20Device();

    unsigned vertexBuffer = vertexRingInUse != nullptr ? vertexRingInUse->GetCurrentName() : 0;
    unsigned indexBuffer = 0;
    const void* indexPointer = nullptr;
    if (chunkMode == kDrawQuads)
    {
        EnsureQuadIndexBuffer();
        indexBuffer = quadIndexBuffer;
    }
    else
    {
        indexBuffer = indexRingInUse != nullptr ? indexRingInUse->GetCurrentName() : 0;
        // Null means offset 0 of the ring's index buffer; otherwise this is the address of the
        // client block.
        indexPointer = indexRingInUse == nullptr ? clientIndexBlock : nullptr;
    }

    // The attributes below are set on the default vertex array object, so that a cached one is not
    // altered.
    if (gGraphicsCaps.hasVertexArrayObjects)
        gGL.BindVertexArrayOES(0);
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    device.SetVertexColorsInUse((chunkChannelMask & (1u << kShaderChannelColor)) != 0);
    device.BeforeDrawCall(false);

    // Must describe the same layout as GetDefaultVertexChannelSize, which gave the stride and
    // offsets. The entries come to 12, 12, 4, 8, 8 and 16 bytes; if the two disagree, attributes
    // read from the wrong place.
    static const GLint kComponents[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
    static const GLenum kTypes[kShaderChannelCount] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE, GL_FLOAT, GL_FLOAT, GL_FLOAT};
    ChannelPointer pointers[kShaderChannelCount];
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        pointers[channel].pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(channelOffsets[channel]));
        pointers[channel].stride = static_cast<GLsizei>(chunkStride);
        pointers[channel].components = kComponents[channel];
        pointers[channel].type = kTypes[channel];
    }
    // Channels the assignment reads but the chunk was not written with count as missing, so their
    // targets are disabled.
    SetupVertexAttributes(channels, pointers, channels.GetSourceMap() & ~chunkChannelMask);

    UInt64 start = NowTicks();
    int primitives = 0;
    switch (chunkMode)
    {
    case kDrawIndexedTriangles:
        gGL.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(lastChunkIndices), GL_UNSIGNED_SHORT, indexPointer);
        primitives = static_cast<int>(lastChunkIndices / 3);
        break;
    case kDrawTriangleStrip:
        gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(lastChunkVertices));
        // A strip of n vertices makes n - 2 triangles; fewer than three make none, not a negative
        // count.
        primitives = std::max(static_cast<int>(lastChunkVertices) - 2, 0);
        break;
    case kDrawQuads:
    {
        // Whole quads only: a partial quad's triangles would reach past the written vertices.
        int quads = std::min(static_cast<int>(lastChunkVertices / 4), kMaxChunkQuads);
        // The null pointer is offset 0 in the shared quad index buffer. Ten vertices give 2 quads,
        // 12 indices and 4 triangles.
        gGL.DrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
        primitives = quads * 2;
        break;
    }
    case kDrawIndexedTriangleStrip:
        gGL.DrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(lastChunkIndices), GL_UNSIGNED_SHORT, indexPointer);
        primitives = std::max(static_cast<int>(lastChunkIndices) - 2, 0);
        break;
    }
    device.GetFrameStats().AddDrawCall(primitives, static_cast<int>(lastChunkVertices), NowTicks() - start);
}

// For use after a context loss. The quad index buffer is only forgotten here and is built again by
// the next quads chunk, while the rings get new buffers at once.
void DynamicGLES2VBO::Recreate()
{
    ForgetBufferAllocation(quadIndexBuffer);
    quadIndexBuffer = 0;
    for (StreamBufferRing* ring : {smallVertexRing.get(), largeVertexRing.get(), smallIndexRing.get(), largeIndexRing.get()})
    {
        if (ring != nullptr)
            ring->CreateBuffers();
    }
}

// Lends memory for loose vertex or index data outside the chunk calls. The client blocks are the
// same ones chunks use, so a request can overwrite or move a chunk that has not been drawn yet.
void* DynamicGLES2VBO::GetDynamicBufferMemory(unsigned target, UInt32 bytes, bool forceLibraryBuffer)
{
    if (gGraphicsCaps.hasClientSideDynamicBuffers && !forceLibraryBuffer)
    {
        if (target == GL_ARRAY_BUFFER)
            return GrowClientBlock(clientVertexBlock, clientVertexCapacity, bytes);
        if (target == GL_ELEMENT_ARRAY_BUFFER)
            return GrowClientBlock(clientIndexBlock, clientIndexCapacity, bytes);
        return nullptr;
    }
    if (target == GL_ARRAY_BUFFER)
        pendingRing = ChooseRing(smallVertexRing.get(), largeVertexRing.get(), bytes);
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        pendingRing = ChooseRing(smallIndexRing.get(), largeIndexRing.get(), bytes);
    // The chosen ring is remembered for CommitDynamicBufferMemory. There is room for one only, so
    // each request must be committed before the next is made.
    if (pendingRing == nullptr)
        return nullptr;
    return pendingRing->Acquire(bytes);
}

// Returns the library buffer holding the data, or 0 when it lies in client memory or nothing is
// pending. The force flag must match the one given to GetDynamicBufferMemory, or the ring is not
// committed.
unsigned DynamicGLES2VBO::CommitDynamicBufferMemory(UInt32 bytes, bool forceLibraryBuffer)
{
    if (gGraphicsCaps.hasClientSideDynamicBuffers && !forceLibraryBuffer)
        return 0;
    if (pendingRing == nullptr)
        return 0;
    StreamBufferRing* ring = pendingRing;
    // Cleared before the commit, so a second call without a new request returns 0.
    pendingRing = nullptr;
    ring->Commit(bytes);
    return ring->GetCurrentName();
}
