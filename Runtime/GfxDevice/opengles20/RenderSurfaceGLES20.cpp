/*
 * Creates, binds, copies and destroys the render targets of the OpenGL ES 2.0 device. Creation
 * makes a surface record with a texture or renderbuffer behind it, and BindRenderTargets attaches
 * such records to a framebuffer object shared by targets of the same size. It also compares the
 * request with the active targets, so that a repeated bind costs nothing, carries out pending
 * discards and refreshes the mip chain of the target being left. Grabbing and destroying go
 * through the same function to switch targets, which keeps the active records in step with what GL
 * has bound. The screen's framebuffer is read from GL on first need, so this must happen before
 * another one is bound.
 */
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"

#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
struct ColorFormatGLES20
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// For these unextended ES 2.0 uploads the internal format equals the format. `sRGB` changes the
// result for ARGB32 alone. Zeros come back for a format with no colour upload, such as the depth
// formats, which CreateRenderColorSurface handles before calling this.
ColorFormatGLES20 GetColorFormat(int format, bool sRGB)
{
    switch (format)
    {
    case kRTFormatARGB32:
        return sRGB ? ColorFormatGLES20{GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE}
                    : ColorFormatGLES20{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    case kRTFormatARGBHalf: return {GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES};
    case kRTFormatRGB565: return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case kRTFormatARGB4444: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case kRTFormatARGB1555: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 13: return {GL_RG_EXT, GL_RG_EXT, GL_HALF_FLOAT_OES};
    case 15: return {GL_RED_EXT, GL_RED_EXT, GL_HALF_FLOAT_OES};
    case 16: return {GL_RED_EXT, GL_RED_EXT, GL_UNSIGNED_BYTE};
    default: return {0, 0, 0};
    }
}

struct DepthFormatGLES20
{
    GLenum renderbufferFormat;
    GLenum textureFormat;
    GLenum textureType;
};

// Falls through from the most specific choice to plain 16 bits: a 24-bit request with neither
// packed depth-stencil nor GL_OES_depth24 ends up with GL_DEPTH_COMPONENT16. kDepthFormatNone gets
// the same answer, so a caller that wants no buffer has to test for it.
DepthFormatGLES20 GetDepthFormat(int depthFormat)
{
    if (depthFormat == kDepthFormat16 && gGraphicsCaps.hasNonLinearDepth)
        return {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    if (depthFormat == kDepthFormat24 && gGraphicsCaps.hasPackedDepthStencil)
        return {GL_DEPTH24_STENCIL8_OES, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES};
    // Without packed depth-stencil a 24-bit depth texture is uploaded as 32-bit unsigned integers
    // (what GL_OES_depth_texture takes for more than 16 bits).
    if (depthFormat == kDepthFormat24 && gGraphicsCaps.hasDepth24)
        return {GL_DEPTH_COMPONENT24_OES, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
}

// Makes the record only, with no GL storage. `format` is a render texture format for colour and a
// depth format otherwise; `isColor` tells which numbering applies. The caller owns the result and
// adds it to liveSurfaces.
RenderSurfaceGLES20* NewSurface(TextureID textureID, int width, int height, UInt32 createFlags, int format, int dimension, bool isColor)
{
    RenderSurfaceGLES20* surface = new RenderSurfaceGLES20();
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->flags = static_cast<int>(createFlags);
    surface->format = format;
    surface->dimension = dimension;
    surface->isColor = isColor;
    return surface;
}

// Leaves the new renderbuffer bound. The caller owns the name and stores it in a surface, whose
// destruction deletes it.
unsigned MakeRenderbuffer(GLenum internalFormat, int width, int height)
{
    GLuint name = 0;
    gGL.GenRenderbuffers(1, &name);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, name);
    gGL.RenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    return name;
}

// Falls back to the host surface's size while there is no screen manager.
int ScreenWidth()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetWidth() : GetHostSurfaceWidth();
}

int ScreenHeight()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetHeight() : GetHostSurfaceHeight();
}

