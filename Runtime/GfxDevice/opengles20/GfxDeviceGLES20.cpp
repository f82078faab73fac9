#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GraphicsCapsGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const GLenum kCompareFunctions[kFuncCount] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kBlendFactors[kBlendCount] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                           GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                           GL_ONE_MINUS_SRC_ALPHA};
const GLenum kBlendEquations[kBlendOpCount] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT, GL_MAX_EXT};
const GLenum kStencilOperations[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kWrapModes[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
const GLenum kMipMinFilters[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};

// Descriptor codes come from shader text through the parser: keep the tables' indices in range.
template <int N>
GLenum Translate(const GLenum (&table)[N], int code)
{
    return table[code >= 0 && code < N ? code : 0];
}

GLenum TextureTarget(int dimension)
{
    switch (dimension)
    {
    case kTexDim2D: return GL_TEXTURE_2D;
    case kTexDimCUBE: return GL_TEXTURE_CUBE_MAP;
    default: return 0;
    }
}

const ColorRGBAf kUnknownColor(-1.0f, -1.0f, -1.0f, -1.0f);
} // namespace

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

GfxDeviceGLES20::GfxDeviceGLES20()
{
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

GfxDeviceGLES20::~GfxDeviceGLES20()
{
    dynamicVBO.reset();
    if (scratchFramebuffer != 0)
        gGL.DeleteFramebuffers(1, &scratchFramebuffer);
}

void GfxDeviceGLES20::InvalidateState()
{
    fog = GfxFogParams();

    modelViewMatrix = Matrix4x4f::identity;
    worldMatrix = Matrix4x4f::identity;
    projectionMatrix = Matrix4x4f::identity;
    builtinParams.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    builtinParams.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    builtinParams.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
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
    gGL.FrontFace(GL_CW);
    vertexColorsInUse = true;
    memset(viewport, 0, sizeof(viewport));
    memset(scissorRect, 0, sizeof(scissorRect));
    currentProgram = nullptr;
    currentProgramProps = nullptr;
    DisableAllVertexAttributes();

    // The state objects themselves are forgotten too: after an invalidation the next set of any
    // state, even the one that was current, must reach the library.
    currBlendState = nullptr;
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

bool GfxDeviceGLES20::CurrentTargetTakesColor() const
{
    // Only a depth render texture refuses colour; render surfaces are not made by this device yet,
    // so the target is always the main surface.
    return true;
}

void GfxDeviceGLES20::Clear(UInt32 clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    GLbitfield bits = 0;
    if ((clearFlags & kGfxClearColor) && CurrentTargetTakesColor())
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
}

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

void GfxDeviceGLES20::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == currBlendState && alphaRef == currAlphaRef)
        return;
    currBlendState = state;
    currAlphaRef = alphaRef;
    if (state == nullptr)
        return;
    const GfxBlendState& desc = state->sourceState;

    bool blendingOff = desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne &&
                       desc.dstBlendAlpha == kBlendZero;

    int mask = CurrentTargetTakesColor() ? static_cast<int>(desc.renderTargetWriteMask & kColorWriteAll) : 0;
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
    cache.alphaFunc = alphaTest;
    cache.alphaValue = alphaRef;
}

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

void GfxDeviceGLES20::DisableDepthTest()
{
    gGL.Disable(GL_DEPTH_TEST);
    cache.depthFunc = GL_NEVER;
    currDepthState = nullptr;
}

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
        if (factor == 0.0f && units == 0.0f)
            gGL.Disable(GL_POLYGON_OFFSET_FILL);
        else
            gGL.Enable(GL_POLYGON_OFFSET_FILL);
        cache.offsetFactor = factor;
        cache.offsetUnits = units;
    }
}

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

void GfxDeviceGLES20::SetWorldMatrix(const Matrix4x4f& matrix)
{
    worldMatrix = matrix;
    dirtyMatrices |= 1;
}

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

void GfxDeviceGLES20::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    projectionMatrix = matrix;
    builtinParams.SetMatrixParam(kShaderMatProj, matrix);
}

void GfxDeviceGLES20::GetWorldViewMatrix(Matrix4x4f& outMatrix)
{
    if (dirtyMatrices & 3)
    {
        MultiplyMatrices4x4(&builtinParams.GetMatrixParam(kShaderMatView), &worldMatrix, &modelViewMatrix);
        dirtyMatrices &= ~3;
    }
    outMatrix = modelViewMatrix;
}

