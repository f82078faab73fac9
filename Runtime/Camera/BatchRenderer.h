#pragma once
// The collector through which a render loop hands over its draws: consecutive draws of one pass
// setup and one renderer kind are gathered and drawn together by that kind's multi-draw routine,
// which merges them through the device's batching; other draws happen at once, in order. One
// per render loop; main thread only.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>
#include <vector>

class ChannelAssigns;

// One gathered draw.
struct BatchInstanceData
{
    Matrix4x4f xform;
    BaseRenderer* renderer = nullptr;
    int subsetIndex = 0;
    int xformType = 0; // 1 uniform scale, 2 non-uniform scale, 4 odd negative scale
};

// Draws several gathered draws of one renderer kind with one channel assignment.
typedef void (*BatchDrawFunction)(const BatchInstanceData* entries, size_t count, const ChannelAssigns& channels);

// Installs a renderer kind's multi-draw routine (the mesh renderer's and the particle system
// renderer's, at their class registration); null removes it. A kind without one draws its gathered
// draws one by one.
void SetBatchDrawFunction(RendererType type, BatchDrawFunction function);

class BatchRenderer
{
public:
    BatchRenderer();

    // Gathers the draw, or draws it at once when it cannot be batched (texture coordinates
    // generated from positions or normals, no vertex input bound, or a renderer kind other than
    // mesh renderers and particle system renderers not drawing meshes). Flushes first when the
    // channel assignments or the renderer kind change, and before a draw made at once.
    void Add(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns* channels, const Matrix4x4f& xform, int xformType);
    // Draws what was gathered and empties the collector. Called whenever what the gathered draws
    // share changes (lights, render queue, pass state) and at the end of a loop.
    void Flush();

    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    // Starts with room for 128 draws; grows by doubling and keeps its capacity when flushed.
    std::vector<BatchInstanceData> m_Entries;
    const ChannelAssigns* m_Channels = nullptr;
    int m_RendererType = 0;
};