// Asks GL rather than the device's own records, so it also sees a framebuffer bound by code
// outside this class.
GLuint BoundFramebuffer()
{
    GLint bound = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return static_cast<GLuint>(bound);
}
} // namespace

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(TextureID textureID, int width, int height, int, TextureDimension dim,
                                                              int format, UInt32 createFlags)
{
    RenderSurfaceHandle handle;
    // The range test comes before the table lookup, so an unknown format number gives an empty
    // handle instead of a read outside the table.
    if (!gGraphicsCaps.hasRenderToTexture || format < 0 || format >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[format])
        return handle;
    RenderSurfaceGLES20* surface = NewSurface(textureID, width, height, createFlags, format, dim, true);
    liveSurfaces.insert(surface);
    handle.object = surface;

    if (IsDepthRTFormat(format))
    {
        // A depth target still needs a colour attachment on these devices; nothing samples it.
        surface->renderbuffer = MakeRenderbuffer(GL_RGBA4, width, height);
        return handle;
    }
    // Without a texture the surface has neither texture nor renderbuffer. BindRenderTargets then
    // marks its draw buffer as GL_NONE.
    if (textureID.m_ID == 0)
        return handle;
    const ColorFormatGLES20 gl = GetColorFormat(format, (createFlags & kSurfaceCreateSRGB) != 0);
    BindTextureOnUnit0(textureID, dim);
    if (dim == kTexDimCUBE)
    {
        // The six face targets are consecutive GL values, so face 0 is positive X and face 5
        // negative Z.
        for (int face = 0; face < 6; ++face)
            gGL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, gl.internalFormat, width, height, 0, gl.format, gl.type, nullptr);
        return handle;
    }
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A null pointer reserves storage without filling it; the contents are undefined until
    // something is drawn or cleared.
    gGL.TexImage2D(GL_TEXTURE_2D, 0, gl.internalFormat, width, height, 0, gl.format, gl.type, nullptr);
    if (createFlags & kSurfaceCreateMipmap)
    {
        ConsolePrintf("WARNING: Render target created with mip-map chain - potential performance penalty!\n");
        // Allocates the smaller levels now. BindRenderTargets generates them again from level 0
        // each time drawing moves from this target to another.
        gGL.GenerateMipmap(GL_TEXTURE_2D);
    }
    return handle;
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(TextureID textureID, int width, int height, TextureDimension,
                                                              int depthFormat, UInt32 createFlags)
{
    RenderSurfaceHandle handle;
    if (!gGraphicsCaps.hasRenderToTexture)
        return handle;
    RenderSurfaceGLES20* surface = NewSurface(textureID, width, height, createFlags, depthFormat, kTexDim2D, false);
    liveSurfaces.insert(surface);
    handle.object = surface;

    const DepthFormatGLES20 gl = GetDepthFormat(depthFormat);
    // A depth surface with a texture uses it as its storage; one without gets a renderbuffer, or
    // nothing for kDepthFormatNone.
    if (textureID.m_ID != 0)
    {
        BindTextureOnUnit0(textureID, kTexDim2D);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, gl.textureFormat, width, height, 0, gl.textureFormat, gl.textureType, nullptr);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (createFlags & kSurfaceCreateShadowMap)
        {
            // Sampling then returns the result of a comparison instead of the depth. With
            // GL_LEQUAL, a reference of 0.4 passes against a stored 0.5, and 0.6 does not.
            gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
    }
    else if (depthFormat != kDepthFormatNone)
    {
        surface->renderbuffer = MakeRenderbuffer(gl.renderbufferFormat, width, height);
    }
    return handle;
}

// Callers follow this with direct texture calls, which act on the active unit. The explicit switch
// makes sure that this is unit 0, even when SetTexture leaves another unit active.
void GfxDeviceGLES20::BindTextureOnUnit0(TextureID texture, TextureDimension dim)
{
    SetTexture(kShaderFragment, 0, 0, texture, dim, 0.0f);
    if (cache.activeTextureUnit != 0)
        ActivateTextureUnit(0);
}

