/*
 * Connects the managed Camera class to the native Camera through a table that pairs each managed
 * method name with a native function. An instance call usually resolves its receiver through Self
 * first, then forwards to one Camera method; plain properties share a few templates, and calls
 * that convert, check or combine values have functions of their own. Values that scripts write are
 * tested before the camera is touched, so a refused value leaves the old one in place. Bad
 * arguments are mostly logged and skipped, while a missing receiver raises. The image filter hooks
 * are separate from the table and are installed or removed by their own function.
 */
#include "Runtime/ExportGenerated/CameraBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include <type_traits>
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
namespace CameraBindings
{
// The hook signature carries a plain Object, and the cast is not checked at run time, so whoever
// calls the hook must pass an object that really is a Camera.
void AddCameraImageFilter(Object& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).AddImageFilter(filter);
}

// Counterpart of AddCameraImageFilter, with the same demand that the object be a Camera.
void RemoveCameraImageFilter(Object& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).RemoveImageFilter(filter);
}

// Handed out by address in InstallCameraImageFilterHooks, so it has to live as long as the hooks
// are installed; namespace scope gives it that lifetime.
const CameraImageFilterHooks kImageFilterHooks = {&AddCameraImageFilter, &RemoveCameraImageFilter};

// The four classes whose managed objects are turned into native pointers here: cameras as
// receivers and arguments, cube maps and render textures as targets, and shaders as replacements.
ILVAR_GRAPHICS_CONVERSION(Camera)
ILVAR_GRAPHICS_CONVERSION(Cubemap)
ILVAR_GRAPHICS_CONVERSION(RenderTexture)
ILVAR_GRAPHICS_CONVERSION(Shader)

Camera& Self(ScriptingObjectPtr self)
{
    // Raises instead of giving null, which is why callers use the reference without a test. Calls
    // where a null camera has a meaning of its own, such as SetupCurrent and CopyFrom, use
    // ManagedObjectToCamera instead.
    return ManagedObjectToCameraOrThrow(self);
}

// ---- Settings ----

template<class V, V (Camera::*Getter)() const>
V Get(ScriptingObjectPtr self)
{
    // The getter is a template argument, not a run-time one, so each property becomes a distinct
    // function whose address can stand in the table.
    return (Self(self).*Getter)();
}
// Serves the float and int properties alike; bool properties go through SetFlag because their
// managed form needs converting.
template<class V, void (Camera::*Setter)(V)>
void Set(ScriptingObjectPtr self, V value)
{
    // The receiver comes before the value check: a missing camera raises even when the value is
    // bad, and the warning needs the camera's instance ID.
    Camera& camera = Self(self);
    // Decided at compile time, so the int instantiations hold no check at all; an int is always
    // finite.
    if constexpr (std::is_floating_point_v<V>)
    {
        // A NaN written to fieldOfView, for example, ends here and the camera keeps its previous
        // field of view.
        if (!AcceptFiniteScriptValues("Camera", {value}, camera.GetInstanceID()))
            return;
    }
    (camera.*Setter)(value);
}
// The records a script hands the camera (colour, rectangles, matrices) are checked like its floats:
// one value that is not finite refuses the whole record, with one warning.
bool AcceptFiniteRecord(const Camera& camera, const float* values, size_t count)
{
    // Values are tested one by one because the count is known only at run time, and the loop
    // leaves at the first bad one. With bad values at index 5 and 9 of a matrix, six values are
    // tested and index 9 is never reached, which keeps it to one warning.
    for (size_t i = 0; i < count; ++i)
    {
        if (!AcceptFiniteScriptValues("Camera", {values[i]}, camera.GetInstanceID()))
            return false;
    }
    // A count of zero also ends here and is accepted.
    return true;
}
// Lets callers pass a colour, rectangle or matrix directly: the record is read as a row of floats
// and given to the overload above. A rectangle of four floats is 16 bytes, so 16 / 4 = 4 values
// are checked.
template<class Record>
bool AcceptFiniteRecord(const Camera& camera, const Record& record)
{
    // This proves only that the size is a multiple of a float's. A record with an int member would
    // pass the assertion and have that member's bits read as a float, so use it only with records
    // made wholly of floats.
    static_assert(sizeof(Record) % sizeof(float) == 0, "a record of floats");
    return AcceptFiniteRecord(camera, reinterpret_cast<const float*>(&record), sizeof(Record) / sizeof(float));
}
// The bool twin of Get; the result is converted because a managed bool crosses the call boundary
// in its own type.
template<bool (Camera::*Getter)() const>
ManagedBoolResult GetFlag(ScriptingObjectPtr self)
{
    return ToManagedBool((Self(self).*Getter)());
}
// Needs no finite check, since the argument is reduced to true or false before the camera sees it.
template<void (Camera::*Setter)(bool)>
void SetFlag(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    (Self(self).*Setter)(IsManagedTrue(value));
}

