#pragma once
// Codes, descriptors and small records shared by the device interface and its callers.
// The numeric values are the engine's own codes; each device translates them to its library.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef uint64_t UInt64;

// Which device this is (the base's `rendererType`).
enum GfxDeviceRenderer
{
    kGfxRendererOpenGLES = 7,
    kGfxRendererOpenGLES20Mobile = 8,
    kGfxRendererOpenGLES20Desktop = 10, // accepted like 8 for GLSL ES texts; no device here reports it
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum BlendMode
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendCount
};

enum BlendOp
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
    kBlendOpCount
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
    kStencilOpCount
};

enum CullMode
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// Colour write mask bits.
enum ColorWriteMask
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15,
};

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Immediate mode and batching primitives. A mesh stores the topology a script gives it as it is,
// so any int is a value of the type (the draws take one they do not know as triangles or as none):
// without the fixed base type a topology such as -1 or 99 was no value of it, and reading it back
// as one was undefined.
enum GfxPrimitiveType : int
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStripDeprecated = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Shader stages (GPU program types); 1 is the vertex stage, the one both devices fill.
enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDimAny = 5,
};

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

// Texture-coordinate generation (the engine's texgen index).
enum TexGenMode
{
    kTexGenDisabled = 0,
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
};

enum FogMode
{
    kFogUnknown = -1,
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

enum ColorMaterialMode
{
    kColorMatUnknown = -1,
    kColorMatDisabled = 0,
    kColorMatEmission = 1,
    kColorMatAmbientAndDiffuse = 2,
};

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};

// Render-texture format codes with a fixed role.
enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatCount = 20,
};

// Depth (1) and shadow-map (3) targets hold depth in their colour surface's place.
inline bool IsDepthRTFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}
// Formats that filter only by point sampling on devices without half-float filtering: depth,
// shadow map and the half-float colour formats (2, 13, 15).
inline bool IsPointFilteredRTFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatARGBHalf || format == kRTFormatShadowMap || format == 13 || format == 15;
}

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
};

enum
{
    kTextureFormatCount = 41, // texture format codes 0-40
    kMaxSupportedTextureUnitsGLES = 8,
};

// A texture's device identifier, from the device's counter (the first is 11).
struct TextureID
{
    int m_ID = 0;
    TextureID() = default;
    explicit TextureID(int id) : m_ID(id) {}
    friend bool operator==(TextureID a, TextureID b) { return a.m_ID == b.m_ID; }
    friend bool operator!=(TextureID a, TextureID b) { return a.m_ID != b.m_ID; }
};

// A colour or depth render surface; each device derives its own record from it.
struct RenderSurfaceBase
{
};
struct RenderSurfaceHandle
{
    RenderSurfaceBase* object = nullptr;
    bool IsValid() const { return object != nullptr; }
};

typedef int ComputeBufferID;

// Render-state descriptors: callers fill one and ask the device for the state object. The
// default-constructed values are the defaults callers rely on.
struct GfxBlendState
{
    int srcBlend = kBlendOne;
    int dstBlend = kBlendZero;
    int srcBlendAlpha = kBlendOne;
    int dstBlendAlpha = kBlendZero;
    int blendOp = kBlendOpAdd;
    int blendOpAlpha = kBlendOpAdd;
    UInt32 renderTargetWriteMask = kColorWriteAll;
    int alphaTest = kFuncDisabled;
    bool alphaToMask = false;
};

struct GfxDepthState
{
    bool depthWrite = true;
    int depthFunc = kFuncLEqual;
};

struct GfxStencilState
{
    bool stencilEnable = false;
    UInt8 readMask = 0xFF;
    UInt8 writeMask = 0xFF;
    int stencilFuncFront = kFuncAlways;
    int stencilFailOpFront = kStencilOpKeep;
    int stencilZFailOpFront = kStencilOpKeep;
    int stencilPassOpFront = kStencilOpKeep;
    int stencilFuncBack = kFuncAlways;
    int stencilFailOpBack = kStencilOpKeep;
    int stencilZFailOpBack = kStencilOpKeep;
    int stencilPassOpBack = kStencilOpKeep;
};

struct GfxRasterState
{
    int cullMode = kCullBack;
    int depthBias = 0;         // polygon-offset units
    float slopeScaledDepthBias = 0.0f; // polygon-offset factor
};

// Descriptor order: all fields compared, so equal descriptors map to one state object.
bool operator<(const GfxBlendState& a, const GfxBlendState& b);
bool operator<(const GfxDepthState& a, const GfxDepthState& b);
bool operator<(const GfxStencilState& a, const GfxStencilState& b);
bool operator<(const GfxRasterState& a, const GfxRasterState& b);

// State objects the device hands out: immutable, owned by the device for its whole life, and
// compared by pointer. Each device may append its library's translated values.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// One light as the lights code hands it to the device, in world space.
struct GfxVertexLight
{
    Vector4f position = Vector4f(0, 0, 0, 1); // w 0 for a directional light
    Vector4f spotDirection = Vector4f(0, 0, 1, 0);
    ColorRGBAf color;
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = -1.0f; // degrees; -1 for a light that is not a spot
    int type = kLightDirectional;
};

struct GfxFogParams
{
    int mode = kFogUnknown;
    ColorRGBAf color = ColorRGBAf(-1, -1, -1, -1);
    float start = -1.0f;
    float end = -1.0f;
    float density = -1.0f;
};

// The texture stages of a pass as the device's fixed-function combiners take them. The stages stay
// owned by the pass.
namespace Quorsel
{
class PropertySheet;
struct TextureBinding;
class SubProgram;
}
struct TextureCombiners
{
    int count = 0;
    const Quorsel::TextureBinding* texEnvs = nullptr;
};
