/*
 * Turns each vertex buffer operation into an entry of a log that tests read back. Setting, mapping
 * and unmapping vertex data also go through the buffered base class, so its CPU copy stays real,
 * while index data and draws are only recorded. Entries are filled without the lock and appended
 * under it in Record, and readers get a copy of the log, so recording may go on while a test looks
 * at its copy.
 */
#include "Tests/GfxDevice/RecordingVBO.h"

#include <vector>

void RecordingVBO::Record(RecordedVBOCall call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::move(call));
}

void RecordingVBO::SetVertexData(const VertexUploadData& upload)
{
    // The inherited stream table takes the new layout before the data are buffered.
    for (unsigned s = 0; s < kMaxVertexStreams; ++s)
        streams[s] = upload.streams[s];
    BufferAllVertexData(upload);
    RecordedVBOCall call;
    call.name = "SetVertexData";
    call.vertexCount = upload.vertexCount;
    // The masks of all streams are joined, so position in one stream and colour in another give
    // both bits.
    for (const StreamInfo& stream : upload.streams)
        call.sourceChannels |= stream.channelMask;
    call.withData = upload.buffer != nullptr;
    Record(std::move(call));
}

void RecordingVBO::SetIndexData(const IndexUploadData& upload)
{
    RecordedVBOCall call;
    call.name = "SetIndexData";
    call.indexCount = upload.count;
    Record(std::move(call));
}

void RecordingVBO::DrawIndexed(const ChannelAssigns& channels, UInt32 firstIndexByte, UInt32 indexCount, GfxPrimitiveType primitive,
                               UInt32 firstVertex, UInt32 vertexCount)
{
    RecordedVBOCall call;
    call.name = "DrawIndexed";
    call.sourceChannels = channels.GetSourceMap();
    call.firstIndexByte = firstIndexByte;
    call.indexCount = indexCount;
    call.primitive = primitive;
    call.firstVertex = firstVertex;
    call.vertexCount = vertexCount;
    Record(std::move(call));
}

void RecordingVBO::DrawCustomIndexed(const ChannelAssigns& channels, const UInt16* indices, UInt32 indexCount,
                                     GfxPrimitiveType primitive, UInt32 lowestVertex, UInt32 highestVertex, UInt32 vertexCount)
{
    RecordedVBOCall call;
    call.name = "DrawCustomIndexed";
    call.sourceChannels = channels.GetSourceMap();
    // The indices are copied because the caller may reuse its memory after the draw. With a null
    // pointer the copy stays empty, though indexCount still shows what was asked for.
    if (indices != nullptr)
        call.indices.assign(indices, indices + indexCount);
    call.indexPointer = indices;
    call.indexCount = indexCount;
    call.primitive = primitive;
    call.firstVertex = lowestVertex;
    call.vertexEnd = highestVertex;
    call.vertexCount = vertexCount;
    Record(std::move(call));
}

bool RecordingVBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    // The base class does the mapping and its answer is logged, so refused mappings appear too,
    // with result false.
    const bool mapped = BufferedVBO::MapVertexStream(outData, stream);
    RecordedVBOCall call;
    call.name = "MapVertexStream";
    call.stream = stream;
    call.result = mapped;
    Record(std::move(call));
    return mapped;
}

void RecordingVBO::UnmapVertexStream(unsigned stream)
{
    BufferedVBO::UnmapVertexStream(stream);
    RecordedVBOCall call;
    call.name = "UnmapVertexStream";
    call.stream = stream;
    Record(std::move(call));
}

void RecordingVBO::MakeStream(UInt32 vertexCount, UInt8 stride, StreamMode mode)
{
    // The mode is set before the data, so the stream already has it when its contents arrive.
    SetVertexStreamMode(0, mode);
    VertexUploadData upload;
    upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    upload.streams[0].channelMask = 1u << kShaderChannelVertex;
    upload.streams[0].stride = stride;
    upload.vertexCount = vertexCount;
    // The size is worked out in size_t, so it is not cut to 32 bits; 3 vertices of 12 bytes give
    // 36. The vector lives only until this function returns, and later mappings use the base
    // class's copy.
    std::vector<UInt8> zeros(static_cast<size_t>(vertexCount) * stride);
    upload.buffer = zeros.data();
    upload.bufferSize = static_cast<UInt32>(zeros.size());
    // This goes through the recorded call, so a SetVertexData entry appears in the log; a test
    // that counts such calls has to allow for it.
    SetVertexData(upload);
}

// A note shares the name field with the operations, so a note named like one is counted with it.
void RecordingVBO::Note(const std::string& event)
{
    RecordedVBOCall call;
    call.name = event;
    Record(std::move(call));
}

std::vector<RecordedVBOCall> RecordingVBO::Calls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

std::vector<RecordedVBOCall> RecordingVBO::CallsTo(const std::string& name) const
{
    std::vector<RecordedVBOCall> matching;
    // Walks over a copy and takes no lock here: Calls locks the mutex itself, and locking it twice
    // on one thread is not allowed.
    for (const RecordedVBOCall& call : Calls())
        if (call.name == name)
            matching.push_back(call);
    return matching;
}

int RecordingVBO::Count(const std::string& name) const
{
    return static_cast<int>(CallsTo(name).size());
}

void RecordingVBO::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
}
