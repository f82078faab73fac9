/*
 * Drives the fixed-function pipeline of OpenGL ES 1.1 through gGLES1. State descriptions become
 * shared state objects, and the Set methods compare them with the current objects and with
 * GLES1StateCache to leave out redundant GL calls. Texture transforms are merely recorded per
 * unit; BeforeDrawCall loads them right before a draw. Between methods GL_MODELVIEW is expected to
 * be the current matrix mode, so code that selects another mode switches back. CreateGLESDevice
 * must load the functions and detect the capabilities before the constructor runs, and
 * ReloadResources brings GL and the cache back into step after a context loss.
 */
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Engine compare function to GL; 0 (disabled) turns the test off instead.
const GLenum kCompareFunctions[kFuncCount] = {0, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// OpenGL ES 1.1 has no wrapping stencil operations: they fall back to the saturating ones.
const GLenum kStencilOperations[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
// 0 where the factor cannot be used on that side.
const GLenum kSourceBlendFactors[kBlendCount] = {GL_ZERO, GL_ONE, GL_DST_COLOR, 0, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, 0,
                                                 GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
// The zeros stand at the factors that SetBlendState refuses as badDest, just as those of the
// source table match badSource.
const GLenum kDestBlendFactors[kBlendCount] = {GL_ZERO, GL_ONE, 0, GL_SRC_COLOR, 0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR,
                                               GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, 0, GL_ONE_MINUS_SRC_ALPHA};
// Indexed by two-bit fields of the combiner words, so a masked index cannot leave the table.
const GLenum kCombinerSources[4] = {GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR};
// The odd entries are the alpha operands; ApplyCombinerWords relies on this when it forms an index
// as 2n+1.
const GLenum kCombinerOperands[4] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kCombinerOperations[8] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};
const GLenum kFogModes[4] = {GL_LINEAR, GL_LINEAR, GL_EXP, GL_EXP2};
const GLenum kWrapModes[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
// Indexed by the engine's filter mode: nearest, bilinear, trilinear.
const GLenum kMipMinFilters[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};

// Codes come from shader text through the parser: keep the tables' indices in range.
template <int N>
GLenum Translate(const GLenum (&table)[N], int code)
{
    // A code outside the table takes entry 0, for example GL_KEEP for a stencil operation or
    // GL_ZERO for a blend factor.
    return table[code >= 0 && code < N ? code : 0];
}

// Ordinary colours differ from this one, so a cache entry set to it makes the next comparison fail
// and the colour go to GL.
const ColorRGBAf kUnknownColor(-1.0f, -1.0f, -1.0f, -1.0f);

// Immediate-mode batches are drawn once they hold this many vertices and end on a whole primitive.
const size_t kImmediateBatchVertices = 252;

void LogError(const char* message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

void LogWarning(const char* message)
{
    LogMessage(message, 0, "", 0, kScriptingWarning, 0, 0);
}

UInt64 NowTicks()
{
    // The steady clock does not run backwards, so the difference of two readings is a usable
    // duration in nanoseconds.
    return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch()).count());
}

void SendColor(GLenum face, GLenum name, const ColorRGBAf& color)
{
    const GLfloat values[4] = {color.r, color.g, color.b, color.a};
    gGLES1.Materialfv(face, name, values);
}

void LoadMatrix(const Matrix4x4f& matrix)
{
    // Loads into whichever matrix mode is current; selecting the mode is left to the caller.
    gGLES1.LoadMatrixf(matrix.GetPtr());
}
} // namespace

void TextureUnitStateGLES::Invalidate()
{
    // Together with enabled = false this makes the next SetTexture on the unit bind its texture,
    // whatever GL had bound before.
    texID = -1;
    combColor = 0xFFFFFFFFu;
    combAlpha = 0xFFFFFFFFu;
    texGen = -1;
    textureMatrix = Matrix4x4f::identity;
    identityMatrix = true;
    // GL's texture matrix counts as unknown, so BeforeDrawCall loads even an identity matrix once.
    identityLoaded = false;
    enabled = false;
    needsPosition = false;
    needsNormal = false;
    bias = 1.0e6f;
}

void GLES1StateCache::Invalidate()
{
    // The values here lie outside the normal range of each state, so the next Set call finds a
    // difference and sends its value. The texture units, the winding flags and the framebuffer
    // name are not touched; InvalidateState resets the units and the flags itself.
    depthFunc = depthWrite = blending = -1;
    srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    alphaFunc = -1;
    alphaValue = -1.0f;
    culling = -1;
    normalization = -1;
    scissor = lighting = -1;
    matDiffuse = matAmbient = matSpecular = matEmission = ambient = kUnknownColor;
    matShininess = -1.0f;
    colorMaterial = -1;
    offsetFactor = offsetUnits = -1000.0f;
    colorWriteMask = -1;
    color = kUnknownColor;
    activeTextureUnit = -1;
    texGenPositionUnits = 0;
    texGenNormalUnits = 0;
    // An enabled value of -1 is neither on nor off: SetLight enables the light again, while
    // DisableLights, which looks for 1, passes over it.
    for (Light& light : lights)
        light = Light{-1, -1.0f, -1000.0f};
    memset(viewport, 0, sizeof(viewport));
    memset(scissorRect, 0, sizeof(scissorRect));
}

GfxDeviceGLES::GfxDeviceGLES()
{
    for (TextureUnitStateGLES& unit : cache.units)
        unit.texID = 0;
    cache.Invalidate();
    memset(&immediateCurrent, 0, sizeof(immediateCurrent));
    // The table covers 256 quads, or 1024 vertices. An immediate batch of quads is drawn at 252
    // vertices, which is 63 quads, so it stays well inside.
    FillQuadIndices(quadIndices, 256);
    ConsolePrintf("Creating OpenGLES1.x graphics device\n");
    OnCreate();
    // Sends GL calls and reads the number of texture units, so the function table and the
    // capabilities must be ready before a device is constructed.
    InvalidateState();
    rendererType = kGfxRendererOpenGLES;
    bottomLeftOrigin = true;
    halfTexelOffset = false;
    currBlendState = nullptr;
    currDepthState = nullptr;
    currStencilState = nullptr;
    currRasterState = nullptr;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // The buffer and the framebuffer are released through GL, so the context has to be current
    // while the device is destroyed.
    dynamicVBO.reset();
    // The function pointer is null when the framebuffer extension is not listed.
    if (cache.framebuffer != 0 && gGLES1.DeleteFramebuffersOES != nullptr)
        gGLES1.DeleteFramebuffersOES(1, &cache.framebuffer);
    immediateVertices.clear();
    blendStates.clear();
    depthStates.clear();
    stencilStates.clear();
    rasterStates.clear();
}

void GfxDeviceGLES::NotifyPropertiesChanged()
{
    // Values can change behind an unchanged property sheet pointer. Forgetting both pointers makes
    // the next SetTextureCombiners apply its stages again.
    currentCombiners = nullptr;
    currentProps = nullptr;
}

void GfxDeviceGLES::InvalidateState()
{
    fog = GfxFogParams();
    // From here on GL state is either set below to a known value or marked unknown in the cache,
    // so that no later comparison trusts what was there before.
    cache.Invalidate();
    const int units = std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGLES));
    for (int i = 0; i < units; ++i)
    {
        // Called directly and not through ActivateTextureUnit, since the unit is selected here
        // whatever the cache says.
        gGLES1.ActiveTexture(GL_TEXTURE0 + i);
        gGLES1.Disable(GL_TEXTURE_2D);
        cache.units[i].Invalidate();
    }
    // Units the hardware lacks get no GL call, but their cache entries must not keep old values
    // either.
    for (int i = units; i < kMaxSupportedTextureUnitsGLES; ++i)
        cache.units[i].Invalidate();
    gGLES1.ActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < 8; ++i)
        gGLES1.Disable(GL_LIGHT0 + i);
    gGLES1.Disable(GL_LIGHTING);
    gGLES1.Hint(GL_FOG_HINT, GL_NICEST);
    gGLES1.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);

    // Both flags must be reset before ApplyFrontFace reads them; equal flags select clockwise
    // front faces.
    cache.mirror = false;
    cache.invertedFrontFace = false;
    ApplyFrontFace();

    // References obtained from GetDynamicVBO end here; its next call creates a new buffer.
    dynamicVBO.reset();
    currentCombiners = nullptr;
    currentProps = nullptr;
    // These are the members only. GL receives matrices again with the next Set calls, where the
    // view matrix has to come before the world matrix.
    viewMatrix = worldMatrix = projectionMatrix = Matrix4x4f::identity;
    DisableAllClientArraysGLES();

    // GL and the fog record are both given density 0, so that EnableFog compares against what GL
    // really holds.
    gGLES1.Fogf(GL_FOG_DENSITY, 0.0f);
    gGLES1.Disable(GL_FOG);
    fog.mode = kFogDisabled;
    fog.density = 0.0f;

    // The cached blend and stencil references were reset above, so those states apply again; the
    // depth state is forgotten too, so that a context change cannot leave a stale depth test.
    currDepthState = nullptr;
}

