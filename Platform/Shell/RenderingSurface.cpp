/*
 * Builds and runs the framebuffers a frame is drawn into and carries the finished frame to the
 * layer. RebuildRenderingSurface compares the wanted settings with those stored in the surface and
 * remakes only the groups that changed: screen, offscreen and depth. A frame is drawn into the
 * framebuffer GetRenderFramebuffer picks, then FinishSurfaceFrame resolves and stretches it as
 * needed, and PresentRenderingSurface shows it. Drawing can also go straight into the window,
 * where framebuffer 0 stands for the target. The installed hooks, the extension flags and the main
 * surface pointer are shared by all surfaces.
 */
#include "Platform/Shell/RenderingSurface.h"

#include "Platform/Shell/ShellGLFunctions.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Platform/Shell/ShellPlatformInternal.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// Sized formats, as renderbuffer storage takes them; the texture in BuildOffscreenTargets uses
// unsized ones with a separate type.
const unsigned kColorFormatRGBA8 = 0x8058;
const unsigned kColorFormatRGB565 = 0x8D62;
const unsigned kDepthFormat24 = 0x81A6;
const unsigned kDepthFormat16 = 0x81A5;

// Held by value, so the caller's struct need not outlive the call that installs it. Each hook is
// tested for null before it is called.
RenderingSurfaceHooks gHooks;
IlvarRenderingSurface* gMainSurface = nullptr;

// Answers cached by QueryGLExtensions. Both are false until it has run, and overridden keeps it
// from replacing values that tests have set.
struct ExtensionFlags
{
    bool discard = false;
    bool multisample = false;
    bool overridden = false;
};
ExtensionFlags gExtensions;

// Like the two helpers below, skips name 0 and zeroes the name afterwards, so releasing a partly
// built surface, or releasing it twice, deletes nothing a second time.
void DeleteFramebuffer(unsigned& name)
{
    if (name == 0)
        return;
    GLES_CHK(ShellGL().DeleteFramebuffers(1, &name));
    name = 0;
}

void DeleteRenderbuffer(unsigned& name)
{
    if (name == 0)
        return;
    GLES_CHK(ShellGL().DeleteRenderbuffers(1, &name));
    name = 0;
}

void DeleteTexture(unsigned& name)
{
    if (name == 0)
        return;
    GLES_CHK(ShellGL().DeleteTextures(1, &name));
    name = 0;
}

// The layer's drawable becomes the bound renderbuffer's storage.
void AttachDrawableStorage(const IlvarRenderingSurface* surface)
{
    GLES_CHK(ShellGL().RenderbufferStorage(GL_RENDERBUFFER, surface->colorFormat, static_cast<GLsizei>(surface->systemW),
                                           static_cast<GLsizei>(surface->systemH)));
}

// Acts on the renderbuffer bound at the time, so callers bind theirs first. Without the GL
// function no storage is allocated.
void RenderbufferStorageMultisample(int samples, unsigned format, unsigned width, unsigned height)
{
    const ShellGLFunctions& gl = ShellGL();
    if (gl.RenderbufferStorageMultisample != nullptr)
        GLES_CHK(gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, static_cast<GLsizei>(width),
                                                   static_cast<GLsizei>(height)));
}

// Copies the bound read framebuffer's multisample colour into the bound draw framebuffer.
void ResolveBoundFramebuffers(unsigned width, unsigned height)
{
    const ShellGLFunctions& gl = ShellGL();
    // The Apple call takes no rectangle and works on the bound pair. The blit uses equal source
    // and destination rectangles because a multisample resolve cannot scale.
    if (gl.ResolveMultisampleFramebufferAPPLE != nullptr)
        GLES_CHK(gl.ResolveMultisampleFramebufferAPPLE());
    else if (gl.BlitFramebuffer != nullptr)
        GLES_CHK(gl.BlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, 0, static_cast<GLint>(width),
                                    static_cast<GLint>(height), GL_COLOR_BUFFER_BIT, GL_NEAREST));
}