void GfxDeviceGLES20::SetNormalizationBackface(int mode, bool backface)
{
    cache.normalization = mode;
    if (backface != mirrorBackface)
    {
        mirrorBackface = backface;
        ApplyFrontFace();
    }
}

void GfxDeviceGLES20::SetFFLighting(bool on, bool separateSpec, int colorMat)
{
    lightingEnabled = on;
    separateSpecular = separateSpec;
    colorMaterial = colorMat;
}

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

bool GfxDeviceGLES20::IsScissorEnabled() const
{
    return cache.scissor == 1;
}

void GfxDeviceGLES20::GetScissorRect(int outValues[4]) const
{
    memcpy(outValues, scissorRect, sizeof(scissorRect));
}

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

void GfxDeviceGLES20::SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props)
{
    if (textureCombiners == nullptr)
        return;
    const int stageCount = std::clamp(std::min(textureCombiners->count, gGraphicsCaps.maxTexUnits), 0,
                                      static_cast<int>(kMaxSupportedTextureUnitsGLES));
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
        state.envColor = stage.constantColor.GetColor(props);
        state.combColor = stage.combColor;
        state.combAlpha = stage.combAlpha;
    }
    textureCount = stageCount;
    for (int unit = textureCount; unit < gGraphicsCaps.maxTexUnits && unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        texGenPositionMask &= ~(1u << unit);
        texGenNormalMask &= ~(1u << unit);
    }
    currentProgram = nullptr;
    if (cache.activeTextureUnit != 0)
        ActivateTextureUnit(0);
}

void GfxDeviceGLES20::ActivateTextureUnit(int unit)
{
    gGL.ActiveTexture(GL_TEXTURE0 + unit);
    cache.activeTextureUnit = unit;
}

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
    if (textureCount < unit + 1)
        textureCount = unit + 1;
    state.texID = texture.m_ID;
    state.texDim = dim;
    if (state.texGen == -1)
        state.texGen = kTexGenDisabled;
    UpdateTexGenMasks(unit);
}

void GfxDeviceGLES20::SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap,
                                       int anisoLevel, bool hasMipMap, int)
{
    SetTexture(kShaderFragment, 0, 0, texture, texDim, 0.0f);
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
    GLenum minFilter = hasMipMap ? Translate(kMipMinFilters, filter) : magFilter;
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
}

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

void GfxDeviceGLES20::SetMaterialProperties(const MaterialPropertyBlock&)
{
    // Per-draw property blocks are applied by the draw preparation of the GLSL programs; until it
    // exists there is nothing to apply them to.
}

void GfxDeviceGLES20::SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props)
{
    GpuProgram* vertexProgram = programs != nullptr ? programs[kShaderVertex] : nullptr;
    currentProgram = vertexProgram != nullptr && vertexProgram->GetProgramType() == kShaderProgramGLSLES ? vertexProgram : nullptr;
    currentProgramProps = props;
}

bool GfxDeviceGLES20::IsShaderActive(ShaderType) const
{
    return currentProgram != nullptr;
}

void GfxDeviceGLES20::DestroySubProgram(GpuProgram* program)
{
    if (program == currentProgram)
        currentProgram = nullptr;
    delete program;
}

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

void GfxDeviceGLES20::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    UnregisterVBO(vbo);
    delete vbo;
}

DynamicVBO& GfxDeviceGLES20::GetDynamicVBO()
{
    if (!dynamicVBO)
        dynamicVBO.reset(new DynamicGLES2VBO());
    return *dynamicVBO;
}

