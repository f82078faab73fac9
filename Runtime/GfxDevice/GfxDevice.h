#pragma once
// The one interface through which the engine draws. Exactly one device exists after start-up
// (GetGfxDevice). The base holds what every device shares: the built-in shader parameter store, the
// built-in location table of the active program, frame statistics, the frame flag and the list of
// live vertex buffers. Everything that talks to the graphics library is a virtual operation.
//
// Main thread only, except CreateTextureID and CreateComputeBufferID (atomic counters: textures may be
// created while the loading thread integrates assets).
//
// Matrices are column-major and handed to the library untransposed; the matrix getters answer
// the 16 floats.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DynamicVBO;
class GpuProgram;
class ImageReference;
class ListElement;
class MaterialPropertyBlock;
class RenderTexture;
class ShaderErrors;
class VBO;
struct FloatVal;
struct IndexUploadData;
struct SkinMeshInfo;
struct VectorVal;
struct VertexUploadData;

typedef intptr_t ComputeProgramHandle;
typedef intptr_t ConstantBufferHandle;

class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;
    // Unlinks (without destroying) every vertex buffer still in the list.
    virtual ~GfxDevice();

    // Forget every cached library state so that the next set of each state reaches the library.
    virtual void InvalidateState() = 0;
    // Material values changed between pass set-ups (a renderer's property block was applied): a
    // device that caches per-pass state built from them forgets it.
    virtual void NotifyPropertiesChanged() {}
    // Callers clamp the count to -1..10; no device acts on it.
    virtual void SetMaxBufferedFrames(int count) { maxBufferedFrames = count; }
    // Flags: kGfxClearColor, kGfxClearDepth, kGfxClearStencil.
    virtual void Clear(UInt32 clearFlags, const ColorRGBAf& color, float depth, int stencil) = 0;
    // Whether the bound render target is upside down relative to the screen.
    virtual void SetAuxiliaryFlag(bool flag) = 0;
    virtual bool GetAuxiliaryFlag() const = 0;

    // Equal descriptors give the same state object; it lives as long as the device.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;

    // The ...FromProperty/ies operations resolve bound values against the sheet (then the global
    // sheet, the built-in values and a fixed default) and pass the results on.
    virtual void SetBlendStateFromProperty(const DeviceBlendState* state, const FloatVal& alphaRef,
                                           const Quorsel::PropertySheet* props);
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    // A user request to flip which winding is front-facing (combined with the mirror bit of the
    // world transform).
    virtual void SetInvertedFrontFace(bool flip) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // SetWorldMatrix, then SetNormalizationBackface(type & 3, type has the mirror bit).
    virtual void SetWorldMatrixWithType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    // Also resets the world matrix to identity.
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    // View times world.
    virtual void GetWorldViewMatrix(Matrix4x4f& outMatrix) = 0;
    virtual const float* GetWorldMatrix() const = 0;
    virtual const float* GetViewMatrix() const = 0;
    virtual const float* GetProjectionMatrix() const = 0;
    // The projection as the library receives it.
    virtual const float* GetDeviceProjectionMatrix() const = 0;
    // Sets "ilvar_Scale" to (0, 0, 0, invScale).
    virtual void SetInverseScale(float invScale);
    // mode: the scale kind of the world transform (0 none, 1 uniform, 2 non-uniform).
    virtual void SetNormalizationBackface(int mode, bool backface) = 0;
    virtual void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) = 0;
    virtual void SetMaterialFromProperties(const VectorVal& ambient, const VectorVal& diffuse, const VectorVal& specular,
                                           const VectorVal& emissive, const FloatVal& shininess, const Quorsel::PropertySheet* props);
    virtual void SetMaterial(const ColorRGBAf& ambient, const ColorRGBAf& diffuse, const ColorRGBAf& specular,
                             const ColorRGBAf& emissive, float shininess) = 0;
    virtual void SetColorFromProperty(const VectorVal& color, const Quorsel::PropertySheet* props);
    // The constant vertex colour of fixed-function drawing.
    virtual void SetColor(const ColorRGBAf& color) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void GetViewport(int outValues[4]) const = 0;
    // Enables the scissor test.
    virtual void SetScissorRect(int x, int y, int width, int height) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int outValues[4]) const = 0;

    // Null when the device cannot run that many stages (callers fall back).
    virtual TextureCombiners* CreateTextureCombiners(int count, const Quorsel::TextureBinding* texEnvs,
                                                     const Quorsel::PropertySheet* props, bool hasVertexColorOrLighting,
                                                     bool usesAddSpecular) = 0;
    // Frees the set and clears the pointer.
    virtual void DeleteTextureCombiners(TextureCombiners*& textureCombiners) = 0;
    // Binds the stage textures and combiner state for fixed-function drawing.
    virtual void SetTextureCombiners(TextureCombiners* textureCombiners, const Quorsel::PropertySheet* props) = 0;
    virtual void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dim, float bias) = 0;
    virtual void SetTextureParams(TextureID texture, TextureDimension texDim, TextureFilterMode filter, TextureWrapMode wrap,
                                  int anisoLevel, bool hasMipMap, int colorSpace) = 0;
    virtual void SetTextureTransform(int unit, TextureDimension dim, TexGenMode texGen, bool identity, const Matrix4x4f& matrix) = 0;
    // Per-draw property overrides, applied and cleared by the next BeforeDrawCall.
    virtual void SetMaterialProperties(const MaterialPropertyBlock& block) = 0;

    // The program object for a program text (see GpuProgram.h); compile problems go to `errors`.
    // With `deferBuild` a program that compiles links on its first use.
    virtual GpuProgram* CreateGpuProgram(Quorsel::SubProgram* subprogram, const std::string& source, ShaderErrors& errors, bool deferBuild);
    // Programs indexed by shader type (null entries for stages without one).
    virtual void SetShaders(GpuProgram* const programs[kShaderTypeCount], const Quorsel::PropertySheet* props) = 0;
    virtual bool IsShaderActive(ShaderType type) const = 0;
    // Destroys and frees a program object.
    virtual void DestroySubProgram(GpuProgram* program) = 0;
    virtual void ExtensionSlotA(int) {}

    // Lights from that index on are off.
    virtual void DisableLights(int startLight) = 0;
    virtual void SetLight(int light, const GfxVertexLight& data) = 0;
    virtual void SetAmbient(const ColorRGBAf& ambient) = 0;
    virtual void EnableFogFromProperties(int mode, const FloatVal& start, const FloatVal& end, const FloatVal& density,
                                         const VectorVal& color, const Quorsel::PropertySheet* props);
    virtual void EnableFog(const GfxFogParams& fog) = 0;
    virtual void DisableFog() = 0;

    // The buffer joins the device's list of live buffers.
    virtual VBO* CreateVBO() = 0;
    virtual void DeleteVBO(VBO* vbo) = 0;
    // Made on first use.
    virtual DynamicVBO& GetDynamicVBO() = 0;

    // Skinning jobs, one group per frame. BeginSkinning opens the scheduler group for that many
    // jobs (when no group is free, the frame's jobs run on the calling thread). SkinMesh copies the
    // description; with a destination it maps the buffer's stream 0 and points the copy's output at
    // it, and answers false (after cleaning the description up) when the buffer cannot be mapped.
    // EndSkinning waits for the group, then unmaps each destination and cleans up each description
    // in submission order. Main thread; the jobs run on worker threads until EndSkinning.
    virtual void BeginSkinning(int expectedJobCount);
    virtual bool SkinMesh(const SkinMeshInfo& info, VBO* destination);
    virtual void EndSkinning();

    // Static batching: meshes whose vertices share one buffer drawn with one indexed draw of their
    // gathered indices (triangle strips joined into one strip). A mesh whose indices would pass the
    // static-batch capacity is left out (logged once per batch). The Mesh calls answer the number of
    // meshes in the batch so far. `sourceChannels` (the meshes' uploaded channels) is informational:
    // the draw binds what `channels` binds.
    virtual void BeginStaticBatching(const ChannelAssigns& channels, GfxPrimitiveType topology);
    virtual int StaticBatchMesh(UInt32 firstVertex, UInt32 vertexCount, const IndexUploadData& indices, UInt32 firstIndexByte,
                                UInt32 indexCount);
    virtual void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, UInt32 sourceChannels);
    // Dynamic batching: small meshes transformed on the CPU into one chunk of the dynamic buffer
    // (the channels of the mask, packed) and drawn once with an identity world matrix. A mesh that
    // would pass the vertices or indices reserved is left out (logged once per batch); when no chunk
    // could be had the whole batch draws and counts nothing.
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices,
                                      GfxPrimitiveType topology);
    virtual int DynamicBatchMesh(const Matrix4x4f& matrix, const VertexUploadData& vertices, UInt32 firstVertex, UInt32 vertexCount,
                                 const IndexUploadData& indices, UInt32 firstIndexByte, UInt32 indexCount);
    virtual void EndDynamicBatching(int transformType);

    // Counts one batch and adds the three numbers.
    virtual void AddBatchingStats(int batchedTris, int batchedVerts, int batchedCalls);

    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID textureID, int width, int height, int volumeDepth,
                                                         TextureDimension dim, int format, UInt32 createFlags) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID textureID, int width, int height, TextureDimension dim,
                                                         int depthFormat, UInt32 createFlags) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle& rs) = 0;
    virtual void SetRenderTargets(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle, int mipLevel, int face) = 0;
    // Forwards everything but the flags to SetRenderTargets.
    virtual void SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                                           int mipLevel, int face, UInt32 flags);
    // Marks the surface's contents as not needed.
    virtual void DiscardContents(RenderSurfaceHandle& rs) = 0;
    virtual void ExtensionSlotB(RenderSurfaceHandle) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual void GetRenderSurfaceSize(RenderSurfaceHandle rs, int& outWidth, int& outHeight) = 0;
    // True when both sides are at most the capabilities' maximum render-texture size.
    virtual bool IsRenderTargetSizeSupported(int width, int height) const;
    virtual void SetSurfaceFlags(RenderSurfaceHandle rs, UInt32 flags, UInt32 keepFlags) = 0;

    // A new identifier from the process-wide counter (atomic; any thread).
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID) {}
    // uploadFlags: 1 create anew rather than update, 2 from the texture's initialisation flags.
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const UInt8* srcData, int srcSize, int width,
                                 int height, int format, int mipCount, UInt32 uploadFlags, int skipMipLevels, int usageMode,
                                 int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const UInt8* srcData, int srcSize, int mipLevel, int x, int y,
                                        int width, int height, int format, int colorSpace) = 0;
    // faceDataSize: distance between faces in the data; size: the edge length.
    virtual void UploadTextureCube(TextureID texture, const UInt8* srcData, int srcSize, int faceDataSize, int size, int format,
                                   int mipCount, UInt32 uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const UInt8* srcData, int srcSize, int width, int height, int depth,
                                 int format, int mipCount, UInt32 uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;

    // Asked at the start of every frame; on false the frame loop presents a begun frame first.
    virtual bool KeepsPendingFrame() const = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    // False means the device is lost and the frame is skipped.
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void ExtensionSlotC(int) {}
    virtual bool ExtensionSlotD() { return true; }
    // Waits until the library has finished all commands.
    virtual void FinishRendering() = 0;
    // Batching and skinning store these with the mesh.
    virtual int GetFrameTokenA() const { return 0; }
    virtual int GetFrameTokenB() const { return 0; }
    virtual void UseFrameToken(int) {}
    virtual void ExtensionSlotE(int) {}
    virtual void ExtensionSlotF(int) {}

    virtual void ImmediateVertex(float x, float y, float z) = 0;
    virtual void ImmediateNormal(float x, float y, float z) = 0;
    virtual void ImmediateColor(float r, float g, float b, float a) = 0;
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void ImmediateTexCoord(int unit, float x, float y, float z) = 0;
    // Primitive types 0-3.
    virtual void ImmediateBegin(GfxPrimitiveType type) = 0;
    // Draws what was gathered.
    virtual void ImmediateEnd() = 0;

    // Reads RGBA bytes of the current target, rows bottom-up.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, UInt8* rgba32) = 0;
    // Copies the rectangle of the current target into the image at (destX, destY), converting to its
    // format; true when pixels were read.
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle rs, RenderSurfaceHandle rd, int x, int y, int width, int height) = 0;

    // Flushes pending state; called right before every draw.
    virtual void BeforeDrawCall(bool immediateMode) = 0;
    virtual void ExtensionSlotG(int) {}
    virtual bool IsPositionRequiredForTexGen(int unit) const = 0;
    virtual bool IsNormalRequiredForTexGen(int unit) const = 0;
    virtual bool IsPositionRequiredForTexGenAny() const = 0;
    virtual bool IsNormalRequiredForTexGenAny() const = 0;
    virtual void ExtensionSlotH(int) {}

    // Zeroes the draw counters of the live statistics.
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    // Adds the time since BeginFrameStats to the accumulated time.
    virtual void EndFrameStats();
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void ExtensionSlotI(int) {}

    // Rebuilds every library object after a context change.
    virtual void ReloadResources() = 0;
    virtual int GetDefaultRTFormat() const { return kRTFormatARGB32; }
    virtual int GetDefaultHDRRTFormat() const { return kRTFormatARGBHalf; }
    virtual int ExtensionSlotJ() const { return 0; }
    virtual int GetCompatibleRTFormat(int) const { return kRTFormatARGB32; }
    // The native-plugin rendering hook.
    virtual void IssuePluginEvent(int) {}

    // Compute: nothing here runs compute programs.
    virtual void SetComputeBufferData(ComputeBufferID, const void*, size_t) {}
    virtual void GetComputeBufferData(ComputeBufferID, void*, size_t) {}
    virtual void CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, UInt32) {}
    virtual void SetRandomWriteTargetTexture(int, TextureID) {}
    virtual void SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
    virtual void ClearRandomWriteTargets() {}
    virtual ComputeProgramHandle CreateComputeProgram(const UInt8*, size_t) { return 0; }
    virtual void DestroyComputeProgram(ComputeProgramHandle&) {}
    virtual void CreateComputeConstantBuffers(unsigned, const UInt32*, ConstantBufferHandle*) {}
    virtual void DestroyComputeConstantBuffers(unsigned, ConstantBufferHandle*) {}
    virtual void CreateComputeBuffer(ComputeBufferID, size_t, size_t, UInt32) {}
    virtual void DestroyComputeBuffer(ComputeBufferID) {}
    virtual void UpdateComputeConstantBuffers(unsigned, ConstantBufferHandle*, UInt32, size_t, const UInt8*, const UInt32*,
                                              const UInt32*, const int*) {}
    virtual void UpdateComputeResources(unsigned, const TextureID*, const int*, unsigned, const unsigned*, unsigned,
                                        const ComputeBufferID*, const int*, unsigned, const ComputeBufferID*, const TextureID*,
                                        const UInt32*) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle, unsigned, unsigned, unsigned) {}
    virtual void DrawNullGeometry(GfxPrimitiveType, int, int) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, UInt32) {}
    virtual void ResetDynamicResources(int) {}

    // A new compute buffer identifier from the second process-wide counter (atomic; any thread).
    static ComputeBufferID CreateComputeBufferID();

    // The renderers' name for GetStaticBatchIndexCapacity.
    int GetMaxStaticBatchIndices() const;

    int GetRenderer() const { return rendererType; }
    bool UsesBottomLeftOrigin() const { return bottomLeftOrigin; }
    bool UsesHalfTexelOffset() const { return halfTexelOffset; }
    bool IsInsideFrame() const { return insideFrame; }
    void SetInsideFrame(bool value) { insideFrame = value; }
    int GetMaxBufferedFrames() const { return maxBufferedFrames; }
    RenderTexture* GetActiveRenderTexture() const { return activeRenderTexture; }
    void SetActiveRenderTexture(RenderTexture* rt) { activeRenderTexture = rt; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return builtinParams; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return builtinParams; }
    // The built-in location table of the program bound for a stage (never null).
    const BuiltinShaderParamIndices& GetBuiltinParamIndices(ShaderType type) const { return *activeBuiltinTables[type]; }

    GfxDeviceStats& GetFrameStats() { return stats; }
    const GfxDeviceStats& GetFrameStats() const { return stats; }
    const GfxDeviceStats& GetSavedStats() const { return savedStats; }

    // The head of the circular list of live vertex buffers (CreateVBO links, DeleteVBO unlinks).
    ListElement& GetVertexBufferList() { return *vertexBuffers; }

