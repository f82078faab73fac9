#pragma once
// The GL objects behind one screen's view layer, with their sizes and formats, and how they are
// built, rebuilt, finished before the present and released.
//
// The engine draws into the render framebuffer: the multisample framebuffer when multisampling
// is on, else the offscreen target when the render size differs from the drawable size, else the
// screen framebuffer, whose colour renderbuffer is the layer's drawable. Before the present the
// multisample image is resolved, a pending screenshot is served, a lower-resolution target is
// stretched onto the screen framebuffer, and what the present does not need is discarded.
//
// Multisampling uses OpenGL ES 3.0's multisample renderbuffers and framebuffer blit (or the APPLE
// extension where a driver lists it), with the APPLE extension's resolve contract.
//
// Every operation runs with the surface's context current (switching only when another one is
// current, and back afterwards). Every GL call is followed by ReportGLError. Main thread only.

struct ShellGLContext;
struct ShellLayer;

struct IlvarRenderingSurface
{
    // The display's view layer (not owned) and this surface's context (owned).
    ShellLayer* layer = nullptr;
    ShellGLContext* context = nullptr;
    // The graphics device's handles for the colour and depth buffers the engine draws into.
    void* ilvarColorBuffer = nullptr;
    void* ilvarDepthBuffer = nullptr;
    // GL names; 0 when absent.
    unsigned systemFB = 0;
    unsigned systemColorRB = 0;
    unsigned targetFB = 0;
    unsigned targetColorRT = 0;
    unsigned msaaFB = 0;
    unsigned msaaColorRB = 0;
    unsigned depthRB = 0;
    // Drawable size and render size, pixels.
    unsigned systemW = 0;
    unsigned systemH = 0;
    unsigned targetW = 0;
    unsigned targetH = 0;
    // GL internal formats: 0x8058 RGBA8 or 0x8D62 RGB565; 0x81A6 DEPTH_COMPONENT24 or 0x81A5 16.
    unsigned colorFormat = 0;
    unsigned depthFormat = 0;
    int msaaSamples = 0;
    bool use32bitColor = false;
    bool use24bitDepth = false;
    // Set by the owner: a pending screenshot may be served from this surface.
    bool allowScreenshot = false;
    // The render size is the window's drawable: the engine draws straight into the window's own
    // framebuffer (0, with its own depth buffer), and presenting only swaps.
    bool intoWindow = false;
};

// What the surfaces ask of the layers above (the host shell installs them). Any entry may be
// null: API choice then allows level 2 only, no device handles are made, the default framebuffer
// is not recorded, a lower-resolution target stays off the screen, and no screenshot is ever
// pending.
struct RenderingSurfaceHooks
{
    // Whether a context of this API level (1 or 2) may be made for the player.
    bool (*wantsAPI)(int apiLevel) = nullptr;
    // Creates or updates (previous non-null) the device's colour handle over a texture
    // (isTexture) or renderbuffer name of width × height; answers the handle to store.
    void* (*createColorBuffer)(int apiLevel, void* previous, unsigned name, bool isTexture, int width, int height, bool use32bitColor) = nullptr;
    void* (*createDepthBuffer)(int apiLevel, void* previous, unsigned renderbuffer, int width, int height, bool use24bitDepth) = nullptr;
    void (*destroyBuffer)(int apiLevel, void* handle) = nullptr;
    // Records the framebuffer that means "the screen" to the graphics device.
    void (*setDefaultFramebuffer)(unsigned framebuffer) = nullptr;
    // Draws the texture (width × height) stretched over the bound screenWidth × screenHeight
    // framebuffer, with the main context current.
    void (*blitLowerResolution)(unsigned texture, int width, int height, int screenWidth, int screenHeight) = nullptr;
    bool (*isScreenshotPending)() = nullptr;
    // Captures the bound framebuffer now.
    void (*takeScreenshot)() = nullptr;
};

// The hooks are copied; null restores the defaults.
void SetRenderingSurfaceHooks(const RenderingSurfaceHooks* hooks);