void GfxDeviceGLES::Clear(UInt32 clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GLbitfield bits = 0;
    if ((clearFlags & kGfxClearColor) && CanActiveTargetTakeColor())
    {
        // glClear obeys the colour mask, so a mask left by an earlier blend state would keep
        // channels from being cleared.
        gGLES1.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        cache.colorWriteMask = kColorWriteAll;
        // Forgetting the blend state makes the next SetBlendState run in full and put its own
        // write mask back, even for the same state object.
        currBlendState = nullptr;
        gGLES1.ClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        // With depth writes masked off glClear would leave the depth buffer as it is. The mask is
        // opened here, and dropping the current depth state lets the next SetDepthState restore
        // it.
        gGLES1.DepthMask(GL_TRUE);
        cache.depthWrite = 1;
        currDepthState = nullptr;
        gGLES1.ClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        gGLES1.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // An enabled scissor rectangle limits the clear too. Without any bits set the call changes
    // nothing.
    gGLES1.Clear(bits);
}

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    // Equal descriptions share one object, and the translation below runs just for a new one. This
    // is what makes the pointer comparison in SetBlendState a useful shortcut.
    auto result = blendStates.try_emplace(state);
    if (result.second)
    {
        result.first->second.sourceState = state;
        result.first->second.alphaFunc = static_cast<int>(Translate(kCompareFunctions, state.alphaTest));
    }
    return &result.first->second;
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    auto result = depthStates.try_emplace(state);
    if (result.second)
    {
        result.first->second.sourceState = state;
        // A disabled compare function becomes 0, which SetDepthState reads as the order to turn
        // the depth test off.
        result.first->second.depthFunc = Translate(kCompareFunctions, state.depthFunc);
    }
    return &result.first->second;
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    auto result = stencilStates.try_emplace(state);
    if (result.second)
    {
        DeviceStencilStateGLES& gles = result.first->second;
        gles.sourceState = state;
        gles.stencilFuncFront = Translate(kCompareFunctions, state.stencilFuncFront);
        gles.stencilFailOpFront = Translate(kStencilOperations, state.stencilFailOpFront);
        gles.depthFailOpFront = Translate(kStencilOperations, state.stencilZFailOpFront);
        gles.depthPassOpFront = Translate(kStencilOperations, state.stencilPassOpFront);
        // The back-face values are translated and stored, but SetStencilState sends the front
        // ones, because OpenGL ES 1.1 has a single stencil state for both faces.
        gles.stencilFuncBack = Translate(kCompareFunctions, state.stencilFuncBack);
        gles.stencilFailOpBack = Translate(kStencilOperations, state.stencilFailOpBack);
        gles.depthFailOpBack = Translate(kStencilOperations, state.stencilZFailOpBack);
        gles.depthPassOpBack = Translate(kStencilOperations, state.stencilPassOpBack);
    }
    return &result.first->second;
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    auto result = rasterStates.try_emplace(state);
    // Nothing is translated in advance here; SetRasterState reads the description itself.
    if (result.second)
        result.first->second.sourceState = state;
    return &result.first->second;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // The reference value is not part of the state object, so both must match. Clear and
    // InvalidateState defeat this shortcut on purpose, the one by dropping the object and the
    // other by resetting the cached reference.
    if (state == currBlendState && alphaRef == cache.alphaValue)
        return;
    currBlendState = state;
    // A null state just forgets the current one; GL keeps its settings.
    if (state == nullptr)
        return;
    const GfxBlendState& desc = state->sourceState;

    // When the active target cannot take colour the mask becomes 0, whatever the state asks for.
    const int mask = CanActiveTargetTakeColor() ? static_cast<int>(desc.renderTargetWriteMask & kColorWriteAll) : 0;
    if (mask != cache.colorWriteMask)
    {
        gGLES1.ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        cache.colorWriteMask = mask;
    }

    const bool badSource = desc.srcBlend == kBlendSrcColor || desc.srcBlend == kBlendOneMinusSrcColor;
    const bool badDest = desc.dstBlend == kBlendDstColor || desc.dstBlend == kBlendOneMinusDstColor || desc.dstBlend == kBlendSrcAlphaSaturate;
    // Factors one and zero replace the destination with the source, which is what GL does without
    // blending, so the cheaper setting is used.
    const bool blendingOff = desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne &&
                             desc.dstBlendAlpha == kBlendZero;
    if (badSource || badDest || blendingOff)
    {
        // Unsupported factors end in the same branch as opaque drawing, with a warning. If both
        // sides are bad, the destination is the one reported.
        if (badDest)
            LogWarning("Blend mode not supported by OpenGLES! Check destination factor");
        else if (badSource)
            LogWarning("Blend mode not supported by OpenGLES! Check source factor");
        if (cache.blending != 0)
        {
            // GL keeps its blend factors while blending is off, so the cached factors stay valid
            // for the next state that blends.
            gGLES1.Disable(GL_BLEND);
            cache.blending = 0;
        }
    }
    else
    {
        const int src = static_cast<int>(Translate(kSourceBlendFactors, desc.srcBlend));
        const int dst = static_cast<int>(Translate(kDestBlendFactors, desc.dstBlend));
        const int srcA = static_cast<int>(Translate(kSourceBlendFactors, desc.srcBlendAlpha));
        const int dstA = static_cast<int>(Translate(kDestBlendFactors, desc.dstBlendAlpha));
        if (src != cache.srcBlend || dst != cache.destBlend || srcA != cache.srcBlendAlpha || dstA != cache.destBlendAlpha)
        {
            // One factor pair: the alpha factors are only cached.
            gGLES1.BlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
            cache.srcBlend = src;
            cache.destBlend = dst;
            cache.srcBlendAlpha = srcA;
            cache.destBlendAlpha = dstA;
        }
        if (cache.blending != 1)
        {
            gGLES1.Enable(GL_BLEND);
            cache.blending = 1;
        }
    }

    // A local copy, because the renderer check below may switch the test off; the cache then
    // records what GL was told and not what the state asked for.
    int alphaTest = desc.alphaTest;
    // These renderers reject nearly-zero alpha faster without the test than with it.
    if (gGraphicsCaps.gles1Flags.gles1IsPowerVR && alphaTest == kFuncGreater && alphaRef <= 0.01f)
        alphaTest = kFuncDisabled;
    // The reference is cached even with the test off, since the early return at the top compares
    // against it.
    if (alphaTest != cache.alphaFunc || alphaRef != cache.alphaValue)
    {
        if (alphaTest == kFuncDisabled)
            gGLES1.Disable(GL_ALPHA_TEST);
        else
        {
            gGLES1.AlphaFunc(Translate(kCompareFunctions, alphaTest), alphaRef);
            gGLES1.Enable(GL_ALPHA_TEST);
        }
        cache.alphaFunc = alphaTest;
        cache.alphaValue = alphaRef;
    }
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
    {
        currRasterState = nullptr;
        return;
    }
    // There is no early return for an unchanged object; the field comparisons below decide which
    // GL calls are made.
    currRasterState = state;
    const GfxRasterState& desc = state->sourceState;
    if (desc.cullMode != cache.culling)
    {
        switch (desc.cullMode)
        {
        case kCullFront:
            gGLES1.CullFace(GL_FRONT);
            gGLES1.Enable(GL_CULL_FACE);
            break;
        case kCullBack:
            gGLES1.CullFace(GL_BACK);
            gGLES1.Enable(GL_CULL_FACE);
            break;
        default: gGLES1.Disable(GL_CULL_FACE); break;
        }
        cache.culling = desc.cullMode;
    }
    const float factor = desc.slopeScaledDepthBias;
    const float units = static_cast<float>(desc.depthBias);
    // A depth bias of 0 with slope 0 has no effect, so the offset is then turned off instead of
    // being left enabled with zeros.
    if (factor != cache.offsetFactor || units != cache.offsetUnits)
    {
        gGLES1.PolygonOffset(factor, units);
        if (factor == 0.0f && units == 0.0f)
            gGLES1.Disable(GL_POLYGON_OFFSET_FILL);
        else
            gGLES1.Enable(GL_POLYGON_OFFSET_FILL);
        cache.offsetFactor = factor;
        cache.offsetUnits = units;
    }
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    // Clear sets the current depth state to null, so a state used both before and after a clear
    // still gets past this test and restores its depth mask.
    if (state == currDepthState)
        return;
    currDepthState = state;
    if (state == nullptr)
        return;
    const DeviceDepthStateGLES* gles = static_cast<const DeviceDepthStateGLES*>(state);
    const int func = static_cast<int>(gles->depthFunc);
    if (func != cache.depthFunc)
    {
        // With the depth test disabled GL writes no depth either, whatever the depth mask says.
        if (func == 0)
            gGLES1.Disable(GL_DEPTH_TEST);
        else
        {
            gGLES1.DepthFunc(gles->depthFunc);
            gGLES1.Enable(GL_DEPTH_TEST);
        }
        cache.depthFunc = func;
    }
    const int write = state->sourceState.depthWrite ? 1 : 0;
    // Compared apart from the function, so two states that differ in depth writing alone cost a
    // single GL call.
    if (write != cache.depthWrite)
    {
        gGLES1.DepthMask(static_cast<GLboolean>(write));
        cache.depthWrite = write;
    }
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // Stencil has no field-by-field cache: a new object or a new reference sends the whole state
    // again.
    if (state == currStencilState && stencilRef == currStencilRef)
        return;
    currStencilState = state;
    currStencilRef = stencilRef;
    if (state == nullptr)
        return;
    const DeviceStencilStateGLES* gles = static_cast<const DeviceStencilStateGLES*>(state);
    const GfxStencilState& desc = state->sourceState;
    if (desc.stencilEnable)
        gGLES1.Enable(GL_STENCIL_TEST);
    else
        gGLES1.Disable(GL_STENCIL_TEST);
    // The front-face function and operations serve both sides of a polygon.
    gGLES1.StencilFunc(gles->stencilFuncFront, stencilRef, desc.readMask);
    gGLES1.StencilOp(gles->stencilFailOpFront, gles->depthFailOpFront, gles->depthPassOpFront);
    gGLES1.StencilMask(desc.writeMask);
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // Each flag reverses the winding, so two of them cancel out: neither or both set gives GL_CW,
    // exactly one gives GL_CCW.
    gGLES1.FrontFace(cache.mirror == cache.invertedFrontFace ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertedFrontFace(bool flip)
{
    if (flip == cache.invertedFrontFace)
        return;
    cache.invertedFrontFace = flip;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    worldMatrix = matrix;
    // Relies on GL_MODELVIEW being the current mode. The product applies the world matrix first
    // and then the view matrix.
    LoadMatrix(viewMatrix * worldMatrix);
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    gGLES1.MatrixMode(GL_MODELVIEW);
    LoadMatrix(matrix);
    // GL now holds the view matrix alone, so the world matrix counts as identity. A world matrix
    // set earlier is lost and must be set again after the view.
    worldMatrix = Matrix4x4f::identity;
    viewMatrix = matrix;
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    projectionMatrix = matrix;
    gGLES1.MatrixMode(GL_PROJECTION);
    LoadMatrix(matrix);
    // SetWorldMatrix does not select a mode itself, so leaving GL_PROJECTION current would send
    // the next world matrix to the wrong place.
    gGLES1.MatrixMode(GL_MODELVIEW);
}

void GfxDeviceGLES::GetWorldViewMatrix(Matrix4x4f& outMatrix)
{
    // Reads the matrix back from GL, so it reflects the last one loaded in modelview mode.
    gGLES1.GetFloatv(GL_MODELVIEW_MATRIX, outMatrix.GetPtr());
}

void GfxDeviceGLES::SetNormalizationBackface(int mode, bool backface)
{
    if (mode != cache.normalization)
    {
        switch (mode)
        {
        // Under a uniform scale one factor brings unit normals back to length 1, so the cheaper
        // rescaling is enough; a non-uniform scale needs the full normalisation of the next case.
        case kUniformScaleTransform:
            gGLES1.Disable(GL_NORMALIZE);
            gGLES1.Enable(GL_RESCALE_NORMAL);
            break;
        case kNonUniformScaleTransform:
            gGLES1.Enable(GL_NORMALIZE);
            gGLES1.Disable(GL_RESCALE_NORMAL);
            break;
        default:
            gGLES1.Disable(GL_NORMALIZE);
            gGLES1.Disable(GL_RESCALE_NORMAL);
            break;
        }
        cache.normalization = mode;
    }
    // A mirroring transform reverses the winding of the triangles on screen, so the front face has
    // to flip with it.
    if (backface != cache.mirror)
    {
        cache.mirror = backface;
        ApplyFrontFace();
    }
}

void GfxDeviceGLES::SetFFLighting(bool on, bool, int colorMaterial)
{
    const int lighting = on ? 1 : 0;
    if (lighting != cache.lighting)
    {
        if (on)
            gGLES1.Enable(GL_LIGHTING);
        else
            gGLES1.Disable(GL_LIGHTING);
        cache.lighting = lighting;
    }
    if (colorMaterial != cache.colorMaterial)
    {
        // While colour material was on, GL overwrote ambient and diffuse with vertex colours.
        // Marking both unknown makes the next SetMaterial send them.
        if (colorMaterial == kColorMatDisabled)
        {
            gGLES1.Disable(GL_COLOR_MATERIAL);
            cache.matAmbient = cache.matDiffuse = kUnknownColor;
        }
        else
        {
            // OpenGL ES 1.1 can drive just ambient and diffuse from the vertex colour, so other
            // modes get a warning and then this same behaviour.
            if (colorMaterial != kColorMatAmbientAndDiffuse)
                LogWarning("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!");
            gGLES1.Enable(GL_COLOR_MATERIAL);
        }
        cache.colorMaterial = colorMaterial;
    }
}

// Sends the material parts that differ from the cache. Since the end of the method forgets ambient
// and diffuse unless the mode is emission, those two are normally sent on each call; in emission
// mode it is the emission colour instead.
void GfxDeviceGLES::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                                const ColorRGBAf& emissive, float shininess)
{
    // Alpha is fixed at 1 for these three, so a change in their alpha alone causes no GL call.
    // Diffuse keeps its alpha, which GL uses as the alpha of the lit colour.
    const ColorRGBAf opaqueAmbient(ambient.r, ambient.g, ambient.b, 1.0f);
    const ColorRGBAf opaqueSpecular(specular.r, specular.g, specular.b, 1.0f);
    const ColorRGBAf opaqueEmission(emissive.r, emissive.g, emissive.b, 1.0f);
    if (opaqueAmbient != cache.matAmbient)
    {
        cache.matAmbient = opaqueAmbient;
        SendColor(GL_FRONT_AND_BACK, GL_AMBIENT, opaqueAmbient);
    }
    if (diffuse != cache.matDiffuse)
    {
        cache.matDiffuse = diffuse;
        SendColor(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    }
    if (opaqueSpecular != cache.matSpecular)
    {
        cache.matSpecular = opaqueSpecular;
        SendColor(GL_FRONT_AND_BACK, GL_SPECULAR, opaqueSpecular);
    }
    if (opaqueEmission != cache.matEmission)
    {
        cache.matEmission = opaqueEmission;
        SendColor(GL_FRONT_AND_BACK, GL_EMISSION, opaqueEmission);
    }
    if (shininess != cache.matShininess)
    {
        cache.matShininess = shininess;
        // Maps the engine's 0 to 1 onto GL's range of 0 to 128: 0.5 becomes 64, 3 is held at 128
        // and negative values become 0.
        const float scaled = std::min(shininess, 1.0f) * 128.0f;
        gGLES1.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, scaled < 0.0f ? 0.0f : scaled);
    }
    // Colour material overwrites these with the vertex colour: the cache no longer knows them.
    if (cache.colorMaterial == kColorMatEmission)
        cache.matEmission = kUnknownColor;
    else
        cache.matAmbient = cache.matDiffuse = kUnknownColor;
}

void GfxDeviceGLES::SetColor(const ColorRGBAf& color)
{
    if (color != cache.color)
    {
        gGLES1.Color4f(color.r, color.g, color.b, color.a);
        cache.color = color;
    }
    // Done outside the comparison, because ImmediateColor can change the immediate colour without
    // touching cache.color.
    ImmediateColor(color.r, color.g, color.b, color.a);
}

void GfxDeviceGLES::SetViewport(int x, int y, int width, int height)
{
    // Remembered so that GetViewport can answer without asking GL.
    cache.viewport[0] = x;
    cache.viewport[1] = y;
    cache.viewport[2] = width;
    cache.viewport[3] = height;
    gGLES1.Viewport(x, y, width, height);
}

void GfxDeviceGLES::GetViewport(int outValues[4]) const
{
    memcpy(outValues, cache.viewport, sizeof(cache.viewport));
}

void GfxDeviceGLES::SetScissorRect(int x, int y, int width, int height)
{
    // After an invalidation the value is -1, which differs from both 0 and 1, so this method and
    // DisableScissor both send their GL call.
    if (cache.scissor != 1)
    {
        gGLES1.Enable(GL_SCISSOR_TEST);
        cache.scissor = 1;
    }
    cache.scissorRect[0] = x;
    cache.scissorRect[1] = y;
    cache.scissorRect[2] = width;
    cache.scissorRect[3] = height;
    gGLES1.Scissor(x, y, width, height);
}

void GfxDeviceGLES::DisableScissor()
{
    if (cache.scissor != 0)
    {
        gGLES1.Disable(GL_SCISSOR_TEST);
        cache.scissor = 0;
    }
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return cache.scissor == 1;
}

void GfxDeviceGLES::GetScissorRect(int outValues[4]) const
{
    memcpy(outValues, cache.scissorRect, sizeof(cache.scissorRect));
}

TextureCombiners* GfxDeviceGLES::CreateTextureCombiners(int count, const Quorsel::TextureBinding* texEnvs, const Quorsel::PropertySheet* props,
                                                        bool, bool)
{
    // Null tells the caller that this device cannot run the stages: too many of them, an
    // unsupported combiner form or an unsupported texture dimension.
    if (count > gGraphicsCaps.maxTexUnits || count < 0)
        return nullptr;
    for (int i = 0; i < count && texEnvs != nullptr; ++i)
    {
        // Bit 0x8000 selects interpolation and the bits of 0x6000 its multiply-add variants:
        // 0x8000 alone passes, 0xA000 is refused.
        const Quorsel::TextureBinding& stage = texEnvs[i];
        // The interpolate form only takes the plain lerp (not the multiply-add variants).
        if ((stage.combColor & 0x8000u) && (stage.combColor & 0x6000u))
            return nullptr;
        const TexEnv* texEnv = Quorsel::GetStageTexEnv(stage, props);
        // A stage without a texture environment has no dimension to check and does not stop the
        // combiners from being created.
        if (texEnv == nullptr)
            continue;
        const int dimension = texEnv->GetTexDim();
        if ((dimension == kTexDimCUBE && !gGraphicsCaps.hasCubeTextures) || (dimension == kTexDim3D && !gGraphicsCaps.has3DTextures))
            return nullptr;
    }
    TextureCombiners* combiners = new TextureCombiners();
    combiners->count = count;
    // The stage array is referenced and not copied, so it must outlive the combiners.
    combiners->texEnvs = texEnvs;
    return combiners;
}

void GfxDeviceGLES::DeleteTextureCombiners(TextureCombiners*& textureCombiners)
{
    // A later allocation may get the same address, and SetTextureCombiners would then take the new
    // combiners for the ones already applied.
    if (textureCombiners == currentCombiners)
        currentCombiners = nullptr;
    delete textureCombiners;
    textureCombiners = nullptr;
}

// Sends the combiner words that changed to the active unit, so the caller activates the unit
// first. Bits 16-17 pick source 0, 18-23 its operand, 0-1 source 1, 2-7 its operand, 8-15 the
// operation, and the top byte the scale. For instance, the colour word 0x02010100 modulates the
// texture with the previous stage and doubles the result.
void GfxDeviceGLES::ApplyCombinerWords(TextureUnitStateGLES& unit, UInt32 colorWord, UInt32 alphaWord)
{
    // Argument n's source and operand, and the operation, for both channels: the alpha word's
    // operands are always alpha (index 2n+1).
    auto apply = [](UInt32 word, bool alpha) {
        const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        const GLenum sources[3] = {alpha ? GLenum(GL_SRC0_ALPHA) : GLenum(GL_SRC0_RGB), alpha ? GLenum(GL_SRC1_ALPHA) : GLenum(GL_SRC1_RGB),
                                   alpha ? GLenum(GL_SRC2_ALPHA) : GLenum(GL_SRC2_RGB)};
        const GLenum operands[3] = {alpha ? GLenum(GL_OPERAND0_ALPHA) : GLenum(GL_OPERAND0_RGB),
                                    alpha ? GLenum(GL_OPERAND1_ALPHA) : GLenum(GL_OPERAND1_RGB),
                                    alpha ? GLenum(GL_OPERAND2_ALPHA) : GLenum(GL_OPERAND2_RGB)};
        // Colour uses the low two bits as they are. Alpha turns 0 into index 1, GL_SRC_ALPHA, and
        // 2 into index 3, GL_ONE_MINUS_SRC_ALPHA.
        auto operand = [alpha](UInt32 bits) { return alpha ? int(((bits >> 1) & 0x1F) * 2 + 1) : int(bits & 3); };
        const bool interpolate = (word & 0x8000u) != 0;
        gGLES1.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // For interpolation the bits of the operation field describe the third argument instead,
        // so they must not be looked up as an operation.
        gGLES1.TexEnvi(GL_TEXTURE_ENV, combine, GLint(interpolate ? GL_INTERPOLATE : Translate(kCombinerOperations, int((word >> 8) & 0xFF))));
        gGLES1.TexEnvi(GL_TEXTURE_ENV, sources[0], GLint(kCombinerSources[(word >> 16) & 3]));
        gGLES1.TexEnvi(GL_TEXTURE_ENV, operands[0], GLint(Translate(kCombinerOperands, operand((word >> 18) & 0x3F))));
        gGLES1.TexEnvi(GL_TEXTURE_ENV, sources[1], GLint(kCombinerSources[word & 3]));
        gGLES1.TexEnvi(GL_TEXTURE_ENV, operands[1], GLint(Translate(kCombinerOperands, operand((word >> 2) & 0x3F))));
        if (interpolate)
        {
            gGLES1.TexEnvi(GL_TEXTURE_ENV, sources[2], GLint(kCombinerSources[(word >> 8) & 3]));
            // The blend weight is taken from alpha for both channels: field 0 gives GL_SRC_ALPHA
            // and field 1 its complement.
            gGLES1.TexEnvi(GL_TEXTURE_ENV, operands[2], GLint(Translate(kCombinerOperands, int(((word >> 11) & 3) * 2 + 1))));
        }
        // GL accepts scales of 1, 2 and 4.
        gGLES1.TexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, static_cast<GLfloat>(word >> 24));
    };
    bool colorApplied = false;
    if (colorWord != unit.combColor)
    {
        apply(colorWord, false);
        unit.combColor = colorWord;
        colorApplied = true;
    }
    // The dot-product operations (6, 7) write alpha too: their alpha word only goes to the cache.
    if (colorApplied && (colorWord & 0x600u) == 0x600u)
        unit.combAlpha = alphaWord;
    else if (alphaWord != unit.combAlpha)
    {
        // Reached as well when the colour word was unchanged, so an alpha-only change costs just
        // the alpha calls.
        apply(alphaWord, true);
        unit.combAlpha = alphaWord;
    }
}

