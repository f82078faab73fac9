#pragma once
// The camera component (class 20): one point of view, where on its target it draws (a normalised
// viewport rectangle), what it draws (layers, depth order among cameras, clear mode) and into what
// (the screen or a render texture). Culling is Camera::Cull; drawing is Camera::RenderCulled.
// Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/CurrentCamera.h"

#include <memory>
#include <string>
#include <vector>

class IntermediateRenderer;
class RenderTexture;
class Shader;

enum CameraClearFlags
{
    kClearSkybox = 1,
    kClearSolidColor = 2,
    kClearDepthOnly = 3,
    kClearNothing = 4,
};

class Camera : public Behaviour, public RenderCamera
{
    REGISTER_DERIVED_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Camera(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Camera() override;

    void Reset() override;
    // Rendering path within -1..2; a perspective near plane of at least 0.01; far at least near + 0.01.
    void CheckConsistency() override;
    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    static void InitializeClass();

    // ---- Matrices ----
    Matrix4x4f GetWorldToCameraMatrix() const override;
    Matrix4x4f GetProjectionMatrix() const override;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Matrix4x4f CalculateProjectionMatrix(float nearPlane, float farPlane) const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    // From the matrix when a script set a projection with no off-diagonal term in its 3x3 block.
    float GetNear() const;
    float GetFar() const;

    // ---- Rectangles and aspect ----
    // Pixels of the target (texture, or the window with its origin unless excluded), clipped to it.
    Rectf GetPixelRect(bool windowOrigin) const;
    Rectf GetPixelRect() const override { return GetPixelRect(true); }
    Rectf GetScreenViewportRect() const override;
    void SetPixelRect(const Rectf& rect);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    void ResetAspect();
    void SetAspect(float aspect);
    float GetAspect() const { return m_Aspect; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }

    // ---- Properties ----
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float fov);
    float GetNearClipPlane() const { return m_NearClip; }
    void SetNear(float value);
    float GetFarClipPlane() const { return m_FarClip; }
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetDepth() const { return m_Depth; }
    // Re-sorts among the render manager's cameras at once when the camera is in its lists.
    void SetDepth(float depth);
    UInt32 GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(UInt32 mask) { m_CullingMask = mask; }
    UInt32 GetEventMask() const { return m_EventMask; }
    void SetEventMask(UInt32 mask) { m_EventMask = mask; }
    int GetClearFlags() const { return static_cast<int>(m_ClearFlags); }
    void SetClearFlags(int flags) { m_ClearFlags = static_cast<UInt32>(flags); }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kNumLayers]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool value) { m_LayerCullSpherical = value; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    bool IsHDR() const override { return m_HDRActive; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool value) { m_HDR = value; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    Vector3f GetPosition() const;

    // ---- Targets ----
    RenderTexture* GetTargetTexture() const;
    PPtr<RenderTexture> GetTargetTextureReference() const { return m_TargetTexture; }
    // Moves the camera between the off-screen and on-screen lists when it is in them.
    void SetTargetTexture(RenderTexture* texture) { SetTargetBuffers(texture, RenderSurfaceHandle(), RenderSurfaceHandle(), nullptr); }
    // A target texture, or without one explicit colour and depth buffers owned by a render texture
    // (or by a display when the owner is null). Nothing when unchanged.
    void SetTargetBuffers(RenderTexture* texture, RenderSurfaceHandle color, RenderSurfaceHandle depth, RenderTexture* owner);
    RenderSurfaceHandle GetTargetColorBuffer() const { return m_TargetColorBuffer; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    RenderTexture* GetTargetBuffersOwner() const { return m_TargetBuffersOwner; }
    // The buffers' display went away; a target texture stays.
    void ForgetTargetBuffers();
    void SetReplacementShader(PPtr<Shader> shader, const std::string& tag);
    void ResetReplacementShader();
    // The replacement shader set on the camera (null for none) and the tag ID of its tag (-1 for none).
    Shader* GetReplacementShader() const;
    int GetReplacementTagID() const;

    // ---- Points ----
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;

    void CopyFrom(const Camera& other);

    // ---- Culling and rendering ----
    // Empties the visible list; sends "OnPreCull"; culls when the camera is enabled and active,
    // or when forced.
    void Cull(bool forced, bool useOcclusion);
    void CalculateCullingSetup(CullingSetup& setup, bool useOcclusion) const;
    // A non-empty viewport and a finite, non-degenerate projection.
    bool IsValidForRendering() const;
    // Render flags of RenderCulled, SetupRender and Render.
    enum RenderFlag
    {
        kRenderFlagStandalone = 1,       // the after-scene layers even when the component is disabled
        kRenderFlagSetRenderTarget = 2,  // bind the target and set the viewport
        kRenderFlagPrepareImageFilters = 4,
        kRenderFlagDontRestoreState = 8, // on-demand render without saving and restoring device state
        kRenderFlagSecondaryTarget = 16, // the image filters' second intermediate texture as target
    };
    // Draws the visible list: target, matrices and shader values, "OnPreRender", clear, the render
    // path's loop, "OnPostRender", then the after-scene layers (flag 1: even when disabled).
    void RenderCulled(int flags, Shader* replacementShader, const std::string& replacementTag);
    // The clear and draw core of RenderCulled; messages are not sent when suppressed.
    void DrawScene(bool suppressMessages, Shader* replacementShader, const std::string& replacementTag);
    // Target, viewport, matrices and the camera's built-in shader values.
    void SetupRender(int flags);
    void SetCameraShaderProps();
    // Scripts' on-demand render: renderers updated, culled (even when disabled), drawn, device state
    // restored unless flag 8.
    void Render(int flags, Shader* replacementShader, const std::string& replacementTag);
    // Clears the render rectangle with the clear flags and background colour, then the skybox.
    void Clear();
    // Clears `rect` (pixels) as the clear flags ask: 1 skybox (depth only when one is present), 2 solid
    // colour, 3 depth only, 4 nothing.
    static void ClearViewport(int clearFlags, const Rectf& rect, const ColorRGBAf& color, bool skyboxPresent);
    // With clear flags 1 the skybox material drawn around the camera.
    void RenderSkybox();
    // An enabled Skybox component's material, else the render settings'; null for none.
    class Material* GetSkyboxMaterial() const;
    // This camera current and set up with flags 3.
    void SetupCurrent();
    // The six faces selected by the mask rendered into a cube render texture, or into a cube map
    // through a temporary texture; false (logged) when refused.
    bool RenderToCubemapRT(RenderTexture* texture, int faceMask);
    bool RenderToCubemapTexture(class Cubemap* cubemap, int faceMask);
    // The pixel rect, or the whole texture when drawing into an image filter texture.
    Rectf GetRenderRect() const;
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    // ---- Image filters (kept by the render loop's ImageFilters) ----
    void AddImageFilter(const struct ImageFilter& filter);
    void RemoveImageFilter(const struct ImageFilter& filter);
    // The camera draws into an image filter texture: it has filters (and the device does not
    // restrict anti-aliased filter textures at the quality level's anti-aliasing).
    bool UsesImageFilterTarget() const;
    // The camera draws straight into the screen without a filter texture: no filter texture needed,
    // no target texture or colour buffer, and a clear that keeps what is there.
    bool RendersIntoTarget(bool usesTarget) const;
    int GetCurrentCubeFace() const { return m_CurrentTargetFace; }
    bool IsRendering() const { return m_IsRendering; }
    // Inside its Cull or its render call, where the scripts' OnPreCull, OnPreRender and
    // OnPostRender run with the camera still in use below them.
    bool IsInRenderCall() const { return m_IsRendering || m_IsCulling; }
    // 0 vertex lit or 1 forward, from the camera's path (-1: the project's default).
    int CalculateRenderingPath() const;
    class CameraRenderLoop& GetRenderLoop();
    // Warnings for an HDR camera that will render without HDR buffers.
    void CheckHDRSupport() const;
    const VisibleList& GetVisibleList() const { return m_VisibleList; }
    std::vector<IntermediateRenderer*>& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers();
    Culler& GetCuller();
    void FlushCuller();

    void OnTransformChanged(int mask);
    void OnTransformChangedMessage(MessageData& data);

private:
    void UpdateDepthTextures();
    void RenderDepthTexture(RenderTexture*& slot, int format, Shader* shader, const ColorRGBAf& clearColor, const char* globalName);
    void ReleaseDepthTextures();

    void MarkProjectionDirty() { m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true; }
    void ReaddToRenderManagerIfListed();

    mutable Matrix4x4f m_WorldToCameraMatrix = Matrix4x4f::identity;
    mutable Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldToClipMatrix = Matrix4x4f::identity;
    std::unique_ptr<Culler> m_Culler;
    std::unique_ptr<class CameraRenderLoop> m_RenderLoop;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    PPtr<RenderTexture> m_TargetTexture;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    RenderSurfaceHandle m_TargetColorBuffer;
    RenderSurfaceHandle m_TargetDepthBuffer;
    RenderTexture* m_TargetBuffersOwner = nullptr;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    VisibleList m_VisibleList;
    std::vector<IntermediateRenderer*> m_IntermediateRenderers;
    UInt32 m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    UInt32 m_CullingMask = ~0u;
    UInt32 m_EventMask = ~0u;
    float m_Depth = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    int m_RenderingPath = -1;
    float m_LayerCullDistances[kNumLayers] = {};
    float m_Aspect = 1.0f;
    int m_TransparencySortMode = 0;
    int m_CurrentTargetFace = -1;
    int m_DepthTextureMode = 0;
    mutable bool m_DirtyWorldToCameraMatrix = true;
    mutable bool m_DirtyProjectionMatrix = true;
    mutable bool m_DirtyWorldToClipMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitAspect = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_HDRActive = false;
    bool m_IsRendering = false;
    bool m_IsCulling = false;
};

int RegisterClass_Camera();

// A display went away: every camera drawing into these buffers forgets them.
void DetachBuffersFromCameras(RenderSurfaceBase* colorBuffer, RenderSurfaceBase* depthBuffer);

// What the camera reads of the project's settings, installed by the player: the current quality
// level's anti-aliasing and the default rendering path (none: 0 and forward).
struct CameraSettingsHooks
{
    int (*getAntiAliasing)() = nullptr;
    int (*getDefaultRenderingPath)() = nullptr;
};
void SetCameraSettingsHooks(const CameraSettingsHooks& hooks);

// The current quality level's anti-aliasing through the hook (0 without one).
int GetQualityAntiAliasing();
const CameraSettingsHooks& GetCameraSettingsHooksRef();

// Draws the camera's GUI layer after its scene (installed by the GUI layer; none: nothing).
typedef void (*GUILayerRenderFunction)(Camera& camera);
void SetGUILayerRenderFunction(GUILayerRenderFunction function);
extern GUILayerRenderFunction gGUILayerRenderer;

// The terrains' cull for the camera being culled (the scripting host's managed cull, given the
// camera's culling mask); runs after "OnPreCull", before the culler, with the camera current. None:
// nothing.
typedef void (*TerrainCullFunction)(UInt32 cullingMask);
void SetTerrainCullFunction(TerrainCullFunction function);
