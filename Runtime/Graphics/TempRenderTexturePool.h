#pragma once
// Render textures borrowed for a few draws at a time (image effects, grab passes, scripts'
// temporary textures). A released texture is kept for reuse by a matching request and destroyed once
// it has stayed unused for 16 frames. Textures are named by instance ID, so one destroyed by someone
// else is skipped. One pool for the process, made at start-up. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <list>
#include <memory>
#include <set>

class MemoryPool;
class RenderTexture;

// Node allocation from a fixed-size pool made with the first node's size.
template<class T>
class PooledNodeAllocator
{
public:
    typedef T value_type;
    explicit PooledNodeAllocator(std::shared_ptr<MemoryPool*> pool) : m_Pool(std::move(pool)) {}
    template<class U>
    PooledNodeAllocator(const PooledNodeAllocator<U>& other) : m_Pool(other.m_Pool) {}

    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    template<class U>
    bool operator==(const PooledNodeAllocator<U>& other) const { return m_Pool == other.m_Pool; }
    template<class U>
    bool operator!=(const PooledNodeAllocator<U>& other) const { return m_Pool != other.m_Pool; }

    std::shared_ptr<MemoryPool*> m_Pool;
};

class TempRenderTexturePool
{
public:
    // GetTempBuffer flags.
    enum
    {
        kCubemap = 1,
        kScriptOwned = 2, // handed to a script: contents discarded on reuse
        kDepthHint = 4,
    };
    // Read-write modes.
    enum
    {
        kReadWriteDefault = 0,
        kReadWriteLinear = 1,
        kReadWriteSRGB = 2,
    };

    TempRenderTexturePool();
    // Frees the node pools; the textures stay (ReleaseAll destroys them).
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // A free texture matching the request, else a new one ("TempBuffer %d"). Sizes of -1 take the
    // current camera's pixel rectangle; null without a camera then, and for a cube map that is not
    // square with a power-of-two side.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, UInt32 flags, int readWrite);
    // Null does nothing; a texture not handed out here is reported and left alone.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once per frame: destroys the textures released more than 15 frames ago.
    void Update();
    // Destroys every texture of the pool, handed out or free.
    void ReleaseAll();

    int GetUsedCount() const { return static_cast<int>(m_Used.size()); }
    int GetFreeCount() const { return static_cast<int>(m_Free.size()); }
    int GetFrame() const { return m_Frame; }

private:
    struct FreeEntry
    {
        int releaseFrame;
        SInt32 texture;
    };

    std::list<FreeEntry, PooledNodeAllocator<FreeEntry>> m_Free;
    std::set<SInt32, std::less<SInt32>, PooledNodeAllocator<SInt32>> m_Used;
    int m_NameCounter = 0;
    int m_Frame = 0;
};

void CreateTempRenderTexturePool();
void DestroyTempRenderTexturePool();
// Null before CreateTempRenderTexturePool and after DestroyTempRenderTexturePool.
TempRenderTexturePool* GetTempRenderTexturePool();
