/*
 * Works out what the current OpenGL ES 1.1 context can do and stores the answers in gGraphicsCaps.
 * Limits come from integer queries and most features from extension names, but where a listed
 * extension is no proof, a probe makes the real GL call and reads the error or the framebuffer
 * status. DetectGLES1Caps drives it all in a fixed order: the renderer information comes first,
 * and the render texture probe runs only after hasRenderToTexture is known, because it calls
 * framebuffer entry points without checking them. The objects the probes create are temporary and
 * deleted before they return.
 */
#include "Runtime/GfxDevice/opengles11/GraphicsCapsGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GLESRendererInfo.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>

namespace
{
// A failed glGetIntegerv writes nothing, so the preset put into value beforehand is what the
// caller gets back when GL rejects the name. The GL error from such a query stays pending, which
// is one reason the probes clear errors before they start.
int QueryInt(GLenum name, int preset)
{
    GLint value = preset;
    gGLES1.GetIntegerv(name, &value);
    return value;
}

// A case-sensitive substring search, so a renderer named "Mali-400 MP" matches "Mali".
bool RendererContains(const char* name)
{
    return gGraphicsCaps.rendererString.find(name) != std::string::npos;
}

// One row of the render texture probe: renderTextureFormat is the index written in
// supportsRenderTextureFormat, and format serves as both internal and pixel format, which OpenGL
// ES 1.1 requires to be equal.
struct ProbeFormat
{
    int renderTextureFormat;
    GLenum format;
    GLenum type;
};

// Whether an 8 x 8 texture of each format makes a complete framebuffer with a 16-bit depth
// renderbuffer. Leaves the bindings as it found them.
// Whether vertex array objects can be made: a driver may list the extension for this API and still
// refuse the calls (Mesa's OpenGL ES 1.1 answers GL_INVALID_OPERATION).
bool ProbeVertexArrayObjects()
{
    // The extension name alone is not enough: the calls below go through these three pointers, so
    // each is checked for null first.
    if (!QueryGLExtension("GL_OES_vertex_array_object") || gGLES1.GenVertexArraysOES == nullptr || gGLES1.BindVertexArrayOES == nullptr ||
        gGLES1.DeleteVertexArraysOES == nullptr)
        return false;
    // Errors left by earlier calls are drained, otherwise the check below would count them as a
    // failure of this probe. It is a loop because GL may hold more than one error flag.
    while (gGLES1.GetError() != GL_NO_ERROR)
    {
    }
    GLuint name = 0;
    gGLES1.GenVertexArraysOES(1, &name);
    const bool works = gGLES1.GetError() == GL_NO_ERROR && name != 0;
    if (name != 0)
        gGLES1.DeleteVertexArraysOES(1, &name);
    // A refusal by the driver is cleared here, so that it is not blamed on a later, unrelated
    // call.
    while (gGLES1.GetError() != GL_NO_ERROR)
    {
    }
    return works;
}

// Whether one 4 x 4 block of a compressed format uploads: a driver may list a format's extension
// and still refuse its enum (Mesa's software rasterizer lists DXT1 for OpenGL ES 1.1 this way).
bool ProbeCompressedFormat(GLenum internalFormat, GLsizei blockBytes)
{
    // The verdict rests on a single GetError after the upload, so no older error may be pending.
    while (gGLES1.GetError() != GL_NO_ERROR)
    {
    }
    // The current binding is saved so the probe can put it back; this covers the active texture
    // unit, the one the probe binds on.
    GLint oldTexture = 0;
    gGLES1.GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
    GLuint texture = 0;
    gGLES1.GenTextures(1, &texture);
    gGLES1.BindTexture(GL_TEXTURE_2D, texture);
    // The upload reads blockBytes from this array, so blockBytes must not exceed 16.
    const GLubyte block[16] = {};
    gGLES1.CompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 4, 4, 0, blockBytes, block);
    const bool works = gGLES1.GetError() == GL_NO_ERROR;
    gGLES1.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
    gGLES1.DeleteTextures(1, &texture);
    return works;
}

// Respecifies one 8 x 8 texture for each format, attaches it with a shared depth renderbuffer to a
// temporary framebuffer, and records whether GL calls the result complete. Must run only when the
// framebuffer entry points are loaded.
void ProbeRenderTextureFormats()
{
    const ProbeFormat formats[] = {
        {kRTFormatRGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {kRTFormatARGB4444, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {kRTFormatARGB1555, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    };
    // The screen's framebuffer does not have name 0 on every platform, so the old names are saved
    // and restored instead of binding 0 at the end.
    GLint oldFramebuffer = 0, oldRenderbuffer = 0;
    gGLES1.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFramebuffer);
    gGLES1.GetIntegerv(GL_RENDERBUFFER_BINDING_OES, &oldRenderbuffer);

    GLuint framebuffer = 0, depth = 0, texture = 0;
    gGLES1.GenFramebuffersOES(1, &framebuffer);
    gGLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGLES1.GenRenderbuffersOES(1, &depth);
    gGLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
    gGLES1.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 8, 8);
    gGLES1.GenTextures(1, &texture);
    for (const ProbeFormat& probe : formats)
    {
        gGLES1.BindTexture(GL_TEXTURE_2D, texture);
        // The default minification filter needs mipmaps, and only level 0 is given here; nearest
        // filtering makes the texture complete without them.
        gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gGLES1.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(probe.format), 8, 8, 0, probe.format, probe.type, nullptr);
        gGLES1.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
        gGLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
        gGraphicsCaps.supportsRenderTextureFormat[probe.renderTextureFormat] =
            gGLES1.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
        gGLES1.BindTexture(GL_TEXTURE_2D, 0);
    }
    // The attachments are removed while this framebuffer is still bound, since these calls act on
    // the bound framebuffer.
    gGLES1.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    gGLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
    gGLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFramebuffer));
    gGLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(oldRenderbuffer));
    gGLES1.DeleteFramebuffersOES(1, &framebuffer);
    gGLES1.DeleteRenderbuffersOES(1, &depth);
    gGLES1.DeleteTextures(1, &texture);
}
} // namespace

