/*
 * Orders the four render-state descriptors by comparing tuples of their fields, so they can serve
 * as keys of an ordered lookup.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <tuple>

namespace
{
auto Key(const GfxBlendState& s)
{
    // The tuple holds references, so it must not outlive the descriptor. The first differing field
    // decides: with equal srcBlend, dstBlend 0 sorts before 1 whatever follows. A field left out
    // here would make descriptors that differ only in it count as equal.
    return std::tie(s.srcBlend, s.dstBlend, s.srcBlendAlpha, s.dstBlendAlpha, s.blendOp, s.blendOpAlpha,
                    s.renderTargetWriteMask, s.alphaTest, s.alphaToMask);
}
auto Key(const GfxDepthState& s)
{
    return std::tie(s.depthWrite, s.depthFunc);
}
auto Key(const GfxStencilState& s)
{
    return std::tie(s.stencilEnable, s.readMask, s.writeMask, s.stencilFuncFront, s.stencilFailOpFront,
                    s.stencilZFailOpFront, s.stencilPassOpFront, s.stencilFuncBack, s.stencilFailOpBack,
                    s.stencilZFailOpBack, s.stencilPassOpBack);
}
auto Key(const GfxRasterState& s)
{
    return std::tie(s.cullMode, s.depthBias, s.slopeScaledDepthBias);
}
} // namespace

bool operator<(const GfxBlendState& a, const GfxBlendState& b) { return Key(a) < Key(b); }
bool operator<(const GfxDepthState& a, const GfxDepthState& b) { return Key(a) < Key(b); }
bool operator<(const GfxStencilState& a, const GfxStencilState& b) { return Key(a) < Key(b); }
bool operator<(const GfxRasterState& a, const GfxRasterState& b) { return Key(a) < Key(b); }