// Works the path out at the time of the call, unlike get_renderingPath, which returns the stored
// setting and may give -1.
int Camera_Get_Custom_PropActualRenderingPath(ScriptingObjectPtr self)
{
    return Self(self).CalculateRenderingPath();
}

// In effect only with the flag set, a supported HDR format, and no anti-aliasing in forward.
ManagedBoolResult Camera_Get_Custom_PropHdr(ScriptingObjectPtr self)
{
    Camera& camera = Self(self);
    // The stored flag is only the first condition. A script that sets hdr to true can therefore
    // still read false, because set_hdr writes the flag and this getter reports whether it takes
    // effect.
    if (!camera.GetHDR())
        return ToManagedBool(false);
    // Without a graphics device there is no default format to ask for, so the half-float format
    // stands in and the capability table can still be consulted.
    const int format = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : kRTFormatARGBHalf;
    // The range test must stay in front of the lookup: the format is used as an array index, and a
    // negative or too large one would read outside the table.
    if (format < 0 || format >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[format])
        return ToManagedBool(false);
    // A stored path of -1 means the camera has no fixed choice, so the calculated path is used for
    // the decision.
    const int path = camera.GetRenderingPath() == -1 ? camera.CalculateRenderingPath() : camera.GetRenderingPath();
    // Path 2 passes whatever the anti-aliasing level is; other paths pass only at level 0. With
    // level 4, path 1 gives false and path 2 gives true.
    return ToManagedBool(GetQualityAntiAliasing() == 0 || path == 2);
}

// The native mask is unsigned and the managed one is an int, so the bits are kept and only the
// sign reading changes: a mask with all 32 bits set is read as -1.
int Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self)
{
    return static_cast<int>(Self(self).GetCullingMask());
}
// The reverse cast keeps the bits as well, so -1 becomes 0xFFFFFFFF and a mask that is read and
// written back is unchanged.
void Camera_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int value)
{
    Self(self).SetCullingMask(static_cast<UInt32>(value));
}
// Same reinterpretation as the culling mask: bit 31 shows up as a negative number.
int Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self)
{
    return static_cast<int>(Self(self).GetEventMask());
}
// Bits pass through unchanged, negative values included.
void Camera_Set_Custom_PropEventMask(ScriptingObjectPtr self, int value)
{
    Self(self).SetEventMask(static_cast<UInt32>(value));
}

// Records go back through a pointer supplied by the caller, not as a return value. If the receiver
// is missing, Self raises before anything is written there.
void Camera_CUSTOM_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    *value = Self(self).GetBackgroundColor();
}
// Only finiteness is tested here; a component above 1 goes on to the camera as it is.
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Camera& camera = Self(self);
    if (AcceptFiniteRecord(camera, *value))
        camera.SetBackgroundColor(*value);
}
// The rectangle in normalized viewport units; INTERNAL_get_pixelRect gives the one in pixels.
void Camera_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf* value)
{
    *value = Self(self).GetNormalizedViewportRect();
}
// All four numbers stand or fall together: a finite x, y and width with an infinite height changes
// nothing.
void Camera_CUSTOM_INTERNAL_set_rect(ScriptingObjectPtr self, const Rectf* value)
{
    Camera& camera = Self(self);
    if (AcceptFiniteRecord(camera, *value))
        camera.SetNormalizedViewportRect(*value);
}
// Uses the same GetPixelRect(false) as the pixel width, pixel height and ray calls, so these agree
// with one another.
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf* value)
{
    *value = Self(self).GetPixelRect(false);
}
// Takes pixels where INTERNAL_set_rect takes normalized units, and refuses a rectangle that is not
// finite in the same way.
void Camera_CUSTOM_INTERNAL_set_pixelRect(ScriptingObjectPtr self, const Rectf* value)
{
    Camera& camera = Self(self);
    if (AcceptFiniteRecord(camera, *value))
        camera.SetPixelRect(*value);
}

ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetTargetTexture());
}
void Camera_Set_Custom_PropTargetTexture(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // Resolved in a statement of its own so that a missing camera raises before the texture
    // argument is converted.
    Camera& camera = Self(self);
    // A null texture is not an error here; it is passed on as a null target.
    camera.SetTargetTexture(ManagedObjectToRenderTexture(value));
}

