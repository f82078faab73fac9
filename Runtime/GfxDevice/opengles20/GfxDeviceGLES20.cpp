/*
 * Implements the graphics device on OpenGL ES 2.0. Setters either reach GL at once, mostly
 * skipping calls whose value the cache already holds, or just record values such as matrices,
 * materials and fog. BeforeDrawCall then turns the recorded values into a bound program and its
 * uniforms: the current program if one is set, otherwise a fixed-function program chosen by a key
 * built from the recorded state. Immediate-mode vertices are gathered and drawn through that same
 * step. Code that changes GL state past the cache must update or invalidate the matching entry.
 * ReloadResources handles a replaced context.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/GraphicsCapsGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Indexed by the descriptor codes, so the order has to follow the enumerations. Entry 0 is also
// what Translate returns for a code out of range; for comparisons that is GL_NEVER, which
// SetDepthState takes as "no depth test".
const GLenum kCompareFunctions[kFuncCount] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kBlendFactors[kBlendCount] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                           GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                           GL_ONE_MINUS_SRC_ALPHA};
// The last two equations come from an extension; SetBlendState checks hasBlendMinMax before it
// passes them to GL.
const GLenum kBlendEquations[kBlendOpCount] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT, GL_MAX_EXT};
const GLenum kStencilOperations[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kWrapModes[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
// Indexed by the filter mode, for textures with mipmaps. Without mipmaps SetTextureParams reuses
// the magnification filter.
const GLenum kMipMinFilters[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};

// Descriptor codes come from shader text through the parser: keep the tables' indices in range.
template <int N>
GLenum Translate(const GLenum (&table)[N], int code)
{
    return table[code >= 0 && code < N ? code : 0];
}

// Returns 0 for a dimension this device has no target for; SetTexture and SetTextureParams test
// for that and leave out their own GL calls.
GLenum TextureTarget(int dimension)
{
    switch (dimension)
    {
    case kTexDim2D: return GL_TEXTURE_2D;
    case kTexDimCUBE: return GL_TEXTURE_CUBE_MAP;
    default: return 0;
    }
}

// Marks a colour as not set yet: negative components do not occur in ordinary colours.
const ColorRGBAf kUnknownColor(-1.0f, -1.0f, -1.0f, -1.0f);

// Immediate-mode batches: a batch is drawn once it holds this many vertices and ends on a whole
// primitive, so one batch never exceeds 2046 vertices.
const size_t kImmediateBatchVertices = 2044;
// The quad index buffer holds the first 1024 quads of the quad index array.
const GLsizeiptr kQuadIndexBufferBytes = 12288;

Vector4f ToVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

void LogError(const char* message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

// Nanoseconds from a steady clock, so a change of the system time cannot spoil the draw duration
// measured in ImmediateEnd.
UInt64 NowTicks()
{
    return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch()).count());
}

// The upper-left 3 x 3 of a matrix multiplied by a factor.
Matrix4x4f ScaleUpper3x3(const Matrix4x4f& matrix, float factor)
{
    Matrix4x4f result = matrix;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) *= factor;
    }
    return result;
}

// Matrices are stored column by column, so elements 12 to 14 are the translation. The result is
// for transforming normals and directions, which must turn with the object but not move with it.
Matrix4x4f WithoutTranslation(const Matrix4x4f& matrix)
{
    Matrix4x4f result = matrix;
    result[12] = result[13] = result[14] = 0.0f;
    return result;
}

float FirstColumnLength(const Matrix4x4f& matrix)
{
    return std::sqrt(matrix[0] * matrix[0] + matrix[1] * matrix[1] + matrix[2] * matrix[2]);
}

// Takes the upper-left 3 x 3 out of the column-ordered storage: elements 3, 7 and 11 (the fourth
// row) and 12 to 15 (the fourth column) are left out.
void UploadMatrix3(GLint location, const Matrix4x4f& matrix)
{
    const float upper[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5], matrix[6], matrix[8], matrix[9], matrix[10]};
    gGL.UniformMatrix3fv(location, 1, GL_FALSE, upper);
}

// The count has to match the uniform's type in the program, or GL raises an error and keeps the
// old value. A count outside 1 to 4 uploads nothing.
void UploadVector(GLint location, int components, const float* values)
{
    switch (components)
    {
    case 1: gGL.Uniform1fv(location, 1, values); break;
    case 2: gGL.Uniform2fv(location, 1, values); break;
    case 3: gGL.Uniform3fv(location, 1, values); break;
    case 4: gGL.Uniform4fv(location, 1, values); break;
    default: break;
    }
}
} // namespace

// Puts the unit into a state that matches no bound texture, so the next SetTexture binds even if
// GL happens to hold the same one. The texGen value -1 means unknown and is replaced by
// kTexGenDisabled on that bind.
void GfxDeviceGLES20::TextureUnitState::Invalidate()
{
    texID = -1;
    texDim = kTexDimNone;
    combColor = 0xFFFFFFFFu;
    combAlpha = 0xFFFFFFFFu;
    envColor = kUnknownColor;
    texGen = -1;
    textureMatrix = Matrix4x4f::identity;
    identityMatrix = true;
    isTexGenPositionRequired = false;
    isTexGenNormalRequired = false;
    bias = 1.0e6f;
}

// Uses values that ordinary settings do not take, such as -1 for codes and switches. The next
// setter then finds a difference and calls GL, whatever the driver currently holds.
void GfxDeviceGLES20::StateCache::Invalidate()
{
    depthFunc = depthWrite = blending = -1;
    srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    blendOp = blendOpAlpha = -1;
    alphaFunc = -1;
    alphaValue = -1.0f;
    culling = normalization = scissor = colorWriteMask = activeTextureUnit = glProgram = -1;
    offsetFactor = offsetUnits = -1000.0f;
}

// Needs a current context and a loaded function table, because InvalidateState calls GL from here.
// CreateGLES20Device loads the table before it constructs the device.
GfxDeviceGLES20::GfxDeviceGLES20()
{
    FillQuadIndices(quadIndices, 2048);
    memset(&immediateCurrent, 0, sizeof(immediateCurrent));
    cache.Invalidate();
    for (TextureUnitState& unit : textures)
        unit.Invalidate();
    ConsolePrintf("Creating OpenGLES2.0 graphics device\n");
    OnCreate();
    InvalidateState();
    rendererType = kGfxRendererOpenGLES20Mobile;
    bottomLeftOrigin = true;
    halfTexelOffset = false;
    currBlendState = nullptr;
    currDepthState = nullptr;
    currStencilState = nullptr;
    currRasterState = nullptr;
    scratchFramebuffer = 0;
}

// Deletes GL names, so the context they belong to must still be current. A name of 0 means the
// object was never made and is skipped.
GfxDeviceGLES20::~GfxDeviceGLES20()
{
    dynamicVBO.reset();
    if (quadIndexBuffer != 0)
        gGL.DeleteBuffers(1, &quadIndexBuffer);
    if (scratchFramebuffer != 0)
        gGL.DeleteFramebuffers(1, &scratchFramebuffer);
    // Surfaces nobody destroyed (their render textures let go of them before the device goes).
    for (RenderSurfaceGLES20* surface : liveSurfaces)
    {
        if (surface->renderbuffer != 0)
            gGL.DeleteRenderbuffers(1, &surface->renderbuffer);
        delete surface;
    }
    liveSurfaces.clear();
    for (const auto& entry : framebuffers)
        gGL.DeleteFramebuffers(1, &entry.second);
    // The generated programs belong to this device's context.
    PurgeFixedFunctionCaches();
}

// Returns the recorded state to its defaults and makes the cache unknown, so nothing set before is
// assumed to hold in GL any more. It runs at creation and as the last step of ReloadResources.
void GfxDeviceGLES20::InvalidateState()
{
    fog = GfxFogParams();

    modelViewMatrix = Matrix4x4f::identity;
    worldMatrix = Matrix4x4f::identity;
    projectionMatrix = Matrix4x4f::identity;
    builtinParams.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    builtinParams.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    builtinParams.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    // SetWorldMatrix sets bit 1 and SetViewMatrix sets both bits. The readers test the two
    // together, recompute modelViewMatrix and clear them.
    dirtyMatrices = 3;

    cache.Invalidate();
    lightingEnabled = false;
    separateSpecular = false;
    matDiffuse = matAmbient = matSpecular = matEmissive = kUnknownColor;
    matShininess = -1.0f;
    constantColor = ambientColor = kUnknownColor;
    colorMaterial = kColorMatUnknown;
    for (TextureUnitState& unit : textures)
        unit.Invalidate();
    textureCount = 0;
    texGenPositionMask = 0;
    texGenNormalMask = 0;
    lightCount = 0;
    for (int& type : lightType)
        type = kLightDirectional;
    mirrorBackface = false;
    userBackface = false;
    // ApplyFrontFace gives GL_CW when the two flags are equal; both are false now, so this keeps
    // GL in step with them.
    gGL.FrontFace(GL_CW);
    vertexColorsInUse = true;
    memset(viewport, 0, sizeof(viewport));
    memset(scissorRect, 0, sizeof(scissorRect));
    SetCurrentProgram(nullptr);
    currentProgramProps = nullptr;
    immediateVertices.clear();
    memset(&immediateCurrent, 0, sizeof(immediateCurrent));
    // Made again on the next quad draw. A context rebuild forgets the name before this (it died
    // with the old context); otherwise the buffer is still ours to delete.
    if (quadIndexBuffer != 0)
        gGL.DeleteBuffers(1, &quadIndexBuffer);
    quadIndexBuffer = 0;
    DisableAllVertexAttributes();

    // The state objects themselves are forgotten too: after an invalidation the next set of any
    // state, even the one that was current, must reach the library.
    currBlendState = nullptr;
    // The setters return early on an unchanged pointer, before they look at the cache, so clearing
    // the cache alone would not be enough.
    currDepthState = nullptr;
    currStencilState = nullptr;
    currStencilRef = -1;
    currRasterState = nullptr;
    currAlphaRef = -1.0f;

    const Vector4f ones(1.0f, 1.0f, 1.0f, 1.0f);
    const Vector4f zeros;
    for (int material = kShaderVecFFMatEmission; material <= kShaderVecFFMatShininess; ++material)
        builtinParams.SetVectorParam(material, ones);
    builtinParams.SetVectorParam(kShaderVecFFAlphaTestRef, zeros);
    builtinParams.SetVectorParam(kShaderVecFFFogColor, zeros);
    builtinParams.SetVectorParam(kShaderVecFFFogParams, zeros);
    builtinParams.SetVectorParam(kShaderVecFFColor, ones);
    for (int i = 0; i < kMaxSupportedTextureUnitsGLES; ++i)
        builtinParams.SetVectorParam(kShaderVecFFTextureEnvColor0 + i, zeros);
}

// glClear obeys the colour and depth write masks, so each is opened before its buffer is cleared.
// The matching state pointer is dropped at the same time: otherwise setting the same blend or
// depth state again would return early and leave the mask open. Buffers whose flag is not given
// keep their contents.
void GfxDeviceGLES20::Clear(UInt32 clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GLbitfield bits = 0;
    if ((clearFlags & kGfxClearColor) && CanActiveTargetTakeColor())
    {
        if (cache.colorWriteMask != kColorWriteAll)
        {
            gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            cache.colorWriteMask = kColorWriteAll;
            currBlendState = nullptr;
        }
        gGL.ClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        gGL.DepthMask(GL_TRUE);
        cache.depthWrite = GL_TRUE;
        currDepthState = nullptr;
        gGL.ClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        gGL.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gGL.Clear(bits);
    // The clear is handed to the driver at once: a renderer that draws on the processor (the
    // software rasteriser of a machine without a graphics card) then fills the target on its
    // rasteriser threads while this thread transforms and bins the draws that follow, where it
    // would otherwise do both one after the other at the frame's end (a seventh of the frame of
    // five hundred lit cubes at 1280 x 720 on four processors). A graphics card's driver only
    // sends its command buffer early.
    gGL.Flush();
}

// Equal descriptions share one entry of the map, which owns it, so callers must not delete the
// result. Asking twice for the same description gives the same pointer, and SetBlendState relies
// on this for its early return. The depth, stencil and raster versions work the same way.
DeviceBlendState* GfxDeviceGLES20::CreateBlendState(const GfxBlendState& state)
{
    auto result = blendStates.try_emplace(state);
    if (result.second)
        result.first->second.sourceState = state;
    return &result.first->second;
}

DeviceDepthState* GfxDeviceGLES20::CreateDepthState(const GfxDepthState& state)
{
    auto result = depthStates.try_emplace(state);
    // The GL code is worked out once, when the entry is new; later requests for an equal
    // description find it ready.
    if (result.second)
    {
        result.first->second.sourceState = state;
        result.first->second.depthFunc = Translate(kCompareFunctions, state.depthFunc);
    }
    return &result.first->second;
}

DeviceStencilState* GfxDeviceGLES20::CreateStencilState(const GfxStencilState& state)
{
    auto result = stencilStates.try_emplace(state);
    if (result.second)
    {
        // The descriptor's ZFail operation becomes GL's depth-fail operation and its Pass
        // operation the depth-pass one. The back-face values are filled in even if SetStencilState
        // ends up using the front ones for both faces.
        DeviceStencilStateGLES20& gles = result.first->second;
        gles.sourceState = state;
        gles.stencilFuncFront = Translate(kCompareFunctions, state.stencilFuncFront);
        gles.stencilFailOpFront = Translate(kStencilOperations, state.stencilFailOpFront);
        gles.depthFailOpFront = Translate(kStencilOperations, state.stencilZFailOpFront);
        gles.depthPassOpFront = Translate(kStencilOperations, state.stencilPassOpFront);
        gles.stencilFuncBack = Translate(kCompareFunctions, state.stencilFuncBack);
        gles.stencilFailOpBack = Translate(kStencilOperations, state.stencilFailOpBack);
        gles.depthFailOpBack = Translate(kStencilOperations, state.stencilZFailOpBack);
        gles.depthPassOpBack = Translate(kStencilOperations, state.stencilPassOpBack);
    }
    return &result.first->second;
}

DeviceRasterState* GfxDeviceGLES20::CreateRasterState(const GfxRasterState& state)
{
    auto result = rasterStates.try_emplace(state);
    if (result.second)
        result.first->second.sourceState = state;
    return &result.first->second;
}

// Applies the write mask, the blending and the alpha test in that order, each compared with the
// cache. The alpha reference takes part in the early return because one state object can be used
// with different references. Null just forgets the current state and leaves GL as it is, so the
// next state set is looked at in full.
void GfxDeviceGLES20::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == currBlendState && alphaRef == currAlphaRef)
        return;
    currBlendState = state;
    currAlphaRef = alphaRef;
    if (state == nullptr)
        return;
    const GfxBlendState& desc = state->sourceState;

    // Source times one plus destination times zero is the plain source, so blending can be
    // switched off. The colour factors and the alpha factors must both have this form.
    bool blendingOff = desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne &&
                       desc.dstBlendAlpha == kBlendZero;

    // A target that cannot take colour gets a mask of 0, whatever the state asks for.
    int mask = CanActiveTargetTakeColor() ? static_cast<int>(desc.renderTargetWriteMask & kColorWriteAll) : 0;
    // Concerns a partial mask combined with blending on renderers flagged for it. If the surface
    // turns out to be multisampled, the mask is widened to all channels; the cache then holds the
    // widened mask, since that is what GL was given.
    if (mask != 0 && mask != kColorWriteAll && !blendingOff && gGraphicsCaps.needsColorMaskWorkaround)
    {
        EnsureScratchFramebuffer();
        if (IsHostSurfaceMultisampled(scratchFramebuffer))
            mask = kColorWriteAll;
    }
    if (mask != cache.colorWriteMask)
    {
        gGL.ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        cache.colorWriteMask = mask;
    }

    if (blendingOff)
    {
        if (cache.blending != 0)
        {
            gGL.Disable(GL_BLEND);
            cache.blending = 0;
        }
    }
    else
    {
        // The factors stay cached while blending is off, so going back to blending with the same
        // factors costs just the enable further down.
        int src = static_cast<int>(Translate(kBlendFactors, desc.srcBlend));
        int dst = static_cast<int>(Translate(kBlendFactors, desc.dstBlend));
        int srcA = static_cast<int>(Translate(kBlendFactors, desc.srcBlendAlpha));
        int dstA = static_cast<int>(Translate(kBlendFactors, desc.dstBlendAlpha));
        if (src != cache.srcBlend || dst != cache.destBlend || srcA != cache.srcBlendAlpha || dstA != cache.destBlendAlpha)
        {
            gGL.BlendFuncSeparate(src, dst, srcA, dstA);
            cache.srcBlend = src;
            cache.destBlend = dst;
            cache.srcBlendAlpha = srcA;
            cache.destBlendAlpha = dstA;
        }
        int op = static_cast<int>(Translate(kBlendEquations, desc.blendOp));
        int opA = static_cast<int>(Translate(kBlendEquations, desc.blendOpAlpha));
        if (op != cache.blendOp || opA != cache.blendOpAlpha)
        {
            auto isMinMax = [](int code) { return code == kBlendOpMin || code == kBlendOpMax; };
            // Without min/max support such an equation is not sent and the cache is left alone.
            // The cache thus still names the equation GL was last given, and the next state is
            // compared with that.
            bool usable = gGraphicsCaps.hasBlendMinMax || (!isMinMax(desc.blendOp) && !isMinMax(desc.blendOpAlpha));
            if (usable)
            {
                gGL.BlendEquationSeparate(op, opA);
                cache.blendOp = op;
                cache.blendOpAlpha = opA;
            }
        }
        if (cache.blending != 1)
        {
            gGL.Enable(GL_BLEND);
            cache.blending = 1;
        }
    }

    int alphaTest = desc.alphaTest;
    // These renderers reject nearly-zero alpha faster without the test than with it.
    if (gGraphicsCaps.isPowerVROrAdreno && alphaTest == kFuncGreater && alphaRef <= 0.01f)
        alphaTest = kFuncDisabled;
    // With the extension GL does the alpha test itself. A change of the reference alone is enough
    // to send the function again, because both go in one call.
    if (gGraphicsCaps.hasAlphaTestQCOM && (alphaTest != cache.alphaFunc || alphaRef != cache.alphaValue))
    {
        if (alphaTest != kFuncDisabled)
        {
            gGL.AlphaFuncQCOM(Translate(kCompareFunctions, alphaTest), alphaRef);
            gGL.Enable(GL_ALPHA_TEST);
        }
        else
        {
            gGL.Disable(GL_ALPHA_TEST);
        }
    }
    // Recorded without the extension too: BuildFixedFunctionKey puts the function into the program
    // key, and BeforeDrawCall uploads the reference value as a vector.
    cache.alphaFunc = alphaTest;
    cache.alphaValue = alphaRef;
}

// Null forgets the current state without touching GL. For a real state the function and the write
// flag are compared with the cache separately, so two states that differ in one of them cost one
// change.
void GfxDeviceGLES20::SetDepthState(const DeviceDepthState* state)
{
    if (state == currDepthState)
        return;
    currDepthState = state;
    if (state == nullptr)
        return;
    const DeviceDepthStateGLES20* gles = static_cast<const DeviceDepthStateGLES20*>(state);
    int func = static_cast<int>(gles->depthFunc);
    if (func != cache.depthFunc)
    {
        // GL_NEVER in the cache stands for a disabled depth test, not for a test that always
        // fails. Moving away from it, or from the unknown -1, therefore needs the enable as well
        // as the function; between two other functions the test is already on.
        if (gles->depthFunc == GL_NEVER)
        {
            gGL.Disable(GL_DEPTH_TEST);
        }
        else
        {
            gGL.DepthFunc(gles->depthFunc);
            if (cache.depthFunc == -1 || cache.depthFunc == GL_NEVER)
                gGL.Enable(GL_DEPTH_TEST);
        }
        cache.depthFunc = func;
    }
    int write = state->sourceState.depthWrite ? GL_TRUE : GL_FALSE;
    if (write != cache.depthWrite)
    {
        gGL.DepthMask(static_cast<GLboolean>(write));
        cache.depthWrite = write;
    }
}

// Leaves the cache as SetDepthState does for GL_NEVER and drops the current state pointer. Setting
// the former state again is then not skipped and turns the test back on.
void GfxDeviceGLES20::DisableDepthTest()
{
    gGL.Disable(GL_DEPTH_TEST);
    cache.depthFunc = GL_NEVER;
    currDepthState = nullptr;
}

// Stencil values are not cached one by one: a change of the state or the reference sends the whole
// set again. Without two-sided support the front settings serve both faces.
void GfxDeviceGLES20::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == currStencilState && stencilRef == currStencilRef)
        return;
    currStencilState = state;
    if (state == nullptr)
        return;
    const DeviceStencilStateGLES20* gles = static_cast<const DeviceStencilStateGLES20*>(state);
    const GfxStencilState& desc = state->sourceState;
    if (desc.stencilEnable)
        gGL.Enable(GL_STENCIL_TEST);
    else
        gGL.Disable(GL_STENCIL_TEST);
    if (gGraphicsCaps.hasTwoSidedStencil)
    {
        gGL.StencilFuncSeparate(GL_FRONT, gles->stencilFuncFront, stencilRef, desc.readMask);
        gGL.StencilOpSeparate(GL_FRONT, gles->stencilFailOpFront, gles->depthFailOpFront, gles->depthPassOpFront);
        gGL.StencilFuncSeparate(GL_BACK, gles->stencilFuncBack, stencilRef, desc.readMask);
        gGL.StencilOpSeparate(GL_BACK, gles->stencilFailOpBack, gles->depthFailOpBack, gles->depthPassOpBack);
    }
    else
    {
        gGL.StencilFunc(gles->stencilFuncFront, stencilRef, desc.readMask);
        gGL.StencilOp(gles->stencilFailOpFront, gles->depthFailOpFront, gles->depthPassOpFront);
    }
    gGL.StencilMask(desc.writeMask);
    currStencilRef = stencilRef;
}

// An unchanged pointer does not return early here; the cull mode and the bias are compared with
// the cache instead, so a repeated state makes no GL call. Null just forgets the state.
void GfxDeviceGLES20::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
    {
        currRasterState = nullptr;
        return;
    }
    currRasterState = state;
    const GfxRasterState& desc = state->sourceState;
    if (desc.cullMode != cache.culling)
    {
        switch (desc.cullMode)
        {
        case kCullBack:
            gGL.CullFace(GL_BACK);
            gGL.Enable(GL_CULL_FACE);
            break;
        case kCullFront:
            gGL.CullFace(GL_FRONT);
            gGL.Enable(GL_CULL_FACE);
            break;
        default:
            gGL.Disable(GL_CULL_FACE);
            break;
        }
        cache.culling = desc.cullMode;
    }
    float factor = desc.slopeScaledDepthBias;
    float units = static_cast<float>(desc.depthBias);
    if (factor != cache.offsetFactor || units != cache.offsetUnits)
    {
        gGL.PolygonOffset(factor, units);
        // With both terms zero the offset moves nothing, so it is switched off instead of being
        // run with zeros.
        if (factor == 0.0f && units == 0.0f)
            gGL.Disable(GL_POLYGON_OFFSET_FILL);
        else
            gGL.Enable(GL_POLYGON_OFFSET_FILL);
        cache.offsetFactor = factor;
        cache.offsetUnits = units;
    }
}

// The two flags work as an exclusive or: either one alone gives GL_CCW, while both together cancel
// out and give GL_CW again. Whoever changes one of them has to call this, as GL holds just the
// combined result.
void GfxDeviceGLES20::ApplyFrontFace()
{
    gGL.FrontFace(mirrorBackface == userBackface ? GL_CW : GL_CCW);
}

void GfxDeviceGLES20::SetInvertedFrontFace(bool flip)
{
    if (flip == userBackface)
        return;
    userBackface = flip;
    ApplyFrontFace();
}

// The product with the view matrix is put off until BeforeDrawCall or GetWorldViewMatrix needs it,
// so several changes between two draws cost one multiplication.
void GfxDeviceGLES20::SetWorldMatrix(const Matrix4x4f& matrix)
{
    worldMatrix = matrix;
    dirtyMatrices |= 1;
}

// Resets the world matrix to identity, so a world matrix has to be set after the view, not before
// it. The view-projection product is formed here from the projection held at this moment; for the
// two to match, the projection goes first.
void GfxDeviceGLES20::SetViewMatrix(const Matrix4x4f& matrix)
{
    builtinParams.SetMatrixParam(kShaderMatView, matrix);
    builtinParams.SetMatrixParam(kShaderMatViewProj, projectionMatrix * matrix);
    worldMatrix = Matrix4x4f::identity;
    dirtyMatrices |= 3;
}

const float* GfxDeviceGLES20::GetViewMatrix() const
{
    return builtinParams.GetMatrixParam(kShaderMatView).GetPtr();
}

// Records the projection for the next draw and the next SetViewMatrix. No dirty bit is needed,
// because the full product with modelViewMatrix is formed at upload.
void GfxDeviceGLES20::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    projectionMatrix = matrix;
    builtinParams.SetMatrixParam(kShaderMatProj, matrix);
}

// Brings modelViewMatrix up to date in the same way as BeforeDrawCall. Because the bits are
// cleared here, a draw that follows without a matrix change does not multiply again.
void GfxDeviceGLES20::GetWorldViewMatrix(Matrix4x4f& outMatrix)
{
    if (dirtyMatrices & 3)
    {
        MultiplyMatrices4x4(&builtinParams.GetMatrixParam(kShaderMatView), &worldMatrix, &modelViewMatrix);
        dirtyMatrices &= ~3;
    }
    outMatrix = modelViewMatrix;
}

// The mode makes no GL call; it waits in the cache for UploadPerDrawMatrices, which takes the
// scale out of some matrices when it is kUniformScaleTransform.
void GfxDeviceGLES20::SetNormalizationBackface(int mode, bool backface)
{
    cache.normalization = mode;
    if (backface != mirrorBackface)
    {
        mirrorBackface = backface;
        ApplyFrontFace();
    }
}

// Takes effect at the next draw, where BuildFixedFunctionKey turns these values into the choice of
// program.
void GfxDeviceGLES20::SetFFLighting(bool on, bool separateSpec, int colorMat)
{
    lightingEnabled = on;
    separateSpecular = separateSpec;
    colorMaterial = colorMat;
}

// The diffuse colour keeps its alpha; the other three are stored with alpha 1. Shininess is scaled
// from 0..1 to 0..128: 0.5 gives 64, 2 is capped at 128 and a negative value gives 0.
void GfxDeviceGLES20::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                                  const ColorRGBAf& emissive, float shininess)
{
    matDiffuse = diffuse;
    matAmbient = ColorRGBAf(ambient.r, ambient.g, ambient.b, 1.0f);
    matSpecular = ColorRGBAf(specular.r, specular.g, specular.b, 1.0f);
    matEmissive = ColorRGBAf(emissive.r, emissive.g, emissive.b, 1.0f);
    float scaled = std::min(shininess, 1.0f) * 128.0f;
    matShininess = scaled < 0.0f ? 0.0f : scaled;
}

// Feeds two paths: the constant colour that ApplyFixedFunction hands to fixed-function programs,
// and the colour carried by the immediate vertices that follow.
void GfxDeviceGLES20::SetColor(const ColorRGBAf& color)
{
    constantColor = color;
    ImmediateColor(color.r, color.g, color.b, color.a);
}

void GfxDeviceGLES20::SetViewport(int x, int y, int width, int height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
    gGL.Viewport(x, y, width, height);
}

void GfxDeviceGLES20::GetViewport(int outValues[4]) const
{
    memcpy(outValues, viewport, sizeof(viewport));
}

// Giving a rectangle also switches the test on. The rectangle itself is sent to GL without a
// comparison, and a copy is kept for GetScissorRect.
void GfxDeviceGLES20::SetScissorRect(int x, int y, int width, int height)
{
    if (cache.scissor != 1)
    {
        gGL.Enable(GL_SCISSOR_TEST);
        cache.scissor = 1;
    }
    scissorRect[0] = x;
    scissorRect[1] = y;
    scissorRect[2] = width;
    scissorRect[3] = height;
    gGL.Scissor(x, y, width, height);
}

void GfxDeviceGLES20::DisableScissor()
{
    if (cache.scissor != 0)
    {
        gGL.Disable(GL_SCISSOR_TEST);
        cache.scissor = 0;
    }
}

// After InvalidateState the cached value is -1, unknown, and this answers false until a rectangle
// is set.
bool GfxDeviceGLES20::IsScissorEnabled() const
{
    return cache.scissor == 1;
}

void GfxDeviceGLES20::GetScissorRect(int outValues[4]) const
{
    memcpy(outValues, scissorRect, sizeof(scissorRect));
}

// With 8 vertex attributes 4 stages are accepted (4 + 3 = 7) and 5 are refused (5 + 3 = 8). The
// stage array is kept by pointer, so it has to outlive the returned object, which
// DeleteTextureCombiners frees.
TextureCombiners* GfxDeviceGLES20::CreateTextureCombiners(int count, const Quorsel::TextureBinding* texEnvs, const Quorsel::PropertySheet*,
                                                          bool, bool)
{
    // Each stage takes a texture-coordinate attribute beside position, colour and normal.
    if (count + 3 >= gGraphicsCaps.maxVertexAttribs)
        return nullptr;
    TextureCombiners* combiners = new TextureCombiners();
    combiners->count = count;
    combiners->texEnvs = texEnvs;
    return combiners;
}

void GfxDeviceGLES20::DeleteTextureCombiners(TextureCombiners*& textureCombiners)
{
    delete textureCombiners;
    textureCombiners = nullptr;
}

// Applies the stages and clears the current program, which selects the fixed-function path; a
// shader that should be used has to be set after this call. Stages beyond the hardware's units or
// the size of the textures array are dropped. Null changes nothing.
void GfxDeviceGLES20::SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props)
{
    if (textureCombiners == nullptr)
        return;
    const int stageCount = std::clamp(std::min(textureCombiners->count, gGraphicsCaps.maxTexUnits), 0,
                                      static_cast<int>(kMaxSupportedTextureUnitsGLES));
    // SetTexture compares a unit with textureCount when it decides whether a bind can be skipped,
    // so the count is in place before the stages are applied.
    textureCount = stageCount;
    for (int unit = 0; unit < stageCount && textureCombiners->texEnvs != nullptr; ++unit)
    {
        const Quorsel::TextureBinding& stage = textureCombiners->texEnvs[unit];
        TexEnv* texEnv = Quorsel::GetStageTexEnv(stage, props);
        if (texEnv != nullptr)
        {
            TextureStageDescription description;
            texEnv->PrepareStage(unit, props, description);
            TexEnv::ApplyStage(unit, unit, description);
        }
        TextureUnitState& state = textures[unit];
        // These three values wait for the draw: the combiners become part of the program key, and
        // the colour is uploaded as a vector by ApplyFixedFunction.
        state.envColor = stage.constantColor.GetColor(props);
        state.combColor = stage.combColor;
        state.combAlpha = stage.combAlpha;
    }
    textureCount = stageCount;
    // Units past the last stage may still have bits from earlier use. Left set, they would make
    // the two "Any" queries ask for positions or normals that no stage in use needs.
    for (int unit = textureCount; unit < gGraphicsCaps.maxTexUnits && unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        texGenPositionMask &= ~(1u << unit);
        texGenNormalMask &= ~(1u << unit);
    }
    SetCurrentProgram(nullptr);
    if (cache.activeTextureUnit != 0)
        ActivateTextureUnit(0);
}

// Makes the GL call without a comparison; callers that want to save it test the cache first.
void GfxDeviceGLES20::ActivateTextureUnit(int unit)
{
    gGL.ActiveTexture(GL_TEXTURE0 + unit);
    cache.activeTextureUnit = unit;
}

// Copies the unit's two flags into the masks, bit n for unit n (unit 2 has the value 4), so the
// "Any" queries can answer without a loop. It has to follow each change of the flags.
void GfxDeviceGLES20::UpdateTexGenMasks(int unit)
{
    const TextureUnitState& state = textures[unit];
    UInt32 bit = 1u << unit;
    if (state.isTexGenPositionRequired)
        texGenPositionMask |= bit;
    else
        texGenPositionMask &= ~bit;
    if (state.isTexGenNormalRequired)
        texGenNormalMask |= bit;
    else
        texGenNormalMask &= ~bit;
}

// An unchanged texture on a unit already counted returns early and does not make that unit active,
// so callers cannot rely on the active unit afterwards. The ID alone is compared, which means an
// ID has to keep its dimension. An invalid unit is ignored.
void GfxDeviceGLES20::SetTexture(ShaderType, int unit, int, TextureID texture, TextureDimension dim, float)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    TextureUnitState& state = textures[unit];
    if (unit < textureCount && state.texID == texture.m_ID)
        return;
    if (cache.activeTextureUnit != unit)
        ActivateTextureUnit(unit);
    GLenum target = TextureTarget(dim);
    if (target != 0)
        gGL.BindTexture(target, static_cast<GLuint>(texture.m_ID));
    // The count can just grow here; SetTextureCombiners and InvalidateState bring it down. The
    // range check above keeps it within the textures array.
    if (textureCount < unit + 1)
        textureCount = unit + 1;
    state.texID = texture.m_ID;
    state.texDim = dim;
    // The unknown value left by Invalidate must not reach a draw, since UploadPerDrawMatrices logs
    // an error for a mode it does not know.
    if (state.texGen == -1)
        state.texGen = kTexGenDisabled;
    UpdateTexGenMasks(unit);
}

// GL parameter calls act on the bound texture and are stored with it, hence the bind on unit 0
// first. The anisotropy level is capped at what the renderer offers.
void GfxDeviceGLES20::SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap,
                                       int anisoLevel, bool hasMipMap, int)
{
    BindTextureOnUnit0(texture, texDim);
    GLenum target = TextureTarget(texDim);
    if (target == 0)
        return;
    if (gGraphicsCaps.hasAnisoFilter)
        gGL.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLfloat>(std::min(anisoLevel, gGraphicsCaps.maxAnisoLevel)));
    GLenum glWrap = Translate(kWrapModes, wrap);
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(glWrap));
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(glWrap));
    if (!hasMipMap && filter == kTexFilterTrilinear)
        filter = kTexFilterBilinear;
    GLenum magFilter = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
    gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    // GL treats a texture without its mip levels as incomplete under a mipmap filter and samples
    // it as black, so such a texture gets the plain filter.
    GLenum minFilter = hasMipMap ? Translate(kMipMinFilters, filter) : magFilter;
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
}

// Object and eye-linear generation start from the vertex position, the sphere and cube modes from
// the normal. The flags kept here answer the "Required" queries, and the matrix waits for
// UploadPerDrawMatrices.
void GfxDeviceGLES20::SetTextureTransform(int unit, TextureDimension, TexGenMode texGen, bool identity, const Matrix4x4f& matrix)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    TextureUnitState& state = textures[unit];
    state.texGen = texGen;
    state.textureMatrix = identity ? Matrix4x4f::identity : matrix;
    state.identityMatrix = identity;
    state.isTexGenPositionRequired = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.isTexGenNormalRequired = texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal;
    UpdateTexGenMasks(unit);
}

// The block lasts for one draw: BeforeDrawCall clears it after the upload. It has to be set again
// for each draw that needs it.
void GfxDeviceGLES20::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    materialProperties = block;
}

// The cast is made once here so that a draw can choose its path by testing pointers. A null
// currentGlslProgram beside a non-null currentProgram means a program of another class; both null
// means fixed function.
void GfxDeviceGLES20::SetCurrentProgram(GpuProgram* program)
{
    currentProgram = program;
    currentGlslProgram = dynamic_cast<GlslGpuProgramGLES20*>(program);
}

// Just the vertex slot is looked at, and its program must be of the type kShaderProgramGLSLES; a
// null array, an empty slot or another type selects fixed function. The property sheet is kept by
// pointer and read at the draw, so it must live until then.
void GfxDeviceGLES20::SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props)
{
    GpuProgram* vertexProgram = programs != nullptr ? programs[kShaderVertex] : nullptr;
    SetCurrentProgram(vertexProgram != nullptr && vertexProgram->GetProgramType() == kShaderProgramGLSLES ? vertexProgram : nullptr);
    currentProgramProps = props;
}

// Program binds need to pass through here, or the cache must be set to -1 as BeforeDrawCall does;
// otherwise a later call could skip a bind that is needed.
void GfxDeviceGLES20::UseGLProgram(unsigned program)
{
    if (cache.glProgram == static_cast<int>(program))
        return;
    gGL.UseProgram(program);
    cache.glProgram = static_cast<int>(program);
}

// GL may give the name of a deleted program to a new one. Without this call UseGLProgram would
// take the new program for the one already bound and skip it.
void GfxDeviceGLES20::ForgetGLProgram(unsigned program)
{
    if (cache.glProgram == static_cast<int>(program))
        cache.glProgram = -1;
}

bool GfxDeviceGLES20::IsShaderActive(ShaderType) const
{
    return currentProgram != nullptr;
}

// The current pointers are dropped before the delete, so the next draw cannot reach a program that
// is gone.
void GfxDeviceGLES20::DestroySubProgram(GpuProgram* program)
{
    if (program == currentProgram)
        SetCurrentProgram(nullptr);
    delete program;
}

// Sets how many lights count, at most 4, and blackens the slots from there on, so a program that
// reads more slots than are in use gets no light from the rest. SetLight does not change the
// count.
void GfxDeviceGLES20::DisableLights(int startLight)
{
    const int maxLights = std::min(gGraphicsCaps.maxLights, 4);
    lightCount = std::clamp(startLight, 0, maxLights);
    for (int i = lightCount; i < 4; ++i)
    {
        builtinParams.SetVectorParam(kShaderVecLightColor0 + i, Vector4f());
        builtinParams.SetVectorParam(kShaderVecLightPosition0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
}

// Stores the light in view space with the view matrix held at this moment, so the view has to be
// set before the lights. After a change of view the lights must be set again. An index outside 0
// to 3 is ignored.
void GfxDeviceGLES20::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light > 3)
        return;
    lightType[light] = data.type;
    const Matrix4x4f& view = builtinParams.GetMatrixParam(kShaderMatView);

    Vector4f spotDirection(0.0f, 0.0f, 1.0f, 0.0f);
    if (data.spotAngle > 0.0f)
    {
        Vector3f rotated = view.MultiplyVector3(Vector3f(data.spotDirection.GetPtr()));
        spotDirection = Vector4f(-rotated.x, -rotated.y, -rotated.z, 0.0f);
    }
    builtinParams.SetVectorParam(kShaderVecLightSpotDirection0 + light, spotDirection);

    Vector3f position(data.position.GetPtr());
    // For a directional light the position field holds a direction; it is turned into view space
    // and negated, and w = 0 marks it as a direction. Other lights get a transformed point with w
    // = 1.
    if (data.type == kLightDirectional)
    {
        Vector3f direction = view.MultiplyVector3(position);
        builtinParams.SetVectorParam(kShaderVecLightPosition0 + light, Vector4f(-direction.x, -direction.y, -direction.z, 0.0f));
    }
    else
    {
        builtinParams.SetVectorParam(kShaderVecLightPosition0 + light, Vector4f(view.MultiplyPoint3(position), 1.0f));
    }

    builtinParams.SetVectorParam(kShaderVecLightColor0 + light, Vector4f(data.color.r, data.color.g, data.color.b, data.color.a));

    float rangeSquared = data.range * data.range;
    Vector4f attenuation(-1.0f, 1.0f, data.quadAtten, rangeSquared);
    // x is the cosine of half the spot angle, and y is one over the gap from there to the cosine
    // of a quarter of it. At 60 degrees these are cos 30 = 0.866 and cos 15 = 0.966, so y is about
    // 10. For a tiny angle the gap can round to zero, and y falls back to 1.
    if (data.spotAngle > 0.0f)
    {
        float angle = data.spotAngle / 360.0f * 2.0f * static_cast<float>(M_PI);
        float cosHalf = cosf(angle * 0.5f);
        float difference = cosf(angle * 0.25f) - cosHalf;
        attenuation = Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, data.quadAtten, rangeSquared);
    }
    builtinParams.SetVectorParam(kShaderVecLightAtten0 + light, attenuation);
}

void GfxDeviceGLES20::SetAmbient(const ColorRGBAf& ambient)
{
    ambientColor = ambient;
    builtinParams.SetVectorParam(kShaderVecLightModelAmbient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
}

void GfxDeviceGLES20::EnableFog(const GfxFogParams& params)
{
    fog = params;
}

void GfxDeviceGLES20::DisableFog()
{
    if (fog.mode != kFogDisabled)
    {
        fog.mode = kFogDisabled;
        fog.density = 0.0f;
    }
}

VBO* GfxDeviceGLES20::CreateVBO()
{
    GLES2VBO* vbo = new GLES2VBO();
    RegisterVBO(vbo);
    return vbo;
}

// The buffer is unregistered while it still exists, and then deleted. Null is accepted and does
// nothing.
void GfxDeviceGLES20::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    UnregisterVBO(vbo);
    delete vbo;
}

// Made on the first request and kept until the destructor; ReloadResources recreates its contents
// just if it was made.
DynamicVBO& GfxDeviceGLES20::GetDynamicVBO()
{
    if (!dynamicVBO)
        dynamicVBO.reset(new DynamicGLES2VBO());
    return *dynamicVBO;
}

// Without render-to-texture support the name stays 0, which GL takes as the default framebuffer.
void GfxDeviceGLES20::EnsureScratchFramebuffer()
{
    if (scratchFramebuffer == 0 && gGraphicsCaps.hasRenderToTexture)
        gGL.GenFramebuffers(1, &scratchFramebuffer);
}

void GfxDeviceGLES20::UploadTexture3D(TextureID, const UInt8*, int, int, int, int, int, int, UInt32)
{
    LogMessage("3D textures are not supported by OpenGLES!", 0, "", 0, kError, 0, 0);
}

void GfxDeviceGLES20::PresentFrame()
{
    PresentHostSurface();
}

void GfxDeviceGLES20::FinishRendering()
{
    gGL.Finish();
}

// Drops vertices gathered before but keeps the current colour, normal and texture coordinates, so
// these can be set ahead of this call.
void GfxDeviceGLES20::ImmediateBegin(GfxPrimitiveType type)
{
    immediateMode = type;
    immediateVertices.clear();
}

// Splits long runs at whole primitives. Quads flush at 2044 vertices (511 quads); for triangles
// 2044 is no multiple of 3, so the batch runs on to 2046 (682 triangles). The test comes before
// the vertex is added, so that vertex opens the next batch, still with the current colour, normal
// and coordinates.
void GfxDeviceGLES20::ImmediateVertex(float x, float y, float z)
{
    const size_t count = immediateVertices.size();
    const size_t primitiveSize = immediateMode == kPrimitiveTriangles ? 3 : 4;
    if (count >= kImmediateBatchVertices && count % primitiveSize == 0)
    {
        ImmediateEnd();
        ImmediateBegin(immediateMode);
    }
    immediateCurrent.vertex[0] = x;
    immediateCurrent.vertex[1] = y;
    immediateCurrent.vertex[2] = z;
    immediateVertices.push_back(immediateCurrent);
}

void GfxDeviceGLES20::ImmediateNormal(float x, float y, float z)
{
    immediateCurrent.normal[0] = x;
    immediateCurrent.normal[1] = y;
    immediateCurrent.normal[2] = z;
}

// Clamps to 0..1 and cuts off the fraction: 0.5 becomes 127, and just 1 or more gives 255. Applies
// to the vertices added from now on.
void GfxDeviceGLES20::ImmediateColor(float r, float g, float b, float a)
{
    auto pack = [](float channel) -> UInt8 {
        if (channel < 0.0f)
            return 0;
        if (channel > 1.0f)
            return 255;
        return static_cast<UInt8>(channel * 255.0f);
    };
    immediateCurrent.color[0] = pack(r);
    immediateCurrent.color[1] = pack(g);
    immediateCurrent.color[2] = pack(b);
    immediateCurrent.color[3] = pack(a);
}

// Gives the same coordinates to each unit the renderer has, limited to the size of the vertex's
// array.
void GfxDeviceGLES20::ImmediateTexCoordAll(float x, float y, float z)
{
    const int units = std::clamp(gGraphicsCaps.maxTexCoords, 0, static_cast<int>(kMaxSupportedTextureUnitsGLES));
    for (int unit = 0; unit < units; ++unit)
    {
        immediateCurrent.texCoords[unit][0] = x;
        immediateCurrent.texCoords[unit][1] = y;
        immediateCurrent.texCoords[unit][2] = z;
    }
}

void GfxDeviceGLES20::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
    {
        LogError("Invalid unit for texcoord");
        return;
    }
    immediateCurrent.texCoords[unit][0] = x;
    immediateCurrent.texCoords[unit][1] = y;
    immediateCurrent.texCoords[unit][2] = z;
}

// Copies the gathered vertices to dynamic buffer memory, points the attributes at them, prepares
// the program and draws. If no memory is to be had, the vertices are dropped and nothing is drawn.
// After a draw the buffers are unbound and the attribute arrays are off again.
void GfxDeviceGLES20::ImmediateEnd()
{
    if (immediateVertices.empty())
        return;
    const int count = static_cast<int>(immediateVertices.size());
    const UInt32 bytes = static_cast<UInt32>(immediateVertices.size() * sizeof(ImmediateVertexGLES20));

    DisableAllVertexAttributes();
    void* memory = GetDynamicBufferMemory(GL_ARRAY_BUFFER, bytes, false);
    if (memory == nullptr)
    {
        immediateVertices.clear();
        return;
    }
    memcpy(memory, immediateVertices.data(), bytes);
    const GLuint vertexBuffer = CommitDynamicBufferMemory(bytes, false);
    // Client memory is pointed at directly; a library buffer by offsets.
    const UInt8* base = vertexBuffer == 0 ? static_cast<const UInt8*>(memory) : nullptr;

    const bool quads = immediateMode == kPrimitiveQuads;
    // Made by the first quad batch and reused by later ones. A batch split by ImmediateVertex
    // holds at most 511 whole quads, well within the 1024 the buffer covers.
    if (quads && quadIndexBuffer == 0)
    {
        gGL.GenBuffers(1, &quadIndexBuffer);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndexBuffer);
        gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, kQuadIndexBufferBytes, quadIndices, GL_STATIC_DRAW);
    }
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quads ? quadIndexBuffer : 0);

    const GLsizei stride = sizeof(ImmediateVertexGLES20);
    auto attribute = [&](GLuint index, GLint components, GLenum type, GLboolean normalized, size_t offset) {
        gGL.EnableVertexAttribArray(index);
        gGL.VertexAttribPointer(index, components, type, normalized, stride, base + offset);
    };
    // The slots are 0 for position, 1 for colour, 2 for normal and 3 onward for texture
    // coordinates. Programs drawn with these vertices have to bind their attributes to the same
    // numbers.
    attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, vertex));
    attribute(2, 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, normal));
    attribute(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ImmediateVertexGLES20, color));
    // Only the units DisableAllVertexAttributes turns off again.
    const int units = std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGLES));
    // A coordinate is three floats, 12 bytes, so unit 2 starts 24 bytes into the array. With 8
    // attributes units 0 to 4 fit at most, in slots 3 to 7.
    for (int unit = 0; unit < units && 3 + unit < gGraphicsCaps.maxVertexAttribs; ++unit)
        attribute(static_cast<GLuint>(3 + unit), 3, GL_FLOAT, GL_FALSE, offsetof(ImmediateVertexGLES20, texCoords) + 12 * unit);
    // Every immediate vertex carries its colour.
    vertexColorsInUse = true;
    // Comes after the colour flag is set, because the fixed-function key is built from that flag
    // in here, and before the draw, which needs the program and its uniforms.
    BeforeDrawCall(true);

    const UInt64 start = NowTicks();
    // Stays at -1 for a mode the switch does not know; nothing is drawn then, and no draw is
    // counted.
    int primitives = -1;
    switch (immediateMode)
    {
    case kPrimitiveTriangles:
        gGL.DrawArrays(GL_TRIANGLES, 0, count);
        primitives = count / 3;
        break;
    case kPrimitiveTriangleStripDeprecated:
        gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, count);
        primitives = std::max(count - 2, 0);
        break;
    case kPrimitiveQuads:
    {
        // Whole quads only: the triangles of a partial quad would reach past the gathered vertices.
        const int wholeQuads = count / 4;
        // Six indices make the two triangles of a quad: 10 vertices give 2 quads, 12 indices and 4
        // triangles, and the last 2 vertices are left out. The null pointer means the start of the
        // bound index buffer.
        gGL.DrawElements(GL_TRIANGLES, wholeQuads * 6, GL_UNSIGNED_SHORT, nullptr);
        primitives = wholeQuads * 2;
        break;
    }
    case kPrimitiveLines:
        gGL.DrawArrays(GL_LINES, 0, count);
        primitives = count / 2;
        break;
    default: break;
    }
    if (primitives >= 0)
        stats.AddDrawCall(primitives, count, NowTicks() - start);

    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    DisableAllVertexAttributes();
    immediateVertices.clear();
}

bool GfxDeviceGLES20::CaptureScreenshot(int left, int bottom, int width, int height, UInt8* rgba32)
{
    return ReadColorAsRGBA32(left, bottom, width, height, rgba32);
}

// Gathers what decides which program is needed; colours, matrices and the alpha reference are
// passed as uniforms and stay out of the key. Starting from a fresh key means that light settings
// left over from before do not tell unlit draws apart.
void GfxDeviceGLES20::BuildFixedFunctionKey(FixedFunctionStateGLES20& key) const
{
    key = FixedFunctionStateGLES20();
    if (lightingEnabled)
    {
        key.lightingEnabled = true;
        // Two directional lights give a count of 2. With a point light among the two the count is
        // (2 + 3) / 4 * 4 = 4, and the two extra slots are black if DisableLights was given the
        // real count.
        bool allDirectional = true;
        for (int light = 0; light < lightCount && light < 8; ++light)
            allDirectional = allDirectional && lightType[light] == kLightDirectional;
        key.onlyDirectionalLights = allDirectional;
        // Point and spot lights are generated in blocks of four: fewer distinct programs.
        key.lightCount = static_cast<int8_t>(allDirectional ? lightCount : (lightCount + 3) / 4 * 4);
        key.specularEnabled = separateSpecular;
        switch (colorMaterial)
        {
        case kColorMatAmbientAndDiffuse: key.useVertexColorAsAmbientAndDiffuse = true; break;
        case kColorMatEmission: key.useVertexColorAsEmission = true; break;
        case kColorMatDisabled: break;
        default: LogError("Unsupported color material mode"); break;
        }
    }
    key.useUniformInsteadOfVertexColor = !vertexColorsInUse;
    key.texUnitCount = textureCount;
    for (int unit = 0; unit < textureCount && unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        const TextureUnitState& state = textures[unit];
        key.texUnitCube[unit] = state.texDim == kTexDimCUBE;
        key.texUnitColorCombiner[unit] = state.combColor;
        key.texUnitAlphaCombiner[unit] = state.combAlpha;
        key.texUnitGen[unit] = state.texGen;
    }
    key.fogMode = static_cast<int8_t>(fog.mode <= kFogDisabled ? 0 : fog.mode);
    // The key gets 0 when the extension does the test in GL or when the function is one of those
    // listed here; -1 is the unknown value left by an invalidation.
    const int alphaTest = cache.alphaFunc;
    const bool noTest = alphaTest == -1 || alphaTest == kFuncDisabled || alphaTest == kFuncNever || alphaTest == kFuncAlways;
    key.alphaTest = static_cast<int8_t>(gGraphicsCaps.hasAlphaTestQCOM || noTest ? 0 : alphaTest);
}

// Without a property sheet from SetShaders the global properties are used. The returned table
// belongs to the program, and BeforeDrawCall reads it straight away for the matrix upload.
const BuiltinShaderParamIndices* GfxDeviceGLES20::ApplyFixedFunction()
{
    builtinParams.SetVectorParam(kShaderVecFFColor, ToVector(constantColor));
    for (int unit = 0; unit < textureCount && unit < kMaxSupportedTextureUnitsGLES; ++unit)
        builtinParams.SetVectorParam(kShaderVecFFTextureEnvColor0 + unit, ToVector(textures[unit].envColor));
    FixedFunctionStateGLES20 key;
    BuildFixedFunctionKey(key);
    FixedFunctionProgram& program = GetFixedFunctionProgram(key);
    ApplyFixedFunctionProgram(program, currentProgramProps != nullptr ? currentProgramProps : GetGlobalProperties());
    return &program.GetParams().GetBuiltinParams();
}

// Uniform calls act on the program in use, so the program must be bound before this runs. A
// gpuIndex of -1 means the program does not take that value, and the work of computing it is
// saved.
void GfxDeviceGLES20::UploadPerDrawMatrices(const BuiltinShaderParamIndices& table)
{
    const BuiltinShaderParamIndices::MatrixParamData* mat = table.mat;
    auto upload = [](int location, const Matrix4x4f& matrix) { gGL.UniformMatrix4fv(location, 1, GL_FALSE, matrix.GetPtr()); };
    // Under uniform scale the world matrix carries the scale; the inverses and the normal matrix
    // take it out first.
    const bool uniformScale = cache.normalization == kUniformScaleTransform;
    const float inverseScale = builtinParams.GetInstanceVectorParam().w;
    auto unscaled = [&](const Matrix4x4f& matrix) { return uniformScale ? ScaleUpper3x3(matrix, inverseScale) : matrix; };

    if (mat[kShaderInstanceMatMVP].gpuIndex != -1)
        upload(mat[kShaderInstanceMatMVP].gpuIndex, projectionMatrix * modelViewMatrix);
    if (mat[kShaderInstanceMatMV].gpuIndex != -1)
        upload(mat[kShaderInstanceMatMV].gpuIndex, modelViewMatrix);
    if (mat[kShaderInstanceMatTransMV].gpuIndex != -1)
    {
        // OpenGL ES 2.0 accepts just GL_FALSE for the transpose argument of the upload, so a copy
        // is transposed here.
        Matrix4x4f transposed = modelViewMatrix;
        upload(mat[kShaderInstanceMatTransMV].gpuIndex, transposed.Transpose());
    }
    if (mat[kShaderInstanceMatInvTransMV].gpuIndex != -1)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(unscaled(modelViewMatrix), inverse);
        upload(mat[kShaderInstanceMatInvTransMV].gpuIndex, inverse.Transpose());
    }
    if (mat[kShaderInstanceMatM].gpuIndex != -1)
        upload(mat[kShaderInstanceMatM].gpuIndex, worldMatrix);
    if (mat[kShaderInstanceMatInvM].gpuIndex != -1)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(unscaled(worldMatrix), inverse);
        upload(mat[kShaderInstanceMatInvM].gpuIndex, inverse);
    }
    if (mat[kShaderInstanceMatNormalMatrix].gpuIndex != -1)
        UploadMatrix3(mat[kShaderInstanceMatNormalMatrix].gpuIndex, unscaled(modelViewMatrix));

    const BuiltinShaderParamIndices::VectorParamData& scale = table.vec[kShaderInstanceVecScale];
    if (scale.gpuIndex != -1)
        UploadVector(scale.gpuIndex, scale.dim, &builtinParams.GetInstanceVectorParam().x);

    // Units at or past textureCount still get a matrix, identity, because the program may hold one
    // from an earlier draw.
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        const int location = mat[kShaderInstanceMatTexture0 + unit].gpuIndex;
        if (location == -1)
            continue;
        Matrix4x4f matrix = Matrix4x4f::identity;
        if (unit < textureCount)
        {
            const TextureUnitState& state = textures[unit];
            const Matrix4x4f& textureMatrix = state.identityMatrix ? Matrix4x4f::identity : state.textureMatrix;
            switch (state.texGen)
            {
            case kTexGenDisabled:
            case kTexGenObject: matrix = textureMatrix; break;
            case kTexGenSphereMap:
            {
                // Brings a view-space normal from -1..1 to 0..1 with the scale taken out. At scale
                // 2 the column length is 2 and s is 0.25: a component of 1 leaves the model-view
                // matrix as 2, and 2 * 0.25 + 0.5 = 1. Element 10 drops z, and a zero length gives
                // s = 0 instead of a division by zero.
                const float length = FirstColumnLength(modelViewMatrix);
                const float s = length != 0.0f ? 0.5f / length : 0.0f;
                Matrix4x4f sphere = Matrix4x4f::identity;
                sphere[0] = s;
                sphere[5] = s;
                sphere[10] = 0.0f;
                sphere[12] = 0.5f;
                sphere[13] = 0.5f;
                matrix = textureMatrix * sphere * WithoutTranslation(modelViewMatrix);
                break;
            }
            case kTexGenEyeLinear: matrix = textureMatrix * modelViewMatrix; break;
            case kTexGenCubeReflect:
            case kTexGenCubeNormal:
            {
                // Turns the normal into view space and divides the world scale out: a scale of 4
                // gives the factor 0.25. A zero length keeps the factor 1. The texture matrix
                // plays no part in the two cube modes.
                const float length = FirstColumnLength(worldMatrix);
                matrix = ScaleUpper3x3(WithoutTranslation(modelViewMatrix), length != 0.0f ? 1.0f / length : 1.0f);
                break;
            }
            default:
                // The draw still gets a matrix: identity.
                LogError(Format("Unknown TexGen mode %d", state.texGen).c_str());
                break;
            }
        }
        upload(location, matrix);
    }
}

// Matches the block's properties to the program's parameters by name. A property the program does
// not take, or a vector set against a matrix, is skipped. The program must already be in use.
void GfxDeviceGLES20::UploadMaterialProperties(GpuProgramParameters& params)
{
    for (const MaterialPropertyBlock::Property& property : materialProperties.GetProperties())
    {
        const GpuProgramParameters::ValueParameter* param = params.FindValueParam(property.name);
        if (param == nullptr || (property.rows > 1) != (param->rowCount > 1))
            continue;
        const bool matrix = param->rowCount > 1;
        // A matrix is read as 16 floats even for a 3 x 3 uniform, because UploadMatrix3 picks its
        // nine values out of a 4 x 4. A vector needs as many floats as the uniform has components:
        // 2 floats for a 3-component uniform give 0 as the third.
        const int wanted = matrix ? 16 : param->colCount;
        if (wanted < 1 || wanted > 16)
            continue;
        // A property with fewer floats than the uniform takes is read from a zero-padded copy.
        const float* values = materialProperties.GetValue(property);
        float padded[16] = {};
        const int available = MaterialPropertyBlock::GetValueCount(property);
        if (available < wanted)
        {
            std::copy(values, values + available, padded);
            values = padded;
        }
        if (!matrix)
            UploadVector(param->index, param->colCount, values);
        else if (param->rowCount == 3 && param->colCount == 3)
            UploadMatrix3(param->index, Matrix4x4f(values));
        else
            gGL.UniformMatrix4fv(param->index, 1, GL_FALSE, values);
    }
}

// Has to run right before a draw, once the state is set. The built-in values are filled in first,
// then the program is applied, and then the matrices and the material block are uploaded, as these
// go to the program in use.
void GfxDeviceGLES20::BeforeDrawCall(bool)
{
    if (dirtyMatrices & 3)
    {
        MultiplyMatrices4x4(&builtinParams.GetMatrixParam(kShaderMatView), &worldMatrix, &modelViewMatrix);
        dirtyMatrices &= ~3;
    }
    if (lightingEnabled)
    {
        builtinParams.SetVectorParam(kShaderVecFFMatEmission, ToVector(matEmissive));
        builtinParams.SetVectorParam(kShaderVecFFMatAmbient, ToVector(matAmbient));
        builtinParams.SetVectorParam(kShaderVecFFMatDiffuse, ToVector(matDiffuse));
        builtinParams.SetVectorParam(kShaderVecFFMatSpecular, ToVector(matSpecular));
        builtinParams.SetVectorParam(kShaderVecFFMatShininess, Vector4f(matShininess, matShininess, matShininess, matShininess));
    }
    if (fog.mode >= kFogLinear)
    {
        builtinParams.SetVectorParam(kShaderVecFFFogColor, ToVector(fog.color));
        builtinParams.SetVectorParam(kShaderVecFFFogParams, GetFogParamsVector(fog));
    }
    builtinParams.SetVectorParam(kShaderVecFFAlphaTestRef, Vector4f(cache.alphaValue, cache.alphaValue, cache.alphaValue, cache.alphaValue));

    const BuiltinShaderParamIndices* table = &nullBuiltinTable;
    GpuProgramParameters* programParams = nullptr;
    if (currentGlslProgram != nullptr)
    {
        // The fog mode that was applied selects the set of parameter locations. A negative result
        // is raised to 0, so it can serve as that selector.
        const int fogMode = std::max(currentGlslProgram->ApplyGlslProgram(currentProgramProps), 0);
        Quorsel::SubProgram* subProgram = currentGlslProgram->GetSubProgram();
        if (subProgram != nullptr)
        {
            programParams = &subProgram->GetParams(fogMode);
            table = &programParams->GetBuiltinParams();
        }
    }
    else if (currentProgram != nullptr)
    {
        // A GLSL program of another class binds itself; the device no longer knows what is bound.
        if (GpuProgramGL* program = dynamic_cast<GpuProgramGL*>(currentProgram))
            program->ApplyGpuProgram();
        cache.glProgram = -1;
    }
    else
    {
        table = ApplyFixedFunction();
    }
    activeBuiltinTables[kShaderVertex] = table;
    UploadPerDrawMatrices(*table);

    if (programParams != nullptr)
        UploadMaterialProperties(*programParams);
    // Cleared even when no upload took place, so a block meant for this draw cannot reach a later
    // one.
    materialProperties.Clear();
}

// Texture coordinate generation belongs to the fixed-function path, so the answer is false as soon
// as a program is set, and also for units not in use.
bool GfxDeviceGLES20::IsPositionRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= textureCount || currentProgram != nullptr)
        return false;
    return textures[unit].isTexGenPositionRequired;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= textureCount || currentProgram != nullptr)
        return false;
    return textures[unit].isTexGenNormalRequired;
}

// Reads the mask that UpdateTexGenMasks keeps, so the masks must be right for units out of use as
// well; SetTextureCombiners clears those.
bool GfxDeviceGLES20::IsPositionRequiredForTexGenAny() const
{
    return texGenPositionMask != 0 && currentProgram == nullptr;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGenAny() const
{
    return texGenNormalMask != 0 && currentProgram == nullptr;
}

// Builds the GL objects anew after the context was replaced; the new context must already be
// current. Nothing here may delete a name from the old context.
void GfxDeviceGLES20::ReloadResources()
{
    ListElement& list = GetVertexBufferList();
    // The list is circular, so the walk ends when it is back at the head, which is no buffer
    // itself. The next pointer is read after RecreateBuffers, so that call must leave the element
    // linked.
    for (ListElement* element = list.GetNext(); element != &list; element = element->GetNext())
        static_cast<VBO*>(element)->RecreateBuffers();
    if (dynamicVBO)
        dynamicVBO->Recreate();
    // The framebuffers and renderbuffers died with the old context (deleting their names now could
    // hit the new context's objects). Render textures let go of their surfaces and make them again
    // when next bound; textures upload again; shaders rebuild their programs. The generated
    // fixed-function programs are made again on the next draws. The scratch framebuffer and the
    // quad index buffer belonged to the old context.
    ForgetSurfaceObjects();
    RenderTexture::ReleaseAll();
    Texture::ReloadAll();
    PurgeFixedFunctionCaches();
    Shader::ReloadAllShaders();
    scratchFramebuffer = 0;
    quadIndexBuffer = 0;
    // Comes last, so that whatever the reloads above did to GL state is no longer relied on. It
    // deletes a non-zero quadIndexBuffer, which is why that name has to be 0 by now.
    InvalidateState();
}

int GfxDeviceGLES20::GetDefaultRTFormat() const
{
    // The main surface is 8-bit RGBA, the default 32-bit colour format (0) either way.
    return kRTFormatARGB32;
}

// Half-float colour when the renderer supports it as a target, otherwise the ordinary default
// format.
int GfxDeviceGLES20::GetDefaultHDRRTFormat() const
{
    return gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf] ? kRTFormatARGBHalf : GetDefaultRTFormat();
}

// x and y are the density times two constants; z and w describe linear fog. With start 10 and end
// 60 the range is 50, z = -0.02 and w = 1.2, so z * distance + w is 1 at the start and 0 at the
// end. When start and end nearly meet, or in other modes, z and w stay 0 and no division takes
// place.
Vector4f GetFogParamsVector(const GfxFogParams& fog)
{
    float z = 0.0f;
    float w = 0.0f;
    const float range = fog.end - fog.start;
    if (fog.mode == kFogLinear && std::fabs(range) > 0.0001f)
    {
        z = -1.0f / range;
        w = fog.end / range;
    }
    return Vector4f(fog.density * 1.2011224f, fog.density * 1.4426950f, z, w);
}

// The order matters: the function table is needed for any GL call, the extension cache is emptied
// so that no list from an earlier context is used, and the capabilities must be known before the
// device reads them. Null means the functions could not be loaded; otherwise the caller receives a
// new device.
GfxDevice* CreateGLES20Device()
{
    if (!LoadGLES2Functions())
        return nullptr;
    ResetGLExtensionCache();
    DetectGLES20Caps();
    return new GfxDeviceGLES20();
}
