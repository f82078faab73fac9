#pragma once
// The OpenGL ES 1.1 device: render state, transforms, lighting, material, fog, texture stages and
// texture-coordinate generation mapped onto the fixed-function pipeline. It caches every piece of
// GL state it sets ("unknown" values make the next request reach GL), so a request that changes
// nothing issues no GL call. Its buffers, render surfaces and uploads are in VBOGLES.h,
// RenderSurfaceGLES.h and TexturesGLES.cpp.
// Main thread only (the thread that owns the GL context); nothing here locks. This header does not
// include the GL headers (GL enums are kept as int or unsigned).

#include "Runtime/GfxDevice/GfxDevice.h"

#include <map>
#include <memory>
#include <vector>

class DynamicGLESVBO;
struct RenderSurfaceGLES;

// One immediate-mode vertex (92 bytes): position, normal, colour (red first), and a coordinate
// pair for each of the eight texture units.
struct ImmediateVertexGLES
{
    float vertex[3];
    float normal[3];
    UInt8 color[4];
    float texCoords[kMaxSupportedTextureUnitsGLES][2];
};
static_assert(sizeof(ImmediateVertexGLES) == 92, "immediate-mode vertex record");

struct DeviceBlendStateGLES : DeviceBlendState
{
    int alphaFunc = 0; // GL enum, 0 for a disabled test
};

struct DeviceDepthStateGLES : DeviceDepthState
{
    unsigned depthFunc = 0;
};

struct DeviceStencilStateGLES : DeviceStencilState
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

// What GL was last told about one texture unit.
struct TextureUnitStateGLES
{
    int texID = 0;
    UInt32 combColor = 0xFFFFFFFFu;
    UInt32 combAlpha = 0xFFFFFFFFu;
    int texGen = -1;
    Matrix4x4f textureMatrix = Matrix4x4f::identity;
    bool identityMatrix = true;
    bool identityLoaded = false; // the GL texture matrix is known to be identity
    bool enabled = false;        // GL_TEXTURE_2D enabled on the unit
    bool needsPosition = false;  // texgen object or eye linear
    bool needsNormal = false;    // texgen sphere map
    float bias = 1.0e6f;
    // The unknown state (bound name -1).
    void Invalidate();
};

// What GL was last told; -1 (-1.0f, -1000.0f for polygon offset) is unknown.
struct GLES1StateCache
{
    unsigned framebuffer = 0; // made on first need, kept across invalidations
    int depthFunc, depthWrite, blending;
    int srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    int alphaFunc; // engine compare-function index
    float alphaValue;
    int culling;
    bool mirror = false;
    bool invertedFrontFace = false;
    int normalization; // 0 none, 1 rescale, 2 normalize
    int scissor, lighting;
    ColorRGBAf matDiffuse, matAmbient, matSpecular, matEmission, ambient;
    float matShininess;
    int colorMaterial;
    float offsetFactor, offsetUnits;
    int colorWriteMask;
    ColorRGBAf color;
    TextureUnitStateGLES units[kMaxSupportedTextureUnitsGLES];
    int activeTextureUnit;
    UInt32 texGenPositionUnits = 0;
    UInt32 texGenNormalUnits = 0;
    struct Light
    {
        int enabled;
        float attenuation;
        float spotAngle;
    } lights[8];
    int viewport[4] = {0, 0, 0, 0};
    int scissorRect[4] = {0, 0, 0, 0};
    // Every field but the framebuffer name, the mirror flags and the units' GL calls.
    void Invalidate();
};

