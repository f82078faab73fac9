#pragma once
// Memory labels and the engine's allocation entry points. Every engine allocation names a label;
// the memory manager maps labels to allocators and gives every block at least 16-byte alignment.
// A block is freed with the label it was allocated under. Any thread may call these.

#include <cstddef>
#include <cstdint>

typedef int32_t MemLabel;
// The name the object base uses for a label (the same type).
typedef MemLabel MemLabelIdentifier;

// The 86 area labels, in label order (0 "Default" to 85 "PS3DelayedRelease").
#define ILVAR_AREA_MEM_LABELS(X)                                                                             \
    X(Default) X(Permanent) X(NewDelete) X(MallocFree) X(Thread) X(PVS) X(Manager) X(DynamicGeometry)       \
    X(VertexData) X(ImmediateGeometry) X(Geometry) X(BatchedGeometry) X(Particles) X(Texture) X(Shader)      \
    X(TextureCache) X(GfxDevice) X(GfxThread) X(Animation) X(Audio) X(AudioData) X(AudioProcessing) X(FMOD)  \
    X(Font) X(Physics) X(Serialization) X(IO) X(IO2) X(ThreadStack) X(TextAsset) X(GarbageCollector) X(GLib) \
    X(GLibImage) X(Mono) X(MonoCode) X(BaseObject) X(Resource) X(Renderer) X(Transform) X(File)              \
    X(TempOverflow) X(Network) X(WebCam) X(Profiler) X(MemoryProfiler) X(MemoryProfilerString) X(Skinning)   \
    X(Terrain) X(Shadow) X(STL) X(String) X(StaticString) X(DynamicArray) X(UTF16String) X(Utility) X(Curl)  \
    X(PoolAlloc) X(Navigation) X(AssetServerCache) X(TypeTree) X(ScriptManager) X(Substance) X(EditorGui)    \
    X(EditorUtility) X(VersionControl) X(UndoBuffer) X(AssetDatabase) X(PreviewImage) X(FBXImporter)         \
    X(WiiDefault1) X(WiiDefault2) X(WiiRVLAux1) X(WiiRVLAux2) X(WiiRenderTexture) X(WiiStrapReminder)        \
    X(WiiHBM) X(WiiMovie) X(WiiInput) X(WiiNand) X(WiiVI) X(WiiSkinning) X(WiiPThreads) X(PS3VideoMemory)   \
    X(PS3RingBuffers) X(PS3RSXBuffers) X(PS3DelayedRelease)

// kMem<Name> for the area labels; kMem<Name>Temp = 87 + kMem<Name> for their temporary twins, which
// come from the calling thread's last-in-first-out stack allocator.
enum MemLabelValue : MemLabel
{
#define ILVAR_MEM_LABEL_ENUM(name) kMem##name,
    ILVAR_AREA_MEM_LABELS(ILVAR_MEM_LABEL_ENUM)
#undef ILVAR_MEM_LABEL_ENUM
    kMemAreaLabelCount,
    kMemLabelSeperator = kMemAreaLabelCount,
    kMemFirstTempLabel,
#define ILVAR_MEM_LABEL_TEMP_ENUM(name) kMem##name##Temp = kMemFirstTempLabel + kMem##name,
    ILVAR_AREA_MEM_LABELS(ILVAR_MEM_LABEL_TEMP_ENUM)
#undef ILVAR_MEM_LABEL_TEMP_ENUM
    kMemLabelCount = kMemFirstTempLabel + kMemAreaLabelCount,
};
static_assert(kMemAreaLabelCount == 86 && kMemLabelSeperator == 86 && kMemLabelCount == 173);
static_assert(kMemNewDelete == 2 && kMemTempOverflow == 40 && kMemStaticString == 51 && kMemDefaultTemp == 87);

// The label's name as the reports print it; "Custom" for labels above 172.
const char* GetMemLabelName(MemLabel label);

// Options of the allocation entry points. Bit 0: a failed allocation returns null without the
// out-of-memory report. No other bit is read.
enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

// Sizes of 2^31 bytes or more are refused with the out-of-memory report: every allocator keeps a
// block's size in a 32-bit header word as (size << 1) | flag.
constexpr size_t kMaxAllocationSize = 0x7FFFFFFF;
// Larger alignments are refused the same way; 2^30 keeps size + alignment + header far from
// overflowing.
constexpr size_t kMaxAllocationAlignment = size_t(1) << 30;

// Alignment 16. The flag (0 or 1) has no effect.
void* MallocWithLabel(size_t size, MemLabel label, int flag, const char* file, int line);
void* MallocAlignedWithLabel(size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
// count * elementSize bytes, zero-filled; a product that overflows is out of memory.
void* CallocWithLabel(size_t count, size_t elementSize, size_t alignment, MemLabel label, int options, const char* file, int line);
// A null pointer allocates. A failure leaves the old block allocated and unchanged.
void* ReallocWithLabel(void* pointer, size_t size, size_t alignment, MemLabel label, int options, const char* file, int line);
// Null does nothing.
void FreeWithLabel(void* pointer, MemLabel label);

#define ILVAR_MALLOC(label, size) MallocWithLabel((size), (label), 1, "", __LINE__)
#define ILVAR_MALLOC_ALIGNED(label, size, alignment) MallocAlignedWithLabel((size), (alignment), (label), 0, "", __LINE__)
#define ILVAR_CALLOC(label, count, size) CallocWithLabel((count), (size), 16, (label), 0, "", __LINE__)
#define ILVAR_REALLOC(label, pointer, size) ReallocWithLabel((pointer), (size), 16, (label), 0, "", __LINE__)
#define ILVAR_FREE(label, pointer) FreeWithLabel((pointer), (label))