void DetectGLES1Caps()
{
    GraphicsCaps& caps = gGraphicsCaps;
    FillGLESRendererInformation();
    caps.shaderLevel = 6;
    caps.maxLights = 8;

    caps.hasAnisoFilter = QueryGLExtension("GL_EXT_texture_filter_anisotropic");
    // The anisotropy limit is a valid name only with the extension; a level of 1 means no
    // anisotropic filtering.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? QueryInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    caps.maxTexImageUnits = 0;
    caps.maxTexCoords = 2;
    // OpenGL ES 1.1 guarantees two units, hence the preset. The upper bound matches the eight
    // coordinate pairs of the immediate-mode vertex: a driver reporting 16 units is recorded as 8.
    caps.maxTexUnits = std::clamp(QueryInt(GL_MAX_TEXTURE_UNITS, 2), 1, 8);
    caps.maxTextureSize = QueryInt(GL_MAX_TEXTURE_SIZE, 1024);
    caps.maxCubeMapSize = 0;
    caps.maxRenderTextureSize = QueryInt(GL_MAX_RENDERBUFFER_SIZE_OES, 1024);
    caps.hasMipLevelBias = QueryGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = QueryGLExtension("GL_APPLE_texture_max_level");

    caps.hasMultiSample = caps.hasSeparateAlphaBlend = caps.canCompressImages = caps.renderTextureFlagA = false;
    caps.hasVertexPrograms = caps.hasShadows = caps.hasCubeTextures = caps.has3DTextures = false;
    caps.hasSelfBlendFactors = true;

    // 0 is no support, 1 limited and 2 full. The full extensions are tested last, so a driver that
    // lists both kinds ends at 2.
    int npot = 0;
    if (QueryGLExtension("GL_APPLE_texture_2D_limited_npot") || QueryGLExtension("GL_IMG_texture_npot"))
        npot = 1;
    if (QueryGLExtension("GL_OES_texture_npot") || QueryGLExtension("GL_ARB_texture_non_power_of_two"))
        npot = 2;
    caps.npotLevel = npot;
    caps.npotRenderTextureLevel = npot;

    caps.hasRenderToTexture = QueryGLExtension("GL_OES_framebuffer_object") && gGLES1.GenFramebuffersOES != nullptr;
    caps.renderTextureFlagB = caps.hasPackedDepthStencil = caps.hasNativeDepthTexture = caps.hasStencilInDepthTexture = false;
    caps.hasNativeShadowMap = caps.hasTwoSidedStencil = caps.renderLoopFlagE = false;

    bool* formats = caps.supportsTextureFormat;
    formats[kTexFormatBGRA32] = true;
    formats[kTexFormatARGB32] = formats[8] = formats[kTexFormatAlpha16] = false;
    const bool s3tc = QueryGLExtension("GL_EXT_texture_compression_s3tc");
    // DXT1 must be listed and also accept a trial upload of one 8-byte block; the probe is skipped
    // when no extension lists it. DXT3 and DXT5 rest on the extension name alone.
    formats[kTexFormatDXT1] = (s3tc || QueryGLExtension("GL_EXT_texture_compression_dxt1")) && ProbeCompressedFormat(0x83F0, 8);
    formats[kTexFormatDXT3] = formats[kTexFormatDXT5] = s3tc;
    const bool pvrtc = QueryGLExtension("GL_IMG_texture_compression_pvrtc");
    // This relies on the PVRTC formats having consecutive enum values from RGB2 to RGBA4.
    for (int format = kTexFormatPVRTC_RGB2; format <= kTexFormatPVRTC_RGBA4; ++format)
        formats[format] = pvrtc;
    formats[kTexFormatETC_RGB4] = QueryGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    formats[kTexFormatATC_RGB4] = formats[kTexFormatATC_RGBA8] =
        QueryGLExtension("GL_AMD_compressed_ATC_texture") || QueryGLExtension("GL_ATI_texture_compression_atitc");

    bool* rtFormats = caps.supportsRenderTextureFormat;
    if (caps.hasRenderToTexture)
    {
        // ARGB32 is taken as supported without a probe, and GetDefaultRTFormat falls back to it.
        rtFormats[kRTFormatARGB32] = true;
        ProbeRenderTextureFormats();
    }
    for (int format : {1, 2, 3, 8, 10})
        rtFormats[format] = false;

    caps.meshFlagB = caps.refusesScreenMode1 = caps.renderLoopFlagA = caps.renderLoopFlagB = false;

    GraphicsCaps::GLES1Flags& flags = caps.gles1Flags;
    flags.gles1HasVertexArrayObjects = ProbeVertexArrayObjects();
    // CreateRenderDepthSurface reads this flag to choose between 24-bit and 16-bit depth storage.
    flags.gles1HasDepth24 = QueryGLExtension("GL_OES_depth24");
    flags.gles1IsMali = RendererContains("Mali");
    flags.gles1IsPowerVR = RendererContains("PowerVR");
    flags.gles1IsAdreno = RendererContains("Adreno");
}