// One check of every framebuffer the surface has; the first incomplete one is logged.
void CheckFramebuffers(const IlvarRenderingSurface* surface)
{
    const ShellGLFunctions& gl = ShellGL();
    const unsigned framebuffers[] = {surface->systemFB, surface->targetFB, surface->msaaFB};
    for (unsigned framebuffer : framebuffers)
    {
        // Name 0 is either an object the surface does not have or the window's own framebuffer,
        // which is not the surface's to check.
        if (framebuffer == 0)
            continue;
        GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer));
        GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        ReportGLError(ILVAR_SHELL_SOURCE_FILE, __LINE__);
        if (status != GL_FRAMEBUFFER_COMPLETE)
        {
            ErrorString(Format("Rendering surface framebuffer %u is incomplete (status 0x%04X)", framebuffer, status));
            break;
        }
    }
    // The loop leaves the last checked framebuffer bound, so the one for drawing is bound again,
    // also after an incomplete one ended the loop.
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, GetRenderFramebuffer(surface)));
}

// A window scales and places the frame itself: a render target of another size than the drawable
// is presented from its own framebuffer, with no stretch into the drawable first.
bool PresentsTargetDirectly(const IlvarRenderingSurface* surface)
{
    // Worked out at each call rather than stored. FinishSurfaceFrame skips the stretch and keeps
    // the target's colour on this answer, and PresentRenderingSurface shows the target on the same
    // answer, so the state behind it must not change between the two.
    return surface->targetFB != 0 && surface->layer != nullptr && surface->layer->screen != nullptr && surface->layer->screen->windowed &&
           IsShellWindowed() && ShellGL().BlitFramebuffer != nullptr;
}
} // namespace

void SetRenderingSurfaceHooks(const RenderingSurfaceHooks* hooks)
{
    // Null removes all hooks.
    gHooks = hooks != nullptr ? *hooks : RenderingSurfaceHooks();
}

void ReportGLError(const char* file, int line)
{
    const ShellGLFunctions& gl = ShellGL();
    if (gl.GetError == nullptr)
        return;
    // GetError hands out one recorded error and clears it, so a single call here reports at most
    // one. The place logged is where the error was noticed; an earlier unchecked call may have
    // caused it.
    GLenum error = gl.GetError();
    if (error != GL_NO_ERROR)
        ConsoleErrorPrintf("OpenGLES error 0x%04X in %s:%i\n", error, file != nullptr ? file : "", line);
}

void QueryGLExtensions()
{
    if (gExtensions.overridden)
        return;
    const ShellGLFunctions& gl = ShellGL();
    // Support is judged by which functions were loaded. Multisampling needs both a way to allocate
    // the storage and one of the two ways to resolve it, since samples that cannot be resolved
    // could not be shown.
    gExtensions.discard = gl.DiscardFramebufferEXT != nullptr;
    gExtensions.multisample =
        gl.RenderbufferStorageMultisample != nullptr && (gl.ResolveMultisampleFramebufferAPPLE != nullptr || gl.BlitFramebuffer != nullptr);
}

bool HasDiscardFramebuffer()
{
    return gExtensions.discard;
}

bool HasMultisample()
{
    return gExtensions.multisample;
}

void SetGLExtensionFlagsForTests(bool discard, bool multisample)
{
    gExtensions.discard = discard;
    gExtensions.multisample = multisample;
    gExtensions.overridden = true;
}

void ResetGLExtensionFlags()
{
    // Clears the override along with the flags, so both features read as absent until
    // QueryGLExtensions runs again.
    gExtensions = ExtensionFlags();
}

ShellGLContext* MakeGLContext(ShellGLContext* shareContext)
{
    // A sharing context takes the API of the one it shares with, and the wantsAPI hook is not
    // asked.
    if (shareContext != nullptr)
        return CreateShellGLContext(GetShellGLContextAPI(shareContext), shareContext);
    // The higher API is tried first, and a failed creation falls through to the lower one if that
    // is wanted too. Without a hook only API 2 is wanted, so a failure there gives null.
    for (int api = 2; api >= 1; --api)
    {
        bool wanted = gHooks.wantsAPI != nullptr ? gHooks.wantsAPI(api) : api == 2;
        if (!wanted)
            continue;
        if (ShellGLContext* context = CreateShellGLContext(api, nullptr))
            return context;
    }
    return nullptr;
}