void GfxDeviceGLES::DisableUnit(int unit)
{
    ActivateTextureUnit(unit);
    gGLES1.Disable(GL_TEXTURE_2D);
    // The cached texture ID stays, but SetTexture also checks this flag, so using the same texture
    // again still enables the unit and binds it.
    cache.units[unit].enabled = false;
    cache.texGenPositionUnits &= ~(1u << unit);
    cache.texGenNormalUnits &= ~(1u << unit);
}

void GfxDeviceGLES::SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props)
{
    // Equal pointers are enough to skip the work, which is why code that changes properties or
    // frees combiners must reset the two current pointers.
    if (!(gTextureStageCaching && textureCombiners == currentCombiners && props == currentProps))
    {
        currentCombiners = textureCombiners;
        currentProps = props;
        // Null combiners count as zero stages, so the loop below turns off the units that were in
        // use.
        const int count = textureCombiners != nullptr ? textureCombiners->count : 0;
        const int units = std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGLES));
        for (int i = 0; i < units; ++i)
        {
            if (i >= count || textureCombiners->texEnvs == nullptr)
            {
                if (cache.units[i].enabled)
                    DisableUnit(i);
                continue;
            }
            const Quorsel::TextureBinding& stage = textureCombiners->texEnvs[i];
            // The texture goes first: the stage is worked out from the properties and then applied
            // to unit i.
            if (TexEnv* texEnv = Quorsel::GetStageTexEnv(stage, props))
            {
                TextureStageDescription description;
                texEnv->PrepareStage(i, props, description);
                TexEnv::ApplyStage(i, i, description);
            }
            // The environment calls below act on the active unit. A stage without a texture has
            // not selected it, so it is selected here in either case.
            ActivateTextureUnit(i);
            if (stage.hasConstantColor)
            {
                // The constant colour may come from a property, and it is sent without a cache
                // comparison.
                const ColorRGBAf color = stage.constantColor.GetColor(props);
                const GLfloat values[4] = {color.r, color.g, color.b, color.a};
                gGLES1.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, values);
            }
            ApplyCombinerWords(cache.units[i], stage.combColor, stage.combAlpha);
        }
    }
    // Leaves unit 0 active even when the stages were skipped.
    if (cache.activeTextureUnit != 0)
        ActivateTextureUnit(0);
}

