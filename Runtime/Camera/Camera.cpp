/*
 * Turns a camera's settings and pose into matrices, pixel rectangles and culling input, and runs
 * its culling. Setters store a value and mark the matrices that depend on it; the const getters
 * rebuild a marked matrix when it is next read, unless the caller has set that matrix explicitly.
 * The implicit flags record whether the view, projection and aspect are derived or given. Cull
 * sends the pre-cull message, builds a culling setup from the current state and fills the visible
 * list. Changes of depth or target texture take a listed camera out of the render manager and add
 * it again, because its place there depends on them.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraInUse.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/CameraTransform.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
const ColorRGBAf kDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
const int kVisibleListReserve = 200;
// Readers test a hook for null before calling it, so settings can be asked for before any hooks
// are installed.
CameraSettingsHooks gSettingsHooks;
// Below this a perspective near plane is raised; far stays at least this beyond near.
const float kMinNearClip = 0.01f;

// The serialized layer mask.
struct CameraBitField
{
    // Wrapping the mask stores it as a nested object with its own type name and version instead of
    // a bare integer.
    UInt32 bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits");
    }
};
} // namespace

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_BackGroundColor(kDefaultBackground)
{
    m_VisibleList.reserve(kVisibleListReserve);
}

Camera::~Camera()
{
    // A camera a script made current while it was not listed (a disabled camera rendered by
    // RenderDontRestore, or given to SetupCurrent) is never removed from the manager as it leaves:
    // it stops being current as it goes, or the next render restored its state through it.
    if (RenderManager* manager = GetRenderManagerPtr(); manager != nullptr && manager->GetCurrentCameraPtr() == this)
        manager->RemoveCamera(this);
    ClearIntermediateRenderers();
    m_RenderLoop.reset();
    m_Culler.reset();
}

// One body serves both reading and writing, so the order of the calls and the name strings define
// the stored format. Changing a name needs a rename entry like the one in InitializeClass.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the one-byte flag so that the float behind it starts aligned.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // The mask goes through a temporary: when writing, the copy back changes nothing; when
    // reading, it brings the loaded bits into the member.
    CameraBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.bits;
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Align();
}

IMPLEMENT_CLASS_WITH_INIT(Camera, &Camera::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::InitializeClass()
{
    // Data stored under the older spelling still loads into the orthographic flag.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    GameObject::RegisterMessageHandler(ClassID(Camera), kOnTransformChanged, &MemberMessageHandler<Camera, &Camera::OnTransformChangedMessage>,
                                       kMessageParameterInt);
}

void Camera::Reset()
{
    Super::Reset();
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = false;
    m_TransparencySortMode = 0;
    m_OrthographicSize = 100.0f;
    m_FieldOfView = 60.0f;
    m_ClearFlags = kClearSkybox;
    // The matrices are only marked here; the getters rebuild them from the new values on the next
    // read.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    // Planes that are not finite numbers (a damaged file) take the defaults before the clamps,
    // which a NaN would pass.
    if (!std::isfinite(m_NearClip))
        m_NearClip = 0.3f;
    if (!std::isfinite(m_FarClip))
        m_FarClip = 1000.0f;
    // Only perspective needs a positive near plane: a near of 0 becomes 0.01 there, while an
    // orthographic camera may keep 0 or a negative value.
    if (!m_Orthographic && m_NearClip < kMinNearClip)
        m_NearClip = kMinNearClip;
    // Runs after the near plane is settled, since far is measured from it. With near 5 and far 2,
    // far becomes 5.01, so the depth range is never empty.
    if (m_FarClip < m_NearClip + kMinNearClip)
        m_FarClip = m_NearClip + kMinNearClip;
}

void Camera::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if ((mode & 1) == 0)
        ReaddToRenderManagerIfListed();
    // Loading writes the fields directly, past the setters that would have marked the matrices.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    // A derived aspect must follow the loaded viewport and target; one given through SetAspect is
    // left alone.
    if (m_ImplicitAspect)
        ResetAspect();
    if (m_HDR)
        CheckHDRSupport();
}

void Camera::EnterUpdateList()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Motion starts afresh from the current position, so that a move made while the camera was off
    // the list does not count as speed.
    m_Velocity = Vector3f::zero;
    m_LastPosition = GetPosition();
}

void Camera::LeaveUpdateList()
{
    // The culler is flushed but kept, and GetCuller hands out the same one when the camera
    // returns.
    FlushCuller();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

void Camera::ReaddToRenderManagerIfListed()
{
    RenderManager* manager = GetRenderManagerPtr();
    // A camera that is not listed stays unlisted, so changing the target of a disabled camera does
    // not make it render.
    if (manager != nullptr && manager->IsCameraListed(this))
    {
        manager->RemoveCamera(this);
        manager->AddCamera(this);
    }
}

void Camera::OnTransformChangedMessage(MessageData& data)
{
    OnTransformChanged(data.GetInt());
}

void Camera::OnTransformChanged(int)
{
    // Moving the camera leaves the projection valid, so only the view matrix and the combined
    // matrix are marked.
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

// ---- Matrices ----

Matrix4x4f Camera::GetWorldToCameraMatrix() const
{
    // An explicit view matrix is returned as it is, even when a transform change has set the dirty
    // flag.
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        Matrix4x4f flip;
        // The object looks along its local +Z but view space looks along -Z, so z is negated: a
        // point at local (0, 0, 5), five units ahead, ends at view z -5.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        m_WorldToCameraMatrix = flip * GetWorldToLocalNoScale(GetGameObject());
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

// Takes the planes as parameters, so a matrix for another depth range can be built without
// touching the cached one.
Matrix4x4f Camera::CalculateProjectionMatrix(float nearPlane, float farPlane) const
{
    Matrix4x4f result;
    if (m_Orthographic)
    {
        // The orthographic size is half the view's height: size 5 with aspect 2 gives a view 20
        // wide and 10 high.
        const float halfWidth = m_OrthographicSize * m_Aspect;
        const float halfHeight = m_OrthographicSize;
        result.SetOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane);
    }
    else
        result.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
    return result;
}

Matrix4x4f Camera::GetProjectionMatrix() const
{
    // Field of view, size and plane changes set the dirty flag, but have no effect here while an
    // explicit projection is in force.
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        m_ProjectionMatrix = CalculateProjectionMatrix(m_NearClip, m_FarClip);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // All three flags are tested because either factor may have become stale without the combined
    // flag being set. The two getters refresh their own factor first.
    if (m_DirtyWorldToClipMatrix || m_DirtyWorldToCameraMatrix || m_DirtyProjectionMatrix)
    {
        m_WorldToClipMatrix = GetProjectionMatrix() * GetWorldToCameraMatrix();
        m_DirtyWorldToClipMatrix = false;
    }
    // This refers to the cached member: a later rebuild changes what the caller sees, so copy it
    // if it must outlive a change.
    return m_WorldToClipMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f result;
    // Inverting the view matrix, rather than reading the transform, respects an explicit view
    // matrix and keeps the z flip: the third axis of the result points backwards from the view
    // direction.
    Matrix4x4f::InvertGeneral(GetWorldToCameraMatrix(), result);
    return result;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // From here on the stored matrix wins over field of view, size, aspect and planes, until
    // ResetProjectionMatrix.
    m_ImplicitProjectionMatrix = false;
    m_DirtyProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    MarkProjectionDirty();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    // The camera no longer follows its transform for the view, until ResetWorldToCameraMatrix.
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    // The cached matrix still holds the explicit one, so it must be rebuilt from the transform.
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

namespace
{
// Compares exactly with zero. An off-centre frustum has terms in the third column and therefore
// counts; GetNear and GetFar then fall back to the stored planes.
bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}
} // namespace

float Camera::GetNear() const
{
    if (m_ImplicitProjectionMatrix || HasOffDiagonal3x3(m_ProjectionMatrix))
        return m_NearClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    // The near plane is the sum of the third and fourth rows, and dividing by its normal's length
    // gives a distance. For a perspective with near 1 and far 3 the z terms are -2 and -1 and the
    // offsets -3 and 0, so the result is 3 / 3 = 1.
    const Vector3f sum(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
    return -(m.Get(2, 3) + m.Get(3, 3)) / Magnitude(sum);
}

float Camera::GetFar() const
{
    if (m_ImplicitProjectionMatrix || HasOffDiagonal3x3(m_ProjectionMatrix))
        return m_FarClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    // The far plane is the fourth row minus the third. In the same example the normal is -1 + 2 =
    // 1 and the offset 0 + 3, which gives 3.
    const Vector3f difference(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(difference);
}

// ---- Rectangles and aspect ----

namespace
{
// The area that the normalized viewport is relative to: the target texture first, then an
// explicitly set colour buffer, then the window. Without a render manager it falls back to 128 by
// 128.
Rectf BaseRect(const Camera& camera, bool windowOrigin)
{
    if (RenderTexture* texture = camera.GetTargetTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
    if (camera.GetTargetColorBuffer().IsValid() && IsGfxDevice())
    {
        int width = 0;
        int height = 0;
        GetGfxDevice().GetRenderSurfaceSize(camera.GetTargetColorBuffer(), width, height);
        return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    }
    Rectf window(0.0f, 0.0f, 128.0f, 128.0f);
    if (RenderManager* manager = GetRenderManagerPtr())
        window = manager->GetWindowRect();
    // Drops only the window's offset; the size stays the same.
    if (!windowOrigin)
        window.x = window.y = 0.0f;
    return window;
}
} // namespace

Rectf Camera::GetPixelRect(bool windowOrigin) const
{
    const Rectf base = BaseRect(*this, windowOrigin);
    const Rectf& n = m_NormalizedViewPortRect;
    // A normalized rectangle (0.5, 0, 0.5, 1) on an 800 by 600 base at the origin gives (400, 0,
    // 400, 600). The clamp then cuts off what reaches beyond the base.
    Rectf result(n.x * base.width + base.x, n.y * base.height + base.y, n.width * base.width, n.height * base.height);
    result.Clamp(base);
    return result;
}

Rectf Camera::GetScreenViewportRect() const
{
    // With a target texture the whole texture is returned and the normalized viewport is ignored,
    // unlike in GetPixelRect.
    if (RenderTexture* texture = GetTargetTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
    return GetPixelRect(false);
}

void Camera::SetPixelRect(const Rectf& rect)
{
    // Inverts GetPixelRect(true), so the given rectangle must include the window's offset. The
    // size test keeps an empty base from causing a division by zero.
    const Rectf base = BaseRect(*this, true);
    if (base.width > 0.0f && base.height > 0.0f)
        m_NormalizedViewPortRect = Rectf((rect.x - base.x) / base.width, (rect.y - base.y) / base.height,
                                         rect.width / base.width, rect.height / base.height);
    else
        m_NormalizedViewPortRect = Rectf();
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::ResetAspect()
{
    const Rectf r = GetPixelRect(true);
    // A viewport of 400 by 600 gives about 0.667; one without height gives 1 instead of dividing
    // by zero.
    m_Aspect = r.height != 0.0f ? r.width / r.height : 1.0f;
    MarkProjectionDirty();
    // Calling this also ends the effect of an earlier SetAspect: later viewport and target changes
    // update the aspect again.
    m_ImplicitAspect = true;
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    // Keeps viewport, target and load changes from replacing the given aspect.
    m_ImplicitAspect = false;
}

// ---- Properties ----

void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    MarkProjectionDirty();
}

void Camera::SetNear(float value)
{
    // Stored as given, like the far plane: the limits on both are applied in CheckConsistency.
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // The manager must see the new depth as the camera is added. The test keeps a disabled or
    // inactive camera from being listed by a mere depth change.
    if (IsActive() && GetEnabled())
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
}

void Camera::SetLayerCullDistances(const float distances[kNumLayers])
{
    // Reads exactly kNumLayers floats, so the caller's array must be that long. In planar culling
    // a 0 stands for the far plane.
    std::copy(distances, distances + kNumLayers, m_LayerCullDistances);
}

Vector3f Camera::GetPosition() const
{
    return GetWorldPosition(GetGameObject());
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Deref();
}

void Camera::SetTargetBuffers(RenderTexture* texture, RenderSurfaceHandle color, RenderSurfaceHandle depth, RenderTexture* owner)
{
    const SInt32 id = texture != nullptr ? texture->GetInstanceID() : 0;
    // With a texture its instance ID alone decides, and the surfaces are not compared. Without
    // one, both surfaces must match as well for the call to be a no-op.
    if (m_TargetTexture.GetInstanceID() == id &&
        (texture != nullptr || (m_TargetColorBuffer.object == color.object && m_TargetDepthBuffer.object == depth.object)))
        return;
    // The new target must be stored before the camera is listed again, because its place depends
    // on it.
    m_TargetTexture = PPtr<RenderTexture>(texture);
    m_TargetColorBuffer = color;
    m_TargetDepthBuffer = depth;
    m_TargetBuffersOwner = owner;
    ReaddToRenderManagerIfListed();
    // The pixel rectangle is now the target's: a camera that draws into a texture of another shape
    // than the window's would draw its view squeezed.
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::ForgetTargetBuffers()
{
    // The lists depend on the target texture only: nothing moves.
    m_TargetColorBuffer = RenderSurfaceHandle();
    // Both handles go even if just one of them matched, so the camera is not left with half a
    // target.
    m_TargetDepthBuffer = RenderSurfaceHandle();
    m_TargetBuffersOwner = nullptr;
}

void DetachBuffersFromCameras(RenderSurfaceBase* colorBuffer, RenderSurfaceBase* depthBuffer)
{
    std::vector<Object*> cameras;
    // Searches every camera object instead of the manager's lists, because a disabled camera can
    // hold the surfaces too.
    Object::FindAllDerivedObjects(ClassID(Camera), &cameras, false);
    for (Object* object : cameras)
    {
        Camera& camera = *static_cast<Camera*>(object);
        // The null test matters: a camera without explicit buffers holds a null object and would
        // otherwise match a null argument.
        const bool color = colorBuffer != nullptr && camera.GetTargetColorBuffer().object == colorBuffer;
        const bool depth = depthBuffer != nullptr && camera.GetTargetDepthBuffer().object == depthBuffer;
        if (color || depth)
            camera.ForgetTargetBuffers();
    }
}

void SetCameraSettingsHooks(const CameraSettingsHooks& hooks)
{
    gSettingsHooks = hooks;
}

const CameraSettingsHooks& GetCameraSettingsHooksRef()
{
    return gSettingsHooks;
}

GUILayerRenderFunction gGUILayerRenderer = nullptr;

void SetGUILayerRenderFunction(GUILayerRenderFunction function)
{
    gGUILayerRenderer = function;
}

int GetQualityAntiAliasing()
{
    // Without a hook the answer is 0, which CheckHDRSupport treats as no antialiasing.
    return gSettingsHooks.getAntiAliasing != nullptr ? gSettingsHooks.getAntiAliasing() : 0;
}

void Camera::SetReplacementShader(PPtr<Shader> shader, const std::string& tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = tag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = PPtr<Shader>();
    m_ReplacementTag.clear();
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader;
}

int Camera::GetReplacementTagID() const
{
    // -1 means that no tag was given; otherwise the name is looked up on each call.
    return m_ReplacementTag.empty() ? -1 : GetShaderTagID(m_ReplacementTag);
}

// ---- Points ----

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    Vector3f result;
    // Uses the rectangle without the window's offset, as the other point conversions do, so their
    // results can be chained.
    const bool projected = CameraProject(point, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetPixelRect(false), result);
    if (ok != nullptr)
        *ok = projected;
    // The point is returned even when projection failed; a caller that cares must pass `ok`.
    return result;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertGeneral(GetWorldToClipMatrix(), clipToWorld);
    Vector3f result;
    // Failure gives the world origin, which a caller cannot tell from a real hit there.
    if (!CameraUnProject(point, GetCameraToWorldMatrix(), clipToWorld, GetPixelRect(false), result))
        return Vector3f::zero;
    return result;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect(false);
    // Relative to the camera's rectangle: with (400, 0, 400, 600), screen x 600 becomes 0.5. The
    // depth in z passes through unchanged.
    return Vector3f((point.x - r.x) / r.width, (point.y - r.y) / r.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf r = GetPixelRect(false);
    return Vector3f(point.x * r.width + r.x, point.y * r.height + r.y, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    // Going by way of the screen point leaves all projection work in WorldToScreenPoint.
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

void Camera::CopyFrom(const Camera& other)
{
    // The pose comes before the matrices: dirty flags set by moving this object are then replaced
    // by the source's.
    CopyTransformPose(GetGameObject(), other.GetGameObject());
    GameObject* myObject = GetGameObject();
    GameObject* theirObject = other.GetGameObject();
    if (myObject != nullptr && theirObject != nullptr)
        myObject->SetLayer(theirObject->GetLayer());

    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_Aspect = other.m_Aspect;
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    // Each cached matrix travels with its dirty flag, so one that was stale in the source arrives
    // marked and is rebuilt here when read.
    m_DirtyWorldToCameraMatrix = other.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = other.m_DirtyWorldToClipMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_TargetTexture = other.m_TargetTexture;
    m_TargetColorBuffer = other.m_TargetColorBuffer;
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    m_TargetBuffersOwner = other.m_TargetBuffersOwner;
    m_CurrentTargetTexture = other.m_CurrentTargetTexture;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_DepthTextureMode = other.m_DepthTextureMode;
}

// ---- Culling ----

Culler& Camera::GetCuller()
{
    // Created on first use, so a camera that never culls has no culler; FlushCuller does not
    // create one either.
    if (!m_Culler)
        m_Culler = std::make_unique<Culler>();
    return *m_Culler;
}

void Camera::FlushCuller()
{
    if (m_Culler)
        m_Culler->Flush();
}

// The leading :: in the body selects the free function, which this method's name would otherwise
// hide.
void Camera::ClearIntermediateRenderers()
{
    ::ClearIntermediateRenderers(m_IntermediateRenderers, 0);
}

void Camera::CalculateCullingSetup(CullingSetup& setup, bool useOcclusion) const
{
    for (Plane& p : setup.planes)
        p = Plane();
    setup.position = Vector3f::zero;
    setup.worldToClip = GetWorldToClipMatrix();
    setup.position = GetPosition();

    // Gives all planes from the combined matrix; near and far are replaced below when the view
    // comes from the transform.
    ExtractProjectionPlanes(setup.worldToClip, setup.planes);
    float viewOffset;
    if (m_ImplicitWorldToCameraMatrix)
    {
        const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
        // This axis points backwards. For a camera at the origin looking along world +Z it is (0,
        // 0, -1), so with near 0.3 a point at z 5 lies 4.7 inside the near plane, and with far
        // 1000 it lies 995 inside the far plane.
        Vector3f z = cameraToWorld.GetAxisZ();
        const float length = Magnitude(z);
        // A degenerate axis becomes zero instead of being divided by a length near 0.
        z = length > 1.0e-5f ? z / length : Vector3f::zero;
        const Vector3f p = cameraToWorld.GetPosition();
        setup.planes[kPlaneFrustumNear] = Plane(-z, Dot(z, p) - m_NearClip);
        setup.planes[kPlaneFrustumFar] = Plane(z, -Dot(z, p) + m_FarClip);
        // This is the far plane's distance term without the far clip itself; the other branch
        // recovers the same quantity from the extracted plane. The planar layer distances below
        // build on it.
        viewOffset = -Dot(z, p);
    }
    else
        viewOffset = setup.planes[kPlaneFrustumFar].distance - m_FarClip;

    setup.lodPosition = setup.position;
    setup.lodFieldOfView = m_FieldOfView;
    setup.lodOrthoSize = m_OrthographicSize;
    setup.lodPixelHeight = GetPixelRect(true).height;
    setup.isOrthographic = m_Orthographic;
    setup.planeCount = 6;
    setup.cullingMask = m_CullingMask;
    setup.useOcclusion = useOcclusion;
    setup.lodMasks = nullptr;
    setup.occlusionBuffer = nullptr;
    if (m_LayerCullSpherical)
    {
        // Spherical mode passes the distances on unchanged, zeros included.
        std::copy(m_LayerCullDistances, m_LayerCullDistances + kNumLayers, setup.layerCullDistances);
        setup.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        // Turns each distance into the distance term of a plane parallel to the far plane. A
        // camera at world z 10 looking along +Z has offset 10, so a layer distance of 50 gives 60
        // and cuts that layer at z 60; a distance of 0 uses the far clip.
        for (int i = 0; i < kNumLayers; ++i)
            setup.layerCullDistances[i] = viewOffset + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        setup.layerCullMode = kLayerCullPlanar;
    }
}

namespace
{
TerrainCullFunction gTerrainCull = nullptr;
} // namespace

void SetTerrainCullFunction(TerrainCullFunction function)
{
    // Null turns the terrain step in Cull off.
    gTerrainCull = function;
}

void Camera::Cull(bool forced, bool useOcclusion)
{
    // Cleared before the validity test, so a camera that cannot render leaves an empty list and
    // not the previous result.
    m_VisibleList.clear();
    if (!IsValidForRendering())
        return;
    SetRenderingInProgress(true);
    m_IsCulling = true;
    // Sent before the setup is calculated, so changes that a handler makes to the pose, planes or
    // mask still count in this cull.
    SendMessage(kOnPreCull);
    m_IsCulling = false;
    CullingSetup setup;
    CalculateCullingSetup(setup, useOcclusion);
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    // An active object culls when the camera is enabled or the call is forced; an inactive or
    // absent one only when forced.
    const bool cull = active ? (GetEnabled() || forced) : forced;
    // The terrains queue their patches, details and trees as this camera's one-frame renderers.
    if (cull && gTerrainCull != nullptr && m_CullingMask != 0)
        gTerrainCull(m_CullingMask);
    // Must follow the terrain call, because the renderers it queues are handed to the culler here.
    if (cull)
        GetCuller().Cull(setup, &m_IntermediateRenderers, m_VisibleList);
    SetRenderingInProgress(false);
}

// Only reports problems: the HDR setting itself is not changed.
void Camera::CheckHDRSupport() const
{
    const int antiAliasing = gSettingsHooks.getAntiAliasing != nullptr ? gSettingsHooks.getAntiAliasing() : 0;
    if (antiAliasing > 0 && CalculateRenderingPath() == 1)
        LogStringObject("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render "
                        "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.",
                        GetInstanceID());
    // Without a device the half-float format is assumed. The range test that follows must come
    // before the table lookup, as it guards the index.
    const int hdrFormat = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : kRTFormatARGBHalf;
    if (hdrFormat < 0 || hdrFormat >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[hdrFormat])
        WarningStringObject("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.",
                            GetInstanceID());
}

// Answers whether destroying the object would take along a camera that is in its render call. For
// a GameObject that includes its components and all its descendants; a component other than a
// camera gives false.
bool DestroysACameraInItsRenderCall(Object& object)
{
    if (const Camera* camera = dynamic_cast<const Camera*>(&object))
        return camera->IsInRenderCall();
    GameObject* root = dynamic_cast<GameObject*>(&object);
    if (root == nullptr)
        return false;
    // An explicit stack replaces recursion, so a deep hierarchy cannot exhaust the call stack. The
    // visiting order does not matter, because the first match ends the search.
    std::vector<GameObject*> pending = {root};
    while (!pending.empty())
    {
        GameObject* gameObject = pending.back();
        pending.pop_back();
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            // A null component is harmless here: dynamic_cast of a null pointer yields null.
            if (const Camera* camera = dynamic_cast<const Camera*>(component); camera != nullptr && camera->IsInRenderCall())
                return true;
        }
        if (Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent()))
        {
            for (int c = 0; c < transform->GetChildCount(); ++c)
            {
                Transform* child = transform->GetChild(c);
                // Null must not enter the stack, since each popped object is dereferenced without
                // a test.
                if (child != nullptr && child->GetGameObject() != nullptr)
                    pending.push_back(child->GetGameObject());
            }
        }
    }
    return false;
}
