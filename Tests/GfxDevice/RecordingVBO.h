#pragma once
// A vertex buffer test double: keeps the real CPU copy (so streams map as they would) and records
// every call with its arguments, caller indices copied. Calls may come from any thread (tests note
// their own events in the same log from helper threads); the log is locked.

#include "Runtime/GfxDevice/VBO.h"

#include <mutex>
#include <string>
#include <vector>

struct RecordedVBOCall
{
    std::string name; // the operation, or a note of the test
    UInt32 sourceChannels = 0; // DrawIndexed's source channels; SetVertexData's stream channels
    bool withData = false;     // SetVertexData was given vertex data (not only a layout)
    std::vector<UInt16> indices; // DrawCustomIndexed's indices
    const UInt16* indexPointer = nullptr;
    UInt32 firstIndexByte = 0;
    UInt32 indexCount = 0;
    GfxPrimitiveType primitive = kPrimitiveTriangles;
    UInt32 firstVertex = 0; // DrawIndexed's first vertex; DrawCustomIndexed's lowest vertex
    UInt32 vertexEnd = 0;   // DrawCustomIndexed's highest vertex
    UInt32 vertexCount = 0;
    unsigned stream = 0;
    bool result = false; // MapVertexStream's answer
};

class RecordingVBO : public BufferedVBO
{
public:
    void SetVertexData(const VertexUploadData& data) override;
    void SetIndexData(const IndexUploadData& data) override;
    void DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount, GfxPrimitiveType primitive,
                     UInt32 firstVertex, UInt32 vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 indexCount, GfxPrimitiveType primitive,
                           UInt32 lowestVertex, UInt32 highestVertex, UInt32 vertexCount) override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsVertexBufferLost() const override { return false; }

    // Lays out one stream of `stride` bytes per vertex (a channel mask of position only) with
    // zeroed data, in the given stream mode.
    void MakeStream(UInt32 vertexCount, UInt8 stride, StreamMode mode);
    UInt8* Data() { return data; }

    void Note(const std::string& event);
    std::vector<RecordedVBOCall> Calls() const;
    std::vector<RecordedVBOCall> CallsTo(const std::string& name) const;
    int Count(const std::string& name) const;
    void Clear();

private:
    void Record(RecordedVBOCall call);

    mutable std::mutex lock;
    std::vector<RecordedVBOCall> calls;
};