void GfxDeviceGLES::ActivateTextureUnit(int unit)
{
    if (cache.activeTextureUnit == unit)
        return;
    gGLES1.ActiveTexture(GL_TEXTURE0 + unit);
    cache.activeTextureUnit = unit;
}

void GfxDeviceGLES::UpdateTexGenMasks(int unit)
{
    const TextureUnitStateGLES& state = cache.units[unit];
    const UInt32 bit = 1u << unit;
    // One bit per unit, so unit 2 uses the value 4. Both SetTexture and SetTextureTransform call
    // this, because the enabled flag and the texgen mode can change in either order.
    cache.texGenPositionUnits = state.enabled && state.needsPosition ? cache.texGenPositionUnits | bit : cache.texGenPositionUnits & ~bit;
    cache.texGenNormalUnits = state.enabled && state.needsNormal ? cache.texGenNormalUnits | bit : cache.texGenNormalUnits & ~bit;
}

void GfxDeviceGLES::SetTexture(ShaderType, int unit, int, TextureID texture, TextureDimension, float bias)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    // Comes before the early return, so the unit is active afterwards even when the texture was
    // already bound; SetTextureParams depends on that.
    ActivateTextureUnit(unit);
    TextureUnitStateGLES& state = cache.units[unit];
    if (state.enabled && state.texID == texture.m_ID)
        return;
    gGLES1.Enable(GL_TEXTURE_2D);
    gGLES1.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture.m_ID));
    state.enabled = true;
    state.texID = texture.m_ID;
    UpdateTexGenMasks(unit);
    // An infinite bias means that the caller has none to set, as in SetTextureParams, and the unit
    // keeps its own.
    if (gGraphicsCaps.hasMipLevelBias && bias != state.bias && !std::isinf(bias))
    {
        gGLES1.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
        state.bias = bias;
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap,
                                     int anisoLevel, bool hasMipMap, int)
{
    // Texture parameters act on the texture bound to the active unit, so the texture is bound to
    // unit 0 first and stays there afterwards.
    SetTexture(kShaderFragment, 0, 0, texture, texDim, INFINITY);
    if (gGraphicsCaps.hasAnisoFilter)
        gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, gGraphicsCaps.maxAnisoLevel));
    const GLint glWrap = static_cast<GLint>(Translate(kWrapModes, wrap));
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap);
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap);
    if (!hasMipMap && filter == kTexFilterTrilinear)
        filter = kTexFilterBilinear;
    // Magnification has no mipmap modes, so bilinear and trilinear both become GL_LINEAR.
    const GLint magFilter = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    // A texture without mip levels must not get a mipmap filter: GL would treat it as incomplete
    // and not sample it.
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, hasMipMap ? GLint(Translate(kMipMinFilters, filter)) : magFilter);
}

