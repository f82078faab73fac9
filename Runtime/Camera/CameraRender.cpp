// Camera rendering: the render of a culled camera, its target and shader-value set-up, clearing,
// on-demand and cube-map rendering, and depth textures.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/CameraTransform.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// A built-in value's index by name, for callers that keep it (the table of names is fixed); -1
// when there is none.
int BuiltinVectorIndex(const char* name)
{
    int index = -1;
    // The index counts just when the lookup reports success, so a name missing from the table
    // gives -1 whatever the call left in `index`.
    return IsVectorBuiltinParam(name, &index) ? index : -1;
}

int BuiltinMatrixIndex(const char* name)
{
    int index = -1;
    return IsMatrixBuiltinParam(name, &index) ? index : -1;
}

void SetBuiltinVectorAt(BuiltinShaderParamValues& params, int index, const Vector4f& value)
{
    // An index of -1 means the name is not a built-in vector, and the value is dropped instead of
    // being written outside the table.
    if (index >= 0)
        params.SetVectorParam(index, value);
}

// Turns one sRGB channel into linear light: a straight segment up to 0.04045, then the offset
// power curve, so 0.5 becomes (0.555 / 1.055) ^ 2.4, about 0.214. From 1 upwards a plain power
// takes over, which still gives 1 at 1 and lets brighter values pass unclamped: 2 becomes about
// 5.28.
float SRGBToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

ShaderKeyword SoftParticlesKeyword()
{
    // The keyword is looked up on the first call and kept, since UpdateDepthTextures needs it for
    // each camera render.
    static const ShaderKeyword keyword = ShaderKeywords::GetKeywordIndex("SOFTPARTICLES_ON");
    return keyword;
}

// The rectangle as the device wants it for the bound target.
RectInt FlipForTarget(const Rectf& rect)
{
    RectInt r = RoundToRectInt(rect);
    GfxDevice& device = GetGfxDevice();
    if (!device.UsesBottomLeftOrigin())
    {
        // The height given to the flip is the top edge of the viewport the device has at this
        // moment: a viewport with y 100 and height 500 gives 600. The result therefore depends on
        // what was bound and set before the call.
        int viewport[4] = {};
        device.GetViewport(viewport);
        FlipRectForScreen(r, viewport[1] + viewport[3]);
    }
    return r;
}

// The device state an on-demand render puts back: viewport, active render texture, current camera,
// matrices.
struct DeviceStateSaver
{
    // Takes the snapshot on construction, so it must be built before the caller changes the
    // current camera or the target. Nothing is put back on destruction: a caller that skips
    // Restore() keeps the new state, which is how Render honours flag 8.
    DeviceStateSaver()
    {
        GfxDevice& device = GetGfxDevice();
        device.GetViewport(viewport);
        active = RenderTexture::GetActive();
        RenderManager* manager = GetRenderManagerPtr();
        camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
        world = Matrix4x4f(device.GetWorldMatrix());
        view = Matrix4x4f(device.GetViewMatrix());
        projection = Matrix4x4f(device.GetProjectionMatrix());
    }
    void Restore()
    {
        GfxDevice& device = GetGfxDevice();
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->SetCurrentCamera(camera);
        // Flag 0 binds no target but recomputes the saved camera's current target texture and HDR
        // state. It also overwrites the device's projection and view matrices, so the saved ones
        // have to be set after it.
        if (camera != nullptr)
            camera->SetupRender(0);
        // The target comes before the viewport, so that the saved rectangle is the last one set
        // for it.
        RenderTexture::SetActive(active);
        device.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
        device.SetProjectionMatrix(projection);
        // The shader values are set once more with the saved target bound again, because the sign
        // in _ProjectionParams is read from the device's auxiliary flag at the time of the call.
        if (camera != nullptr)
            camera->SetCameraShaderProps();
    }
    int viewport[4] = {};
    RenderTexture* active = nullptr;
    Camera* camera = nullptr;
    Matrix4x4f world, view, projection;
};

// Begins a device frame when none is open; false when the device is in an invalid state.
struct DeviceFrameScope
{
    DeviceFrameScope()
    {
        GfxDevice& device = GetGfxDevice();
        // An on-demand render may start inside a frame that is already open. `began` records who
        // opened it, so a nested scope leaves the outer frame running and the destructor ends just
        // the frame this scope started.
        if (!device.IsInsideFrame())
        {
            device.BeginFrame();
            began = true;
        }
        // Read after BeginFrame, so it describes the state of the device inside the frame. Callers
        // must test it before drawing.
        valid = device.IsValidState();
    }
    ~DeviceFrameScope()
    {
        if (began)
            GetGfxDevice().EndFrame();
    }
    bool began = false;
    bool valid = true;
};
} // namespace