// The size of a surface; for no surface its render texture's, or the screen's.
void SurfaceSize(RenderSurfaceHandle surface, const RenderTexture* owner, int& width, int& height)
{
    // Asking for a surface's size needs the device, so even a valid handle falls through to the
    // other sources when there is none.
    if (surface.IsValid() && IsGfxDevice())
    {
        GetGfxDevice().GetRenderSurfaceSize(surface, width, height);
        return;
    }
    // The owner is tried before the window because an owner means the buffer belongs to a render
    // texture, whose size need not match the window's.
    if (owner != nullptr)
    {
        width = owner->GetDataWidth();
        height = owner->GetDataHeight();
        return;
    }
    // Reached for screen buffers. Without a render manager the size is 0 by 0, and the casts drop
    // any fraction, so a width of 1023.5 counts as 1023.
    const RenderManager* manager = GetRenderManagerPtr();
    width = manager != nullptr ? int(manager->GetWindowRect().width) : 0;
    height = manager != nullptr ? int(manager->GetWindowRect().height) : 0;
}

// Both buffers must resolve, have equal sizes and come from the same kind of place, both from
// render textures or both from the screen. The camera is changed only in the last statement, so a
// refusal leaves its targets as they were.
void Camera_CUSTOM_SetTargetBuffersImpl(ScriptingObjectPtr self, const ManagedRenderBuffer* color, const ManagedRenderBuffer* depth)
{
    Camera& camera = Self(self);
    RenderSurfaceHandle colorSurface, depthSurface;
    RenderTexture* colorOwner = nullptr;
    RenderTexture* depthOwner = nullptr;
    // Evaluation stops at the first failure, so a colour buffer that does not resolve keeps the
    // depth buffer from being looked at. This return adds no message of its own.
    if (!ResolveManagedRenderBuffer(*color, colorSurface, colorOwner) || !ResolveManagedRenderBuffer(*depth, depthSurface, depthOwner))
        return;
    int colorWidth = 0, colorHeight = 0, depthWidth = 0, depthHeight = 0;
    SurfaceSize(colorSurface, colorOwner, colorWidth, colorHeight);
    SurfaceSize(depthSurface, depthOwner, depthWidth, depthHeight);
    // Width and height are compared separately: 256 by 128 against 128 by 256 is refused although
    // the pixel counts are equal.
    if (colorWidth != depthWidth || colorHeight != depthHeight)
    {
        ScriptError("Camera.SetTargetBuffers can only accept RenderBuffers with same ext.");
        return;
    }
    // A null owner marks a screen buffer. The size test has already run, so a mixed pair of
    // different sizes gets the size message, and this one appears only when the sizes match.
    if (colorOwner != nullptr && depthOwner == nullptr)
    {
        ScriptError("You're trying to set color buffer from the RenderTexture and depth buffer from the screen.");
        return;
    }
    // The opposite mix, told apart so the message can say which buffer came from where.
    if (colorOwner == nullptr && depthOwner != nullptr)
    {
        ScriptError("You're trying to set color buffer from the screen and depth buffer from the RenderTexture.");
        return;
    }
    // Only the colour buffer's owner is passed. The depth buffer may come from another render
    // texture of the same size, because the tests above compare sizes and not owners.
    camera.SetTargetBuffers(nullptr, colorSurface, depthSurface, colorOwner);
}