void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& rs)
{
    RenderSurfaceGLES20* surface = ToSurfaceGLES20(rs);
    if (surface == nullptr)
        return;
    // Host surfaces are made by CreateHostColorSurfaceGLES20 and CreateHostDepthSurfaceGLES20 and
    // freed by DestroyHostSurfaceGLES20. Here just the caller's handle is emptied, and the record
    // lives on.
    if (surface->hostOwned)
    {
        // The host's own buffers: only its wrapper functions free those records.
        rs.object = nullptr;
        return;
    }
    if (surface->textureID.m_ID != 0)
        DeleteTexture(surface->textureID);
    // Checked against each active colour target and the depth target, because the device would
    // otherwise keep a pointer to a deleted record.
    bool active = false;
    for (int i = 0; i < activeColorCount; ++i)
        active = active || activeColors[i] == surface;
    active = active || activeDepth == surface;
    for (int i = 0; i < activeColorCount; ++i)
    {
        if (activeColors[i] == surface)
            LogMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, "", 0, kError, 0, 0);
    }
    if (activeDepth == surface)
        LogMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, "", 0, kError, 0, 0);
    if (active)
    {
        RenderSurfaceHandle screen;
        // An empty colour handle selects the screen branch of BindRenderTargets, which also
        // replaces the active pointers before the record is deleted.
        BindRenderTargets(1, &screen, RenderSurfaceHandle(), -1);
    }
    if (surface->renderbuffer != 0)
    {
        GLuint name = surface->renderbuffer;
        gGL.DeleteRenderbuffers(1, &name);
    }
    liveSurfaces.erase(surface);
    delete surface;
    rs.object = nullptr;
    InvalidateState();
}

void GfxDeviceGLES20::SetRenderTargets(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle, int, int face)
{
    BindRenderTargets(count, colorHandles, depthHandle, face);
}

