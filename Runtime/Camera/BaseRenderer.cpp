#include "Runtime/Camera/BaseRenderer.h"

BaseRenderer::BaseRenderer(RendererType type) : m_RendererType(static_cast<UInt8>(type))
{
}

BaseRenderer::~BaseRenderer() = default;