// Stays a float like the rectangle it comes from, so a viewport that covers part of a pixel is not
// rounded here.
float Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self)
{
    return Self(self).GetPixelRect(false).width;
}
float Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self)
{
    return Self(self).GetPixelRect(false).height;
}

void Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetCameraToWorldMatrix();
}
void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToCameraMatrix();
}
// The whole matrix is checked before use; one NaN among its entries keeps the current view matrix.
void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Camera& camera = Self(self);
    if (AcceptFiniteRecord(camera, *value))
        camera.SetWorldToCameraMatrix(*value);
}
void Camera_CUSTOM_INTERNAL_CALL_ResetWorldToCameraMatrix(ScriptingObjectPtr self)
{
    Self(self).ResetWorldToCameraMatrix();
}
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetProjectionMatrix();
}
// Refused as a whole like the view matrix, so a projection is never partly replaced.
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Camera& camera = Self(self);
    if (AcceptFiniteRecord(camera, *value))
        camera.SetProjectionMatrix(*value);
}
void Camera_CUSTOM_INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self)
{
    Self(self).ResetProjectionMatrix();
}
void Camera_CUSTOM_INTERNAL_CALL_ResetAspect(ScriptingObjectPtr self)
{
    Self(self).ResetAspect();
}
void Camera_CUSTOM_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetVelocity();
}

// ---- Points and rays ----

template<Vector3f (Camera::*Convert)(const Vector3f&) const>
void ConvertPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = (Self(self).*Convert)(*position);
}
// Written as a direct call, so the camera's method need not have exactly the member pointer type
// that ConvertPoint demands.
void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = Self(self).WorldToScreenPoint(*position);
}

// From the near clip plane through the screen point; the camera's position and +z when either end
// does not project back.
Ray ScreenPointToRay(const Camera& camera, float x, float y)
{
    // CameraUnProject goes from the screen back to the world, so it needs the inverse of the
    // world-to-clip matrix, computed once for both points.
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertGeneral(camera.GetWorldToClipMatrix(), clipToWorld);
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Rectf viewport = camera.GetPixelRect(false);
    // Depth is given as a distance from the camera: one point lies on the near plane and the other
    // one unit beyond it. Two points on the same screen position fix the ray's line.
    const float nearPlane = camera.GetNearClipPlane();
    Vector3f start, end;
    if (CameraUnProject(Vector3f(x, y, nearPlane), cameraToWorld, clipToWorld, viewport, start) &&
        CameraUnProject(Vector3f(x, y, nearPlane + 1.0f), cameraToWorld, clipToWorld, viewport, end))
    {
        // Dividing by the length gives a unit direction. From (0, 0, 0.3) to (0, 0, 1.3) the
        // length is 1 already; towards the edge of a perspective view the two points lie further
        // apart than 1.
        const Vector3f direction = end - start;
        const float length = Magnitude(direction);
        // Guards the division. A zero length, or a NaN one, for which the comparison is false,
        // drops to the fallback ray.
        if (length > 0.0f)
            return Ray(start, direction / length);
    }
    // The direction is a constant that is not turned by the camera's rotation, so callers always
    // get a finite unit direction here.
    return Ray(camera.GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
}

// Only x and y of the position are used; its z has no effect on the ray.
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* value)
{
    *value = ScreenPointToRay(Self(self), position->x, position->y);
}
void Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* value)
{
    const Camera& camera = Self(self);
    // Viewport coordinates run from 0 to 1 across the pixel rectangle, so they are scaled and
    // shifted to screen pixels first. With r.x = 100 and r.width = 800, a viewport x of 0.5
    // becomes 100 + 0.5 * 800 = 500.
    const Rectf r = camera.GetPixelRect(false);
    *value = ScreenPointToRay(camera, r.x + position->x * r.width, r.y + position->y * r.height);
}

// ---- Cameras of the scene ----

ScriptingObjectPtr Camera_Get_Custom_PropMain()
{
    // The search yields a game object, so its Camera component still has to be fetched; with no
    // main camera the script receives null.
    GameObject* gameObject = FindMainCamera();
    return gameObject != nullptr ? GetManagedWrapper(gameObject->QueryComponent<Camera>()) : nullptr;
}
ScriptingObjectPtr Camera_Get_Custom_PropCurrent()
{
    // Early or late in the program's life there may be no render manager, which reads as no
    // current camera.
    const RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? GetManagedWrapper(manager->GetCurrentCameraPtr()) : nullptr;
}

