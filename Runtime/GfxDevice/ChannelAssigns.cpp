/*
 * Keeps a source for each vertex input, bit masks of the bound targets and sources, and a flag
 * telling whether the bindings are all standard. Bind updates the flag step by step, while Unbind
 * recounts it from what is left.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"

ChannelAssigns::ChannelAssigns() : targetMap(0), sourceMap(0), directlyWired(true)
{
    for (signed char& channel : channels)
        channel = kShaderChannelNone;
}

VertexComponent ChannelAssigns::GetStandardTarget(ShaderChannel source)
{
    switch (source)
    {
    case kShaderChannelVertex: return kVertexCompVertex;
    case kShaderChannelNormal: return kVertexCompNormal;
    case kShaderChannelColor: return kVertexCompColor;
    case kShaderChannelTexCoord0: return kVertexCompTexCoord0;
    case kShaderChannelTexCoord1: return static_cast<VertexComponent>(kVertexCompTexCoord0 + 1);
    case kShaderChannelTangent: return static_cast<VertexComponent>(kVertexCompTexCoord0 + 2);
    default: return kVertexCompNone;
    }
}

void ChannelAssigns::Bind(ShaderChannel source, VertexComponent target)
{
    if (source < 0 || source >= kShaderChannelCount || target < 0 || target >= kVertexCompCount)
        return;
    // Binding texture coordinate set 0 (source 3) to target 5 stores 3 in channels[5], sets target
    // bit 5 and source bit 3, and keeps the flag.
    channels[target] = static_cast<signed char>(source);
    targetMap |= 1u << target;
    sourceMap |= 1u << source;
    // Once cleared, the flag stays cleared through later binds; only the recount in Unbind can
    // raise it again.
    if (directlyWired)
        directlyWired = GetStandardTarget(source) == target;
}

void ChannelAssigns::Unbind(VertexComponent target)
{
    if (target < 0 || target >= kVertexCompCount)
        return;
    targetMap &= ~(1u << target);
    channels[target] = kShaderChannelNone;
    RecalculateIsDirectlyWired();
}

void ChannelAssigns::RecalculateIsDirectlyWired()
{
    directlyWired = true;
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        // The mask is tested first because an unbound entry holds -1, which would count as
        // non-standard. With no target bound the flag ends up true.
        if ((targetMap & (1u << target)) && GetStandardTarget(static_cast<ShaderChannel>(channels[target])) != target)
        {
            directlyWired = false;
            return;
        }
    }
}

bool ChannelAssigns::IsValidBinding(int source, int target)
{
    // The source is not looked at here, so even -1 is accepted for these inputs.
    if (target >= kVertexCompAttrib0 && target < kVertexCompCount)
        return true;
    if ((source == kShaderChannelVertex && target == kVertexCompVertex) || (source == kShaderChannelNormal && target == kVertexCompNormal) ||
        (source == kShaderChannelColor && target == kVertexCompColor))
        return true;
    return source >= kShaderChannelTexCoord0 && source <= kShaderChannelTangent && target >= kVertexCompTexCoord && target <= kVertexCompTexCoord7;
}
