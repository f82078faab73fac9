/*
 * Orders draws so that a run sharing channel assignments and renderer kind reaches the device as
 * one batch. Add compares each draw with the current run, flushes when it differs, then either
 * stores the draw or issues it on the spot. Flush picks the cheapest way to draw what is stored
 * and resets the run, so submission order is kept throughout.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Indexed by renderer kind.
BatchDrawFunction gBatchDrawFunctions[kRendererIntermediate + 1] = {};

// Render receives no matrix, so the world matrix must be on the device before it is called.
void DrawAtOnce(BaseRenderer& renderer, int subsetIndex, const ChannelAssigns& channels, const Matrix4x4f& xform, int xformType)
{
    GetGfxDevice().SetWorldMatrixWithType(xform, xformType);
    renderer.Render(subsetIndex, channels);
}
} // namespace

void SetBatchDrawFunction(RendererType type, BatchDrawFunction function)
{
    if (type >= 0 && type <= kRendererIntermediate)
        gBatchDrawFunctions[type] = function;
}

BatchRenderer::BatchRenderer()
{
    m_Entries.reserve(128);
}

void BatchRenderer::Add(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns* channels, const Matrix4x4f& xform,
                        int xformType)
{
    const int type = renderer->GetRendererType();
    if (channels != m_Channels || type != m_RendererType)
    {
        // Flush draws with the old channels and kind and then resets both fields, so it has to run
        // before they are overwritten.
        Flush();
        m_Channels = channels;
        m_RendererType = type;
    }

    const GfxDevice& device = GetGfxDevice();
    const bool batchable = !device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny() &&
                           (channels->GetTargetMap() & (1u << kVertexCompVertex)) != 0 &&
                           (type == kRendererMesh ||
                            (type == kRendererParticleSystem && renderer->GetParticleRenderMode() != kParticleRenderModeMesh));
    if (batchable)
    {
        BatchInstanceData& entry = m_Entries.emplace_back();
        entry.xform = xform;
        // Only the pointer is kept: the renderer must stay alive until the next Flush.
        entry.renderer = renderer;
        entry.subsetIndex = subsetIndex;
        entry.xformType = xformType;
        return;
    }
    // What was gathered was handed over earlier: it draws first.
    Flush();
    DrawAtOnce(*renderer, subsetIndex, *channels, xform, xformType);
}

void BatchRenderer::Flush()
{
    const size_t count = m_Entries.size();
    // A lone draw skips the multi-draw routine.
    if (count == 1)
    {
        const BatchInstanceData& entry = m_Entries[0];
        DrawAtOnce(*entry.renderer, entry.subsetIndex, *m_Channels, entry.xform, entry.xformType);
    }
    else if (count > 1)
    {
        if (BatchDrawFunction draw = gBatchDrawFunctions[m_RendererType])
        {
            draw(m_Entries.data(), count, *m_Channels);
        }
        else
        {
            for (const BatchInstanceData& entry : m_Entries)
                DrawAtOnce(*entry.renderer, entry.subsetIndex, *m_Channels, entry.xform, entry.xformType);
        }
    }
    m_Entries.clear();
    // With null channels the next Add starts a new run, even for the same assignments.
    m_Channels = nullptr;
    m_RendererType = 0;
}