void BuildScreenFramebuffer(IlvarRenderingSurface* surface)
{
    // Releasing first lets this serve for both the first build and a rebuild without leaking the
    // old names.
    ReleaseScreenFramebuffer(surface);
    if (surface->layer != nullptr)
    {
        surface->layer->opaque = true;
        surface->layer->retainedBacking = false;
        surface->layer->colorRGBA8 = surface->use32bitColor;
    }
    // Must be set before AttachDrawableStorage, which reads it. BuildOffscreenTargets uses the
    // same value for the multisample colour buffer, so that both sides of a resolve have one
    // format.
    surface->colorFormat = surface->use32bitColor ? kColorFormatRGBA8 : kColorFormatRGB565;

    const ShellGLFunctions& gl = ShellGL();
    GLES_CHK(gl.GenRenderbuffers(1, &surface->systemColorRB));
    GLES_CHK(gl.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB));
    AttachDrawableStorage(surface);

    GLES_CHK(gl.GenFramebuffers(1, &surface->systemFB));
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, surface->systemFB));
    GLES_CHK(gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRB));
}

void ReleaseScreenFramebuffer(IlvarRenderingSurface* surface)
{
    const ShellGLFunctions& gl = ShellGL();
    // Both binding points are cleared first, so nothing deleted below is still bound.
    GLES_CHK(gl.BindRenderbuffer(GL_RENDERBUFFER, 0));
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, 0));
    if (surface->systemColorRB != 0)
    {
        // Giving the drawable storage back is deleting the renderbuffer that holds it.
        DeleteRenderbuffer(surface->systemColorRB);
    }
    // The depth renderbuffer belongs to the screen framebuffer only while no other one exists.
    if (surface->depthRB != 0 && surface->targetFB == 0 && surface->msaaFB == 0)
        DeleteRenderbuffer(surface->depthRB);
    DeleteFramebuffer(surface->systemFB);
}

void BuildOffscreenTargets(IlvarRenderingSurface* surface)
{
    ReleaseOffscreenTargets(surface);
    const ShellGLFunctions& gl = ShellGL();
    // A separate target exists only when the render size differs from the drawable: rendering
    // 640x360 for a 1280x720 drawable makes a texture, while rendering 1280x720 draws into the
    // screen framebuffer itself.
    if (!surface->intoWindow && (surface->systemW != surface->targetW || surface->systemH != surface->targetH))
    {
        GLES_CHK(gl.GenTextures(1, &surface->targetColorRT));
        GLES_CHK(gl.BindTexture(GL_TEXTURE_2D, surface->targetColorRT));
        // The texture has no mipmaps, so the default minifying filter would leave it incomplete.
        // Clamping is also what OpenGL ES 2 demands of textures whose sides are not powers of two,
        // as render sizes often are.
        GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        GLenum format = surface->use32bitColor ? GL_RGBA : GL_RGB;
        GLenum type = surface->use32bitColor ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
        // Null data only reserves the storage; drawing fills it.
        GLES_CHK(gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(surface->targetW),
                               static_cast<GLsizei>(surface->targetH), 0, format, type, nullptr));
        GLES_CHK(gl.GenFramebuffers(1, &surface->targetFB));
        GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, surface->targetFB));
        GLES_CHK(gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0));
        GLES_CHK(gl.BindTexture(GL_TEXTURE_2D, 0));
    }
    // Independent of the texture above: the multisample buffer has the render size and resolves
    // into the target when there is one, otherwise into the screen framebuffer.
    if (HasMultisample() && surface->msaaSamples > 1)
    {
        GLES_CHK(gl.GenRenderbuffers(1, &surface->msaaColorRB));
        GLES_CHK(gl.BindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRB));
        GLES_CHK(gl.GenFramebuffers(1, &surface->msaaFB));
        GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, surface->msaaFB));
        // Works on msaaColorRB, still bound from above; binding a framebuffer in between does not
        // change the renderbuffer binding.
        RenderbufferStorageMultisample(surface->msaaSamples, surface->colorFormat, surface->targetW, surface->targetH);
        GLES_CHK(gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRB));
    }
}

