/*
 * Asks the current OpenGL ES 2.0 context what it can do and writes the answers into the shared
 * gGraphicsCaps record. DetectGLES20Caps walks through the record, mixing fixed answers with
 * extension checks, integer queries and a real framebuffer test for three 16-bit colour formats.
 * Its order matters: extension functions and renderer information come first, because later steps
 * test function pointers in gGL and search the renderer string. The render surface code reads
 * these flags to pick formats and to decide whether optional calls may be made.
 */
#include "Runtime/GfxDevice/opengles20/GraphicsCapsGLES20.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GLESRendererInfo.h"

#include <algorithm>

namespace
{
// A query that fails writes nothing, so `preset` is what comes back then; callers pass a value
// that can be used as it stands.
int QueryInt(GLenum name, int preset)
{
    GLint value = preset;
    gGL.GetIntegerv(name, &value);
    return value;
}

// A case-sensitive substring search in the string the record holds at the time of the call, so
// that string has to be filled before the first use.
bool RendererContains(const char* name)
{
    return gGraphicsCaps.rendererString.find(name) != std::string::npos;
}

struct ProbeFormat
{
    // Index into supportsRenderTextureFormat, where the result for this row is stored.
    int renderTextureFormat;
    GLenum format;
    GLenum type;
};

// Whether an 8 x 8 texture of each format makes a complete framebuffer (with a 16-bit depth
// renderbuffer). Leaves the bindings as it found them.
void ProbeRenderTextureFormats()
{
    const ProbeFormat formats[] = {
        {kRTFormatRGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {kRTFormatARGB4444, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {kRTFormatARGB1555, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    };
    GLint oldFramebuffer = 0, oldRenderbuffer = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    gGL.GetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);

    GLuint framebuffer = 0, depth = 0, texture = 0;
    gGL.GenFramebuffers(1, &framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGL.GenRenderbuffers(1, &depth);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, depth);
    // One depth buffer serves each round. Its 8 x 8 size matches the colour texture, since ES 2.0
    // calls a framebuffer with attachments of different sizes incomplete.
    gGL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
    gGL.GenTextures(1, &texture);

    for (const ProbeFormat& probe : formats)
    {
        gGL.BindTexture(GL_TEXTURE_2D, texture);
        // The default minification filter expects mip levels, which this texture does not have;
        // with nearest filtering level 0 alone is enough.
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The same texture name gets new storage in each round, so the check below judges this
        // round's format. ES 2.0 wants the internal format equal to the format, hence
        // `probe.format` twice.
        gGL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(probe.format), 8, 8, 0, probe.format, probe.type, nullptr);
        gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        gGraphicsCaps.supportsRenderTextureFormat[probe.renderTextureFormat] =
            gGL.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gGL.BindTexture(GL_TEXTURE_2D, 0);
    }

    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    gGL.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderbuffer));
    // Deleted after the old bindings are back: deleting a bound framebuffer or renderbuffer would
    // reset that binding to 0.
    gGL.DeleteFramebuffers(1, &framebuffer);
    gGL.DeleteRenderbuffers(1, &depth);
    gGL.DeleteTextures(1, &texture);
}
} // namespace

bool ResolveAlphaFuncQCOM()
{
    // The lookup is skipped once the pointer is set, so a repeated call costs no second search.
    if (QueryGLExtension("GL_QCOM_alpha_test") && gGL.AlphaFuncQCOM == nullptr)
        gGL.AlphaFuncQCOM = reinterpret_cast<decltype(gGL.AlphaFuncQCOM)>(GetGLProcAddress("glAlphaFuncQCOM"));
    return gGL.AlphaFuncQCOM != nullptr;
}