ScriptingArrayPtr Camera_Get_Custom_PropAllCameras()
{
    // IDs are gathered first and turned into managed references in one go at the end. Without a
    // render manager the list stays empty.
    std::vector<SInt32> ids;
    if (const RenderManager* manager = GetRenderManagerPtr())
    {
        ids.assign(manager->GetOnscreenCameras().begin(), manager->GetOnscreenCameras().end());
        // Appended after the on-screen cameras, so scripts see those first and the off-screen ones
        // behind them.
        ids.insert(ids.end(), manager->GetOffscreenCameras().begin(), manager->GetOffscreenCameras().end());
    }
    return ReferencesToManagedArray(ids, ClassID(Camera));
}

// The size of the whole screen, independent of any camera's viewport, and 0 when there is no
// screen manager.
float Camera_CUSTOM_GetScreenWidth()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? float(screen->GetWidth()) : 0.0f;
}
float Camera_CUSTOM_GetScreenHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

// ---- Rendering ----

void Camera_CUSTOM_DoClear(ScriptingObjectPtr self)
{
    Self(self).Clear();
}
void Camera_CUSTOM_Render(ScriptingObjectPtr self)
{
    // The null shader and empty tag fill the places where RenderWithShader passes its replacement.
    Self(self).Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
}
void Camera_CUSTOM_RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr replacementTag)
{
    Camera& camera = Self(self);
    // The replacement applies to this one render. A null shader is passed on, which makes the call
    // the same as Render apart from the tag.
    camera.Render(Camera::kRenderFlagSetRenderTarget, ManagedObjectToShader(shader), ManagedStringArgToString(&replacementTag));
}
void Camera_CUSTOM_SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr replacementTag)
{
    Camera& camera = Self(self);
    // Unlike RenderWithShader this renders nothing; it gives the camera a replacement that later
    // renders use until it is reset.
    camera.SetReplacementShader(PPtr<Shader>(ManagedObjectToShader(shader)), ManagedStringArgToString(&replacementTag));
}
void Camera_CUSTOM_INTERNAL_CALL_ResetReplacementShader(ScriptingObjectPtr self)
{
    Self(self).ResetReplacementShader();
}
void Camera_CUSTOM_RenderDontRestore(ScriptingObjectPtr self)
{
    // Same as Render but with the flag that leaves the device state as the render set it, so the
    // caller takes on what follows.
    Self(self).Render(Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagDontRestoreState, nullptr, std::string());
}

// A null camera: no current camera and the screen as the render target.
void Camera_CUSTOM_SetupCurrent(ScriptingObjectPtr camera)
{
    // The camera is an argument here, not a receiver, so the conversion that allows null is used
    // and null selects the reset below.
    if (Camera* current = ManagedObjectToCamera(camera))
    {
        current->SetupCurrent();
        return;
    }
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(nullptr);
    // Runs whether or not there is a render manager, so the screen becomes the target in either
    // case.
    RenderTexture::SetActive(nullptr);
}

// A missing target is logged and answered with false, whereas a missing receiver raises. The face
// mask goes to the camera unchanged.
ManagedBoolResult Camera_CUSTOM_Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    Camera& camera = Self(self);
    Cubemap* cubemap = ManagedObjectToCubemap(target);
    if (cubemap == nullptr)
    {
        ScriptError("Cubemap must not be null");
        return ToManagedBool(false);
    }
    return ToManagedBool(camera.RenderToCubemapTexture(cubemap, faceMask));
}
// The render texture variant, with the same handling of null and the same message.
ManagedBoolResult Camera_CUSTOM_Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    Camera& camera = Self(self);
    RenderTexture* texture = ManagedObjectToRenderTexture(target);
    if (texture == nullptr)
    {
        ScriptError("Cubemap must not be null");
        return ToManagedBool(false);
    }
    return ToManagedBool(camera.RenderToCubemapRT(texture, faceMask));
}