void GfxDeviceGLES::SetTextureTransform(int unit, TextureDimension, TexGenMode texGen, bool identity, const Matrix4x4f& matrix)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    TextureUnitStateGLES& state = cache.units[unit];
    // Nothing is sent to GL here, since the final matrix can depend on view and world matrices
    // that are set later; BeforeDrawCall combines them.
    state.texGen = texGen;
    state.needsPosition = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.needsNormal = texGen == kTexGenSphereMap;
    state.textureMatrix = identity ? Matrix4x4f::identity : matrix;
    state.identityMatrix = identity;
    UpdateTexGenMasks(unit);
}

void GfxDeviceGLES::SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet*)
{
    // A null array, or one without vertex and fragment programs, is the normal case for this
    // device and passes silently.
    if (programs != nullptr && (programs[kShaderVertex] != nullptr || programs[kShaderFragment] != nullptr))
        LogError("Shaders are not supported by OpenGLES!");
}

void GfxDeviceGLES::DestroySubProgram(GpuProgram* program)
{
    delete program;
}

void GfxDeviceGLES::DisableLights(int startLight)
{
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int lights = std::min(gGraphicsCaps.maxLights, 8);
    // A negative start counts as 0, and the upper bound stays within both the device's limit and
    // the eight cached lights.
    for (int i = std::max(startLight, 0); i < lights; ++i)
    {
        if (cache.lights[i].enabled == 1)
        {
            gGLES1.Lightfv(GL_LIGHT0 + i, GL_DIFFUSE, black);
            gGLES1.Disable(GL_LIGHT0 + i);
            cache.lights[i].enabled = 0;
        }
    }
}