class GfxDeviceGLES : public GfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    void InvalidateState() override;
    // The next pass set-up applies its texture combiners again.
    void NotifyPropertiesChanged() override;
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
    // Read back from GL (not computed).
    void GetWorldViewMatrix(Matrix4x4f& outMatrix) override;
    const float* GetWorldMatrix() const override { return worldMatrix.GetPtr(); }
    const float* GetViewMatrix() const override { return viewMatrix.GetPtr(); }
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
    void SetMaterialProperties(const MaterialPropertyBlock&) override {}

    void SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props) override;
    bool IsShaderActive(ShaderType) const override { return false; }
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
    void DiscardContents(RenderSurfaceHandle&) override {}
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
    bool IsPositionRequiredForTexGenAny() const override { return cache.texGenPositionUnits != 0; }
    bool IsNormalRequiredForTexGenAny() const override { return cache.texGenNormalUnits != 0; }

    void ReloadResources() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override { return GetDefaultRTFormat(); }
    int GetCompatibleRTFormat(int format) const override { return format; }
    void ResetDynamicResources(int) override;

    // SetRenderTargets with its answer: false (and nothing done) when the same targets are bound.
    bool BindRenderTargets(RenderSurfaceHandle color, RenderSurfaceHandle depth, int mipLevel);
    // False while the active colour surface has a depth format (it has no colour to write).
    bool CanActiveTargetTakeColor() const;
    // The active colour surface's format; for the main framebuffer, from its channel bit depths.
    int GetActiveRenderTargetFormat() const;

    const GLES1StateCache& GetStateCache() const { return cache; }
    const std::vector<ImmediateVertexGLES>& GetImmediateVertices() const { return immediateVertices; }
    const ImmediateVertexGLES& GetImmediateCurrentVertex() const { return immediateCurrent; }
    const DeviceBlendState* GetCurrentBlendState() const { return currBlendState; }

private:
    void ApplyFrontFace();
    void ActivateTextureUnit(int unit);
    void UpdateTexGenMasks(int unit);
    void ApplyCombinerWords(TextureUnitStateGLES& unit, UInt32 colorWord, UInt32 alphaWord);
    void DisableUnit(int unit);
    // The framebuffer object render targets attach to, made on first use.
    unsigned GetFramebufferObject();
    // The framebuffer that means the screen: queried once (0 without framebuffer objects).
    unsigned GetMainFramebuffer();

    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    Matrix4x4f worldMatrix = Matrix4x4f::identity;
    Matrix4x4f projectionMatrix = Matrix4x4f::identity;
    GfxFogParams fog;
    GLES1StateCache cache;
    std::unique_ptr<DynamicGLESVBO> dynamicVBO;
    const TextureCombiners* currentCombiners = nullptr;
    const Quorsel::PropertySheet* currentProps = nullptr;

    const DeviceBlendState* currBlendState = nullptr;
    const DeviceDepthState* currDepthState = nullptr;
    const DeviceStencilState* currStencilState = nullptr;
    int currStencilRef = -1;
    const DeviceRasterState* currRasterState = nullptr;

    std::vector<ImmediateVertexGLES> immediateVertices;
    ImmediateVertexGLES immediateCurrent;
    GfxPrimitiveType immediateMode = kPrimitiveTriangles;
    // Quad q (first vertex b = 4q) as b+1, b+2, b, b+2, b+3, b, for 256 quads.
    UInt16 quadIndices[256 * 6];

    // Render targets (null: the main framebuffer). -1: the main framebuffer not yet queried.
    RenderSurfaceGLES* activeColor = nullptr;
    RenderSurfaceGLES* activeDepth = nullptr;
    int activeMipLevel = 0;
    int mainFramebuffer = -1;

    std::map<GfxBlendState, DeviceBlendStateGLES> blendStates;
    std::map<GfxDepthState, DeviceDepthStateGLES> depthStates;
    std::map<GfxStencilState, DeviceStencilStateGLES> stencilStates;
    std::map<GfxRasterState, DeviceRasterState> rasterStates;
};

// Fills the capabilities from the current OpenGL ES 1.1 context, loads the entry points and makes
// the device. Null when the context lacks an OpenGL ES 1.1 entry point.
GfxDevice* CreateGLESDevice();