// Prints "OpenGLES error 0x%04X in %s:%i\n" when glGetError answers an error; nothing else.
void ReportGLError(const char* file, int line);

// Reads the extension flags from the current context: discard with GL_EXT_discard_framebuffer,
// multisample with GL_APPLE_framebuffer_multisample or OpenGL ES 3.0's functions.
void QueryGLExtensions();
bool HasDiscardFramebuffer();
bool HasMultisample();
// Tests: fixes the flags as if QueryGLExtensions had found them, until ResetGLExtensionFlags.
void SetGLExtensionFlagsForTests(bool discard, bool multisample);
void ResetGLExtensionFlags();

// With a share context: a context of its API in its share group. Without: API 2, then 1, each
// only when the player wants it. Null when none could be made.
ShellGLContext* MakeGLContext(ShellGLContext* shareContext);

void BuildScreenFramebuffer(IlvarRenderingSurface* surface);
void ReleaseScreenFramebuffer(IlvarRenderingSurface* surface);
void BuildOffscreenTargets(IlvarRenderingSurface* surface);
void ReleaseOffscreenTargets(IlvarRenderingSurface* surface);
void BuildDepthRenderbuffer(IlvarRenderingSurface* surface);
void ReleaseDepthRenderbuffer(IlvarRenderingSurface* surface);
void BindDeviceSurfaces(IlvarRenderingSurface* surface);
void ReleaseDeviceSurfaces(IlvarRenderingSurface* surface);

// Rebuilds what the changed inputs need. A surface without a context first takes `viewLayer` and
// a context from MakeGLContext(shareContext). A render size of 0 or less means the drawable size.
// False, with an error logged and no GL call made, when the surface has no context or its context
// cannot be made current; the framebuffers are checked for completeness once.
bool RebuildRenderingSurface(IlvarRenderingSurface* surface, ShellLayer* viewLayer, ShellGLContext* shareContext,
                             bool use32bitColor, bool use24bitDepth, int msaaSampleCount, int renderW, int renderH);

// The steps before the present; mainContext draws the lower-resolution stretch.
void FinishSurfaceFrame(IlvarRenderingSurface* surface, ShellGLContext* mainContext);
// Binds systemColorRB and presents the frame (Platform/Shell's present): the render target or
// the drawable; `drawable` presents the drawable even when the engine draws into the window.
void PresentRenderingSurface(IlvarRenderingSurface* surface, bool drawable = false);
// The framebuffer that PresentRenderingSurface (drawable false) shows after FinishSurfaceFrame,
// and its size in pixels: what the shell draws its own views over before the present.
void GetPresentedFramebuffer(const IlvarRenderingSurface* surface, unsigned& framebuffer, int& width, int& height);

// 0 (the window's) when the surface draws into the window; else msaaFB, else targetFB, else systemFB.
unsigned GetRenderFramebuffer(const IlvarRenderingSurface* surface);
// Binds the render framebuffer and records it as the device's default framebuffer.
void BindRenderFramebuffer(IlvarRenderingSurface* surface);

// Every GL object, the device handles and the context; the record becomes all zero.
void DestroyRenderingSurface(IlvarRenderingSurface* surface);

// The main display's record (set by the display manager; null before).
void SetMainRenderingSurface(IlvarRenderingSurface* surface);
IlvarRenderingSurface* MainRenderingSurface();

// True when the main surface is multisampled and `framebuffer` is neither its multisample nor its
// screen framebuffer.
bool MainSurfaceNeedsResolve(unsigned framebuffer);
// Resolves the main surface's multisample image into the given framebuffer with the given colour
// and depth attachments (a texture before a renderbuffer); false, changing nothing, unless
// MainSurfaceNeedsResolve.
bool ResolveMainSurfaceMSAA(unsigned framebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture,
                            unsigned depthRenderbuffer);

// Sets the GL viewport to the surface's render size (in the surface's context).
void SetViewportToRenderSize(IlvarRenderingSurface* surface);
// Waits until the GL work queued on the current context is done.
void FinishGLWork();