protected:
    // The second construction phase, which derived constructors run again after setting up their
    // own state: zero the draw counters, clear the active render texture and the frame flag, point
    // every stage at the null location table and start an empty vertex buffer list.
    void OnCreate();
    void RegisterVBO(VBO* vbo);
    void UnregisterVBO(VBO* vbo);

    BuiltinShaderParamValues builtinParams;
    GfxDeviceStats stats;
    GfxDeviceStats savedStats;
    bool insideFrame = false;
    RenderTexture* activeRenderTexture = nullptr;
    int rendererType = 0;
    bool bottomLeftOrigin = true;
    bool halfTexelOffset = false;
    const BuiltinShaderParamIndices* activeBuiltinTables[kShaderTypeCount];
    BuiltinShaderParamIndices nullBuiltinTable;
    int maxBufferedFrames = 1;
    ListElement* vertexBuffers = nullptr;

private:
    struct StaticBatch
    {
        ChannelAssigns channels;
        UInt64 startTime = 0; // nanoseconds
        UInt32 indexCount = 0;
        UInt32 vertexTotal = 0;
        int meshCount = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        UInt32 lowestVertex = 0xFFFFFFFFu;
        UInt32 highestVertexEnd = 0;
        bool overflowLogged = false;
    };
    struct DynamicBatch
    {
        UInt64 startTime = 0; // nanoseconds
        ChannelAssigns channels;
        UInt32 channelMask = 0;
        UInt32 maxVertices = 0;
        UInt32 maxIndices = 0;
        UInt32 stride = 0; // bytes per chunk vertex
        UInt32 vertexCount = 0;
        UInt32 indexCount = 0;
        int meshCount = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        bool chunkAcquired = false; // false: the batch draws and counts nothing
        UInt8* vertices = nullptr;  // the chunk's memory
        UInt16* indices = nullptr;
        bool overflowLogged = false;
        // The vertex data the last mesh came from and where its channels lie: the next mesh of
        // the same data (a batch is mostly one mesh many times) takes them as they are.
        bool sourceKnown = false;
        VertexUploadData sourceLayout;
        BatchVertexSource source;
    };
    struct SkinJobEntry;

    void CountBatch(UInt64 startTime, UInt32 indexCount, GfxPrimitiveType topology, UInt32 vertexCount, int meshCount);
    SkinJobEntry& AppendSkinJobEntry();

    // 49152 indices, 32-byte aligned, made by the first static batch and kept with the device.
    UInt16* staticBatchIndices = nullptr;
    StaticBatch staticBatch;
    DynamicBatch dynamicBatch;
    // The job list: blocks whose entries keep their addresses while jobs run; cleared, not freed,
    // after every frame.
    std::vector<SkinJobEntry*> skinJobBlocks;
    size_t skinJobCount = 0;
    int skinJobGroup = -1;
    int skinJobsReserved = 0;
    int skinJobsSubmitted = 0;
};