void ReleaseOffscreenTargets(IlvarRenderingSurface* surface)
{
    DeleteTexture(surface->targetColorRT);
    DeleteFramebuffer(surface->targetFB);
    DeleteRenderbuffer(surface->msaaColorRB);
    DeleteFramebuffer(surface->msaaFB);
}

void BuildDepthRenderbuffer(IlvarRenderingSurface* surface)
{
    ReleaseDepthRenderbuffer(surface);
    // The window's framebuffer has its own.
    if (surface->intoWindow)
        return;
    surface->depthFormat = surface->use24bitDepth ? kDepthFormat24 : kDepthFormat16;
    const ShellGLFunctions& gl = ShellGL();
    GLES_CHK(gl.GenRenderbuffers(1, &surface->depthRB));
    GLES_CHK(gl.BindRenderbuffer(GL_RENDERBUFFER, surface->depthRB));
    // Depth must have the same size and sample count as the colour buffer it is attached beside,
    // or the framebuffer is incomplete.
    if (surface->msaaSamples < 2)
        GLES_CHK(gl.RenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, static_cast<GLsizei>(surface->targetW),
                                        static_cast<GLsizei>(surface->targetH)));
    else
        RenderbufferStorageMultisample(surface->msaaSamples, surface->depthFormat, surface->targetW, surface->targetH);
    // The attachment goes to whichever framebuffer the frame is drawn into, so the offscreen
    // framebuffers must be up to date before this runs.
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, GetRenderFramebuffer(surface)));
    GLES_CHK(gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB));
}

void ReleaseDepthRenderbuffer(IlvarRenderingSurface* surface)
{
    DeleteRenderbuffer(surface->depthRB);
}

void BindDeviceSurfaces(IlvarRenderingSurface* surface)
{
    int api = GetShellGLContextAPI(surface->context);
    // Follows the order of GetRenderFramebuffer: multisample buffer first, then the target, then
    // the screen. Only the target's colour is a texture; the others are renderbuffers, and the
    // hook is told which it gets.
    unsigned colorName = surface->systemColorRB;
    bool isTexture = false;
    if (surface->msaaFB != 0)
        colorName = surface->msaaColorRB;
    else if (surface->targetFB != 0)
    {
        colorName = surface->targetColorRT;
        isTexture = true;
    }
    int width = static_cast<int>(surface->targetW);
    int height = static_cast<int>(surface->targetH);
    // The present handle goes in and the hook's answer replaces it, so later calls must use the
    // stored one.
    if (gHooks.createColorBuffer != nullptr)
        surface->ilvarColorBuffer =
            gHooks.createColorBuffer(api, surface->ilvarColorBuffer, colorName, isTexture, width, height, surface->use32bitColor);
    if (gHooks.createDepthBuffer != nullptr)
        surface->ilvarDepthBuffer =
            gHooks.createDepthBuffer(api, surface->ilvarDepthBuffer, surface->depthRB, width, height, surface->use24bitDepth);
}

void ReleaseDeviceSurfaces(IlvarRenderingSurface* surface)
{
    int api = GetShellGLContextAPI(surface->context);
    if (gHooks.destroyBuffer != nullptr)
    {
        if (surface->ilvarColorBuffer != nullptr)
            gHooks.destroyBuffer(api, surface->ilvarColorBuffer);
        if (surface->ilvarDepthBuffer != nullptr)
            gHooks.destroyBuffer(api, surface->ilvarDepthBuffer);
    }
    // Cleared even without a destroyBuffer hook, so a later BindDeviceSurfaces starts from null
    // handles.
    surface->ilvarColorBuffer = nullptr;
    surface->ilvarDepthBuffer = nullptr;
}