CameraRenderLoop& Camera::GetRenderLoop()
{
    // Created on first use. The const methods test m_RenderLoop for null instead of calling this,
    // so a camera that has needed no loop yet simply counts as having no image filters.
    if (!m_RenderLoop)
        m_RenderLoop = std::make_unique<CameraRenderLoop>(*this);
    return *m_RenderLoop;
}

Rectf Camera::GetRenderRect() const
{
    RenderTexture* current = m_CurrentTargetTexture;
    // An image filter texture holds this camera's picture alone, so drawing starts at its corner:
    // a camera whose pixel rect starts at x 400 on the screen still draws from x 0 there. For the
    // camera's own target, or with no current texture, the pixel rect applies.
    if (current != nullptr && current != GetTargetTexture() && m_RenderLoop)
    {
        const ImageFilters& filters = m_RenderLoop->GetImageFilters();
        if (current == filters.GetFirstTarget() || current == filters.GetSecondTarget())
            return Rectf(0.0f, 0.0f, float(current->GetDataWidth()), float(current->GetDataHeight()));
    }
    return GetPixelRect(true);
}

bool Camera::IsValidForRendering() const
{
    const Rectf& n = m_NormalizedViewPortRect;
    if (n.width <= 1.0e-5f || n.height <= 1.0e-5f)
        return false;
    // Rejects a rectangle that lies wholly outside the 0..1 target. With x -0.5 and width 0.5 the
    // right edge is 0 and nothing would show; with width 0.6 a strip of 0.1 remains and the camera
    // is accepted.
    if (n.x >= 1.0f || n.x + n.width <= 0.0f || n.y >= 1.0f || n.y + n.height <= 0.0f)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    // A perspective projection divides by depth and needs a near plane in front of the eye. An
    // orthographic one may start at or behind the camera, so zero and negative values pass there.
    if (!m_Orthographic && m_NearClip <= 0.0f)
        return false;
    // The size or angle that sets the projection's scale must not be close to zero. The test takes
    // the absolute value, so a negative one is accepted.
    if (std::fabs(m_Orthographic ? m_OrthographicSize : m_FieldOfView) < 1.0e-6f)
        return false;
    return true;
}

int Camera::CalculateRenderingPath() const
{
    const CameraSettingsHooks& hooks = GetCameraSettingsHooksRef();
    int path = m_RenderingPath;
    // The default is resolved first, so whatever the hook returns goes through the same two
    // reductions below. With path -1, no hook and shader level 10, the path goes from -1 to 1 and
    // then to 0.
    if (path == -1)
        path = hooks.getDefaultRenderingPath != nullptr ? hooks.getDefaultRenderingPath() : 1;
    // Path 2 has no loop of its own here and is drawn as forward, which in turn falls back to
    // vertex lit when the device lacks shader level 20 or GLSL.
    if (path == 2)
        path = 1;
    if (path == 1 && !(gGraphicsCaps.shaderLevel >= 20 && gGraphicsCaps.hasGLSL))
        path = 0;
    return path;
}

