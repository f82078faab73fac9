#pragma once
// The vertex-lit render loop: draws one range of a camera's render queue with the "ALWAYS",
// "VERTEX", "VERTEXLM" and "VERTEXLMRGBM" passes only; lights go to the device as vertex lights,
// lightmaps as textures with a lightmap matrix; no shadows and no additive passes. A prepare phase
// builds per-entry records and a sorted pass list; a render phase sets state up once per run of
// equal states and hands the draws to the batch renderer. One per camera render loop; main thread.

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/ForwardRenderLoop.h"

#include <vector>

// Pass word bits of a VertexPassEntry.
enum
{
    kVertexPassIndexMask = 0xFF,
    kVertexPassFirstBit = 1u << 16,
    kVertexPassMultiBit = 1u << 17,
};

struct VertexPassEntry
{
    UInt32 entryIndex;
    UInt32 passWord;

    int GetPassIndex() const { return int(passWord & kVertexPassIndexMask); }
};

// What the last draw set up.
struct VertexDrawState
{
    int rendererType = -1;
    int transformType = -1;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int passIndex = -1;
    // The entry's light list: a count, then the references.
    const UInt8* lights = nullptr;
    int lightmapIndex = -1;
    Vector4f lightmapTilingOffset;

    static bool Equals(const VertexDrawState& a, const VertexDrawState& b);
};

// Whether a pass of the type (ShaderPassType) draws in the vertex-lit loop.
bool ShouldRenderVertexPass(UInt32 availableOptions, UInt32 requiredOptions, int passType, bool lightmapped, bool rgbm);

bool VertexOpaqueLess(const RenderQueue& queue, const VertexPassEntry& a, const VertexPassEntry& b);
bool VertexTransparentLess(const RenderQueue& queue, const VertexPassEntry& a, const VertexPassEntry& b);

// Set while the loop draws between queue changes; the OpenGL ES 1.1 device may skip texture
// combiner state it has already applied.
void SetVertexLitLoopActive();
void ClearVertexLitLoopActive();
bool IsVertexLitLoopActive();

class VertexLitRenderLoop
{
public:
    VertexLitRenderLoop();

    // Both phases for one range of the camera render loop.
    void Prepare(CameraRenderLoop& loop, RenderQueue& queue, bool opaque, bool linear);

    // The last prepared range (tests).
    const std::vector<VertexPassEntry>& GetPasses() const { return m_Passes; }
    const std::vector<ForwardObjectInfo>& GetObjectInfos() const { return m_Objects; }
    int GetStateChangeCount() const { return m_StateChanges; }

private:
    void Render(bool srgbWrite);
    void CallRenderables(int upToQueue);

    CameraRenderLoop* m_Loop = nullptr;
    RenderQueue* m_Queue = nullptr;
    std::vector<ForwardObjectInfo> m_Objects;
    std::vector<UInt8> m_LightBuffer;
    std::vector<UInt8> m_LightScratch;
    std::vector<VertexPassEntry> m_Passes;
    BatchRenderer m_BatchRenderer;
    int m_StateChanges = 0;
    std::multimap<int, Renderable*>::const_iterator m_RenderableWalk;
};
