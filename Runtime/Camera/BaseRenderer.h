#pragma once
// The interface every drawable thing reaches the render loops through. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ChannelAssigns;

// The concrete kind of a renderer, given by its constructor.
enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererCloth = 3,
    kRendererLegacyParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererIntermediate = 8,
};

// The particle system renderer's render mode that draws a mesh per particle.
const int kParticleRenderModeMesh = 4;

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws one subset with the current pass; `channels` binds the pass's inputs.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RendererType); }
    // A particle system renderer's render mode (kParticleRenderModeMesh draws meshes); 0 for
    // every other kind.
    int GetParticleRenderMode() const { return m_ParticleRenderMode; }

protected:
    UInt8 m_RendererType;
    int m_ParticleRenderMode = 0;
};