// Hands the script a fresh copy of kNumLayers floats. Changing an element has no effect on the
// camera until the array is assigned back.
ScriptingArrayPtr Camera_Get_Custom_PropLayerCullDistances(ScriptingObjectPtr self)
{
    const Camera& camera = Self(self);
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemSingle), kNumLayers);
    std::memcpy(GetScriptingArrayStart(array, sizeof(float)), camera.GetLayerCullDistances(), sizeof(float) * kNumLayers);
    return array;
}
void Camera_Set_Custom_PropLayerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    Camera& camera = Self(self);
    // Null and wrong lengths raise, while a NaN only warns. The lines below use the array without
    // another test and so rely on this throw not returning.
    if (value == nullptr)
        ThrowNullReference("(null)");
    // The length must match exactly, since the setter at the end receives a bare pointer without a
    // count. A shorter array would be read past its end.
    if (GetScriptingArrayLength(value) != size_t(kNumLayers))
        ThrowEngineException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    // An infinite distance never culls; a NaN would make the layer's culling depend on how each
    // comparison is written, and is refused.
    const float* distances = static_cast<const float*>(GetScriptingArrayStart(value, sizeof(float)));
    // AcceptFiniteRecord cannot be used here because it would also refuse infinity, which is a
    // valid distance. All layers are scanned before the camera is changed.
    for (int layer = 0; layer < kNumLayers; ++layer)
    {
        if (std::isnan(distances[layer]))
        {
            // Called only for its warning; the value is known to be NaN, so the result is not
            // needed.
            AcceptFiniteScriptValues("Camera.layerCullDistances", {distances[layer]}, camera.GetInstanceID());
            return;
        }
    }
    camera.SetLayerCullDistances(distances);
}

void Camera_CUSTOM_CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Camera& camera = Self(self);
    Camera* source = ManagedObjectToCamera(other);
    if (source == nullptr)
    {
        // Logged and skipped, so the receiver keeps all of its settings.
        ScriptError("Camera to copy from must not be null");
        return;
    }
    camera.CopyFrom(*source);
}

// Every game object passes the camera's filter in the player.
ManagedBoolResult Camera_CUSTOM_IsFiltered(ScriptingObjectPtr)
{
    // The receiver is not resolved at all, so this call does not raise even for a missing camera.
    return ToManagedBool(true);
}

// Joins the class prefix and the method name into one literal at compile time. A template with a
// comma in its arguments must be wrapped in parentheses, as in (Get<float, &Camera::GetFov>), or
// the preprocessor would split it into two macro arguments.
#define ILVAR_CAMERA_CALL(NAME, FUNCTION) {"IlvarEngine.Camera::" NAME, InternalCallEntry<&FUNCTION>()}

