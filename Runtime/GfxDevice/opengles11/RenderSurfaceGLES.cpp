/*
 * Creates, binds, reads and destroys the render surfaces of the OpenGL ES 1.1 device. A surface
 * record refers to a texture or a renderbuffer; creating it allocates storage, and
 * BindRenderTargets later attaches a colour and depth pair to one shared framebuffer object or
 * returns to the main framebuffer. activeColor and activeDepth hold the bound pair, both null for
 * the main framebuffer, and the queries about the current target read them. Textures are bound
 * through SetTexture, so the device's state cache follows. Host surfaces wrap a renderbuffer
 * supplied by the caller, and binding one as colour selects the main framebuffer.
 */
#include "Runtime/GfxDevice/opengles11/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

#ifndef GL_HALF_FLOAT_OES
#define GL_HALF_FLOAT_OES 0x8D61
#endif
#ifndef GL_RED_EXT
#define GL_RED_EXT 0x1903
#endif
#ifndef GL_RG_EXT
#define GL_RG_EXT 0x8227
#endif

namespace
{
// A pair ready for glTexImage2D, which in OpenGL ES 1.1 wants the internal format equal to the
// pixel format.
struct ColorFormatGLES
{
    GLenum format; // also the internal format; 0 when the device has none
    GLenum type;
};

// Maps an engine render texture format to its GL pair. An index outside the list gives {0, 0},
// which is not usable for an upload, so CreateRenderColorSurface checks CanRenderInto first.
ColorFormatGLES ColorFormatOf(int format)
{
    switch (format)
    {
    case 0: return {GL_RGBA, GL_UNSIGNED_BYTE};
    case 2: return {GL_RGBA, GL_HALF_FLOAT_OES};
    case 4: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 5: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case 6: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 13: return {GL_RG_EXT, GL_HALF_FLOAT_OES};
    case 15: return {GL_RED_EXT, GL_HALF_FLOAT_OES};
    case 16: return {GL_RED_EXT, GL_UNSIGNED_BYTE};
    default: return {0, 0};
    }
}

// The range test comes before the array access, so a format of -1 or one past the end answers
// false instead of reading outside the table.
bool CanRenderInto(int format)
{
    return gGraphicsCaps.hasRenderToTexture && format >= 0 && format < kRTFormatCount && gGraphicsCaps.supportsRenderTextureFormat[format];
}

// Binds the texture on unit 0 through the device, so that the cache knows about it, then sets
// parameters directly. The parameter calls act on whatever texture is bound, so SetTexture has to
// come first. Nearest filtering without mipmaps lets a texture with only level 0 count as
// complete.
void BindSurfaceTexture(GfxDeviceGLES& device, TextureID texture)
{
    device.SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, INFINITY);
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Acts on the framebuffer bound at the time. A null surface detaches, a surface with a texture
// attaches its level 0, and otherwise the renderbuffer is used. A depth surface made with
// kDepthFormatNone has neither, so its renderbuffer name 0 also detaches.
void Attach(GLenum attachment, const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        gGLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, attachment, GL_RENDERBUFFER_OES, 0);
    else if (surface->textureID.m_ID != 0)
        gGLES1.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, attachment, GL_TEXTURE_2D, GLuint(surface->textureID.m_ID), 0);
    else
        gGLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, attachment, GL_RENDERBUFFER_OES, surface->renderbuffer);
}

// The device keeps no record of which framebuffer is bound, so GL is asked.
GLint BoundFramebuffer()
{
    GLint bound = 0;
    gGLES1.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    return bound;
}
} // namespace

// Returns an empty handle when the format cannot be rendered into. Otherwise the handle refers to
// a new record that lives until DestroyRenderSurface.
RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID textureID, int width, int height, int, TextureDimension dim,
                                                            int format, UInt32 createFlags)
{
    RenderSurfaceHandle handle;
    if (!CanRenderInto(format))
        return handle;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->isColor = true;
    surface->format = format;
    surface->dimension = dim;
    surface->flags = createFlags;
    // A depth format has no colour storage to allocate, and without a texture there is nothing to
    // allocate into; the record is made in both cases.
    if (!IsDepthRTFormat(format) && textureID.m_ID != 0)
    {
        const ColorFormatGLES gl = ColorFormatOf(format);
        BindSurfaceTexture(*this, textureID);
        gGLES1.TexImage2D(GL_TEXTURE_2D, 0, GLint(gl.format), width, height, 0, gl.format, gl.type, nullptr);
        // Bit 2 of the flags asks for a mip chain. Generating it now allocates the smaller levels;
        // BindRenderTargets fills them again from level 0 when rendering moves away from the
        // surface.
        if ((createFlags & 2) && gGLES1.GenerateMipmapOES != nullptr)
            gGLES1.GenerateMipmapOES(GL_TEXTURE_2D);
    }
    handle.object = surface;
    return handle;
}

