/*
 * Gives scripts the camera calls that render at once, clear, or set up the current camera, along
 * with the shader warm-up. Each camera call resolves its object and hands over to one Camera
 * method; the flags and the shader argument are what set the render variants apart. Cube map
 * targets are checked here, and a missing one gives an error and false. The image filter hooks are
 * installed apart from the call table.
 */
#include "Runtime/ExportGenerated/CameraRenderBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShaderWarmup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The cast is unchecked, so the hook may only be called with a Camera.
void AddCameraImageFilter(Object& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).AddImageFilter(filter);
}

void RemoveCameraImageFilter(Object& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).RemoveImageFilter(filter);
}

// Passed on by address when installed, so it must stay alive for as long as the hooks are in use.
const CameraImageFilterHooks kImageFilterHooks = {&AddCameraImageFilter, &RemoveCameraImageFilter};

// Gives a reference, so the calls below need no null test of the receiver.
Camera& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<Camera>(self);
}

void Camera_CUSTOM_Render(ScriptingObjectPtr self)
{
    Self(self).Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
}

void Camera_CUSTOM_RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr replacementTag)
{
    // The shader may convert to null, in which case only the tag differs from a plain Render.
    Self(self).Render(Camera::kRenderFlagSetRenderTarget, ScriptingObjectToObject<Shader>(shader), ManagedStringToString(replacementTag));
}

void Camera_CUSTOM_RenderDontRestore(ScriptingObjectPtr self)
{
    // The added flag leaves the device state as the render set it.
    Self(self).Render(Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagDontRestoreState, nullptr, std::string());
}

// A null camera: no current camera and the screen as the render target.
void Camera_CUSTOM_SetupCurrent(ScriptingObjectPtr camera)
{
    // A camera that is there does its own setup and the function ends; the steps below are for
    // null alone.
    if (Camera* current = ScriptingObjectToObject<Camera>(camera))
    {
        current->SetupCurrent();
        return;
    }
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(nullptr);
    RenderTexture::SetActive(nullptr);
}

void Camera_CUSTOM_DoClear(ScriptingObjectPtr self)
{
    Self(self).Clear();
}

bool Camera_CUSTOM_Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    Camera& camera = Self(self);
    RenderTexture* texture = ScriptingObjectToObject<RenderTexture>(target);
    // Tested before the call so the camera never receives a null target; the script gets false and
    // an error, not an exception.
    if (texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return false;
    }
    return camera.RenderToCubemapRT(texture, faceMask);
}

bool Camera_CUSTOM_Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    Camera& camera = Self(self);
    Cubemap* cubemap = ScriptingObjectToObject<Cubemap>(target);
    if (cubemap == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return false;
    }
    return camera.RenderToCubemapTexture(cubemap, faceMask);
}

void Shader_CUSTOM_WarmupAllShaders()
{
    WarmupAllShaders();
}

// The strings must equal the managed class and method names, since they are what ties a script's
// call to its function.
const InternalCall kCameraRenderBindings[] = {
    {"IlvarEngine.Camera::Render", InternalCallEntry(&Camera_CUSTOM_Render)},
    {"IlvarEngine.Camera::RenderWithShader", InternalCallEntry(&Camera_CUSTOM_RenderWithShader)},
    {"IlvarEngine.Camera::RenderDontRestore", InternalCallEntry(&Camera_CUSTOM_RenderDontRestore)},
    {"IlvarEngine.Camera::SetupCurrent", InternalCallEntry(&Camera_CUSTOM_SetupCurrent)},
    {"IlvarEngine.Camera::DoClear", InternalCallEntry(&Camera_CUSTOM_DoClear)},
    {"IlvarEngine.Camera::Internal_RenderToCubemapRT", InternalCallEntry(&Camera_CUSTOM_Internal_RenderToCubemapRT)},
    {"IlvarEngine.Camera::Internal_RenderToCubemapTexture", InternalCallEntry(&Camera_CUSTOM_Internal_RenderToCubemapTexture)},
    {"IlvarEngine.Shader::WarmupAllShaders", InternalCallEntry(&Shader_CUSTOM_WarmupAllShaders)},
};
} // namespace

InternalCallTable GetCameraRenderBindings()
{
    return InternalCallTable(kCameraRenderBindings);
}

void InstallCameraImageFilterHooks(bool install)
{
    // Installing again simply sets the same pointer, and false replaces it with null.
    SetCameraImageFilterHooks(install ? &kImageFilterHooks : nullptr);
}