// The installed device. Callers must know one is installed (IsGfxDevice).
GfxDevice& GetGfxDevice();
// Set by the vertex-lit render loop while it draws consecutive passes and cleared around its
// per-queue callbacks: while it is set, a fixed-function device may skip re-applying a texture
// combiner set and property sheet that are already the current ones.
extern bool gTextureStageCaching;
// The same object, for the texture constructors.
GfxDevice& GetUncheckedGfxDevice();
// The same object, for the GPU program factory and texture stage application.
GfxDevice& GetRealGfxDevice();
bool IsGfxDevice();
// Installs the device (once, by device creation; null is allowed and means "none").
void SetGfxDevice(GfxDevice* device);
// Uninstalls and destroys the device (engine shutdown, tests).
void DestroyGfxDevice();

// Begins a frame for its scope when none is begun, and ends it again; cameras render in one.
class GfxFrameScope
{
public:
    GfxFrameScope();
    ~GfxFrameScope();
    GfxFrameScope(const GfxFrameScope&) = delete;
    GfxFrameScope& operator=(const GfxFrameScope&) = delete;
    // IsValidState of the frame this scope began; true when a frame was already begun.
    bool IsValid() const { return valid; }

private:
    bool begunHere = false;
    bool valid = true;
};

// The projection the library needs: unchanged when `bottomLeftOrigin` is set; otherwise, rendering
// into a texture, the second row is negated; then the third row becomes half the third plus half
// the fourth.
Matrix4x4f GetGPUProjectionMatrix(const Matrix4x4f& matrix, bool bottomLeftOrigin, bool renderIntoTexture);

// 0 (no depth buffer) for 0 or fewer bits, 1 (16-bit) up to 16 bits, else 2 (24-bit).
int GetDepthFormatFromBits(int bits);

// Indices a static batch may hold.
int GetStaticBatchIndexCapacity();
