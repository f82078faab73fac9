#pragma once
// Vertex data of meshes: the CPU-side vertex transform that dynamic batching writes its chunks
// with. Any thread; the caller keeps the sources unchanged while it runs.

#include "Runtime/GfxDevice/ChannelAssigns.h"

class Matrix4x4f;

// One source channel: its first vertex and the bytes between vertices. A null pointer: absent.
struct StridedVertexChannel
{
    const void* data = nullptr;
    UInt32 stride = 0;
};

// Transforms vertexCount vertices into `output`, each packed in channel order with only the
// present channels: the position through the matrix as a point (3 floats); the normal through the
// upper 3x3, times 1 / the length of the matrix's first column (times 1 when that length is
// 0.000001 or less), not renormalised (3 floats); the colour copied (4 bytes); texture sets 0 and
// 1 copied (2 floats each); the tangent's xyz as the normal and its w copied (4 floats).
// `sources` is indexed by shader channel; the position must be present. `channelsOutsideStream0`
// tells that some channel is stored in another stream than the position: the strided loop here
// serves every layout, the flag is for faster paths that need a single interleaved stream.
void TransformVertices(const StridedVertexChannel sources[kShaderChannelCount], void* output, const Matrix4x4f& matrix,
                       UInt32 vertexCount, bool channelsOutsideStream0);

// Bytes one output vertex of TransformVertices takes for the present channels.
UInt32 GetTransformedVertexSize(const StridedVertexChannel sources[kShaderChannelCount]);