// Without framebuffer objects the handle comes back empty. A surface without a texture gets a
// renderbuffer, unless the format is kDepthFormatNone, where the record is made with no GL
// storage.
RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID textureID, int width, int height, TextureDimension, int depthFormat,
                                                            UInt32)
{
    RenderSurfaceHandle handle;
    if (!gGraphicsCaps.hasRenderToTexture)
        return handle;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->isColor = false;
    surface->format = depthFormat;
    if (textureID.m_ID != 0)
    {
        // No render texture format that samples depth is reported supported: the texture gets no
        // storage (OpenGL ES 1.1 has no depth textures).
        BindSurfaceTexture(*this, textureID);
    }
    else if (depthFormat != kDepthFormatNone)
    {
        // 24-bit storage needs both a request for more than 16 bits and driver support. For
        // example, kDepthFormat24 without GL_OES_depth24 gets 16-bit storage, while
        // surface->format keeps the requested value.
        const GLenum storage = depthFormat == kDepthFormat16 || !gGraphicsCaps.gles1Flags.gles1HasDepth24 ? GL_DEPTH_COMPONENT16_OES
                                                                                                          : GL_DEPTH_COMPONENT24_OES;
        gGLES1.GenRenderbuffersOES(1, &surface->renderbuffer);
        gGLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, surface->renderbuffer);
        gGLES1.RenderbufferStorageOES(GL_RENDERBUFFER_OES, storage, width, height);
    }
    handle.object = surface;
    return handle;
}

// Frees the GL objects and the record and empties the caller's handle, so a second call with the
// same handle does nothing. Other copies of the handle are left pointing at freed memory.
void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& rs)
{
    RenderSurfaceGLES* surface = ToSurfaceGLES(rs);
    if (surface == nullptr)
        return;
    if (surface->textureID.m_ID != 0)
        DeleteTexture(surface->textureID);
    if (surface == activeColor || surface == activeDepth)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // Null handles select the main framebuffer, which also clears activeColor and activeDepth
        // before the record is deleted; they would dangle otherwise. BindRenderTargets leaves
        // currBlendState to its caller, so it is reset here as in SetRenderTargets.
        BindRenderTargets(RenderSurfaceHandle(), RenderSurfaceHandle(), 0);
        currBlendState = nullptr;
    }
    if (surface->renderbuffer != 0)
        gGLES1.DeleteRenderbuffersOES(1, &surface->renderbuffer);
    delete surface;
    rs.object = nullptr;
    // GL drops the bindings of deleted objects and may hand out their names again, so cached state
    // could wrongly match a new texture. After this the next requests reach GL.
    InvalidateState();
}

// One framebuffer object serves all the render targets; a target change swaps its attachments. The
// result is 0 when the entry point is not loaded.
unsigned GfxDeviceGLES::GetFramebufferObject()
{
    if (cache.framebuffer == 0 && gGLES1.GenFramebuffersOES != nullptr)
        gGLES1.GenFramebuffersOES(1, &cache.framebuffer);
    return cache.framebuffer;
}

// Whatever framebuffer is bound at the first call is taken as the screen for the rest of the
// device's life. The first call must therefore come before a render target is bound, which
// BindRenderTargets ensures by calling this ahead of its own binds.
unsigned GfxDeviceGLES::GetMainFramebuffer()
{
    if (mainFramebuffer < 0)
    {
        // Old errors are drained so that the check after the query sees only the query's own
        // failure, which falls back to name 0.
        while (gGLES1.GetError() != GL_NO_ERROR)
        {
        }
        GLint bound = 0;
        if (gGraphicsCaps.hasRenderToTexture)
        {
            gGLES1.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
            if (gGLES1.GetError() != GL_NO_ERROR)
                bound = 0;
        }
        mainFramebuffer = bound;
    }
    return unsigned(mainFramebuffer);
}

