#pragma once
// Vertex buffers of the OpenGL ES 1.1 device: GLESVBO (one mesh) and DynamicGLESVBO (the device's
// one buffer for per-draw geometry). Vertices reach GL through the fixed-function client arrays;
// indices always stay in client memory; texture-coordinate generation is emulated by feeding
// positions or normals as texture coordinates (the device's texture matrices do the rest).
// Main thread only. GL names are kept as unsigned so that this header does not pull in GL headers.

#include "Runtime/GfxDevice/VBO.h"

#include <map>

class GLESVBO : public BufferedVBO
{
public:
    GLESVBO();
    ~GLESVBO() override;

    void SetVertexData(const VertexUploadData& data) override;
    // Keeps the owner's pointer: nothing is copied or sent to GL.
    void SetIndexData(const IndexUploadData& data) override;
    void DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount, GfxPrimitiveType primitive,
                     UInt32 firstVertex, UInt32 vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 indexCount, GfxPrimitiveType primitive,
                           UInt32 lowestVertex, UInt32 highestVertex, UInt32 vertexCount) override;
    void RecreateBuffers() override;
    void UnmapVertexStream(unsigned stream) override;
    // True when there is no GL buffer and the buffer is not dynamic.
    bool IsVertexBufferLost() const override;
    bool UsesClientIndexData() const override { return true; }

    // Deletes the GL buffer and every cached vertex array object.
    void ReleaseBuffers();

    unsigned GetBufferName() const { return bufferName; }
    size_t GetVertexArrayObjectCount() const { return vertexArrays.size(); }

private:
    // A stream in mode 2 makes the whole buffer dynamic.
    bool IsDynamic() const { return HasStreamWithMode(kStreamModeDynamic); }
    // Dynamic buffers draw from the CPU copy, except on Adreno renderers.
    bool WantsGLBuffer() const;
    void UploadWholeCopy();
    void ClearVertexArrayObjects();
    void Draw(const ChannelAssigns& channels, const UInt16* indices, UInt32 indexCount, GfxPrimitiveType primitive, UInt32 vertexCount);

    const UInt16* clientIndices = nullptr;
    UInt32 indexCount = 0;
    UInt32 indexPrimitiveMask = 0;
    unsigned bufferName = 0;
    std::map<UInt32, unsigned> vertexArrays; // source channel mask to vertex array object
};

class DynamicGLESVBO : public DynamicVBO
{
public:
    DynamicGLESVBO();
    ~DynamicGLESVBO() override;

    bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode, void** outVertices,
                      void** outIndices) override;
    void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels) override;

    // The vertex bytes the last AcquireChunk asked for, and the blocks' capacities.
    UInt32 GetRequestedVertexBytes() const { return requestedVertexBytes; }
    UInt32 GetVertexCapacity() const { return vertexCapacity; }
    UInt32 GetIndexCapacity() const { return indexCapacity; }

private:
    const UInt8* channelAddresses[kShaderChannelCount] = {};
    UInt16* quadIndices = nullptr; // 16380 quads, made on the first quad draw
    UInt8* vertexBlock = nullptr;
    UInt32 vertexCapacity = 0;
    UInt8* indexBlock = nullptr;
    UInt32 indexCapacity = 0;
    UInt32 requestedVertexBytes = 0;
    DynamicChunkMode chunkMode = kDrawIndexedTriangles;
};

// Binds vertex array object 0 (when they exist), disables the vertex, colour and normal arrays
// and every unit's texture-coordinate array; the record of enabled arrays becomes empty.
void DisableAllClientArraysGLES();

// The record of enabled client arrays: bit 1 vertex, 2 colour, 3 normal, 5 + u texture unit u.
UInt32 GetEnabledClientArraysGLES();