// Publishes the camera's position, planes, time and matrices to shaders. SetupRender calls it
// last, and DeviceStateSaver::Restore calls it again; it binds nothing, so it may be repeated
// whenever the camera, its target or the auxiliary flag has changed.
void Camera::SetCameraShaderProps()
{
    // Set every frame: the built-in indices are looked up once.
    static const int cameraPosition = BuiltinVectorIndex("_WorldSpaceCameraPos");
    static const int projectionParams = BuiltinVectorIndex("_ProjectionParams");
    static const int screenParams = BuiltinVectorIndex("_ScreenParams");
    static const int zBufferParams = BuiltinVectorIndex("_ZBufferParams");
    static const int timeIndex = BuiltinVectorIndex("_Time");
    static const int sinTime = BuiltinVectorIndex("_SinTime");
    static const int cosTime = BuiltinVectorIndex("_CosTime");
    static const int piTime = BuiltinVectorIndex("_PiTime");
    static const int deltaTime = BuiltinVectorIndex("ilvar_DeltaTime");
    static const int colorSpaceGrey = BuiltinVectorIndex("ilvar_ColorSpaceGrey");
    static const int worldToCamera = BuiltinMatrixIndex("_WorldToCamera");
    static const int cameraToWorld = BuiltinMatrixIndex("_CameraToWorld");
    static const int clipPlanes[kPlaneFrustumNum] = {
        BuiltinVectorIndex("ilvar_CameraWorldClipPlanes0"), BuiltinVectorIndex("ilvar_CameraWorldClipPlanes1"),
        BuiltinVectorIndex("ilvar_CameraWorldClipPlanes2"), BuiltinVectorIndex("ilvar_CameraWorldClipPlanes3"),
        BuiltinVectorIndex("ilvar_CameraWorldClipPlanes4"), BuiltinVectorIndex("ilvar_CameraWorldClipPlanes5")};
    const FastPropertyName reflectionName("_Reflection");

    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const Vector3f position = GetPosition();
    SetBuiltinVectorAt(params, cameraPosition, Vector4f(position.x, position.y, position.z, 0.0f));
    const float nearPlane = GetNear();
    const float farPlane = GetFar();
    SetBuiltinVectorAt(params, projectionParams, Vector4f(device.GetAuxiliaryFlag() ? -1.0f : 1.0f, nearPlane, farPlane, 1.0f / farPlane));
    const Rectf pixels = GetPixelRect(true);
    // The last two components are one plus the size of a pixel, so a width of 800 gives 1.00125
    // and a shader gets the pixel size by subtracting 1.
    SetBuiltinVectorAt(params, screenParams, Vector4f(pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height));
    // These factors undo the depth buffer's curve: 1 / (x * d + y) is depth as a fraction of the
    // far plane, and 1 / (z * d + w) is depth in world units. Near 1 and far 100 give (-99, 100,
    // -0.99, 1), so d = 0 yields 0.01 and 1, and d = 1 yields 1 and 100.
    const float ratio = farPlane / nearPlane;
    SetBuiltinVectorAt(params, zBufferParams, Vector4f(1.0f - ratio, ratio, (1.0f - ratio) / farPlane, ratio / farPlane));

    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the time stands at 0, and the values derived from it are still
    // defined.
    const float t = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    SetBuiltinVectorAt(params, timeIndex, Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f));
    SetBuiltinVectorAt(params, sinTime, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    SetBuiltinVectorAt(params, cosTime, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    const float pi = 3.14159265f;
    // Each multiple is wrapped to below pi on the CPU, so the numbers stay small however long the
    // program has run.
    SetBuiltinVectorAt(params, piTime, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)));
    // The clamp keeps the reciprocals below finite, between 5 and 200. A step of 0, as when there
    // is no time manager, is published as 0.005 and 200.
    const float dt = std::clamp(time != nullptr ? time->GetDeltaTime() : 0.0f, 0.005f, 0.2f);
    const float smooth = std::clamp(time != nullptr ? time->GetSmoothDeltaTime() : 0.0f, 0.005f, 0.2f);
    SetBuiltinVectorAt(params, deltaTime, Vector4f(dt, 1.0f / dt, smooth, 1.0f / smooth));
    // Middle grey in the active colour space. 0.5260664 is (0.5 + 0.055) / 1.055, so the power
    // gives the linear value of sRGB 0.5, about 0.214, as SRGBToLinear would.
    const float grey = GetActiveColorSpace() == kLinearColorSpace ? std::pow(0.5260664f, 2.4f) : 0.5f;
    SetBuiltinVectorAt(params, colorSpaceGrey, Vector4f(grey, grey, grey, 0.5f));

    // The rotation of the camera, mirrored in y.
    Matrix4x4f rotation = GetCameraToWorldMatrix();
    for (int c = 0; c < 3; ++c)
    {
        // Dividing each axis by its length removes scale from the matrix: a column (0, 2, 0)
        // becomes (0, 1, 0). An axis of almost no length is left as it is, since dividing by it
        // would blow up.
        Vector3f column(rotation.Get(0, c), rotation.Get(1, c), rotation.Get(2, c));
        const float length = Magnitude(column);
        if (length > 1.0e-6f)
            column = column / length;
        for (int r = 0; r < 3; ++r)
            rotation.Get(r, c) = column[r];
    }
    // The matrix is meant for directions, so the camera's position is taken out.
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    // The mirror stands on the right and so acts first: y is negated in the camera's space, and
    // the result is then turned into world space.
    const Matrix4x4f reflection = rotation * mirror;
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
        globals->SetValueArray(reflectionName, 16, reflection.GetPtr());

    // Both matrices are fetched again here. The normalised copy above served _Reflection alone,
    // and these keep any scale and the translation.
    if (worldToCamera >= 0)
        params.SetMatrixParam(worldToCamera, GetWorldToCameraMatrix());
    if (cameraToWorld >= 0)
        params.SetMatrixParam(cameraToWorld, GetCameraToWorldMatrix());
    Plane planes[kPlaneFrustumNum];
    // The planes come from the combined matrix and not from the field of view and clip distances,
    // so a view or projection set by a script is reflected in them. Each goes out with its normal
    // in xyz and its distance in w.
    ExtractProjectionPlanes(GetWorldToClipMatrix(), planes);
    for (int i = 0; i < kPlaneFrustumNum; ++i)
        SetBuiltinVectorAt(params, clipPlanes[i], Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}