// Makes the given surfaces the active targets; false means they already were and nothing was
// touched. Both a first colour surface and a depth surface are needed for off-screen drawing; if
// either is null the screen's framebuffer is bound. The new targets are recorded last, because the
// mip update still needs the previous first colour target.
bool GfxDeviceGLES20::BindRenderTargets(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle, int face)
{
    // A count of 0 is treated as 1, and a null array as empty handles, so such a call selects the
    // screen.
    count = std::clamp(count, 1, static_cast<int>(kMaxColorTargets));
    RenderSurfaceGLES20* colors[kMaxColorTargets] = {};
    for (int i = 0; i < count; ++i)
        colors[i] = colorHandles != nullptr ? ToSurfaceGLES20(colorHandles[i]) : nullptr;
    RenderSurfaceGLES20* depth = ToSurfaceGLES20(depthHandle);

    // The face is part of the comparison: moving from face 0 to face 1 of one cube map is a real
    // change although the surface is the same.
    bool same = count == activeColorCount && depth == activeDepth && face == activeFace;
    for (int i = 0; same && i < count; ++i)
        same = colors[i] == activeColors[i];
    if (same)
        return false;

    // Must come before the first BindFramebuffer below, since the first call remembers whatever is
    // bound at that moment as the screen.
    const unsigned screen = GetDefaultFramebuffer();
    ++stats.GetDrawStats().renderTargetChanges;

    if (colors[0] != nullptr && depth != nullptr)
    {
        // Sized by the first colour target. Targets of equal size share this object, so the
        // attachments are set again on each change.
        gGL.BindFramebuffer(GL_FRAMEBUFFER, GetFramebufferForSize(colors[0]->width, colors[0]->height));
        GLenum drawBuffers[kMaxColorTargets];
        for (int i = 0; i < count; ++i)
        {
            const RenderSurfaceGLES20* color = colors[i];
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
            drawBuffers[i] = attachment;
            if (color == nullptr)
            {
                // Keeps the slot but sends its output nowhere, so later targets keep their index.
                // With a null second target of three, the list is attachment 0, GL_NONE,
                // attachment 2.
                drawBuffers[i] = GL_NONE;
                continue;
            }
            // Depth formats draw their colour into the stand-by renderbuffer, even when the
            // surface also carries a texture id.
            if (IsDepthRTFormat(color->format) || color->textureID.m_ID == 0)
            {
                gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, color->renderbuffer);
                if (color->renderbuffer == 0)
                    drawBuffers[i] = GL_NONE;
            }
            else
            {
                // A face of -1, meaning none chosen, falls back to the positive X face.
                const GLenum target = color->dimension == kTexDimCUBE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::max(face, 0))
                                                                      : GL_TEXTURE_2D;
                gGL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, target, static_cast<GLuint>(color->textureID.m_ID), 0);
            }
        }
        // The optional entry points were looked up once, with the extensions, at device creation.
        if (gGraphicsCaps.hasMRTAttachments && gGL.DrawBuffersNV != nullptr)
            gGL.DrawBuffersNV(count, drawBuffers);
        if (depth->textureID.m_ID != 0)
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, static_cast<GLuint>(depth->textureID.m_ID), 0);
        else
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
        // Runs after attaching, since discarding and clearing act on the framebuffer that is
        // bound. The flags are cleared afterwards, so one DiscardContents call affects one bind.
        ApplyDiscards(colors[0]->discardPending, depth->discardPending, depth);
        colors[0]->discardPending = false;
        depth->discardPending = false;
        CheckFramebufferComplete(colors[0], depth);
    }
    else
    {
        const GLuint bound = BoundFramebuffer();
        // Detaches the first colour and the depth attachment from the off-screen framebuffer being
        // left. This has to be done while it is still bound.
        if (bound != screen)
        {
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        gGL.BindFramebuffer(GL_FRAMEBUFFER, screen);
    }

    // A mip-mapped target's chain is brought up to date once drawing into it is done.
    const RenderSurfaceGLES20* previous = activeColors[0];
    if (previous != nullptr && (previous->flags & kSurfaceCreateMipmap) != 0 && previous->textureID.m_ID != 0)
    {
        BindTextureOnUnit0(previous->textureID, kTexDim2D);
        gGL.GenerateMipmap(GL_TEXTURE_2D);
    }

    activeColorCount = count;
    // Slots from `count` on are set to null, so no pointer from an earlier, longer list is left
    // behind.
    for (int i = 0; i < kMaxColorTargets; ++i)
        activeColors[i] = i < count ? colors[i] : nullptr;
    activeDepth = depth;
    activeFace = face;
    // The colour mask applied with the blend state depends on whether the target takes colour: the
    // next blend state is applied anew, even when it is the one set before.
    currBlendState = nullptr;
    return true;
}

// Acts on the bound framebuffer in up to two steps: the discard extension where there is one, then
// a clear on the GPU families named by the capability flag. `depth` may be null, in which case
// depth is not cleared.
void GfxDeviceGLES20::ApplyDiscards(bool discardColor, bool discardDepth, const RenderSurfaceGLES20* depth)
{
    if (gGraphicsCaps.hasDiscardFramebuffer && (discardColor || discardDepth))
    {
        if (gGL.DiscardFramebufferEXT != nullptr)
        {
            const GLenum attachments[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            if (discardColor && discardDepth)
                gGL.DiscardFramebufferEXT(GL_FRAMEBUFFER, 3, attachments);
            else if (discardColor)
                gGL.DiscardFramebufferEXT(GL_FRAMEBUFFER, 1, attachments);
            else
                gGL.DiscardFramebufferEXT(GL_FRAMEBUFFER, 2, attachments + 1);
        }
    }
    if (!gGraphicsCaps.isPowerVRAdrenoOrMali)
        return;
    // On these tilers a clear replaces loading the old contents.
    UInt32 clearFlags = 0;
    // Depth and stencil are cleared only when the surface has storage. With both discards pending,
    // colour joins the same clear; if there is no depth storage, the next branch still clears
    // colour.
    if (discardDepth && depth != nullptr && (depth->textureID.m_ID != 0 || depth->renderbuffer != 0))
        clearFlags = kGfxClearDepth | kGfxClearStencil | (discardColor ? kGfxClearColor : 0);
    else if (discardColor)
        clearFlags = kGfxClearColor;
    if (clearFlags != 0)
        Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 0.0f, 0);
}