bool GfxDeviceGLES::BindRenderTargets(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int mipLevel)
{
    RenderSurfaceGLES* color = ToSurfaceGLES(colorHandle);
    RenderSurfaceGLES* depth = ToSurfaceGLES(depthHandle);
    // An unchanged request ends here, before any GL call and before the change is counted in the
    // draw statistics.
    if (color == activeColor && depth == activeDepth && mipLevel == activeMipLevel)
        return false;
    const unsigned mainName = GetMainFramebuffer();
    ++stats.GetDrawStats().renderTargetChanges;
    // Rendering offscreen takes both a colour and a depth surface. A missing one, or a colour
    // surface owned by the host, leads to the main framebuffer instead.
    if (color != nullptr && depth != nullptr && !color->hostOwned)
    {
        gGLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, GetFramebufferObject());
        Attach(GL_COLOR_ATTACHMENT0_OES, color);
        Attach(GL_DEPTH_ATTACHMENT_OES, depth);
    }
    else if (gGraphicsCaps.hasRenderToTexture)
    {
        // When leaving the shared framebuffer object its attachments are removed first, so it does
        // not go on holding a texture that is about to be sampled or deleted. This must precede
        // the bind below, as it edits the bound framebuffer.
        if (unsigned(BoundFramebuffer()) != mainName)
        {
            // The attachment is queried because colour may be a texture or a renderbuffer, and
            // each is detached with its own call.
            GLint type = 0;
            gGLES1.GetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
            if (type == GL_TEXTURE)
                gGLES1.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
            else
                gGLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, 0);
            gGLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
        }
        gGLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, mainName);
    }
    // The surface rendered into last keeps its mip chain current.
    if (activeColor != nullptr && (activeColor->flags & 2) && activeColor->textureID.m_ID != 0 && gGLES1.GenerateMipmapOES != nullptr)
    {
        // activeColor still names the previous surface here, since it is reassigned only below.
        // Going from a mipmapped surface to the screen thus rebuilds that surface's smaller levels
        // from what was just drawn.
        SetTexture(kShaderFragment, 0, 0, activeColor->textureID, kTexDim2D, INFINITY);
        gGLES1.GenerateMipmapOES(GL_TEXTURE_2D);
    }
    // The same condition as the offscreen branch above, negated; the two must stay in step. Both
    // pointers become null together, so the rest of the device can test activeColor alone for the
    // main framebuffer.
    const bool toMain = color == nullptr || depth == nullptr || color->hostOwned;
    activeColor = toMain ? nullptr : color;
    activeDepth = toMain ? nullptr : depth;
    activeMipLevel = mipLevel;
    return true;
}

// Only the first colour handle is used, and a null array means the main framebuffer. After a real
// change the current blend state is forgotten, because whether colour can be written depends on
// the target, as CanActiveTargetTakeColor tells.
void GfxDeviceGLES::SetRenderTargets(int, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle, int mipLevel, int)
{
    const RenderSurfaceHandle color = colorHandles != nullptr ? colorHandles[0] : RenderSurfaceHandle();
    if (BindRenderTargets(color, depthHandle, mipLevel))
        currBlendState = nullptr;
}

// An empty handle stands for the main framebuffer; the index is ignored because there is one
// colour target.
RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int)
{
    RenderSurfaceHandle handle;
    handle.object = activeColor;
    return handle;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    RenderSurfaceHandle handle;
    handle.object = activeDepth;
    return handle;
}

// For an empty handle the outputs are left untouched, so a caller that may pass one has to set
// them beforehand.
void GfxDeviceGLES::GetRenderSurfaceSize(RenderSurfaceHandle rs, int& outWidth, int& outHeight)
{
    if (const RenderSurfaceGLES* surface = ToSurfaceGLES(rs))
    {
        outWidth = surface->width;
        outHeight = surface->height;
    }
}

bool GfxDeviceGLES::CanActiveTargetTakeColor() const
{
    return activeColor == nullptr || !IsDepthRTFormat(activeColor->format);
}