// Chooses where the camera draws, optionally binds it, then sends matrices and shader values. HDR
// is settled first because the image filters prepare their textures from it, and the filters are
// prepared before their textures are picked as the target. Without flag 2 the device's target and
// viewport stay as the caller left them.
void Camera::SetupRender(int flags)
{
    GfxDevice& device = GetGfxDevice();
    const int antiAliasing = GetQualityAntiAliasing();
    const int hdrFormat = device.GetDefaultHDRRTFormat();
    // The format's range is checked before it indexes the support table, so a device that reports
    // no HDR format simply turns HDR off. Quality-level anti-aliasing turns it off as well.
    m_HDRActive = m_HDR && hdrFormat >= 0 && hdrFormat < kRTFormatCount && gGraphicsCaps.supportsRenderTextureFormat[hdrFormat] &&
                  antiAliasing == 0;

    const bool usesFilterTarget = UsesImageFilterTarget();
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
        GetRenderLoop().GetImageFilters().Prepare(usesFilterTarget, m_HDRActive);
    // Null stays when the camera draws straight into the screen. Otherwise a filter texture takes
    // precedence over the camera's own target texture, and with neither the result is null again,
    // meaning explicit buffers or the screen.
    m_CurrentTargetTexture = nullptr;
    if (!RendersIntoTarget(usesFilterTarget))
    {
        RenderTexture* intermediate = nullptr;
        if (m_RenderLoop)
        {
            const ImageFilters& filters = m_RenderLoop->GetImageFilters();
            intermediate = (flags & kRenderFlagSecondaryTarget) != 0 ? filters.GetSecondTarget() : filters.GetFirstTarget();
        }
        m_CurrentTargetTexture = intermediate != nullptr ? intermediate : GetTargetTexture();
    }

    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // The manager is given the pixel rect in the real target even while the camera draws into
        // a filter texture. The device viewport set further down follows GetRenderRect and can
        // differ from it.
        const RectInt r = RoundToRectInt(GetPixelRect(true));
        RectIntViewport viewport;
        viewport.x = r.x;
        viewport.y = r.y;
        viewport.width = int(r.width);
        viewport.height = int(r.height);
        manager->SetCurrentViewport(viewport);
    }

    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        RenderTexture* target = m_CurrentTargetTexture;
        if (target != nullptr && !target->IsCreated())
            target->Create();
        if (target != nullptr)
        {
            // The cube face is packed into the flags from bit 1 up: its low two bits go to bits 1
            // and 2, its third bit to bit 3. Face 5 gives 2 | 8 = 10. Textures that are not cubes,
            // and a face of -1, give 0.
            const int faceFlags = target->GetDimension() == kTexDimCUBE && m_CurrentTargetFace >= 0 ? ((m_CurrentTargetFace & 3) << 1) | (m_CurrentTargetFace & 4 ? 8 : 0) : 0;
            RenderTexture::SetActive(target, 0, faceFlags);
        }
        else if (m_TargetColorBuffer.IsValid())
        {
            // Explicit buffers are used when no texture was chosen. The owner is then recorded as
            // the active texture, and it is null for a display's buffers.
            RenderSurfaceHandle color = m_TargetColorBuffer;
            device.SetRenderTargets(1, &color, m_TargetDepthBuffer, 0, 0);
            device.SetActiveRenderTexture(m_TargetBuffersOwner);
        }
        else
            RenderTexture::SetActive(nullptr);
        // Must follow the binding above, because FlipForTarget works from the viewport the device
        // has at that point.
        const RectInt viewport = FlipForTarget(GetRenderRect());
        device.SetViewport(viewport.x, viewport.y, int(viewport.width), int(viewport.height));
    }
    // Sent whatever the flags are, so SetupRender(0) refreshes the camera's matrices and shader
    // values without disturbing the bound target. RenderDepthTexture and DeviceStateSaver rely on
    // this.
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetViewMatrix(GetWorldToCameraMatrix());
    SetCameraShaderProps();
}