bool RebuildRenderingSurface(IlvarRenderingSurface* surface, ShellLayer* viewLayer, ShellGLContext* shareContext, bool use32bitColor,
                             bool use24bitDepth, int msaaSampleCount, int renderW, int renderH)
{
    if (surface == nullptr)
        return false;
    // The layer and the context are taken only while there is no context; later calls ignore
    // viewLayer and shareContext. If creation fails, the context stays null and the next call
    // tries again.
    if (surface->context == nullptr)
    {
        surface->layer = viewLayer;
        surface->context = MakeGLContext(shareContext);
    }
    if (surface->context == nullptr || surface->layer == nullptr)
    {
        ErrorString("Could not create a GL context for the rendering surface");
        return false;
    }
    ContextSwitchScope scope(surface->context);
    if (!scope.Ok())
    {
        ErrorString("Could not make the rendering surface's GL context current");
        return false;
    }

    const ShellLayer& layer = *surface->layer;
    // The layer's size is rounded to a whole number before scaling: a width of 320.6 at scale 2
    // gives 321 * 2 = 642, not 641.
    unsigned newW = static_cast<unsigned>(std::lround(layer.width) * layer.contentScale);
    unsigned newH = static_cast<unsigned>(std::lround(layer.height) * layer.contentScale);

    // These comparisons need the old values, so the surface's fields are overwritten only after
    // all of them are made.
    bool sizeChanged = newW != surface->systemW || newH != surface->systemH;
    bool colourChanged = use32bitColor != surface->use32bitColor;
    bool depthChanged = use24bitDepth != surface->use24bitDepth;
    bool msaaChanged = msaaSampleCount != surface->msaaSamples && HasMultisample();
    // A render size of 1 or more is compared with the current target. Zero or less means following
    // the drawable, which counts as a change when the target had a size of its own until now. The
    // comparison uses the old drawable size, as systemW and systemH are not updated yet.
    bool renderSizeChanged = (renderW >= 1 && static_cast<unsigned>(renderW) != surface->targetW) ||
                             (renderH >= 1 && static_cast<unsigned>(renderH) != surface->targetH) ||
                             (renderW <= 0 && surface->targetW != surface->systemW) ||
                             (renderH <= 0 && surface->targetH != surface->systemH);

    unsigned newTargetW = renderW >= 1 ? static_cast<unsigned>(renderW) : newW;
    unsigned newTargetH = renderH >= 1 ? static_cast<unsigned>(renderH) : newH;

    // Straight into the window when the frame is the window's whole drawable (and needs no
    // multisample resolve): no copy of it is made to present it.
    int drawableW = 0, drawableH = 0;
    GetShellWindowDrawableSize(drawableW, drawableH);
    const bool intoWindow = layer.screen != nullptr && layer.screen->windowed && layer.screen == GetMainShellScreen() &&
                            (msaaSampleCount < 2 || !HasMultisample()) && drawableW > 0 && static_cast<int>(newTargetW) == drawableW &&
                            static_cast<int>(newTargetH) == drawableH;
    // Entering or leaving the window path changes the framebuffer that is drawn into even when
    // every size stays the same, so it makes both the offscreen targets and the depth buffer be
    // rebuilt. On the way in, those rebuilds only release the old objects.
    const bool intoWindowChanged = intoWindow != surface->intoWindow;
    surface->intoWindow = intoWindow;

    // A zero systemFB forces the first build, whatever the other comparisons say.
    bool rebuildScreen = sizeChanged || colourChanged || surface->systemFB == 0;
    // With the target following the drawable, growth from 640 to 960 leaves renderSizeChanged
    // false, because the old target and old drawable are both 640. The comparison with newTargetW
    // below catches it.
    bool rebuildOffscreen = renderSizeChanged || msaaChanged || colourChanged || intoWindowChanged;
    // A render size that follows the drawable changes with it: the multisample buffer (sized to
    // the render size) must follow too, or it no longer matches the depth buffer.
    rebuildOffscreen = rebuildOffscreen || newTargetW != surface->targetW || newTargetH != surface->targetH;
    bool rebuildDepth = renderSizeChanged || sizeChanged || msaaChanged || depthChanged || intoWindowChanged;

    // The builders below read their sizes and formats from the surface, so the new values have to
    // be in place first.
    surface->use32bitColor = use32bitColor;
    surface->use24bitDepth = use24bitDepth;
    surface->systemW = newW;
    surface->systemH = newH;
    surface->targetW = newTargetW;
    surface->targetH = newTargetH;
    // Without support the count is stored as 0, so BuildDepthRenderbuffer, which looks only at the
    // count, chooses single-sample storage.
    surface->msaaSamples = HasMultisample() ? msaaSampleCount : 0;

    // The order matters: the offscreen step settles which framebuffer is drawn into, and the depth
    // step then attaches to that one.
    if (rebuildScreen)
        BuildScreenFramebuffer(surface);
    if (rebuildOffscreen)
        BuildOffscreenTargets(surface);
    if (rebuildDepth)
        BuildDepthRenderbuffer(surface);
    if (rebuildScreen || rebuildOffscreen || rebuildDepth)
    {
        // Comes after all builders, because the hooks are given the names and sizes of the buffers
        // just made. An incomplete framebuffer is logged by the check that follows but does not
        // change the result.
        BindDeviceSurfaces(surface);
        CheckFramebuffers(surface);
    }
    return true;
}