int GfxDeviceGLES::GetActiveRenderTargetFormat() const
{
    if (activeColor != nullptr)
        return activeColor->format;
    // The zeros remain if a query fails, and then no layout below matches and the answer is
    // ARGB32.
    GLint bits[4] = {0, 0, 0, 0};
    gGLES1.GetIntegerv(GL_RED_BITS, &bits[0]);
    gGLES1.GetIntegerv(GL_GREEN_BITS, &bits[1]);
    gGLES1.GetIntegerv(GL_BLUE_BITS, &bits[2]);
    gGLES1.GetIntegerv(GL_ALPHA_BITS, &bits[3]);
    // All four depths must match exactly: 5, 6, 5, 0 gives RGB565, while 8, 8, 8, 8 and 8, 8, 8, 0
    // match nothing and end at ARGB32.
    auto is = [&](int r, int g, int b, int a) { return bits[0] == r && bits[1] == g && bits[2] == b && bits[3] == a; };
    if (is(4, 4, 4, 4))
        return kRTFormatARGB4444;
    if (is(5, 6, 5, 0))
        return kRTFormatRGB565;
    if (is(5, 5, 5, 1))
        return kRTFormatARGB1555;
    return kRTFormatARGB32;
}

// Prefers the format of the current target, so copies keep its precision, if that format can be
// rendered into. A 5, 6, 5, 0 screen whose RGB565 probe failed gets ARGB32.
int GfxDeviceGLES::GetDefaultRTFormat() const
{
    const int format = GetActiveRenderTargetFormat();
    return format >= 0 && format < kRTFormatCount && gGraphicsCaps.supportsRenderTextureFormat[format] ? format : kRTFormatARGB32;
}

// Copies a rectangle of the current framebuffer into rs, which is the destination; rd is passed
// only to the host's multisample resolve. An empty rs does nothing.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle rs, RenderSurfaceHandle rd, int x, int y, int width, int height)
{
    const RenderSurfaceGLES* color = ToSurfaceGLES(rs);
    if (color == nullptr)
        return;
    const RenderSurfaceGLES* depth = ToSurfaceGLES(rd);
    const unsigned colorTexture = IsDepthRTFormat(color->format) ? 0 : unsigned(color->textureID.m_ID);
    // When the host reports that it resolved its multisampled surface into these targets, the
    // plain copy below is skipped.
    if (ResolveHostSurfaceMultisample(GetFramebufferObject(), colorTexture, color->renderbuffer,
                                      depth != nullptr ? unsigned(depth->textureID.m_ID) : 0, depth != nullptr ? depth->renderbuffer : 0))
        return;
    SetTexture(kShaderFragment, 0, 0, color->textureID, kTexDim2D, INFINITY);
    gGLES1.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Reads from the framebuffer bound now, starting at x, y, and writes to level 0 at 0, 0. The
    // texture must already have storage of at least width by height, because a sub-image copy
    // allocates none.
    gGLES1.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

// Wraps a renderbuffer made by the host. A previous record is reset and reused in place, so
// pointers to it stay valid. If the format is unsupported the result is null and previous is
// neither changed nor freed, so it still belongs to the caller.
RenderSurfaceGLES* CreateHostColorSurfaceGLES(RenderSurfaceGLES* previous, unsigned renderbuffer, int width, int height, bool use32bitColor)
{
    const int format = use32bitColor ? kRTFormatARGB32 : kRTFormatRGB565;
    if (!CanRenderInto(format))
        return nullptr;
    RenderSurfaceGLES* surface = previous != nullptr ? previous : new RenderSurfaceGLES();
    *surface = RenderSurfaceGLES();
    surface->renderbuffer = renderbuffer;
    surface->width = width;
    surface->height = height;
    surface->isColor = true;
    surface->format = format;
    surface->hostOwned = true;
    return surface;
}

// Reuses previous like the colour version, but makes no support check and so does not return null.
// The format only records the depth the host chose; no storage is allocated.
RenderSurfaceGLES* CreateHostDepthSurfaceGLES(RenderSurfaceGLES* previous, unsigned renderbuffer, int width, int height, bool use24bitDepth)
{
    RenderSurfaceGLES* surface = previous != nullptr ? previous : new RenderSurfaceGLES();
    *surface = RenderSurfaceGLES();
    surface->renderbuffer = renderbuffer;
    surface->width = width;
    surface->height = height;
    surface->format = use24bitDepth ? kDepthFormat24 : kDepthFormat16;
    surface->hostOwned = true;
    return surface;
}

// Frees only the record. The renderbuffer belongs to the host, so no GL call is made; null is
// accepted.
void DestroyHostSurfaceGLES(RenderSurfaceGLES* surface)
{
    delete surface;
}
