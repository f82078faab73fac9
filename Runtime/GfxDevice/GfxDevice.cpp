/*
 * Supplies the parts of the drawing interface that need no graphics library, and holds the pointer
 * to the installed device. Property-bound values are resolved here and handed to virtual setters
 * that concrete devices implement. A device is constructed, installed with SetGfxDevice, reached
 * through the global getters and finally removed by DestroyGfxDevice. GfxFrameScope brackets
 * rendering with a frame, and the free functions at the end convert projections and depth bits.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ListElement.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>

bool gTextureStageCaching = false;

namespace
{
// SetGfxDevice only stores this pointer and does not delete a device installed before;
// DestroyGfxDevice is what deletes it.
GfxDevice* gGfxDevice = nullptr;

// Texture identifiers start after 10, so the first is 11.
std::atomic<int> gTextureIDCounter{10};
std::atomic<int> gComputeBufferIDCounter{0};
} // namespace

GfxDevice::GfxDevice()
{
    // GetBuiltinParamIndices dereferences these pointers without a check, so each stage needs a
    // table even before a program is bound.
    for (const BuiltinShaderParamIndices*& table : activeBuiltinTables)
        table = &nullBuiltinTable;
    OnCreate();
}

GfxDevice::~GfxDevice()
{
    ILVAR_FREE(kMemBatchedGeometry, staticBatchIndices);
    for (SkinJobEntry* block : skinJobBlocks)
        ILVAR_FREE(kMemDynamicArray, block);
    if (vertexBuffers != nullptr)
    {
        // Each removal makes the head's next element the following one, so the loop ends when the
        // head points at itself. The buffers outlive this unlinking; only the head is deleted.
        while (vertexBuffers->GetNext() != vertexBuffers)
            vertexBuffers->GetNext()->RemoveFromList();
        vertexBuffers->RemoveFromList();
        delete vertexBuffers;
    }
}

void GfxDevice::OnCreate()
{
    stats.ResetDraw();
    savedStats.ResetDraw();
    activeRenderTexture = nullptr;
    insideFrame = false;
    for (const BuiltinShaderParamIndices*& table : activeBuiltinTables)
        table = &nullBuiltinTable;
    // This function runs again from derived constructors, so the head is made only once. A second
    // one would leak the first and lose the buffers linked to it.
    if (vertexBuffers == nullptr)
    {
        vertexBuffers = new ListElement();
        vertexBuffers->MakeListHead();
    }
}

void GfxDevice::RegisterVBO(VBO* vbo)
{
    // Inserting before the head of a circular list appends at its end, so the list keeps
    // registration order.
    vbo->InsertBefore(vertexBuffers);
}

void GfxDevice::UnregisterVBO(VBO* vbo)
{
    vbo->RemoveFromList();
}

void GfxDevice::SetWorldMatrixWithType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // The low two bits carry the scale kind and a separate flag the mirroring. A type of 2 with
    // the mirror flag gives mode 2 and backface true. Both are sent with each matrix, so a
    // mirrored object's winding does not carry over to the next one.
    SetNormalizationBackface(transformType & 3, (transformType & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::SetBlendStateFromProperty(const DeviceBlendState* state, const FloatVal& alphaRef, const Quorsel::PropertySheet* props)
{
    SetBlendState(state, alphaRef.Get(props));
}

void GfxDevice::SetMaterialFromProperties(const VectorVal& ambient, const VectorVal& diffuse, const VectorVal& specular,
                                          const VectorVal& emissive, const FloatVal& shininess, const Quorsel::PropertySheet* props)
{
    SetMaterial(ambient.GetColor(props), diffuse.GetColor(props), specular.GetColor(props), emissive.GetColor(props), shininess.Get(props));
}

void GfxDevice::SetColorFromProperty(const VectorVal& color, const Quorsel::PropertySheet* props)
{
    SetColor(color.GetColor(props));
}

void GfxDevice::EnableFogFromProperties(int mode, const FloatVal& start, const FloatVal& end, const FloatVal& density,
                                        const VectorVal& color, const Quorsel::PropertySheet* props)
{
    // Resolving everything into a plain structure first means EnableFog implementations never see
    // property sheets.
    GfxFogParams fog;
    fog.mode = mode;
    fog.color = color.GetColor(props);
    fog.start = start.Get(props);
    fog.end = end.Get(props);
    fog.density = density.Get(props);
    EnableFog(fog);
}

void GfxDevice::SetInverseScale(float invScale)
{
    builtinParams.SetInstanceVectorParam(Vector4f(0.0f, 0.0f, 0.0f, invScale));
}

GpuProgram* GfxDevice::CreateGpuProgram(Quorsel::SubProgram* subprogram, const std::string& source, ShaderErrors& errors, bool deferBuild)
{
    // The leading "::" selects the free factory function; without it the lookup would find this
    // member, which hides that function and takes different arguments.
    return ::CreateGpuProgram(rendererType, subprogram, source, errors, deferBuild);
}

void GfxDevice::AddBatchingStats(int batchedTris, int batchedVerts, int batchedCalls)
{
    stats.AddBatch(batchedTris, batchedVerts, batchedCalls);
}

void GfxDevice::SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                                          int mipLevel, int face, UInt32)
{
    SetRenderTargets(count, colorHandles, depthHandle, mipLevel, face);
}

bool GfxDevice::IsRenderTargetSizeSupported(int width, int height) const
{
    return width <= gGraphicsCaps.maxRenderTextureSize && height <= gGraphicsCaps.maxRenderTextureSize;
}

TextureID GfxDevice::CreateTextureID()
{
    // fetch_add answers the value before the addition, so 1 is added again: a counter at 10
    // becomes 11 and 11 is returned. Concurrent callers each get a different number.
    return TextureID(gTextureIDCounter.fetch_add(1, std::memory_order_acq_rel) + 1);
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    return gComputeBufferIDCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void GfxDevice::ResetFrameStats()
{
    stats.ResetDraw();
}

void GfxDevice::BeginFrameStats()
{
    stats.BeginFrameTimer(GetTimeSinceStartup());
}

void GfxDevice::EndFrameStats()
{
    stats.EndFrameTimer(GetTimeSinceStartup());
}

void GfxDevice::SaveStats()
{
    // There is a single saved copy, so a second save before a restore overwrites the first; save
    // and restore pairs cannot be nested.
    savedStats.CopyFrom(stats);
}

void GfxDevice::RestoreStats()
{
    stats.CopyFrom(savedStats);
}

GfxDevice& GetGfxDevice()
{
    Assert(gGfxDevice != nullptr);
    return *gGfxDevice;
}

GfxDevice& GetUncheckedGfxDevice()
{
    // Unlike the other two getters this one does not assert, so the caller must already know that
    // a device is installed.
    return *gGfxDevice;
}

GfxDevice& GetRealGfxDevice()
{
    Assert(gGfxDevice != nullptr);
    return *gGfxDevice;
}

bool IsGfxDevice()
{
    return gGfxDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    gGfxDevice = device;
}

void DestroyGfxDevice()
{
    // Render textures let go of their surfaces while the device that made them still exists.
    if (gGfxDevice != nullptr)
        RenderTexture::ReleaseAll();
    GfxDevice* device = gGfxDevice;
    // Cleared before the delete, so IsGfxDevice already answers false for code that runs during
    // destruction. With no device installed, deleting null does nothing.
    gGfxDevice = nullptr;
    delete device;
}

GfxFrameScope::GfxFrameScope()
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        // Set whatever IsValidState answers next, so the destructor ends the frame even when it
        // turned out invalid. A scope nested in a begun frame leaves this false and does not end
        // the outer frame.
        begunHere = true;
        valid = device.IsValidState();
    }
}

GfxFrameScope::~GfxFrameScope()
{
    if (begunHere)
        GetGfxDevice().EndFrame();
}

Matrix4x4f GetGPUProjectionMatrix(const Matrix4x4f& matrix, bool bottomLeftOrigin, bool renderIntoTexture)
{
    Matrix4x4f result = matrix;
    if (bottomLeftOrigin)
        return result;
    for (int column = 0; column < 4; ++column)
    {
        if (renderIntoTexture)
            result.Get(1, column) = -result.Get(1, column);
        // Maps clip depth from -w..w to 0..w: z = -w gives 0, and z = w gives w. Row 3 is only
        // read, so the columns can be changed in place.
        result.Get(2, column) = result.Get(2, column) * 0.5f + result.Get(3, column) * 0.5f;
    }
    return result;
}

int GetDepthFormatFromBits(int bits)
{
    if (bits <= 0)
        return kDepthFormatNone;
    // Requests are rounded up to a format: 1 to 16 bits give the 16-bit one and 17 gives the
    // 24-bit one. Larger requests, such as 32, also end at 24.
    if (bits <= 16)
        return kDepthFormat16;
    return kDepthFormat24;
}

// For a triangle list this allows 49152 / 3 = 16384 triangles. The device's static batch index
// memory is sized for the same count, so the two must change together.
int GetStaticBatchIndexCapacity()
{
    // Indices of one static batch draw: three quarters of the 16-bit index range.
    return 49152;
}