// Runs after drawing and before presenting, in a fixed order: resolve the samples, take a pending
// screenshot, stretch a smaller target into the drawable, then discard what is no longer needed.
// Each step reads what the one before it wrote, so discarding has to stay last.
void FinishSurfaceFrame(IlvarRenderingSurface* surface, ShellGLContext* mainContext)
{
    if (surface == nullptr || surface->context == nullptr)
        return;
    const ShellGLFunctions* gl = nullptr;
    {
        ContextSwitchScope scope(surface->context);
        if (!scope.Ok())
            return;
        gl = &ShellGL();
        // Where the single-sample image ends up: the window's framebuffer 0, the target if there
        // is one, or the screen framebuffer.
        unsigned resolveTarget = surface->intoWindow ? 0 : surface->targetFB != 0 ? surface->targetFB : surface->systemFB;
        if (surface->msaaSamples > 1 && HasMultisample())
        {
            GLES_CHK(gl->BindFramebuffer(ILVAR_GL_READ_FRAMEBUFFER, surface->msaaFB));
            GLES_CHK(gl->BindFramebuffer(ILVAR_GL_DRAW_FRAMEBUFFER, resolveTarget));
            ResolveBoundFramebuffers(surface->targetW, surface->targetH);
        }
        if (surface->allowScreenshot && gHooks.isScreenshotPending != nullptr && gHooks.isScreenshotPending())
        {
            // The screenshot reads the resolved image rather than the multisample buffer, and at
            // render size when there is a separate target.
            GLES_CHK(gl->BindFramebuffer(GL_FRAMEBUFFER, resolveTarget));
            if (gHooks.takeScreenshot != nullptr)
                gHooks.takeScreenshot();
        }
    }

    const bool direct = PresentsTargetDirectly(surface);
    if (surface->targetColorRT != 0 && gHooks.blitLowerResolution != nullptr && !direct)
    {
        // The hook draws with the main context when one is given; otherwise the surface's own
        // context serves.
        ContextSwitchScope scope(mainContext != nullptr ? mainContext : surface->context);
        if (gHooks.setDefaultFramebuffer != nullptr)
            gHooks.setDefaultFramebuffer(surface->systemFB);
        GLES_CHK(ShellGL().BindFramebuffer(GL_FRAMEBUFFER, surface->systemFB));
        gHooks.blitLowerResolution(surface->targetColorRT, static_cast<int>(surface->targetW), static_cast<int>(surface->targetH),
                                   static_cast<int>(surface->systemW), static_cast<int>(surface->systemH));
    }

    if (HasDiscardFramebuffer())
    {
        ContextSwitchScope scope(surface->context);
        gl = &ShellGL();
        if (gl->DiscardFramebufferEXT == nullptr)
            return;
        // Colour comes first so that attachments + 1 with a count of 2 names depth and stencil
        // alone.
        const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFB != 0)
        {
            // By now the samples have been resolved, so all three attachments can go. Discarding
            // tells the driver that the contents need not be kept in memory.
            GLES_CHK(gl->BindFramebuffer(GL_FRAMEBUFFER, surface->msaaFB));
            GLES_CHK(gl->DiscardFramebufferEXT(GL_FRAMEBUFFER, 3, attachments));
        }
        if (surface->targetFB != 0)
        {
            // Presented directly, the target keeps its colour.
            GLES_CHK(gl->BindFramebuffer(GL_FRAMEBUFFER, surface->targetFB));
            GLES_CHK(gl->DiscardFramebufferEXT(GL_FRAMEBUFFER, direct ? 2 : 3, direct ? attachments + 1 : attachments));
        }
        // The screen framebuffer keeps its colour, since presenting still has to read it.
        GLES_CHK(gl->BindFramebuffer(GL_FRAMEBUFFER, surface->systemFB));
        GLES_CHK(gl->DiscardFramebufferEXT(GL_FRAMEBUFFER, 2, attachments + 1));
    }
}