// Needs both surfaces to be non-null. An incomplete framebuffer is only logged; binding carries
// on.
void GfxDeviceGLES20::CheckFramebufferComplete(const RenderSurfaceGLES20* color, const RenderSurfaceGLES20* depth)
{
    const GLenum status = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return;
    // Reported once per configuration: a target bound every frame would flood the log.
    const std::vector<int> key = {color->width, color->height, color->format, color->dimension, color->textureID.m_ID != 0,
                                  depth->format, depth->textureID.m_ID != 0};
    // The insertion fails for a key seen before. Two 512 x 512 targets with equal formats and
    // storage kinds share one message, while a 256 x 256 one gets its own.
    if (!reportedIncomplete.insert(key).second)
        return;
    LogMessage(Format("Render target framebuffer is incomplete (status 0x%04X): %dx%d, colour format %d, depth format %d",
                      static_cast<unsigned>(status), color->width, color->height, color->format, depth->format),
               0, "", 0, kError, 0, 0);
}

unsigned GfxDeviceGLES20::GetFramebufferForSize(int width, int height)
{
    // A size not seen before gets an entry of 0, which is never a generated framebuffer name, so 0
    // means "still to be made". The reference writes the new name straight into the map.
    unsigned& name = framebuffers[std::make_pair(width, height)];
    if (name == 0)
    {
        GLuint made = 0;
        gGL.GenFramebuffers(1, &made);
        name = made;
    }
    return name;
}

unsigned GfxDeviceGLES20::GetDefaultFramebuffer()
{
    // A negative value means not read yet. The screen's framebuffer need not be 0, as a host may
    // draw through an object of its own, so it is read from GL.
    if (defaultFramebuffer < 0)
        defaultFramebuffer = static_cast<int>(BoundFramebuffer());
    return static_cast<unsigned>(defaultFramebuffer);
}

// Only marks the surface. The discard happens the next time BindRenderTargets attaches it as first
// colour target or as depth; binding targets that are already active returns before that point.
void GfxDeviceGLES20::DiscardContents(RenderSurfaceHandle& rs)
{
    if (RenderSurfaceGLES20* surface = ToSurfaceGLES20(rs))
        surface->discardPending = true;
}