void GfxDeviceGLES::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light >= 8)
        return;
    GLES1StateCache::Light& cached = cache.lights[light];
    const GLenum name = GL_LIGHT0 + light;
    if (cached.enabled != 1)
    {
        gGLES1.Enable(name);
        cached.enabled = 1;
    }
    // Sent every time: GL transforms it by the modelview matrix current now.
    const Vector4f& p = data.position;
    // A w of 0 marks a directional light, whose vector GL expects to point towards the light: (0,
    // -1, 0, 0) is sent as (0, 1, 0, 0).
    const GLfloat position[4] = {p.w == 0.0f ? -p.x : p.x, p.w == 0.0f ? -p.y : p.y, p.w == 0.0f ? -p.z : p.z, p.w};
    gGLES1.Lightfv(name, GL_POSITION, position);
    // An angle of -1 means that the light is not a spot. The direction is resent like the
    // position, as GL transforms it by the current modelview matrix too.
    if (data.spotAngle != -1.0f)
        gGLES1.Lightfv(name, GL_SPOT_DIRECTION, data.spotDirection.GetPtr());
    const GLfloat color[4] = {data.color.r, data.color.g, data.color.b, data.color.a};
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gGLES1.Lightfv(name, GL_DIFFUSE, color);
    gGLES1.Lightfv(name, GL_SPECULAR, color);
    // Ambient light comes from the light model colour in SetAmbient, so the individual lights add
    // none.
    gGLES1.Lightfv(name, GL_AMBIENT, black);
    if (data.quadAtten != cached.attenuation)
    {
        // With GL's linear term at its default of 0 the intensity is 1 / (1 + q d²): q = 0.25 at
        // distance 2 gives one half.
        gGLES1.Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        gGLES1.Lightf(name, GL_QUADRATIC_ATTENUATION, data.quadAtten);
        cached.attenuation = data.quadAtten;
    }
    if (data.spotAngle != cached.spotAngle)
    {
        // A cutoff of 180 degrees is GL's setting for a light without a cone.
        if (data.spotAngle == -1.0f)
            gGLES1.Lightf(name, GL_SPOT_CUTOFF, 180.0f);
        else
        {
            // The engine gives the full cone angle and GL takes half of it. A 60 degree spot gets
            // cutoff 30 and exponent 12; wider cones get a smaller exponent and so a softer
            // falloff.
            gGLES1.Lightf(name, GL_SPOT_CUTOFF, data.spotAngle * 0.5f);
            gGLES1.Lightf(name, GL_SPOT_EXPONENT, 18.0f - 0.1f * data.spotAngle);
        }
        cached.spotAngle = data.spotAngle;
    }
}