void DetectGLES20Caps()
{
    GraphicsCaps& caps = gGraphicsCaps;
    // The checks further down for vertex arrays, buffer mapping and discarding read pointers in
    // gGL, so the loading has to come before them.
    LoadGLES2ExtensionFunctions();

    FillGLESRendererInformation();

    caps.shaderLevel = 30;
    caps.hasVertexPrograms = true;
    caps.hasShadows = true;
    caps.maxLights = 4;

    caps.hasAnisoFilter = QueryGLExtension("GL_EXT_texture_filter_anisotropic");
    // The limit is queried only with the extension listed, as the name is not a valid query
    // without it. A level of 1 means no anisotropy.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? QueryInt(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;

    // One number feeds all three unit limits. A driver reporting 32 units is cut to 8, and a
    // failed query also gives 8.
    int units = std::clamp(QueryInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 8), 1, 8);
    caps.maxTexImageUnits = units;
    caps.maxTexCoords = units;
    caps.maxTexUnits = units;

    // For these three sizes the value already in the record is the fallback.
    caps.maxTextureSize = QueryInt(GL_MAX_TEXTURE_SIZE, caps.maxTextureSize);
    caps.maxCubeMapSize = QueryInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE, caps.maxCubeMapSize);
    caps.maxRenderTextureSize = QueryInt(GL_MAX_RENDERBUFFER_SIZE, caps.maxRenderTextureSize);

    caps.hasMipLevelBias = QueryGLExtension("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = QueryGLExtension("GL_APPLE_texture_max_level");
    caps.hasMultiSample = QueryGLExtension("GL_APPLE_framebuffer_multisample");
    caps.hasSelfBlendFactors = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = QueryGLExtension("GL_EXT_blend_minmax");
    caps.canCompressImages = false;
    caps.renderTextureFlagA = false;
    caps.hasCubeTextures = true;
    caps.has3DTextures = false;
    caps.hasComputeShaders = false;
    caps.hasInstancing = false;

    // The conditional covers the whole "or": either extension gives level 2, and neither gives 1.
    // Render textures follow the same level.
    caps.npotLevel = QueryGLExtension("GL_OES_texture_npot") || QueryGLExtension("GL_ARB_texture_non_power_of_two") ? 2 : 1;
    caps.npotRenderTextureLevel = caps.npotLevel;

    caps.hasRenderToTexture = true;
    caps.renderTextureFlagB = true;
    caps.hasPackedDepthStencil = QueryGLExtension("GL_OES_packed_depth_stencil");
    caps.hasTwoSidedStencil = caps.hasPackedDepthStencil;

    bool* textureFormats = caps.supportsTextureFormat;
    bool s3tc = QueryGLExtension("GL_EXT_texture_compression_s3tc");
    textureFormats[37] = QueryGLExtension("GL_APPLE_texture_format_BGRA8888");
    textureFormats[5] = false;
    textureFormats[8] = false;
    textureFormats[9] = false;
    // The S3TC extension switches on slots 10 to 12 together; without it each slot depends on an
    // extension of its own.
    textureFormats[10] = s3tc || QueryGLExtension("GL_EXT_texture_compression_dxt1");
    textureFormats[11] = s3tc || QueryGLExtension("GL_CHROMIUM_texture_compression_dxt3");
    textureFormats[12] = s3tc || QueryGLExtension("GL_CHROMIUM_texture_compression_dxt5");
    bool pvrtc = QueryGLExtension("GL_IMG_texture_compression_pvrtc");
    for (int format = 30; format <= 33; ++format)
        textureFormats[format] = pvrtc;
    textureFormats[34] = QueryGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    bool atc = QueryGLExtension("GL_AMD_compressed_ATC_texture") || QueryGLExtension("GL_ATI_texture_compression_atitc");
    textureFormats[35] = atc;
    textureFormats[36] = atc;

    bool* rtFormats = caps.supportsRenderTextureFormat;
    rtFormats[kRTFormatARGB32] = true;
    // Both are needed: one extension makes half-float colour renderable, the other supplies the
    // texture type used to allocate it.
    bool halfFloatColor = QueryGLExtension("GL_EXT_color_buffer_half_float") && QueryGLExtension("GL_OES_texture_half_float");
    rtFormats[kRTFormatARGBHalf] = halfFloatColor;
    bool textureRG = QueryGLExtension("GL_EXT_texture_rg");
    rtFormats[13] = halfFloatColor && textureRG;
    rtFormats[15] = halfFloatColor && textureRG;
    rtFormats[16] = textureRG;

    // Writes just its own three entries, so the render texture answers set above stay as they are.
    ProbeRenderTextureFormats();

    caps.hasNativeDepthTexture = QueryGLExtension("GL_OES_depth_texture") || QueryGLExtension("GL_GOOGLE_depth_texture");
    // Stencil can come along in a depth texture only when depth textures and the packed format are
    // both there.
    caps.hasStencilInDepthTexture = caps.hasNativeDepthTexture && caps.hasPackedDepthStencil;
    caps.hasDepth24 = QueryGLExtension("GL_OES_depth24");
    caps.hasNativeShadowMap = QueryGLExtension("GL_EXT_shadow_samplers");
    rtFormats[8] = false;
    rtFormats[10] = false;
    rtFormats[kRTFormatDepth] = caps.hasNativeDepthTexture;
    rtFormats[kRTFormatShadowMap] = caps.hasNativeShadowMap;

    caps.hasHalfVertexFloats = QueryGLExtension("GL_OES_vertex_half_float");
    caps.hasSRGB = QueryGLExtension("GL_EXT_sRGB") && QueryGLExtension("GL_NV_sRGB_formats");
    caps.renderLoopFlagD = false;
    caps.renderLoopFlagE = false;
    caps.meshFlagB = false;
    caps.refusesScreenMode1 = false;
    caps.renderLoopFlagA = true;
    caps.renderLoopFlagB = false;
    caps.hasGLSL = true;
    // Serves as the fallback of the GL_MAX_VERTEX_ATTRIBS query at the end of this function.
    caps.maxVertexAttribs = 16;
    // The extension's functions must be there too: a listed extension whose entry points cannot
    // be found would otherwise be called through null.
    caps.hasVertexArrayObjects = QueryGLExtension("GL_OES_vertex_array_object") && gGL.GenVertexArraysOES != nullptr &&
                                 gGL.BindVertexArrayOES != nullptr && gGL.DeleteVertexArraysOES != nullptr;
    caps.hasMapBuffer = QueryGLExtension("GL_OES_mapbuffer") && gGL.MapBufferOES != nullptr && gGL.UnmapBufferOES != nullptr;
    caps.hasSingleMappedDynamicBuffer = false;
    caps.hasNonLinearDepth = QueryGLExtension("GL_NV_depth_nonlinear");

    // The pointer is resolved on the way, so the flag is true only when the function can really be
    // called.
    caps.hasAlphaTestQCOM = QueryGLExtension("GL_QCOM_alpha_test") && ResolveAlphaFuncQCOM();

    caps.hasMRTAttachments = false;
    if (QueryGLExtension("GL_NV_draw_buffers"))
    {
        // Several colour targets need both NV extensions: one to choose the draw buffers, one for
        // the extra attachment points. A reported maximum of 8 is cut to 4; without both, maxMRTs
        // keeps its earlier value.
        caps.hasMRTAttachments = QueryGLExtension("GL_NV_fbo_color_attachments");
        if (caps.hasMRTAttachments)
            caps.maxMRTs = std::clamp(QueryInt(GL_MAX_DRAW_BUFFERS_NV, 1), 1, 4);
    }

    caps.needsColorMaskWorkaround = GetDeviceGeneration() == 10 && IsSystemVersionInRange("4.3", "5.0");

    caps.isPowerVROrAdreno = RendererContains("PowerVR") || RendererContains("Adreno");
    // Widens the flag above by Mali. GfxDeviceGLES20::ApplyDiscards uses it to choose a clear for
    // targets whose contents were discarded.
    caps.isPowerVRAdrenoOrMali = caps.isPowerVROrAdreno || RendererContains("Mali");
    caps.isMaliVBO = RendererContains("Mali");
    caps.hasDiscardFramebuffer = QueryGLExtension("GL_EXT_discard_framebuffer") && gGL.DiscardFramebufferEXT != nullptr;
    caps.hasHalfFloatLinearFilter = QueryGLExtension("GL_OES_texture_half_float_linear");
    caps.hasClientSideDynamicBuffers = true;
    caps.isTegra = RendererContains("Tegra");

    caps.maxVertexAttribs = QueryInt(GL_MAX_VERTEX_ATTRIBS, caps.maxVertexAttribs);
    caps.maxVaryingVectors = QueryInt(GL_MAX_VARYING_VECTORS, caps.maxVaryingVectors);
}