// An index outside the active range gives an empty handle, as does a slot that draws to the
// screen.
RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderColorSurface(int index)
{
    RenderSurfaceHandle handle;
    if (index >= 0 && index < activeColorCount)
        handle.object = activeColors[index];
    return handle;
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderDepthSurface()
{
    RenderSurfaceHandle handle;
    handle.object = activeDepth;
    return handle;
}

void GfxDeviceGLES20::GetRenderSurfaceSize(RenderSurfaceHandle rs, int& outWidth, int& outHeight)
{
    const RenderSurfaceGLES20* surface = ToSurfaceGLES20(rs);
    outWidth = surface != nullptr ? surface->width : 0;
    outHeight = surface != nullptr ? surface->height : 0;
}

// A null first target is the screen, which counts as taking colour. A depth-format target has a
// colour attachment too, but its contents are not used.
bool GfxDeviceGLES20::CanActiveTargetTakeColor() const
{
    return activeColors[0] == nullptr || !IsDepthRTFormat(activeColors[0]->format);
}

int GfxDeviceGLES20::GetActiveRenderTargetFormat() const
{
    if (activeColors[0] != nullptr)
        return activeColors[0]->format;
    // For the screen the format is worked out from the channel bits of the bound framebuffer: 5,
    // 6, 5, 0 gives RGB565. Any other combination, such as 8, 8, 8, 8, ends as ARGB32.
    GLint red = 0, green = 0, blue = 0, alpha = 0;
    gGL.GetIntegerv(GL_RED_BITS, &red);
    gGL.GetIntegerv(GL_GREEN_BITS, &green);
    gGL.GetIntegerv(GL_BLUE_BITS, &blue);
    gGL.GetIntegerv(GL_ALPHA_BITS, &alpha);
    if (red == 4 && green == 4 && blue == 4 && alpha == 4)
        return kRTFormatARGB4444;
    if (red == 5 && green == 6 && blue == 5 && alpha == 0)
        return kRTFormatRGB565;
    if (red == 5 && green == 5 && blue == 5 && alpha == 1)
        return kRTFormatARGB1555;
    return kRTFormatARGB32;
}

// Copies a rectangle of the current frame into the texture of `rs`; an empty `rs` does nothing.
// Without multisampling this is one copy. With it, a full-screen grab resolves directly into the
// given surfaces, and a smaller one goes through temporary screen-sized surfaces.
void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle rs, RenderSurfaceHandle rd, int x, int y, int width, int height)
{
    RenderSurfaceGLES20* color = ToSurfaceGLES20(rs);
    if (color == nullptr)
        return;
    RenderSurfaceGLES20* depth = ToSurfaceGLES20(rd);
    const unsigned framebuffer = GetFramebufferForSize(color->width, color->height);
    if (!IsHostSurfaceMultisampled(framebuffer))
    {
        BindTextureOnUnit0(color->textureID, kTexDim2D);
        // Reads from the framebuffer bound now. `x` and `y` are the lower-left corner there, and
        // the pixels land at the texture's origin.
        gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return;
    }

    // The frame lives in the host's multisample buffer: resolve it first.
    const unsigned colorTexture = IsDepthRTFormat(color->format) ? 0 : static_cast<unsigned>(color->textureID.m_ID);
    const unsigned depthTexture = depth != nullptr ? static_cast<unsigned>(depth->textureID.m_ID) : 0;
    const unsigned depthRenderbuffer = depth != nullptr ? depth->renderbuffer : 0;
    const int screenWidth = ScreenWidth();
    const int screenHeight = ScreenHeight();
    // On a 1280 x 720 screen, a grab of 0, 0, 1280, 720 takes this path, while 0, 0, 640, 360
    // needs the temporary surfaces below.
    if (x == 0 && y == 0 && width == screenWidth && height == screenHeight)
    {
        ResolveHostSurfaceMultisample(framebuffer, colorTexture, color->renderbuffer, depthTexture, depthRenderbuffer);
        return;
    }

    // The active targets are copied out because binding the temporary ones overwrites these
    // fields.
    const GLuint previousFramebuffer = BoundFramebuffer();
    RenderSurfaceGLES20* previousColors[kMaxColorTargets];
    std::copy(activeColors, activeColors + kMaxColorTargets, previousColors);
    RenderSurfaceGLES20* previousDepth = activeDepth;
    const int previousCount = activeColorCount;
    const int previousFace = activeFace;

    const TextureID tempColorID = CreateTextureID();
    const TextureID tempDepthID = CreateTextureID();
    RenderSurfaceHandle tempColor = CreateRenderColorSurface(tempColorID, screenWidth, screenHeight, 1, kTexDim2D, color->format, 0);
    // Made even when `rd` is empty, because BindRenderTargets selects the screen unless it gets a
    // depth surface too.
    RenderSurfaceHandle tempDepth =
        CreateRenderDepthSurface(tempDepthID, screenWidth, screenHeight, kTexDim2D, depth != nullptr ? depth->format : kDepthFormatNone, 0);
    RenderSurfaceGLES20* resolvedColor = ToSurfaceGLES20(tempColor);
    RenderSurfaceGLES20* resolvedDepth = ToSurfaceGLES20(tempDepth);
    if (resolvedColor != nullptr && resolvedDepth != nullptr)
    {
        const unsigned resolveTarget = GetFramebufferForSize(screenWidth, screenHeight);
        ResolveHostSurfaceMultisample(resolveTarget, static_cast<unsigned>(resolvedColor->textureID.m_ID), resolvedColor->renderbuffer,
                                      static_cast<unsigned>(resolvedDepth->textureID.m_ID), resolvedDepth->renderbuffer);
        // Makes the resolved image the source of the copy. The temporary colour surface has the
        // screen's size, so this binds the same framebuffer object the resolve wrote to.
        BindRenderTargets(1, &tempColor, tempDepth, -1);
        BindTextureOnUnit0(color->textureID, kTexDim2D);
        gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        gGL.BindFramebuffer(GL_FRAMEBUFFER, previousFramebuffer);
        RenderSurfaceHandle restoreColors[kMaxColorTargets];
        for (int i = 0; i < kMaxColorTargets; ++i)
            restoreColors[i].object = previousColors[i];
        RenderSurfaceHandle restoreDepth;
        restoreDepth.object = previousDepth;
        // Restoring before the temporary surfaces are destroyed means they are no longer active,
        // so DestroyRenderSurface logs no warning for them.
        BindRenderTargets(previousCount, restoreColors, restoreDepth, previousFace);
    }
    DestroyRenderSurface(tempColor);
    DestroyRenderSurface(tempDepth);
    // The ids were created separately from the surfaces, so they are given back even when creating
    // a surface failed.
    FreeTextureID(tempColorID);
    FreeTextureID(tempDepthID);
}