void Camera::ClearViewport(int clearFlags, const Rectf& rect, const ColorRGBAf& color, bool skyboxPresent)
{
    UInt32 flags = 0;
    switch (clearFlags)
    {
        // With a skybox the colour is left alone, as the sky will cover it; without one the
        // background colour fills in.
        case kClearSkybox: flags = skyboxPresent ? (kGfxClearDepth | kGfxClearStencil) : kGfxClearAll; break;
        case kClearSolidColor: flags = kGfxClearAll; break;
        case kClearDepthOnly: flags = kGfxClearDepth | kGfxClearStencil; break;
        // Clear mode 4 and unknown values leave before the scissor is touched.
        default: return;
    }
    GfxDevice& device = GetGfxDevice();
    // In OpenGL ES a clear ignores the viewport and is bounded by the scissor, so the rectangle is
    // set as scissor for the clear. Without it a camera covering half the screen would wipe the
    // other half too. The earlier scissor state is put back afterwards.
    const RectInt r = FlipForTarget(rect);
    const bool scissorWasOn = device.IsScissorEnabled();
    int scissor[4] = {};
    device.GetScissorRect(scissor);
    device.SetScissorRect(r.x, r.y, int(r.width), int(r.height));
    device.Clear(flags, color, 1.0f, 0);
    if (scissorWasOn)
        device.SetScissorRect(scissor[0], scissor[1], scissor[2], scissor[3]);
    else
        device.DisableScissor();
}

Material* Camera::GetSkyboxMaterial() const
{
    // An enabled Skybox component without a material also falls through to the render settings,
    // just as a missing or disabled one does.
    if (GameObject* gameObject = GetGameObject())
        if (Skybox* skybox = gameObject->QueryComponent<Skybox>(); skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Material* material = GetSkyboxMaterial())
        DrawSkybox(material, *this);
}

void Camera::Clear()
{
    // The clear and RenderSkybox ask the same GetSkyboxMaterial, so the colour is left uncleared
    // just when a sky is about to be drawn over it.
    ClearViewport(int(m_ClearFlags), GetRenderRect(), m_BackGroundColor, GetSkyboxMaterial() != nullptr);
    RenderSkybox();
}

// Expects the target bound and the matrices sent by SetupRender, and the visible list filled by
// Cull. "OnPreRender" goes out before the clear settings are read, so a script that changes the
// background colour or clear mode there still affects this frame.
void Camera::DrawScene(bool suppressMessages, Shader* replacementShader, const std::string& replacementTag)
{
    if (!IsValidForRendering())
        return;
    if (!suppressMessages)
        SendMessage(kOnPreRender);
    GfxDevice& device = GetGfxDevice();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    RenderTexture* active = RenderTexture::GetActive();
    // A render texture decides for itself whether writes are encoded to sRGB; the screen follows
    // the project's colour space. The setting covers the clear and is switched off again before
    // the render loop.
    device.SetSRGBWrite(active != nullptr ? active->GetSRGB() : linear);
    ColorRGBAf color = m_BackGroundColor;
    // In linear space the clear colour has to be linear as well, so a background of 0.5 is cleared
    // as about 0.214. Alpha is coverage, not light, and stays unchanged.
    if (linear)
        color = ColorRGBAf(SRGBToLinear(color.r), SRGBToLinear(color.g), SRGBToLinear(color.b), color.a);
    // The skybox is present only without a replacement shader and with a skybox material.
    ClearViewport(int(m_ClearFlags), GetRenderRect(), color, replacementShader == nullptr && GetSkyboxMaterial() != nullptr);
    device.SetSRGBWrite(false);
    GetRenderLoop().Render(CalculateRenderingPath(), m_VisibleList, false, replacementShader, replacementTag);
    if (!suppressMessages)
        SendMessage(kOnPostRender);
    // The flag feeds the sign in _ProjectionParams, so it is cleared here to keep it from carrying
    // over into the next set-up.
    device.SetAuxiliaryFlag(false);
}

