#pragma once
// Which mesh channel (source) feeds which vertex input (target) for one draw.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Mesh channels, the sources.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTangent = 5,
    kShaderChannelCount = 6,
};

// Vertex inputs, the targets.
enum VertexComponent
{
    kVertexCompNone = -1,
    kVertexCompVertex = 1,
    kVertexCompColor = 2,
    kVertexCompNormal = 3,
    kVertexCompTexCoord = 4,   // all texture coordinates (expanded per stage when applied)
    kVertexCompTexCoord0 = 5,  // 5-12: texture coordinate sets 0-7
    kVertexCompTexCoord7 = 12,
    kVertexCompAttrib0 = 13,   // 13-28: further vertex inputs
    kVertexCompCount = 29,
};

class ChannelAssigns
{
public:
    // Binds nothing and counts as standard.
    ChannelAssigns();

    // Sets the target's source and or's both bits in; the record stays standard only while every
    // pair bound is a standard one.
    void Bind(ShaderChannel source, VertexComponent target);
    // Clears the target bit and its entry (the source bit stays), then recomputes the standard flag.
    void Unbind(VertexComponent target);

    UInt32 GetTargetMap() const { return targetMap; }
    UInt32 GetSourceMap() const { return sourceMap; }
    ShaderChannel GetSourceForTarget(VertexComponent target) const { return static_cast<ShaderChannel>(channels[target]); }
    // Every bound target takes its standard source (position to 1, colour 2, normal 3, uv0 5,
    // uv1 6, tangent 7).
    bool IsDirectlyWired() const { return directlyWired; }

    // What "Bind" statements accept: further inputs 13-28 from any source, the pairs vertex to 1,
    // normal to 3 and colour to 2, or texture coordinates and tangents to the texture inputs 4-12.
    static bool IsValidBinding(int source, int target);

    // The standard target of a source, kVertexCompNone for none.
    static VertexComponent GetStandardTarget(ShaderChannel source);

private:
    void RecalculateIsDirectlyWired();

    UInt32 targetMap;
    UInt32 sourceMap;
    signed char channels[kVertexCompCount];
    bool directlyWired;
};