void GfxDeviceGLES20::EnsureScratchFramebuffer()
{
    if (scratchFramebuffer == 0 && gGraphicsCaps.hasRenderToTexture)
        gGL.GenFramebuffers(1, &scratchFramebuffer);
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(TextureID, int, int, int, TextureDimension, int, UInt32)
{
    // Render surfaces come with the render-texture code; until then none can be made.
    return RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(TextureID, int, int, TextureDimension, int, UInt32)
{
    return RenderSurfaceHandle();
}

void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& rs)
{
    if (!rs.IsValid())
        return;
    rs.object = nullptr;
    InvalidateState();
}

void GfxDeviceGLES20::SetRenderTargets(int, RenderSurfaceHandle*, RenderSurfaceHandle, int, int)
{
    EnsureScratchFramebuffer();
}

void GfxDeviceGLES20::DiscardContents(RenderSurfaceHandle&)
{
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderColorSurface(int)
{
    return RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle();
}

void GfxDeviceGLES20::GetRenderSurfaceSize(RenderSurfaceHandle, int& outWidth, int& outHeight)
{
    outWidth = 0;
    outHeight = 0;
}

void GfxDeviceGLES20::UploadTexture2D(TextureID, TextureDimension, const UInt8*, int, int, int, int, int, UInt32, int, int, int)
{
    // Texture upload comes with the texture code.
}

void GfxDeviceGLES20::UploadTextureSubData2D(TextureID, const UInt8*, int, int, int, int, int, int, int, int)
{
}

void GfxDeviceGLES20::UploadTextureCube(TextureID, const UInt8*, int, int, int, int, int, UInt32, int)
{
}

void GfxDeviceGLES20::UploadTexture3D(TextureID, const UInt8*, int, int, int, int, int, int, UInt32)
{
    LogMessage("3D textures are not supported by OpenGLES!", 0, "", 0, kError, 0, 0);
}

void GfxDeviceGLES20::DeleteTexture(TextureID texture)
{
    GLuint name = static_cast<GLuint>(texture.m_ID);
    gGL.DeleteTextures(1, &name);
    for (TextureUnitState& unit : textures)
    {
        if (unit.texID == texture.m_ID)
            unit.Invalidate();
    }
}

void GfxDeviceGLES20::PresentFrame()
{
    PresentHostSurface();
}

void GfxDeviceGLES20::FinishRendering()
{
    gGL.Finish();
}

// Immediate mode comes with the immediate-mode gatherer; until then nothing is gathered or drawn.
void GfxDeviceGLES20::ImmediateVertex(float, float, float) {}
void GfxDeviceGLES20::ImmediateNormal(float, float, float) {}
void GfxDeviceGLES20::ImmediateColor(float, float, float, float) {}
void GfxDeviceGLES20::ImmediateTexCoordAll(float, float, float) {}
void GfxDeviceGLES20::ImmediateTexCoord(int, float, float, float) {}
void GfxDeviceGLES20::ImmediateBegin(GfxPrimitiveType) {}
void GfxDeviceGLES20::ImmediateEnd() {}

bool GfxDeviceGLES20::CaptureScreenshot(int left, int bottom, int width, int height, UInt8* rgba32)
{
    gGL.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

void GfxDeviceGLES20::ReadbackImage(ImageReference&, int, int, int, int, int, int)
{
    // Reading back into images comes with the image code.
}

void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int)
{
    EnsureScratchFramebuffer();
}

void GfxDeviceGLES20::BeforeDrawCall(bool)
{
    // The draw preparation (built-in values, program choice, per-draw matrices) comes with the GLSL
    // programs; until then a draw uses whatever program is bound.
}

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

bool GfxDeviceGLES20::IsPositionRequiredForTexGenAny() const
{
    return texGenPositionMask != 0 && currentProgram == nullptr;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGenAny() const
{
    return texGenNormalMask != 0 && currentProgram == nullptr;
}

void GfxDeviceGLES20::ReloadResources()
{
    ListElement& list = GetVertexBufferList();
    for (ListElement* element = list.GetNext(); element != &list; element = element->GetNext())
        static_cast<VBO*>(element)->RecreateBuffers();
    if (dynamicVBO)
        dynamicVBO->Recreate();
    // Textures, shaders and render textures rebuild themselves through their own code; the
    // scratch framebuffer belonged to the old context.
    scratchFramebuffer = 0;
    InvalidateState();
}

int GfxDeviceGLES20::GetDefaultRTFormat() const
{
    // The main surface is 8-bit RGBA, the default 32-bit colour format (0) either way.
    return kRTFormatARGB32;
}

int GfxDeviceGLES20::GetDefaultHDRRTFormat() const
{
    return gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf] ? kRTFormatARGBHalf : GetDefaultRTFormat();
}

GfxDevice* CreateGLES20Device()
{
    if (!LoadGLES2Functions())
        return nullptr;
    ResetGLExtensionCache();
    DetectGLES20Caps();
    return new GfxDeviceGLES20();
}
