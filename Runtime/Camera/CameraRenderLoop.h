#pragma once
// A camera's render-path dispatch: the visible list turned into an opaque and a transparent render
// queue (one entry per renderer material, replacement shaders chosen by tag on the way), each drawn
// through the loop of the camera's rendering path; and the simpler drawer of a visible list with one
// replacement shader (depth textures). One per camera; main thread only.

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/Matrix4x4.h"

#include <memory>
#include <string>
#include <vector>

class Camera;
class ForwardRenderLoop;
class VertexLitRenderLoop;
class Material;
class RenderTexture;
class Shader;

// Rendering paths of CameraRenderLoop::Render.
enum RenderingPath
{
    kRenderPathVertexLitLoop = 0,
    kRenderPathForwardLoop = 1,
    kRenderPathPrePassLoop = 2,
};

// Materials of this queue and below draw in the opaque range.
const int kOpaqueQueueLast = 2500;
const int kQueueRangeSplit = 2501;
const int kQueueRangeEnd = 5000;

struct RenderQueueEntry
{
    Material* material = nullptr;
    SInt16 queue = 0;
    UInt16 subsetIndex = 0;
    SInt16 subShaderIndex = -1; // -1: the shader's own choice
    UInt16 materialIndex = 0;
    UInt16 lightmapIndex = 255;
    int staticBatchIndex = 0;
    float sortDistance = 0.0f; // larger is nearer
    float viewDepth = 0.0f;
    const VisibleItem* node = nullptr;
    Shader* shader = nullptr;
};
typedef std::vector<RenderQueueEntry> RenderQueue;

class CameraRenderLoop
{
public:
    explicit CameraRenderLoop(Camera& camera);
    ~CameraRenderLoop();
    CameraRenderLoop(const CameraRenderLoop&) = delete;
    CameraRenderLoop& operator=(const CameraRenderLoop&) = delete;

    // Builds the queues and draws the opaque range, the skybox and opaque image filters, then the
    // transparent range. Path 2 is refused for the opaque range (logged each time).
    void Render(int renderingPath, const VisibleList& visible, bool skipRenderables, Shader* replacementShader,
                const std::string& replacementTag);
    // The camera's context and both queues from the visible list (the first half of Render).
    void BuildQueues(const VisibleList& visible, bool skipRenderables, Shader* replacementShader, const std::string& replacementTag);
    // The grab textures and what image filters still hold.
    void ReleaseTemporaryTextures();
    // Runs the opaque (after the opaque range) or the final (after the camera) image filter list
    // into the target texture; after the opaque list the camera goes on drawing into the texture
    // the filters wrote.
    void ApplyImageFilters(RenderTexture* targetTexture, bool opaque);
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    Camera& GetCamera() const { return *m_Camera; }
    const RenderQueue& GetOpaqueQueue() const { return m_OpaqueQueue; }
    const RenderQueue& GetTransparentQueue() const { return m_TransparentQueue; }
    const Matrix4x4f& GetWorldToCamera() const { return m_WorldToCamera; }
    const ShadowCullData& GetShadowCullData() const { return m_ShadowCullData; }
    // Shadow maps write their cascade record into it.
    ShadowCullData& GetShadowCullData() { return m_ShadowCullData; }
    bool GetSkipRenderables() const { return m_SkipRenderables; }
    bool HasReplacementShader() const { return m_HasReplacementShader; }
    int GetQueueStart() const { return m_QueueStart; }
    int GetQueueEnd() const { return m_QueueEnd; }
    ForwardRenderLoop& GetForwardLoop() { return *m_ForwardLoop; }
    VertexLitRenderLoop& GetVertexLitLoop() { return *m_VertexLitLoop; }

private:
    Camera* m_Camera;
    Matrix4x4f m_WorldToCamera;
    RectInt m_RenderRect;
    Vector3f m_CameraPosition;
    bool m_SortByViewAxis = false;
    bool m_SkipRenderables = false;
    bool m_HasReplacementShader = false;
    int m_QueueStart = 0;
    int m_QueueEnd = 0;
    ShadowCullData m_ShadowCullData;
    Shader* m_ReplacementShader = nullptr;
    int m_ReplacementTagID = -1;
    bool m_HasReplacementTag = false;
    RenderQueue m_OpaqueQueue;
    RenderQueue m_TransparentQueue;
    std::unique_ptr<ForwardRenderLoop> m_ForwardLoop;
    std::unique_ptr<VertexLitRenderLoop> m_VertexLitLoop;
    ImageFilters m_ImageFilters;
};

// Draws the visible list with the shader: without a tag every material with its first subshader,
// with a tag only materials whose shader's value of it the replacement shader also lists; sorted by
// subshader, then nearest first.
void RenderWithReplacementShader(const VisibleList& visible, Shader* shader, const std::string& replacementTag);

// The replacement subshader for a material's shader: 0 without a tag; with one the first subshader
// of the replacement shader having the material shader's value; -1 when none (not drawn).
int FindReplacementSubShader(Shader& replacement, Shader& materialShader, int tagID, bool hasTag);
