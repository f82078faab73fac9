/*
 * Implements the recording device, the test texture class and the fixture that ties them together.
 * Graphics overrides note the call and some of its arguments and then forward to the OpenGL ES 2.0
 * device, so tests see both the records and real behaviour. Compute overrides just count. The
 * fixture swaps the recorder in for the real device before the shader runtime starts, and takes
 * everything down in reverse while the recorder is still current.
 */
#include "Tests/Shaders/ShaderTestSupport.h"

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>

RecordingDevice::~RecordingDevice() = default;

// Lists and the grab counter are emptied. The last fog, colours and alpha reference keep their
// values, as do the compute counters, so a test that reads those must compare against their state
// before the calls.
void RecordingDevice::ClearRecords()
{
    calls.clear();
    textureParams.clear();
    textureBinds.clear();
    textureTransforms.clear();
    grabs = 0;
}

// Matches the whole method name and counts from the last ClearRecords.
int RecordingDevice::Count(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void RecordingDevice::SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap,
                                       int anisoLevel, bool hasMipMap, int colorSpace)
{
    // The record comes before the forwarded call, so should the base class call another recorded
    // method, the outer name stands first in calls.
    calls.push_back("SetTextureParams");
    textureParams.push_back({texture.m_ID, texDim, filter, wrap, anisoLevel, hasMipMap, colorSpace});
    GfxDeviceGLES20::SetTextureParams(texture, texDim, filter, wrap, anisoLevel, hasMipMap, colorSpace);
}

void RecordingDevice::SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias)
{
    calls.push_back("SetTexture");
    // The shader type and sampler unit are forwarded but not recorded.
    textureBinds.push_back({unit, texture.m_ID, dim, bias});
    GfxDeviceGLES20::SetTexture(shaderType, unit, samplerUnit, texture, dim, bias);
}

void RecordingDevice::SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity, const Matrix4x4f& matrix)
{
    calls.push_back("SetTextureTransform");
    textureTransforms.push_back({unit, dim, texGen, identity, matrix});
    GfxDeviceGLES20::SetTextureTransform(unit, dim, texGen, identity, matrix);
}

void RecordingDevice::SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props)
{
    calls.push_back("SetTextureCombiners");
    GfxDeviceGLES20::SetTextureCombiners(textureCombiners, props);
}

void RecordingDevice::SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props)
{
    calls.push_back("SetShaders");
    GfxDeviceGLES20::SetShaders(programs, props);
}

void RecordingDevice::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    calls.push_back("SetFFLighting");
    GfxDeviceGLES20::SetFFLighting(on, separateSpecular, colorMaterial);
}

void RecordingDevice::SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                                  const ColorRGBAf& emissive, float shininess)
{
    calls.push_back("SetMaterial");
    lastDiffuse = diffuse;
    GfxDeviceGLES20::SetMaterial(ambient, diffuse, specular, emissive, shininess);
}

void RecordingDevice::SetColor(const ColorRGBAf& color)
{
    calls.push_back("SetColor");
    lastColor = color;
    GfxDeviceGLES20::SetColor(color);
}

void RecordingDevice::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    calls.push_back("SetBlendState");
    lastAlphaRef = alphaRef;
    GfxDeviceGLES20::SetBlendState(state, alphaRef);
}

void RecordingDevice::SetDepthState(const DeviceDepthState* state)
{
    calls.push_back("SetDepthState");
    GfxDeviceGLES20::SetDepthState(state);
}

void RecordingDevice::SetRasterState(const DeviceRasterState* state)
{
    calls.push_back("SetRasterState");
    GfxDeviceGLES20::SetRasterState(state);
}

void RecordingDevice::EnableFog(const GfxFogParams& fog)
{
    calls.push_back("EnableFog");
    lastFog = fog;
    GfxDeviceGLES20::EnableFog(fog);
}

void RecordingDevice::DisableFog()
{
    calls.push_back("DisableFog");
    GfxDeviceGLES20::DisableFog();
}

void RecordingDevice::GrabIntoRenderTexture(RenderSurfaceHandle rs, RenderSurfaceHandle rd, int x, int y, int width, int height)
{
    calls.push_back("GrabIntoRenderTexture");
    ++grabs;
    GfxDeviceGLES20::GrabIntoRenderTexture(rs, rd, x, y, width, height);
}

// The compute overrides do not forward and add nothing to calls; they keep byte sizes and counts.
// GetComputeBufferData therefore leaves the destination memory as it was.
void RecordingDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t size)
{
    computeBytesSent.push_back(size);
}

void RecordingDevice::GetComputeBufferData(ComputeBufferID, void*, size_t size)
{
    computeBytesRead.push_back(size);
}

void RecordingDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, UInt32)
{
    ++computeCountCopies;
}

void RecordingDevice::DispatchComputeProgram(ComputeProgramHandle, unsigned, unsigned, unsigned)
{
    ++computeDispatches;
}

IMPLEMENT_CLASS(TestTexture)

void EnsureTextureClasses()
{
    // A static local is initialised once per process, so repeated fixtures do not register the
    // classes again. All registrations come before InitializeAllClasses, which works on the
    // registered set.
    static const bool done = [] {
        RegisterAllClasses();
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        RegisterClass_Cubemap();
        RegisterClass_Texture3D();
        RegisterClass_RenderTexture();
        RegisterClass_TestTexture();
        InitializeAllClasses();
        return true;
    }();
    (void)done;
}

TestTexture* NewTestTexture(int dimension)
{
    // Creation goes by class id, so EnsureTextureClasses must have run first; the fixture's SetUp
    // does that. The caller ends the texture with DestroyTexture.
    TestTexture* texture = static_cast<TestTexture*>(Object::CreateByClassID(CLASS_TestTexture));
    texture->dimension = dimension;
    return texture;
}

void DestroyTexture(Texture* texture)
{
    DestroySingleObject(texture);
}

void RecordingDeviceTest::SetUp()
{
    GLES20DeviceTest::SetUp();
    // When the base fixture skips the test, recorder stays null, and TearDown uses that to leave
    // out its own cleanup.
    if (IsSkipped())
        return;
    EnsureTextureClasses();
    // The real device is remembered before it is replaced, since TearDown must put it back. The
    // shader runtime starts after the swap, so its state objects are created by the recorder.
    realDevice = &GetGfxDevice();
    recorder = new RecordingDevice();
    SetGfxDevice(recorder);
    InitializeQuorsel();
    CreateTempRenderTexturePool();
}

void RecordingDeviceTest::TearDown()
{
    if (recorder != nullptr)
    {
        // Everything that holds device resources goes first, while the recorder is still installed
        // to free them.
        GetTempRenderTexturePool()->ReleaseAll();
        DestroyTempRenderTexturePool();
        // The surfaces belong to the recorder.
        RenderTexture::ReleaseAll();
        // The error shader form and the default shader hold this device's state objects.
        Shader::CleanupShaderRuntime();
        // The real device is current again before the recorder is deleted, so the global device
        // does not point at freed memory and the base TearDown finds its own device.
        SetGfxDevice(realDevice);
        delete recorder;
        recorder = nullptr;
    }
    GLES20DeviceTest::TearDown();
}