void Camera::RenderCulled(int flags, Shader* replacementShader, const std::string& replacementTag)
{
    if (!IsValidForRendering())
    {
        // Nothing draws them: the camera's one-frame renderers must not pile up frame after frame.
        ClearIntermediateRenderers();
        return;
    }
    // Reached when a script callback, such as OnPreRender, renders the same camera again. The
    // nested call leaves the one-frame renderers alone, because the outer call is still using
    // them.
    if (m_IsRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                            "(Camear.CopyFrom) if you wish to do this.",
                            GetInstanceID());
        return;
    }
    m_IsRendering = true;
    // An argument shader brings its own tag and wins over the one set on the camera.
    // `replacementShader` and `shader` are both used below: the argument suppresses messages and
    // the GUI layer, while either kind of replacement skips flares and the render-object
    // callbacks.
    Shader* shader = replacementShader;
    std::string tag = replacementTag;
    if (shader == nullptr)
    {
        shader = m_ReplacementShader.Deref();
        tag = m_ReplacementTag;
    }
    SetRenderingInProgress(true);

    // World units per second since the last render.
    const Vector3f position = GetPosition();
    TimeManager* time = GetTimeManagerPtr();
    // Moving 0.5 units with an inverse delta time of 60 gives 30 units per second. A second render
    // in the same frame from the same place gives zero, as does a missing time manager.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(this);

    // Without a device (tools, object-model tests) the steps around the draw still run.
    if (IsGfxDevice())
    {
        // The depth passes bind textures of their own and draw with the camera's matrices, so they
        // come before the main set-up. That set-up always prepares the image filters, so their
        // textures exist when the target is chosen.
        UpdateDepthTextures();
        SetupRender(flags | kRenderFlagPrepareImageFilters);
        DrawScene(replacementShader != nullptr, shader, tag);
    }

    const bool afterScene = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (afterScene)
    {
        if (shader == nullptr && manager != nullptr)
        {
            GameObject* gameObject = GetGameObject();
            FlareLayer* flareLayer = gameObject != nullptr ? gameObject->QueryComponent<FlareLayer>() : nullptr;
            if (flareLayer != nullptr && flareLayer->GetEnabled())
                GetFlareManager().RenderFlares();
            manager->InvokeOnRenderObject();
        }
        // Filters run after flares and render-object callbacks, so they work on a picture that
        // includes both. The camera's own target texture is the destination, and a replacement
        // shader does not skip this step.
        GetRenderLoop().ApplyImageFilters(GetTargetTexture(), false);
    }
    // The filter texture is no longer the current target, so GetRenderRect gives the GUI layer the
    // camera's real pixel rect.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    if (afterScene && replacementShader == nullptr && gGUILayerRenderer != nullptr)
        gGUILayerRenderer(*this);

    SetRenderingInProgress(false);
    ClearIntermediateRenderers();
    if (IsGfxDevice())
        GetRenderLoop().ReleaseTemporaryTextures();
    // Depth textures live for one render. They go back to the pool last, once the scene, the
    // filters and the GUI layer can no longer sample them.
    ReleaseDepthTextures();
}

void Camera::Render(int flags, Shader* replacementShader, const std::string& replacementTag)
{
    RenderManager* manager = GetRenderManagerPtr();
    // Renderers are brought up to date before Cull, which would otherwise judge visibility from
    // stale data.
    if (manager != nullptr)
        manager->UpdateAllRenderers();
    const bool restore = (flags & kRenderFlagDontRestoreState) == 0;
    // Built before the current camera changes, so that it remembers the previous one.
    DeviceStateSaver saved;
    if (manager != nullptr)
        manager->SetCurrentCamera(this);
    // An aspect that follows the target is worked out again, since the target may have changed
    // size since the last render. One set by a script is kept.
    if (m_ImplicitAspect)
        ResetAspect();
    Cull(true, m_OcclusionCulling);
    {
        // The inner block closes a frame opened here before the saved state is restored. When the
        // device state is invalid nothing is drawn, but the restore still happens.
        DeviceFrameScope frame;
        if (frame.valid)
            RenderCulled(flags | kRenderFlagStandalone, replacementShader, replacementTag);
    }
    if (restore)
        saved.Restore();
}

void Camera::SetupCurrent()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // Nothing is saved or restored: the camera stays current with its target bound. The image
    // filters are not prepared, so a filter texture is the target just when an earlier render left
    // one.
    SetupRender(kRenderFlagStandalone | kRenderFlagSetRenderTarget);
}

// ---- Depth textures ----

void Camera::ReleaseDepthTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (RenderTexture** slot : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        // The pool owns these textures, so they are handed back and not destroyed. The pointer is
        // cleared either way, so a later release or render cannot use it.
        if (*slot != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(*slot);
        *slot = nullptr;
    }
}

