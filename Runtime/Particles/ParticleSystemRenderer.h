#pragma once
// The renderer of a particle system (class 199, renderer kind 7). For now it is the renderer base
// alone: materials, enabling and scene membership; it draws nothing. Main thread only.

#include "Runtime/Camera/Renderer.h"

class ParticleSystemRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
};

int RegisterClass_ParticleSystemRenderer();