// The strings are the link to the managed side and must match its declarations exactly, prefixes
// such as INTERNAL_CALL_ included. Calls that pass records by pointer carry an INTERNAL_ prefix; a
// renamed C++ function needs no change to its string.
const InternalCall kCameraBindings[] = {
    ILVAR_CAMERA_CALL("get_fieldOfView", (Get<float, &Camera::GetFov>)),
    ILVAR_CAMERA_CALL("set_fieldOfView", (Set<float, &Camera::SetFov>)),
    ILVAR_CAMERA_CALL("get_nearClipPlane", (Get<float, &Camera::GetNearClipPlane>)),
    ILVAR_CAMERA_CALL("set_nearClipPlane", (Set<float, &Camera::SetNear>)),
    ILVAR_CAMERA_CALL("get_farClipPlane", (Get<float, &Camera::GetFarClipPlane>)),
    ILVAR_CAMERA_CALL("set_farClipPlane", (Set<float, &Camera::SetFar>)),
    ILVAR_CAMERA_CALL("get_orthographicSize", (Get<float, &Camera::GetOrthographicSize>)),
    ILVAR_CAMERA_CALL("set_orthographicSize", (Set<float, &Camera::SetOrthographicSize>)),
    ILVAR_CAMERA_CALL("get_orthographic", GetFlag<&Camera::GetOrthographic>),
    ILVAR_CAMERA_CALL("set_orthographic", SetFlag<&Camera::SetOrthographic>),
    ILVAR_CAMERA_CALL("get_renderingPath", (Get<int, &Camera::GetRenderingPath>)),
    ILVAR_CAMERA_CALL("set_renderingPath", (Set<int, &Camera::SetRenderingPath>)),
    ILVAR_CAMERA_CALL("get_actualRenderingPath", Camera_Get_Custom_PropActualRenderingPath),
    ILVAR_CAMERA_CALL("get_hdr", Camera_Get_Custom_PropHdr),
    ILVAR_CAMERA_CALL("set_hdr", SetFlag<&Camera::SetHDR>),
    ILVAR_CAMERA_CALL("get_transparencySortMode", (Get<int, &Camera::GetTransparencySortMode>)),
    ILVAR_CAMERA_CALL("set_transparencySortMode", (Set<int, &Camera::SetTransparencySortMode>)),
    ILVAR_CAMERA_CALL("get_depth", (Get<float, &Camera::GetDepth>)),
    ILVAR_CAMERA_CALL("set_depth", (Set<float, &Camera::SetDepth>)),
    ILVAR_CAMERA_CALL("get_aspect", (Get<float, &Camera::GetAspect>)),
    ILVAR_CAMERA_CALL("set_aspect", (Set<float, &Camera::SetAspect>)),
    ILVAR_CAMERA_CALL("get_cullingMask", Camera_Get_Custom_PropCullingMask),
    ILVAR_CAMERA_CALL("set_cullingMask", Camera_Set_Custom_PropCullingMask),
    ILVAR_CAMERA_CALL("get_eventMask", Camera_Get_Custom_PropEventMask),
    ILVAR_CAMERA_CALL("set_eventMask", Camera_Set_Custom_PropEventMask),
    ILVAR_CAMERA_CALL("INTERNAL_get_backgroundColor", Camera_CUSTOM_INTERNAL_get_backgroundColor),
    ILVAR_CAMERA_CALL("INTERNAL_set_backgroundColor", Camera_CUSTOM_INTERNAL_set_backgroundColor),
    ILVAR_CAMERA_CALL("INTERNAL_get_rect", Camera_CUSTOM_INTERNAL_get_rect),
    ILVAR_CAMERA_CALL("INTERNAL_set_rect", Camera_CUSTOM_INTERNAL_set_rect),
    ILVAR_CAMERA_CALL("INTERNAL_get_pixelRect", Camera_CUSTOM_INTERNAL_get_pixelRect),
    ILVAR_CAMERA_CALL("INTERNAL_set_pixelRect", Camera_CUSTOM_INTERNAL_set_pixelRect),
    ILVAR_CAMERA_CALL("get_targetTexture", Camera_Get_Custom_PropTargetTexture),
    ILVAR_CAMERA_CALL("set_targetTexture", Camera_Set_Custom_PropTargetTexture),
    ILVAR_CAMERA_CALL("SetTargetBuffersImpl", Camera_CUSTOM_SetTargetBuffersImpl),
    ILVAR_CAMERA_CALL("get_pixelWidth", Camera_Get_Custom_PropPixelWidth),
    ILVAR_CAMERA_CALL("get_pixelHeight", Camera_Get_Custom_PropPixelHeight),
    ILVAR_CAMERA_CALL("INTERNAL_get_cameraToWorldMatrix", Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_get_worldToCameraMatrix", Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_set_worldToCameraMatrix", Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ResetWorldToCameraMatrix", Camera_CUSTOM_INTERNAL_CALL_ResetWorldToCameraMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_get_projectionMatrix", Camera_CUSTOM_INTERNAL_get_projectionMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_set_projectionMatrix", Camera_CUSTOM_INTERNAL_set_projectionMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ResetProjectionMatrix", Camera_CUSTOM_INTERNAL_CALL_ResetProjectionMatrix),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ResetAspect", Camera_CUSTOM_INTERNAL_CALL_ResetAspect),
    ILVAR_CAMERA_CALL("INTERNAL_get_velocity", Camera_CUSTOM_INTERNAL_get_velocity),
    ILVAR_CAMERA_CALL("get_clearFlags", (Get<int, &Camera::GetClearFlags>)),
    ILVAR_CAMERA_CALL("set_clearFlags", (Set<int, &Camera::SetClearFlags>)),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_WorldToScreenPoint", Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_WorldToViewportPoint", ConvertPoint<&Camera::WorldToViewportPoint>),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ViewportToWorldPoint", ConvertPoint<&Camera::ViewportToWorldPoint>),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ScreenToWorldPoint", ConvertPoint<&Camera::ScreenToWorldPoint>),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ScreenToViewportPoint", ConvertPoint<&Camera::ScreenToViewportPoint>),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ViewportToScreenPoint", ConvertPoint<&Camera::ViewportToScreenPoint>),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ViewportPointToRay", Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ScreenPointToRay", Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay),
    ILVAR_CAMERA_CALL("get_main", Camera_Get_Custom_PropMain),
    ILVAR_CAMERA_CALL("get_current", Camera_Get_Custom_PropCurrent),
    ILVAR_CAMERA_CALL("get_allCameras", Camera_Get_Custom_PropAllCameras),
    ILVAR_CAMERA_CALL("GetScreenWidth", Camera_CUSTOM_GetScreenWidth),
    ILVAR_CAMERA_CALL("GetScreenHeight", Camera_CUSTOM_GetScreenHeight),
    ILVAR_CAMERA_CALL("DoClear", Camera_CUSTOM_DoClear),
    ILVAR_CAMERA_CALL("Render", Camera_CUSTOM_Render),
    ILVAR_CAMERA_CALL("RenderWithShader", Camera_CUSTOM_RenderWithShader),
    ILVAR_CAMERA_CALL("SetReplacementShader", Camera_CUSTOM_SetReplacementShader),
    ILVAR_CAMERA_CALL("INTERNAL_CALL_ResetReplacementShader", Camera_CUSTOM_INTERNAL_CALL_ResetReplacementShader),
    ILVAR_CAMERA_CALL("get_useOcclusionCulling", GetFlag<&Camera::GetUseOcclusionCulling>),
    ILVAR_CAMERA_CALL("set_useOcclusionCulling", SetFlag<&Camera::SetUseOcclusionCulling>),
    ILVAR_CAMERA_CALL("RenderDontRestore", Camera_CUSTOM_RenderDontRestore),
    ILVAR_CAMERA_CALL("SetupCurrent", Camera_CUSTOM_SetupCurrent),
    ILVAR_CAMERA_CALL("Internal_RenderToCubemapTexture", Camera_CUSTOM_Internal_RenderToCubemapTexture),
    ILVAR_CAMERA_CALL("Internal_RenderToCubemapRT", Camera_CUSTOM_Internal_RenderToCubemapRT),
    ILVAR_CAMERA_CALL("get_layerCullDistances", Camera_Get_Custom_PropLayerCullDistances),
    ILVAR_CAMERA_CALL("set_layerCullDistances", Camera_Set_Custom_PropLayerCullDistances),
    ILVAR_CAMERA_CALL("get_layerCullSpherical", GetFlag<&Camera::GetLayerCullSpherical>),
    ILVAR_CAMERA_CALL("set_layerCullSpherical", SetFlag<&Camera::SetLayerCullSpherical>),
    ILVAR_CAMERA_CALL("CopyFrom", Camera_CUSTOM_CopyFrom),
    ILVAR_CAMERA_CALL("get_depthTextureMode", (Get<int, &Camera::GetDepthTextureMode>)),
    ILVAR_CAMERA_CALL("set_depthTextureMode", (Set<int, &Camera::SetDepthTextureMode>)),
    ILVAR_CAMERA_CALL("IsFiltered", Camera_CUSTOM_IsFiltered),
};

#undef ILVAR_CAMERA_CALL
} // namespace CameraBindings
} // namespace

InternalCallTable GetCameraBindings()
{
    // Built from the array itself, so adding a row needs no count to be updated.
    return InternalCallTable(CameraBindings::kCameraBindings);
}

// Passing false sets the hooks to null, after which the host no longer reaches the two filter
// functions.
void InstallCameraImageFilterHooks(bool install)
{
    SetCameraImageFilterHooks(install ? &CameraBindings::kImageFilterHooks : nullptr);
}
