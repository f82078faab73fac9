#pragma once
// What the device's batching takes from meshes: index runs appended to a batch (joining triangle
// strips into one strip) and mesh vertices transformed into a dynamic chunk. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Matrix4x4f;
struct VertexUploadData;
struct BatchVertexSource;

// Indices that `count` indices add to a batch already holding `written`: in a triangle-strip batch
// a strip after the first starts with two joining indices (the previous last index and its own
// first, two degenerate triangles), and a strip of odd length ends with its last index repeated so
// that every strip starts with the same winding. Other batches add the indices as they are.
UInt32 GetBatchIndexCount(UInt32 written, UInt32 count, bool triangleStrip);

// Writes the indices after the `written` ones at `dest` (which has room for GetBatchIndexCount
// more) and answers how many it added.
UInt32 AppendBatchIndices(UInt16* dest, UInt32 written, const UInt16* source, UInt32 count, bool triangleStrip);
// The same with every index shifted by `offset` in 16-bit arithmetic (a mesh's first vertex moving
// to where its vertices land in the batch).
UInt32 CopyBatchIndicesWithOffset(UInt16* dest, UInt32 written, const UInt16* source, UInt32 count, bool triangleStrip,
                                  UInt16 offset);

// The channels of `channelMask` that the vertex data holds.
UInt32 GetBatchSourceChannels(const VertexUploadData& vertices, UInt32 channelMask);
// Where the vertex data holds the channels of `channelMask` (addresses only with vertex memory).
void PrepareBatchVertexSource(const VertexUploadData& vertices, UInt32 channelMask, BatchVertexSource& source);
// Whether two vertex data blocks lie at the same place with the same layout (a source prepared for
// one serves the other).
bool IsSameBatchVertexLayout(const VertexUploadData& a, const VertexUploadData& b);

// Transforms vertexCount vertices from firstVertex of the vertex data into `output`, packed in
// channel order, for the channels of channelMask that the data holds (TransformVertices). Answers
// the bytes each output vertex takes. The data must hold firstVertex + vertexCount vertices.
UInt32 TransformBatchVertices(const VertexUploadData& vertices, UInt32 channelMask, UInt32 firstVertex, UInt32 vertexCount,
                              const Matrix4x4f& matrix, void* output);
// The same from a prepared source; 0 (nothing written) when the source has no positions.
UInt32 TransformBatchVertices(const BatchVertexSource& source, UInt32 firstVertex, UInt32 vertexCount, const Matrix4x4f& matrix,
                              void* output);
