#pragma once
// What the graphics device asks of the player host: its main GL view and context, presenting it,
// whether it is multisampled, and which framebuffer means "the screen". The host shell installs
// its answers (SetGfxDeviceHostHooks); without them (device tests, tools) a headless main
// context from Platform/GLContext answers (an offscreen main surface).
// Main thread only.

class GfxDevice;
struct GLContext;

// The host shell's answers; any entry may be null (that question then gets the headless answer).
struct GfxDeviceHostHooks
{
    // Builds the main surface and answers the device made for its context (null on failure).
    GfxDevice* (*createDevice)() = nullptr;
    void (*present)() = nullptr;
    bool (*needsResolve)(unsigned framebuffer) = nullptr;
    // Resolves the multisampled main surface into the framebuffer with these attachments.
    bool (*resolveMultisample)(unsigned framebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture,
                               unsigned depthRenderbuffer) = nullptr;
};

// Copied; null goes back to the headless answers.
void SetGfxDeviceHostHooks(const GfxDeviceHostHooks* hooks);

// Creates the main context and surface and the device for the context's API level (the OpenGL ES
// 2.0 device for level 2, the OpenGL ES 1.1 device for level 1); null, with nothing left behind, when no context can be made or no
// device exists for its level. With the host's hooks, the host does this.
GfxDevice* CreateHostGfxDevice();

// Presents the main surface.
void PresentHostSurface();

// True when the host's main surface is multisampled and the framebuffer is not one of the host's.
bool IsHostSurfaceMultisampled(unsigned framebuffer);
// Resolves the main surface's multisample image into that framebuffer; false when there is none.
bool ResolveHostSurfaceMultisample(unsigned framebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture,
                                   unsigned depthRenderbuffer);

// The framebuffer that means "the screen" to the device; the host records it before each frame
// (0 until then; the headless surface's framebuffer without a host).
void SetHostDefaultFramebuffer(unsigned framebuffer);
unsigned GetHostDefaultFramebuffer();

// The host's main context (null before CreateHostGfxDevice) and its surface size in pixels.
GLContext* GetHostGLContext();
int GetHostSurfaceWidth();
int GetHostSurfaceHeight();

// Settings read by the next CreateHostGfxDevice: the surface size (64 x 64 by default) and the API
// level to ask for (0, the default, tries 2 and then 1).
void SetHostSurfaceSize(int width, int height);
void SetHostContextAPILevel(int apiLevel);

// Destroys the installed device and then the host's context (engine shutdown, tests).
void ShutdownHostGfxDevice();