void Camera::UpdateDepthTextures()
{
    // The keyword is global, so it is turned off first: a camera without a depth texture must not
    // inherit soft particles from the camera before it.
    gShaderKeywords.Disable(SoftParticlesKeyword());
    // The mode is a set of bits: 1 asks for depth, 2 for depth with normals, and 3 gives both in
    // separate passes.
    const int requested = m_DepthTextureMode;
    if (requested == 0)
        return;
    // Support for the depth format is required for both modes, even though the normals texture is
    // itself ARGB32.
    if (!RenderTexture::IsEnabled() || gGraphicsCaps.shaderLevel < 20 || !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth])
        return;
    if (GetRenderQuality().softParticles && (requested & 1) != 0)
        gShaderKeywords.Enable(SoftParticlesKeyword());
    if (!IsValidForRendering())
        return;
    ScriptMapper* mapper = GetScriptMapperPtr();
    if ((requested & 1) != 0)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthTexture") : nullptr;
        if (shader != nullptr && shader->IsSupported())
            RenderDepthTexture(m_DepthTexture, kRTFormatDepth, shader, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), "_CameraDepthTexture");
    }
    if ((requested & 2) != 0)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
        if (shader != nullptr && shader->IsSupported())
            RenderDepthTexture(m_DepthNormalsTexture, kRTFormatARGB32, shader, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f),
                               "_CameraDepthNormalsTexture");
    }
    const int renderer = GetGfxDevice().GetRenderer();
    // The depth passes leave their own texture active, so for these renderer values the target
    // that SetupRender last chose is bound again.
    if (renderer == 7 || renderer == 8 || renderer == 10)
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

void Camera::RenderDepthTexture(RenderTexture*& slot, int format, Shader* shader, const ColorRGBAf& clearColor, const char* globalName)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    // A texture still held from an earlier pass goes back to the pool before the slot is
    // overwritten; otherwise the pool would never get it back.
    if (slot != nullptr)
        pool->ReleaseTempBuffer(slot);
    const Rectf pixels = GetPixelRect(false);
    slot = pool->GetTempBuffer(int(pixels.width), int(pixels.height), 24, format, 0, TempRenderTexturePool::kReadWriteDefault);
    if (slot == nullptr)
        return;
    RenderTexture::SetActive(slot);
    GetGfxDevice().Clear(kGfxClearAll, clearColor, 1.0f, 0);
    // Flag 0 matters: the camera's matrices and shader values are sent while the depth texture
    // stays bound. With flag 2 the pass would draw into the camera's own target.
    SetupRender(0);
    SetRenderingInProgress(true);
    // Reuses the list from the last Cull, so depth covers the same objects as the scene. The
    // "RenderType" tag selects which part of the replacement shader draws each one.
    RenderWithReplacementShader(m_VisibleList, shader, "RenderType");
    SetRenderingInProgress(false);
    GetGfxDevice().SetAuxiliaryFlag(false);
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
        globals->SetTexture(FastPropertyName(globalName), slot);
}

// ---- Cube maps ----

namespace
{
// Rows of the world-to-camera rotation of each face: right, up, back.
const float kCubeFaceRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Fills the upper 3x3 block and leaves the translation at zero, so the caller multiplies by the
// inverse camera position. A camera looks down its negative z: for face 4 the point (0, 0, 5)
// becomes (0, 0, -5), in front of it.
Matrix4x4f FaceRotation(int face)
{
    Matrix4x4f m = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) = kCubeFaceRows[face][r][c];
    return m;
}
} // namespace

namespace
{
// The camera fields a cube render overwrites directly. They are copied back by hand, so each path
// out after the overwrite has to do it.
struct CubeRenderSaved
{
    PPtr<RenderTexture> target;
    float fov;
    float aspect;
    bool implicitAspect;
};
} // namespace

bool Camera::RenderToCubemapRT(RenderTexture* texture, int faceMask)
{
    if (texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return false;
    }
    if (texture->GetDimension() != kTexDimCUBE)
    {
        ErrorString("Render texture must be a cubemap");
        return false;
    }
    if (!gGraphicsCaps.hasCubeTextures || !gGraphicsCaps.hasRenderToTexture)
        return false;
    // A cube whose surfaces cannot be made (its reason logged) renders nothing: its faces would
    // fall through to the screen.
    if (!texture->IsCreated() && !texture->Create())
        return false;

    DeviceStateSaver saved;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(this);
    // The members are written directly and not through SetTargetTexture, which would move the
    // camera between the render manager's lists for a temporary change.
    const CubeRenderSaved fields{m_TargetTexture, m_FieldOfView, m_Aspect, m_ImplicitAspect};
    m_TargetTexture = PPtr<RenderTexture>(texture);
    // A 90 degree view with aspect 1 covers exactly one face, so the six views meet at their
    // edges. The implicit flag is cleared to hold the aspect at 1, and the projection is marked
    // dirty because no setter did it.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
    {
        DeviceFrameScope frame;
        if (frame.valid)
        {
            Matrix4x4f translation;
            // Taken once before the loop, so the faces share one centre even if a script moves the
            // camera in a callback.
            translation.SetTranslate(-GetPosition());
            GfxDevice& device = GetGfxDevice();
            for (int face = 0; face < 6; ++face)
            {
                // Bit n selects face n: a mask of 9 draws faces 0 and 3, and 63 draws all six.
                if ((faceMask & (1 << face)) == 0)
                    continue;
                m_CurrentTargetFace = face;
                // The face is bound here because RenderCulled is called without flag 2. The
                // packing matches SetupRender, which uses m_CurrentTargetFace when it does the
                // binding itself.
                RenderTexture::SetActive(texture, 0, ((face & 3) << 1) | ((face & 4) != 0 ? 8 : 0));
                device.SetInvertedFrontFace(true);
                // The view is set before Cull, since each face sees different objects and needs a
                // visible list of its own.
                SetWorldToCameraMatrix(FaceRotation(face) * translation);
                Cull(true, m_OcclusionCulling);
                RenderCulled(kRenderFlagStandalone, nullptr, std::string());
            }
        }
    }
    // Back to no face, so that a later SetupRender does not pass face flags for a cube target.
    m_CurrentTargetFace = -1;
    ResetWorldToCameraMatrix();
    m_FieldOfView = fields.fov;
    m_Aspect = fields.aspect;
    m_ImplicitAspect = fields.implicitAspect;
    MarkProjectionDirty();
    // The camera's own fields are back before the restore below, because the saved camera may be
    // this one and SetupRender would then read them.
    m_TargetTexture = fields.target;
    saved.Restore();
    // The saver does not cover the front-face setting, so it is switched off separately.
    GetGfxDevice().SetInvertedFrontFace(false);
    return true;
}