void GfxDeviceGLES::SetAmbient(const ColorRGBAf& ambient)
{
    if (ambient == cache.ambient)
        return;
    const GLfloat values[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
    gGLES1.LightModelfv(GL_LIGHT_MODEL_AMBIENT, values);
    cache.ambient = ambient;
}

void GfxDeviceGLES::EnableFog(const GfxFogParams& params)
{
    if (params.mode != fog.mode)
    {
        // The fixed-point call takes the mode constant as it is, without scaling it to 16.16.
        gGLES1.Fogx(GL_FOG_MODE, static_cast<GLfixed>(Translate(kFogModes, params.mode)));
        // Enabling is tied to a change of mode. This works after DisableFog because that method
        // records the mode as disabled.
        gGLES1.Enable(GL_FOG);
        fog.mode = params.mode;
    }
    if (params.start != fog.start)
    {
        gGLES1.Fogf(GL_FOG_START, params.start);
        fog.start = params.start;
    }
    if (params.end != fog.end)
    {
        gGLES1.Fogf(GL_FOG_END, params.end);
        fog.end = params.end;
    }
    if (params.density != fog.density)
    {
        gGLES1.Fogf(GL_FOG_DENSITY, params.density);
        fog.density = params.density;
    }
    if (params.color != fog.color)
    {
        const GLfloat color[4] = {params.color.r, params.color.g, params.color.b, params.color.a};
        gGLES1.Fogfv(GL_FOG_COLOR, color);
        fog.color = params.color;
    }
}

void GfxDeviceGLES::DisableFog()
{
    if (fog.mode == kFogDisabled)
        return;
    gGLES1.Fogf(GL_FOG_DENSITY, 0.0f);
    gGLES1.Disable(GL_FOG);
    // Mode and density must follow what GL was just told, or the next EnableFog would leave out
    // calls that are needed.
    fog.mode = kFogDisabled;
    fog.density = 0.0f;
}

VBO* GfxDeviceGLES::CreateVBO()
{
    GLESVBO* vbo = new GLESVBO();
    RegisterVBO(vbo);
    return vbo;
}

void GfxDeviceGLES::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Unregistered first, while the object still exists.
    UnregisterVBO(vbo);
    delete vbo;
}

DynamicVBO& GfxDeviceGLES::GetDynamicVBO()
{
    // Created on first use, and again after InvalidateState has dropped it, so callers should not
    // hold the reference across a context change.
    if (!dynamicVBO)
        dynamicVBO.reset(new DynamicGLESVBO());
    return *dynamicVBO;
}

void GfxDeviceGLES::UploadTextureCube(TextureID, const UInt8*, int, int, int, int, int, UInt32, int)
{
    LogError("Cube textures are not supported by OpenGLES!");
}

void GfxDeviceGLES::UploadTexture3D(TextureID, const UInt8*, int, int, int, int, int, int, UInt32)
{
    LogError("3D textures are not supported by OpenGLES!");
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    UntrackGpuAllocation(UInt32(texture.m_ID), "", __LINE__);
    const GLuint name = static_cast<GLuint>(texture.m_ID);
    gGLES1.DeleteTextures(1, &name);
    // GL may give a deleted name to a new texture. A unit that still remembered the ID would then
    // skip the bind in SetTexture.
    for (int i = 0; i < kMaxSupportedTextureUnitsGLES; ++i)
    {
        if (cache.units[i].texID == texture.m_ID)
        {
            cache.units[i].Invalidate();
            cache.texGenPositionUnits &= ~(1u << i);
            cache.texGenNormalUnits &= ~(1u << i);
        }
    }
}

void GfxDeviceGLES::PresentFrame()
{
    PresentHostSurface();
}

void GfxDeviceGLES::FinishRendering()
{
    gGLES1.Finish();
}

void GfxDeviceGLES::ImmediateBegin(GfxPrimitiveType type)
{
    immediateMode = type;
    // Drops vertices that were not drawn, but keeps the current normal, colour and texture
    // coordinates for the next batch.
    immediateVertices.clear();
}

void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    const size_t count = immediateVertices.size();
    // The batch size of 252 divides by both 3 and 4, so triangles and quads are split there
    // without cutting a primitive.
    const size_t primitiveSize = immediateMode == kPrimitiveTriangles ? 3 : 4;
    if (count >= kImmediateBatchVertices && count % primitiveSize == 0)
    {
        // Draws what has been gathered and goes on in the same mode; the caller does not notice
        // the split.
        ImmediateEnd();
        ImmediateBegin(immediateMode);
    }
    immediateCurrent.vertex[0] = x;
    immediateCurrent.vertex[1] = y;
    immediateCurrent.vertex[2] = z;
    // Stores a copy of the whole current vertex, so attributes have to be set before the position
    // they belong to.
    immediateVertices.push_back(immediateCurrent);
}

void GfxDeviceGLES::ImmediateNormal(float x, float y, float z)
{
    immediateCurrent.normal[0] = x;
    immediateCurrent.normal[1] = y;
    immediateCurrent.normal[2] = z;
}

void GfxDeviceGLES::ImmediateColor(float r, float g, float b, float a)
{
    // Clamped before the conversion so that the result fits a byte. The fraction is cut off: 0.5
    // gives 127.
    auto pack = [](float channel) { return static_cast<UInt8>(std::clamp(channel, 0.0f, 1.0f) * 255.0f); };
    immediateCurrent.color[0] = pack(r);
    immediateCurrent.color[1] = pack(g);
    immediateCurrent.color[2] = pack(b);
    immediateCurrent.color[3] = pack(a);
}

void GfxDeviceGLES::ImmediateTexCoordAll(float x, float y, float)
{
    for (auto& coords : immediateCurrent.texCoords)
    {
        coords[0] = x;
        coords[1] = y;
    }
}

void GfxDeviceGLES::ImmediateTexCoord(int unit, float x, float y, float)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
    {
        LogError("Invalid unit for texcoord");
        return;
    }
    immediateCurrent.texCoords[unit][0] = x;
    immediateCurrent.texCoords[unit][1] = y;
}

