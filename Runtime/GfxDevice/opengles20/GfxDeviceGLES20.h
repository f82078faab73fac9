#pragma once
// The OpenGL ES 2.0 device. It has no fixed-function pipeline to lean on, so it keeps the whole
// fixed-function state itself (transforms, lights, material, fog, texture stages, alpha test) and
// hands it to the program right before each draw. It filters redundant state changes against a
// cache of what it last told the library: -1 (or -1.0, -1000.0 for polygon offset) means unknown.
// Main thread only. This header does not include the GL headers (GL enums are kept as unsigned).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class DynamicGLES2VBO;
class GlslGpuProgramGLES20;
class GpuProgramParameters;
struct FixedFunctionStateGLES20;
struct RenderSurfaceGLES20;

// One immediate-mode vertex (124 bytes): position, normal, colour (red first), and a coordinate
// triple for each of the eight texture units.
struct ImmediateVertexGLES20
{
    float vertex[3];
    float normal[3];
    UInt8 color[4];
    float texCoords[kMaxSupportedTextureUnitsGLES][3];
};
static_assert(sizeof(ImmediateVertexGLES20) == 124, "immediate-mode vertex record");

struct DeviceDepthStateGLES20 : DeviceDepthState
{
    unsigned depthFunc = 0;
};

struct DeviceStencilStateGLES20 : DeviceStencilState
{
    unsigned stencilFuncFront = 0;
    unsigned stencilFailOpFront = 0;
    unsigned depthFailOpFront = 0;
    unsigned depthPassOpFront = 0;
    unsigned stencilFuncBack = 0;
    unsigned stencilFailOpBack = 0;
    unsigned depthFailOpBack = 0;
    unsigned depthPassOpBack = 0;
};