// Drops the GL names without deleting them, for when they no longer mean anything to GL. The
// surface records stay alive; framebuffers are made again on demand, and the screen's framebuffer
// is read anew.
void GfxDeviceGLES20::ForgetSurfaceObjects()
{
    for (RenderSurfaceGLES20* surface : liveSurfaces)
        surface->renderbuffer = 0;
    framebuffers.clear();
    defaultFramebuffer = -1;
    for (RenderSurfaceGLES20*& color : activeColors)
        color = nullptr;
    // The same state as a bind of the screen: one colour slot, which is null, and no face.
    activeColorCount = 1;
    activeDepth = nullptr;
    activeFace = -1;
}

// Wraps a buffer that belongs to the host, so no GL object is created here. Passing the previous
// record refills it in place, which keeps handles pointing at it valid. `name` goes to either the
// texture or the renderbuffer field, and the other is 0.
RenderSurfaceGLES20* CreateHostColorSurfaceGLES20(RenderSurfaceGLES20* previous, unsigned name, bool isTexture, int width, int height,
                                                  bool use32bitColor)
{
    RenderSurfaceGLES20* surface = previous != nullptr ? previous : new RenderSurfaceGLES20();
    surface->textureID = TextureID(isTexture ? static_cast<int>(name) : 0);
    surface->renderbuffer = isTexture ? 0 : name;
    surface->width = width;
    surface->height = height;
    surface->flags = 0;
    surface->format = use32bitColor ? kRTFormatARGB32 : kRTFormatRGB565;
    surface->dimension = kTexDim2D;
    surface->isColor = true;
    surface->discardPending = false;
    surface->hostOwned = true;
    return surface;
}

// The depth counterpart, with a renderbuffer as its only storage. `format` holds a depth format
// here, and `hostOwned` again keeps DestroyRenderSurface from freeing the record.
RenderSurfaceGLES20* CreateHostDepthSurfaceGLES20(RenderSurfaceGLES20* previous, unsigned renderbuffer, int width, int height,
                                                  bool use24bitDepth)
{
    RenderSurfaceGLES20* surface = previous != nullptr ? previous : new RenderSurfaceGLES20();
    surface->textureID = TextureID();
    surface->renderbuffer = renderbuffer;
    surface->width = width;
    surface->height = height;
    surface->flags = 0;
    surface->format = use24bitDepth ? kDepthFormat24 : kDepthFormat16;
    surface->dimension = kTexDim2D;
    surface->isColor = false;
    surface->discardPending = false;
    surface->hostOwned = true;
    return surface;
}

// Frees the record alone and leaves the host's GL buffer untouched. A null pointer is fine, but
// handles to the record must not be used afterwards.
void DestroyHostSurfaceGLES20(RenderSurfaceGLES20* surface)
{
    delete surface;
}