void GfxDeviceGLES::ImmediateEnd()
{
    if (immediateVertices.empty())
        return;
    const int count = static_cast<int>(immediateVertices.size());
    const UInt8* base = reinterpret_cast<const UInt8*>(immediateVertices.data());
    const GLsizei stride = sizeof(ImmediateVertexGLES);
    // With no array buffer bound GL takes the pointers below as client memory; otherwise it would
    // read them as offsets into that buffer.
    gGLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGLES1.EnableClientState(GL_VERTEX_ARRAY);
    gGLES1.VertexPointer(3, GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, vertex));
    gGLES1.EnableClientState(GL_NORMAL_ARRAY);
    gGLES1.NormalPointer(GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, normal));
    gGLES1.EnableClientState(GL_COLOR_ARRAY);
    gGLES1.ColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ImmediateVertexGLES, color));
    const int units = std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGLES));
    for (int unit = 0; unit < units; ++unit)
    {
        gGLES1.ClientActiveTexture(GL_TEXTURE0 + unit);
        gGLES1.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Each unit has its own pair of floats, 8 bytes, so unit 2 starts 16 bytes into texCoords.
        gGLES1.TexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ImmediateVertexGLES, texCoords) + 8 * unit);
    }
    // Loads the texture matrices, so it has to come before the draw calls below.
    BeforeDrawCall(true);

    const UInt64 start = NowTicks();
    // Stays -1 for a mode the switch does not know; then nothing is drawn or counted.
    int primitives = -1;
    switch (immediateMode)
    {
    case kPrimitiveTriangles:
        gGLES1.DrawArrays(GL_TRIANGLES, 0, count);
        primitives = count / 3;
        break;
    case kPrimitiveTriangleStripDeprecated:
        gGLES1.DrawArrays(GL_TRIANGLE_STRIP, 0, count);
        primitives = std::max(count - 2, 0);
        break;
    case kPrimitiveQuads:
    {
        // Whole quads only: a partial quad's triangles would reach past the gathered vertices.
        const int wholeQuads = count / 4;
        // Ten vertices make two whole quads and 12 indices, and the last two vertices are left
        // out. The indices are read from client memory, which requires that no element buffer is
        // bound.
        gGLES1.DrawElements(GL_TRIANGLES, wholeQuads * 6, GL_UNSIGNED_SHORT, quadIndices);
        primitives = wholeQuads * 2;
        break;
    }
    case kPrimitiveLines:
        gGLES1.DrawArrays(GL_LINES, 0, count);
        primitives = count / 2;
        break;
    default: break;
    }
    if (primitives >= 0)
        stats.AddDrawCall(primitives, count, NowTicks() - start);
    // The enabled arrays point into immediateVertices, so they are switched off before that memory
    // is cleared and reused.
    DisableAllClientArraysGLES();
    immediateVertices.clear();
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, UInt8* rgba32)
{
    // The caller's memory must hold width x height x 4 bytes. GL delivers the rows from the bottom
    // up.
    gGLES1.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

void GfxDeviceGLES::BeforeDrawCall(bool)
{
    const int units = std::min(gGraphicsCaps.maxTexUnits, static_cast<int>(kMaxSupportedTextureUnitsGLES));
    for (int i = 0; i < units; ++i)
    {
        TextureUnitStateGLES& unit = cache.units[i];
        if (!unit.enabled)
            continue;
        // GL keeps one texture matrix per unit, so the unit is selected before its matrix is
        // loaded.
        ActivateTextureUnit(i);
        switch (unit.texGen)
        {
        case kTexGenCubeReflect:
        case kTexGenCubeNormal:
            unit.identityLoaded = false;
            gGLES1.MatrixMode(GL_TEXTURE);
            gGLES1.LoadIdentity();
            LogWarning("TexGen cube modes are not supported by OpenGLES!");
            break;
        case kTexGenEyeLinear:
            unit.identityLoaded = false;
            gGLES1.MatrixMode(GL_TEXTURE);
            // The matrix takes object-space positions, fed in as texture coordinates, through
            // world and view into eye space and then applies the unit's own transform.
            LoadMatrix(unit.textureMatrix * viewMatrix * worldMatrix);
            break;
        case kTexGenSphereMap:
        {
            // Object-space normals in, (0.5 + 0.5 n_eye.xy) out: the eye-space normal scaled back to
            // unit length by the modelview's scale.
            unit.identityLoaded = false;
            const Matrix4x4f modelView = viewMatrix * worldMatrix;
            // Measures the first column of the modelview matrix, so the scale is assumed to be the
            // same on each axis. At scale 2, k is 0.25 and the normal (1, 0, 0) yields 2 x 0.25 +
            // 0.5 = 1.
            const float length = std::sqrt(modelView[0] * modelView[0] + modelView[1] * modelView[1] + modelView[2] * modelView[2]);
            // A collapsed matrix gives k = 0 instead of a division by zero.
            const float k = length != 0.0f ? 0.5f / length : 0.0f;
            Matrix4x4f sphere = Matrix4x4f::identity;
            sphere[0] = k;
            sphere[5] = k;
            sphere[10] = 0.0f;
            sphere[12] = 0.5f;
            sphere[13] = 0.5f;
            gGLES1.MatrixMode(GL_TEXTURE);
            LoadMatrix(unit.textureMatrix * sphere * modelView);
            break;
        }
        default:
            // Untransformed units are common, so an identity that GL already holds is not loaded
            // again.
            if (unit.identityMatrix && unit.identityLoaded)
                break;
            gGLES1.MatrixMode(GL_TEXTURE);
            if (unit.identityMatrix)
                gGLES1.LoadIdentity();
            else
                LoadMatrix(unit.textureMatrix);
            // Loading another matrix clears the flag, so a later return to identity is sent to GL.
            unit.identityLoaded = unit.identityMatrix;
            break;
        }
    }
    // The world matrix setter counts on this mode, so it is restored even if no unit was enabled.
    gGLES1.MatrixMode(GL_MODELVIEW);
}

bool GfxDeviceGLES::IsPositionRequiredForTexGen(int unit) const
{
    // The range check comes first, so a unit number outside the cache answers false and does not
    // index the array.
    return unit >= 0 && unit < kMaxSupportedTextureUnitsGLES && cache.units[unit].enabled && cache.units[unit].needsPosition;
}

bool GfxDeviceGLES::IsNormalRequiredForTexGen(int unit) const
{
    return unit >= 0 && unit < kMaxSupportedTextureUnitsGLES && cache.units[unit].enabled && cache.units[unit].needsNormal;
}

void GfxDeviceGLES::ReloadResources()
{
    ListElement& list = GetVertexBufferList();
    // The next element is fetched after the call, so RecreateBuffers must not take its buffer out
    // of the list.
    for (ListElement* element = list.GetNext(); element != &list; element = element->GetNext())
        static_cast<VBO*>(element)->RecreateBuffers();
    RenderTexture::ReleaseAll();
    Texture::ReloadAll();
    Shader::ReloadAllShaders();
    // The framebuffer object died with the old context, and the new one may name the screen anew.
    cache.framebuffer = 0;
    // Like the framebuffer name, these describe the old context and must not be compared with
    // values from the new one.
    mainFramebuffer = -1;
    activeColor = nullptr;
    activeDepth = nullptr;
    // Comes last, because the reloading above may itself change GL state, and cache and context
    // must agree when drawing resumes.
    InvalidateState();
}

void GfxDeviceGLES::ResetDynamicResources(int)
{
    // Forces the next SetTextureCombiners to apply its stages again.
    currentCombiners = nullptr;
    currentProps = nullptr;
}

GfxDevice* CreateGLESDevice()
{
    // Without the full core table no device is made, so the device code can call core functions
    // without null checks.
    if (!LoadGLES1Functions())
        return nullptr;
    // The old list of extensions must go before the next call asks which ones the current context
    // has.
    ResetGLExtensionCache();
    LoadGLES1ExtensionFunctions();
    // Has to precede the constructor, whose InvalidateState reads the number of texture units.
    DetectGLES1Caps();
    return new GfxDeviceGLES();
}