class GfxDeviceGLES20 : public GfxDevice
{
public:
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    void InvalidateState() override;
    void Clear(UInt32 clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    void SetAuxiliaryFlag(bool) override {}
    bool GetAuxiliaryFlag() const override { return false; }

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;

    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetInvertedFrontFace(bool flip) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& outMatrix) override;
    const float* GetWorldMatrix() const override { return worldMatrix.GetPtr(); }
    const float* GetViewMatrix() const override;
    const float* GetProjectionMatrix() const override { return projectionMatrix.GetPtr(); }
    const float* GetDeviceProjectionMatrix() const override { return projectionMatrix.GetPtr(); }
    void SetNormalizationBackface(int mode, bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular, const ColorRGBAf& emissive,
                     float shininess) override;
    void SetColor(const ColorRGBAf& color) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int outValues[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    void GetScissorRect(int outValues[4]) const override;

    TextureCombiners* CreateTextureCombiners(int count, const Quorsel::TextureBinding* texEnvs, const Quorsel::PropertySheet* props,
                                             bool hasVertexColorOrLighting, bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombiners*& textureCombiners) override;
    void SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) override;
    void SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap,
                          int anisoLevel, bool hasMipMap, int colorSpace) override;
    void SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity, const Matrix4x4f& matrix) override;
    void SetMaterialProperties(const MaterialPropertyBlock& block) override;

    void SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props) override;
    bool IsShaderActive(ShaderType type) const override;
    void DestroySubProgram(GpuProgram* program) override;

    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const ColorRGBAf& ambient) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;

    RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, int volumeDepth, TextureDimension dim,
                                                 int format, UInt32 createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height, TextureDimension dim, int depthFormat,
                                                 UInt32 createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& rs) override;
    void SetRenderTargets(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle, int mipLevel, int face) override;
    void DiscardContents(RenderSurfaceHandle& rs) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    void GetRenderSurfaceSize(RenderSurfaceHandle rs, int& outWidth, int& outHeight) override;
    void SetSurfaceFlags(RenderSurfaceHandle, UInt32, UInt32) override {}

    void UploadTexture2D(TextureID texture, TextureDimension dimension, const UInt8* srcData, int srcSize, int width, int height,
                         int format, int mipCount, UInt32 uploadFlags, int skipMipLevels, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const UInt8* srcData, int srcSize, int mipLevel, int x, int y, int width,
                                int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const UInt8* srcData, int srcSize, int faceDataSize, int size, int format,
                           int mipCount, UInt32 uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const UInt8* srcData, int srcSize, int width, int height, int depth, int format,
                         int mipCount, UInt32 uploadFlags) override;
    void DeleteTexture(TextureID texture) override;

    bool KeepsPendingFrame() const override { return true; }
    void BeginFrame() override { insideFrame = true; }
    void EndFrame() override { insideFrame = false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateEnd() override;

    bool CaptureScreenshot(int left, int bottom, int width, int height, UInt8* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle rs, RenderSurfaceHandle rd, int x, int y, int width, int height) override;

    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;

    void ReloadResources() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    int GetCompatibleRTFormat(int format) const override { return format; }

    // SetRenderTargets with its answer: false (and nothing done, nothing counted) when the same
    // targets are bound already. Null colour or depth means the screen (the default framebuffer).
    bool BindRenderTargets(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle, int face);
    // False while the first active colour surface has a depth format (it has no colour to write).
    bool CanActiveTargetTakeColor() const;
    // The first active colour surface's format; for the screen, from its channel bit depths.
    int GetActiveRenderTargetFormat() const;
    // The framebuffer that means "the screen": recorded from the binding the first time it is needed,
    // or given by the host (SetDefaultFramebuffer) whenever its main surface changes.
    unsigned GetDefaultFramebuffer();
    void SetDefaultFramebuffer(unsigned framebuffer) { defaultFramebuffer = static_cast<int>(framebuffer); }
    // Framebuffer objects made so far, one per target size.
    size_t GetFramebufferCount() const { return framebuffers.size(); }

    // The host turns the depth test off right after its own clear of the main surface. The current
    // depth state is forgotten with it, so the next SetDepthState applies its state again.
    void DisableDepthTest();

    // The vertex buffers tell the device, before each draw, whether the colour input is fed from
    // the mesh's colour channel (otherwise fixed function uses the constant colour).
    void SetVertexColorsInUse(bool inUse) { vertexColorsInUse = inUse; }
    bool AreVertexColorsInUse() const { return vertexColorsInUse; }

    // Binds a library program unless it is the one the device knows to be bound.
    void UseGLProgram(unsigned program);
    // A program about to be deleted: the device no longer takes it for bound (the library reuses
    // names).
    void ForgetGLProgram(unsigned program);

    // The key of a fixed-function draw in the current state.
    void BuildFixedFunctionKey(FixedFunctionStateGLES20& key) const;

    // Immediate mode as the next ImmediateEnd will draw it.
    const std::vector<ImmediateVertexGLES20>& GetImmediateVertices() const { return immediateVertices; }
    const ImmediateVertexGLES20& GetImmediateCurrentVertex() const { return immediateCurrent; }
    // The per-draw property block BeforeDrawCall applies (empty after every draw).
    const MaterialPropertyBlock& GetMaterialPropertyBlock() const { return materialProperties; }

    // The fixed-function state as draws will see it.
    GpuProgram* GetCurrentGpuProgram() const { return currentProgram; }
    int GetTextureUnitsInUse() const { return textureCount; }
    int GetLightCount() const { return lightCount; }
    int GetAlphaTestFunction() const { return cache.alphaFunc; }
    float GetAlphaTestReference() const { return cache.alphaValue; }
    const GfxFogParams& GetFogParams() const { return fog; }
    const ColorRGBAf& GetMaterialDiffuse() const { return matDiffuse; }
    const ColorRGBAf& GetMaterialAmbient() const { return matAmbient; }
    float GetMaterialShininess() const { return matShininess; }
    const ColorRGBAf& GetConstantColor() const { return constantColor; }
    UInt32 GetTexGenPositionMask() const { return texGenPositionMask; }
    UInt32 GetTexGenNormalMask() const { return texGenNormalMask; }

private:
    // Reads the bound colour surface's rectangle as 8-bit RGBA: a half-float or float surface
    // answers only in its own type, converted here (clamped to 0..1). False when GL refused it.
    bool ReadColorAsRGBA32(int left, int bottom, int width, int height, UInt8* rgba32);
    struct TextureUnitState
    {
        int texID = -1;
        int texDim = kTexDimNone;
        UInt32 combColor = 0xFFFFFFFFu;
        UInt32 combAlpha = 0xFFFFFFFFu;
        ColorRGBAf envColor = ColorRGBAf(-1, -1, -1, -1);
        int texGen = -1;
        Matrix4x4f textureMatrix = Matrix4x4f::identity;
        float bias = 1.0e6f;
        bool identityMatrix = true;
        bool isTexGenPositionRequired = false;
        bool isTexGenNormalRequired = false;
        void Invalidate();
    };

    // What the library was last told; -1 (-1.0f, -1000.0f for polygon offset) is unknown.
    struct StateCache
    {
        int depthFunc, depthWrite, blending;
        int srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
        int blendOp, blendOpAlpha;
        int alphaFunc;
        float alphaValue;
        int culling, normalization, scissor, colorWriteMask, activeTextureUnit, glProgram;
        float offsetFactor, offsetUnits;
        void Invalidate();
    };

    void ApplyFrontFace();
    void UpdateTexGenMasks(int unit);
    void EnsureScratchFramebuffer();
    // Binds the texture on unit 0 and leaves unit 0 active, for the texture calls that follow.
    void BindTextureOnUnit0(TextureID texture, TextureDimension dim);
    // The cached framebuffer of a target size (made on first use).
    unsigned GetFramebufferForSize(int width, int height);
    void ApplyDiscards(bool discardColor, bool discardDepth, const RenderSurfaceGLES20* depth);
    void CheckFramebufferComplete(const RenderSurfaceGLES20* color, const RenderSurfaceGLES20* depth);
    // The surfaces' GL objects died with the old context: forget them without deleting.
    void ForgetSurfaceObjects();
    void ActivateTextureUnit(int unit);
    void SetCurrentProgram(GpuProgram* program);
    const BuiltinShaderParamIndices* ApplyFixedFunction();
    void UploadPerDrawMatrices(const BuiltinShaderParamIndices& table);
    void UploadMaterialProperties(GpuProgramParameters& params);

    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    Matrix4x4f projectionMatrix = Matrix4x4f::identity;
    Matrix4x4f modelViewMatrix = Matrix4x4f::identity;
    int dirtyMatrices = 0;
    GfxFogParams fog;
    StateCache cache;

    bool lightingEnabled = false;
    bool separateSpecular = false;
    int colorMaterial = kColorMatUnknown;
    ColorRGBAf matDiffuse, matAmbient, matSpecular, matEmissive;
    float matShininess = -1.0f;
    ColorRGBAf constantColor;
    ColorRGBAf ambientColor;
    int lightCount = 0;
    int lightType[8];
    bool mirrorBackface = false;
    bool userBackface = false;
    int textureCount = 0;
    UInt32 texGenPositionMask = 0;
    UInt32 texGenNormalMask = 0;
    bool vertexColorsInUse = true;
    TextureUnitState textures[kMaxSupportedTextureUnitsGLES];

    const DeviceBlendState* currBlendState = nullptr;
    const DeviceDepthState* currDepthState = nullptr;
    const DeviceStencilState* currStencilState = nullptr;
    int currStencilRef = -1;
    const DeviceRasterState* currRasterState = nullptr;
    float currAlphaRef = -1.0f;

    int viewport[4] = {0, 0, 0, 0};
    int scissorRect[4] = {0, 0, 0, 0};

    GpuProgram* currentProgram = nullptr;
    // The current program when it is one of this device's GLSL programs.
    GlslGpuProgramGLES20* currentGlslProgram = nullptr;
    const Quorsel::PropertySheet* currentProgramProps = nullptr;
    MaterialPropertyBlock materialProperties;

    std::vector<ImmediateVertexGLES20> immediateVertices;
    ImmediateVertexGLES20 immediateCurrent;
    GfxPrimitiveType immediateMode = kPrimitiveTriangles;
    // Quad q (first vertex b = 4q) as b+1, b+2, b, b+2, b+3, b, for 2048 quads.
    alignas(16) UInt16 quadIndices[2048 * 6];
    unsigned quadIndexBuffer = 0;

    unsigned scratchFramebuffer = 0;
    std::unique_ptr<DynamicGLES2VBO> dynamicVBO;

    // Render targets. -1: not yet recorded.
    int defaultFramebuffer = -1;
    enum { kMaxColorTargets = 4 };
    RenderSurfaceGLES20* activeColors[kMaxColorTargets] = {};
    int activeColorCount = 1;
    RenderSurfaceGLES20* activeDepth = nullptr;
    int activeFace = -1;
    std::map<std::pair<int, int>, unsigned> framebuffers;
    // Every surface this device made and has not destroyed.
    std::set<RenderSurfaceGLES20*> liveSurfaces;
    // Target configurations already reported incomplete (sizes, formats).
    std::set<std::vector<int>> reportedIncomplete;

    std::map<GfxBlendState, DeviceBlendState> blendStates;
    std::map<GfxDepthState, DeviceDepthStateGLES20> depthStates;
    std::map<GfxStencilState, DeviceStencilStateGLES20> stencilStates;
    std::map<GfxRasterState, DeviceRasterState> rasterStates;
};

// The fog parameter vector of the generated and patched programs: (density / sqrt(ln 2),
// density / ln 2, z, w), with z = -1 / (end - start) and w = end / (end - start) for linear fog over
// a range above 0.0001, else z = w = 0. exp2 of the first two gives the exponential fogs.
Vector4f GetFogParamsVector(const GfxFogParams& fog);

// Fills the capabilities from the current OpenGL ES 2.0 context, loads the entry points and makes
// the device. Null when the context lacks an OpenGL ES 2.0 entry point.
GfxDevice* CreateGLES20Device();
