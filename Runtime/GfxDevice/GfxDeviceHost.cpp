/*
 * Gives the engine its graphics device and screen, either through installed hooks or through a
 * headless GL context that it owns itself. Headless creation makes a context, makes it current,
 * gives it a surface and picks the device by API level, releasing the context again when a later
 * step fails. The shared host record keeps that context and the settings for the next creation, so
 * size and level must be set beforehand. Shutdown runs the other way, device before context.
 */
#include "Runtime/GfxDevice/GfxDeviceHost.h"

#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

namespace
{
struct HostSurface
{
    GLContext* context = nullptr;
    int width = 64;
    int height = 64;
    int requestedAPILevel = 0;
};

HostSurface gHost;
GfxDeviceHostHooks gHooks;
bool gDefaultFramebufferRecorded = false;
unsigned gDefaultFramebuffer = 0;

void ReleaseHostContext()
{
    DestroyGLContext(gHost.context);
    gHost.context = nullptr;
}
} // namespace

void SetGfxDeviceHostHooks(const GfxDeviceHostHooks* hooks)
{
    gHooks = hooks != nullptr ? *hooks : GfxDeviceHostHooks();
}

GfxDevice* CreateHostGfxDevice()
{
    if (gHooks.createDevice != nullptr)
        return gHooks.createDevice();
    // A new headless creation replaces the earlier context, so a device still using that one must
    // be gone first.
    ReleaseHostContext();
    GLContext* context = gHost.requestedAPILevel != 0 ? CreateGLContext(gHost.requestedAPILevel) : CreateBestGLContext();
    if (context == nullptr)
        return nullptr;
    gHost.context = context;
    if (!MakeGLContextCurrent(context) || !CreateGLMainSurface(context, gHost.width, gHost.height))
    {
        ReleaseHostContext();
        return nullptr;
    }

    GfxDevice* device = nullptr;
    switch (GetGLContextAPILevel(context))
    {
    case 2:
        device = CreateGLES20Device();
        break;
    case 1:
        device = CreateGLESDevice();
        break;
    default:
        // Other levels have no device.
        break;
    }
    if (device == nullptr)
        ReleaseHostContext();
    return device;
}

void PresentHostSurface()
{
    if (gHooks.present != nullptr)
        gHooks.present();
    else
        PresentGLContext(gHost.context);
}

bool IsHostSurfaceMultisampled(unsigned framebuffer)
{
    // The headless main surface has one sample.
    return gHooks.needsResolve != nullptr && gHooks.needsResolve(framebuffer);
}

bool ResolveHostSurfaceMultisample(unsigned framebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture,
                                   unsigned depthRenderbuffer)
{
    return gHooks.resolveMultisample != nullptr &&
           gHooks.resolveMultisample(framebuffer, colorTexture, colorRenderbuffer, depthTexture, depthRenderbuffer);
}

void SetHostDefaultFramebuffer(unsigned framebuffer)
{
    gDefaultFramebuffer = framebuffer;
    // The flag tells a recorded 0 from no record at all, so GetHostDefaultFramebuffer can return 0
    // instead of falling back to the headless surface.
    gDefaultFramebufferRecorded = true;
    // The device binds this one for "the screen" from now on.
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20Mobile)
        static_cast<GfxDeviceGLES20&>(GetGfxDevice()).SetDefaultFramebuffer(framebuffer);
}

unsigned GetHostDefaultFramebuffer()
{
    if (!gDefaultFramebufferRecorded && gHost.context != nullptr)
        return GetGLMainSurface(gHost.context).framebuffer;
    return gDefaultFramebuffer;
}

GLContext* GetHostGLContext()
{
    return gHost.context;
}

int GetHostSurfaceWidth()
{
    return gHost.width;
}

int GetHostSurfaceHeight()
{
    return gHost.height;
}

void SetHostSurfaceSize(int width, int height)
{
    // Both sizes change or neither does: 0 by 480 keeps the old pair.
    if (width > 0 && height > 0)
    {
        gHost.width = width;
        gHost.height = height;
    }
}

void SetHostContextAPILevel(int apiLevel)
{
    gHost.requestedAPILevel = apiLevel;
}

void ShutdownHostGfxDevice()
{
    // The context is made current first because destroying a device may delete GL objects, and GL
    // calls act on the current context.
    if (gHost.context != nullptr)
        MakeGLContextCurrent(gHost.context);
    DestroyGfxDevice();
    ReleaseHostContext();
}