// Shows the frame from where it lies: the window, the target or the screen framebuffer. With
// drawable true the first two are passed over and the screen framebuffer is presented at drawable
// size.
void PresentRenderingSurface(IlvarRenderingSurface* surface, bool drawable)
{
    if (surface == nullptr || surface->context == nullptr || surface->layer == nullptr)
        return;
    ContextSwitchScope scope(surface->context);
    if (!scope.Ok())
        return;
    GLES_CHK(ShellGL().BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB));
    if (surface->intoWindow && !drawable)
        PresentShellLayer(*surface->layer, 0, static_cast<int>(surface->targetW), static_cast<int>(surface->targetH));
    else if (PresentsTargetDirectly(surface) && !drawable)
        PresentShellLayer(*surface->layer, surface->targetFB, static_cast<int>(surface->targetW), static_cast<int>(surface->targetH));
    else
        PresentShellLayer(*surface->layer, surface->systemFB, static_cast<int>(surface->systemW), static_cast<int>(surface->systemH));
    ReportGLError(ILVAR_SHELL_SOURCE_FILE, __LINE__);
}

// Gives the same source as PresentRenderingSurface does when drawable is false, and the two must
// be changed together. A null surface gives framebuffer 0 with a size of 0x0, while the window
// path gives framebuffer 0 with the render size.
void GetPresentedFramebuffer(const IlvarRenderingSurface* surface, unsigned& framebuffer, int& width, int& height)
{
    framebuffer = 0;
    width = height = 0;
    if (surface == nullptr)
        return;
    if (surface->intoWindow || PresentsTargetDirectly(surface))
    {
        framebuffer = surface->intoWindow ? 0 : surface->targetFB;
        width = static_cast<int>(surface->targetW);
        height = static_cast<int>(surface->targetH);
        return;
    }
    framebuffer = surface->systemFB;
    width = static_cast<int>(surface->systemW);
    height = static_cast<int>(surface->systemH);
}

// The one place that decides where drawing goes. Multisampling wins over a separate target,
// because the target then only receives the resolve. A null surface answers 0, just as the window
// path does.
unsigned GetRenderFramebuffer(const IlvarRenderingSurface* surface)
{
    if (surface == nullptr || surface->intoWindow)
        return 0;
    if (surface->msaaFB != 0)
        return surface->msaaFB;
    return surface->targetFB != 0 ? surface->targetFB : surface->systemFB;
}

