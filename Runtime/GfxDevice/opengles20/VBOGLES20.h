#pragma once
// Vertex buffers of the OpenGL ES 2.0 device: GLES2VBO (one mesh) and DynamicGLES2VBO (the device's
// one buffer for per-draw geometry). Attribute locations are fixed for every program: 0 position,
// 1 colour, 2 normal, 3-10 texture coordinates 0-7. Main thread only. GL names and enums are kept as
// unsigned so that this header does not pull in the GL headers.

#include "Runtime/GfxDevice/VBO.h"

#include <map>
#include <memory>

class GLES2VBO : public BufferedVBO
{
public:
    GLES2VBO();
    ~GLES2VBO() override;

    void SetVertexData(const VertexUploadData& data) override;
    void SetIndexData(const IndexUploadData& data) override;
    void DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount, GfxPrimitiveType primitive,
                     UInt32 firstVertex, UInt32 vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 indexCount, GfxPrimitiveType primitive,
                           UInt32 lowestVertex, UInt32 highestVertex, UInt32 vertexCount) override;
    // After a context loss. A buffer whose CPU copy was given up (mapped into the library) has
    // nothing to rebuild from: its names become 0 and it reports itself lost.
    void RecreateBuffers() override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsVertexBufferLost() const override;
    bool UsesClientVertexData() const override { return vertexBufferNames[0] == 0; }
    bool UsesClientIndexData() const override { return indexBufferName == 0; }
    int GetCpuMemorySize() const override { return 0; }
    // The CPU copy's allocated size (0 once it was given up).
    int GetBufferedDataSize() const { return BufferedVBO::GetCpuMemorySize(); }

    // Deletes the library buffers and vertex array objects.
    virtual void ReleaseBuffers();

    unsigned GetCurrentVertexBufferName() const { return vertexBufferNames[currentVertexBuffer]; }
    unsigned GetIndexBufferName() const { return indexBufferName; }

private:
    typedef std::map<UInt32, unsigned> VAOCache; // source channel mask to vertex array object

    bool IsDynamic() const;
    void DeleteVertexBuffers();
    void UploadVertexBuffers(int count, bool fullUpload);
    void UploadIndexBuffer(const UInt16* indices, UInt32 bytes);
    void ClearVAOCache(VAOCache& cache);
    // cpuIndices: the cpuIndexCount indices the draw uses, as the CPU holds them (before any quad
    // conversion), checked against the CPU copy's vertex count when drawing from client arrays.
    void Draw(unsigned vertexBuffer, unsigned indexBuffer, const ChannelAssigns& channels, const void* indexPointer,
              const UInt16* cpuIndices, UInt32 cpuIndexCount, UInt32 indexCount, GfxPrimitiveType primitive, UInt32 vertexCount,
              VAOCache* cache);

    const UInt16* clientIndices = nullptr;
    UInt32 indexCount = 0;
    unsigned vertexBufferNames[3] = {0, 0, 0};
    int currentVertexBuffer = 0;
    unsigned indexBufferName = 0;
    unsigned vertexBufferUsage;
    UInt32 indexBufferSize = 0;
    VAOCache vaoWithIndexBuffer;
    VAOCache vaoWithClientIndices;
    bool vaoAllowed = true;
    const UInt16* sourceIndices = nullptr;
};

class StreamBufferRing;

class DynamicGLES2VBO : public DynamicVBO
{
public:
    DynamicGLES2VBO();
    ~DynamicGLES2VBO() override;

    bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode, void** outVertices,
                      void** outIndices) override;
    void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels) override;
    void Recreate() override;

    // Write memory for streamed data of a GL target (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER):
    // client memory when the device streams from client memory and `force` is false, else a
    // library buffer of a ring. Null when none can be had.
    void* GetDynamicBufferMemory(unsigned target, UInt32 bytes, bool forceLibraryBuffer);
    // Finishes that write; the GL buffer to bind, 0 for the client memory just written.
    unsigned CommitDynamicBufferMemory(UInt32 bytes, bool forceLibraryBuffer);

    // Bytes the last AcquireChunk reserved for vertices (rounded up to 1024).
    UInt32 GetReservedVertexBytes() const { return reservedVertexBytes; }
    UInt32 GetClientVertexCapacity() const { return clientVertexCapacity; }
    UInt32 GetClientIndexCapacity() const { return clientIndexCapacity; }

private:
    StreamBufferRing* ChooseRing(StreamBufferRing* small, StreamBufferRing* large, UInt32 bytes) const;
    void* GrowClientBlock(UInt8*& block, UInt32& capacity, UInt32 bytes);
    void EnsureQuadIndexBuffer();

    UInt64 channelOffsets[kShaderChannelCount] = {};
    DynamicChunkMode chunkMode = kDrawIndexedTriangles;
    std::unique_ptr<StreamBufferRing> smallVertexRing;
    std::unique_ptr<StreamBufferRing> largeVertexRing;
    StreamBufferRing* vertexRingInUse = nullptr;
    std::unique_ptr<StreamBufferRing> smallIndexRing;
    std::unique_ptr<StreamBufferRing> largeIndexRing;
    StreamBufferRing* indexRingInUse = nullptr;
    StreamBufferRing* pendingRing = nullptr;
    std::unique_ptr<UInt16[]> quadIndices;
    unsigned quadIndexBuffer = 0;
    UInt8* clientVertexBlock = nullptr;
    UInt32 clientVertexCapacity = 0;
    UInt8* clientIndexBlock = nullptr;
    UInt32 clientIndexCapacity = 0;
    UInt32 reservedVertexBytes = 0;
    UInt32 reservedVertices = 0;
    UInt32 reservedIndices = 0;
};

// Binds vertex array object 0 (when vertex array objects exist) and disables every vertex
// attribute the device uses; the device's record of enabled attributes becomes empty.
void DisableAllVertexAttributes();

// The device's dynamic buffer's streamed memory (see DynamicGLES2VBO).
void* GetDynamicBufferMemory(unsigned target, UInt32 bytes, bool forceLibraryBuffer);
unsigned CommitDynamicBufferMemory(UInt32 bytes, bool forceLibraryBuffer);
