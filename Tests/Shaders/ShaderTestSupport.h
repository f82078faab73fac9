#pragma once
// Test support for textures and the shader runtime: a recording OpenGL ES 2.0 device on the headless
// context, a concrete test texture class, and the class registry they need.

#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <string>
#include <vector>

// Records the device operations that textures and passes drive (by name, in order), then lets the
// real device carry them out.
class RecordingDevice : public GfxDeviceGLES20
{
public:
    struct TextureParams
    {
        int textureID, dimension, filter, wrap, aniso;
        bool hasMipMap;
        int colorSpace;
    };
    struct TextureBind
    {
        int unit, textureID, dimension;
        float bias;
    };
    struct TextureTransform
    {
        int unit, dimension, texGen;
        bool identity;
        Matrix4x4f matrix;
    };

    ~RecordingDevice() override;

    std::vector<std::string> calls;
    std::vector<TextureParams> textureParams;
    std::vector<TextureBind> textureBinds;
    std::vector<TextureTransform> textureTransforms;
    GfxFogParams lastFog;
    ColorRGBAf lastColor;
    ColorRGBAf lastDiffuse;
    float lastAlphaRef = -1.0f;
    int grabs = 0;

    void ClearRecords();
    int Count(const std::string& name) const;

    void SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          bool hasMipMap, int colorSpace) override;
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) override;
    void SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity, const Matrix4x4f& matrix) override;
    void SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props) override;
    void SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props) override;
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular, const ColorRGBAf& emissive,
                     float shininess) override;
    void SetColor(const ColorRGBAf& color) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    void GrabIntoRenderTexture(RenderSurfaceHandle rs, RenderSurfaceHandle rd, int x, int y, int width, int height) override;
    // Compute: the byte counts sent and read, count copies and dispatches.
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID dest, UInt32 offset) override;
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned x, unsigned y, unsigned z) override;
    std::vector<size_t> computeBytesSent;
    std::vector<size_t> computeBytesRead;
    int computeCountCopies = 0;
    int computeDispatches = 0;
};

enum TestClassIDs
{
    CLASS_TestTexture = 200,
};

// A two-dimensional (or any dimension) texture that counts its reloads.
class TestTexture : public Texture
{
    REGISTER_DERIVED_CLASS(TestTexture, Texture)
public:
    TestTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

    int GetDimension() const override { return dimension; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    bool HasMipMap() const override { return mipMap; }
    int CountMipmaps() const override { return 1; }
    void ReloadToGfxDevice() override { ++reloads; }

    int dimension = kTexDim2D;
    int width = 64;
    int height = 32;
    bool mipMap = false;
    int reloads = 0;
};

// Registers the engine's classes with Texture, the two-dimensional, cube and volume textures,
// RenderTexture and TestTexture (once per process).
void EnsureTextureClasses();
TestTexture* NewTestTexture(int dimension = kTexDim2D);
void DestroyTexture(Texture* texture);

// Each test gets a fresh headless device with a recording device installed in its place, the class
// registry, and a started shader runtime (cleaned up afterwards).
class RecordingDeviceTest : public GLES20DeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    RecordingDevice& Recorder() { return *recorder; }

    RecordingDevice* recorder = nullptr;

private:
    GfxDevice* realDevice = nullptr;
};
