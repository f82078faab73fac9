#include "Runtime/Particles/ParticleSystemRenderer.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
{
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns&)
{
}

IMPLEMENT_CLASS(ParticleSystemRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)