bool Camera::RenderToCubemapTexture(Cubemap* cubemap, int faceMask)
{
    if (cubemap == nullptr)
    {
        ErrorString("Cubemap is null");
        return false;
    }
    const int format = cubemap->GetTextureFormat();
    // The pixels are read back straight into the cube map's own images, and these two formats are
    // the ones accepted for that.
    if (format != kTexFormatARGB32 && format != kTexFormatRGB24)
    {
        ErrorString("Unsupported cubemap format - needs to be ARGB32 or RGB24");
        return false;
    }
    if (!gGraphicsCaps.hasCubeTextures || !gGraphicsCaps.hasRenderToTexture)
        return false;
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        manager->UpdateAllRenderers();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const int size = cubemap->GetDataWidth();
    RenderTexture* temporary =
        pool != nullptr ? pool->GetTempBuffer(size, size, 16, kRTFormatARGB32, 0, TempRenderTexturePool::kReadWriteDefault) : nullptr;
    // Checked before any camera or device state is changed, so this exit has nothing to undo.
    if (temporary == nullptr)
    {
        ErrorString("Error while rendering to cubemap - failed to get temporary render texture");
        return false;
    }

    DeviceStateSaver saved;
    if (manager != nullptr)
        manager->SetCurrentCamera(this);
    const CubeRenderSaved fields{m_TargetTexture, m_FieldOfView, m_Aspect, m_ImplicitAspect};
    // The faces share one flat texture, drawn and copied out in turn, so m_CurrentTargetFace stays
    // at -1 here.
    m_TargetTexture = PPtr<RenderTexture>(temporary);
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    MarkProjectionDirty();
    {
        DeviceFrameScope frame;
        if (frame.valid)
        {
            Matrix4x4f translation;
            translation.SetTranslate(-GetPosition());
            GfxDevice& device = GetGfxDevice();
            RenderTexture::SetActive(temporary);
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                device.SetInvertedFrontFace(true);
                SetWorldToCameraMatrix(FaceRotation(face) * translation);
                Cull(true, m_OcclusionCulling);
                RenderCulled(kRenderFlagStandalone, nullptr, std::string());
                ImageReference image;
                // The copy has to happen inside the loop, as the next face overwrites the
                // temporary texture. It fills mip level 0 of the face; a face whose image cannot
                // be obtained is skipped.
                if (cubemap->GetImageReference(&image, face, 0))
                    device.ReadbackImage(image, 0, 0, size, size, 0, 0);
            }
        }
    }
    ResetWorldToCameraMatrix();
    m_FieldOfView = fields.fov;
    m_Aspect = fields.aspect;
    m_ImplicitAspect = fields.implicitAspect;
    MarkProjectionDirty();
    m_TargetTexture = fields.target;
    saved.Restore();
    GetGfxDevice().SetInvertedFrontFace(false);
    // Released after the camera's target and the device's active texture have been put back, so
    // neither still refers to a texture the pool may hand out again.
    pool->ReleaseTempBuffer(temporary);
    cubemap->SetStoredColorSpace(1);
    // Called once, after the selected faces have their new pixels. Faces outside the mask keep the
    // images they had.
    cubemap->UpdateImageData();
    return true;
}