void BindRenderFramebuffer(IlvarRenderingSurface* surface)
{
    if (surface == nullptr || surface->context == nullptr)
        return;
    ContextSwitchScope scope(surface->context);
    if (!scope.Ok())
        return;
    unsigned framebuffer = GetRenderFramebuffer(surface);
    GLES_CHK(ShellGL().BindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    // FinishSurfaceFrame may have pointed this hook at the screen framebuffer for its stretch;
    // this call points it back at the one for drawing.
    if (gHooks.setDefaultFramebuffer != nullptr)
        gHooks.setDefaultFramebuffer(framebuffer);
}

void DestroyRenderingSurface(IlvarRenderingSurface* surface)
{
    if (surface == nullptr)
        return;
    if (surface->context != nullptr)
    {
        {
            // The inner block ends this scope before the context is destroyed. GL objects are
            // deleted only if the context could be made current, while the device surfaces are
            // given up either way.
            ContextSwitchScope scope(surface->context);
            if (scope.Ok())
            {
                ReleaseScreenFramebuffer(surface);
                ReleaseOffscreenTargets(surface);
                ReleaseDepthRenderbuffer(surface);
            }
            ReleaseDeviceSurfaces(surface);
        }
        DestroyShellGLContext(surface->context);
    }
    // Keeps MainRenderingSurface from returning a destroyed surface. Resetting the struct
    // afterwards lets the same object be built anew.
    if (gMainSurface == surface)
        gMainSurface = nullptr;
    *surface = IlvarRenderingSurface();
}

void SetMainRenderingSurface(IlvarRenderingSurface* surface)
{
    // Only the pointer is kept, so the surface must outlive its time as main surface or go through
    // DestroyRenderingSurface, which clears it.
    gMainSurface = surface;
}

IlvarRenderingSurface* MainRenderingSurface()
{
    return gMainSurface;
}

bool MainSurfaceNeedsResolve(unsigned framebuffer)
{
    const IlvarRenderingSurface* main = gMainSurface;
    // The multisample framebuffer is the source of the resolve and cannot be its own destination,
    // and the screen framebuffer is served by FinishSurfaceFrame.
    return main != nullptr && main->msaaSamples > 1 && HasMultisample() && framebuffer != main->msaaFB && framebuffer != main->systemFB;
}

// Resolves the main surface into a framebuffer of the caller's, attaching the given textures or
// renderbuffers to it first. No context is switched here, so one that knows these names must
// already be current.
bool ResolveMainSurfaceMSAA(unsigned framebuffer, unsigned colorTexture, unsigned colorRenderbuffer, unsigned depthTexture,
                            unsigned depthRenderbuffer)
{
    if (!MainSurfaceNeedsResolve(framebuffer))
        return false;
    const IlvarRenderingSurface* main = gMainSurface;
    const ShellGLFunctions& gl = ShellGL();
    GLint previous = 0;
    GLES_CHK(gl.GetIntegerv(ILVAR_GL_FRAMEBUFFER_BINDING, &previous));
    GLES_CHK(gl.BindFramebuffer(ILVAR_GL_DRAW_FRAMEBUFFER, framebuffer));
    // A texture wins over a renderbuffer when both are given. With both 0 the existing attachment
    // stays as it is.
    if (colorTexture != 0)
        GLES_CHK(gl.FramebufferTexture2D(ILVAR_GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0));
    else if (colorRenderbuffer != 0)
        GLES_CHK(gl.FramebufferRenderbuffer(ILVAR_GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer));
    if (depthTexture != 0)
        GLES_CHK(gl.FramebufferTexture2D(ILVAR_GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0));
    else if (depthRenderbuffer != 0)
        GLES_CHK(gl.FramebufferRenderbuffer(ILVAR_GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer));
    GLES_CHK(gl.BindFramebuffer(ILVAR_GL_READ_FRAMEBUFFER, main->msaaFB));
    ResolveBoundFramebuffers(main->targetW, main->targetH);
    // Binding to GL_FRAMEBUFFER sets the read and draw points together, which undoes both bindings
    // made above.
    GLES_CHK(gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous)));
    return true;
}

void SetViewportToRenderSize(IlvarRenderingSurface* surface)
{
    if (surface == nullptr || surface->context == nullptr)
        return;
    ContextSwitchScope scope(surface->context);
    // Uses the render size, not the drawable's: a 640x360 target for a 1280x720 drawable gets a
    // 640x360 viewport.
    if (scope.Ok())
        GLES_CHK(ShellGL().Viewport(0, 0, static_cast<GLsizei>(surface->targetW), static_cast<GLsizei>(surface->targetH)));
}

void FinishGLWork()
{
    // Without a current context there is no GL work to wait for, and GL calls would have nothing
    // to act on.
    if (GetCurrentShellGLContext() == nullptr)
        return;
    const ShellGLFunctions& gl = ShellGL();
    if (gl.Finish != nullptr)
        GLES_CHK(gl.Finish());
}
